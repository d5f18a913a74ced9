# The framework's VST3 wrapper copies every block into scratch buffers sized to the maximum block the
# host set up, before any of our code runs, so a host that passes a longer block (which VST3 forbids)
# would overrun them; audio passed before the plug-in is active comes back unwritten. The VST3 plug-in
# is built from a copy of the wrapper whose process() first refuses such blocks with silence
# (source/processor/Vst3HostGuard.h). The copy is made at configure time from the
# installed framework, and the configuration stops if the wrapper no longer reads as expected.
function(vantora_guard_vst3_wrapper)
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(wrapper "${client}/VST3/juce_VST3_Wrapper.cpp")
    file(READ "${wrapper}" text)

    set(headers_anchor "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n")
    set(process_anchor "    tresult PLUGIN_API process (Vst::ProcessData& data) override\n    {\n")
    foreach(anchor IN ITEMS headers_anchor process_anchor)
        string(FIND "${text}" "${${anchor}}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "The VST3 wrapper at ${wrapper} no longer holds the expected ${anchor}; "
                                "cmake/Vst3HostGuard.cmake must be brought up to date")
        endif()
    endforeach()

    string(REPLACE "${headers_anchor}"
                   "${headers_anchor}#include \"${CMAKE_SOURCE_DIR}/source/processor/Vst3HostGuard.h\"\n"
                   text "${text}")
    string(REPLACE "${process_anchor}"
                   "${process_anchor}        if (vantora::vst3::refuseBlock (data, processSetup.maxSamplesPerBlock, active))\n            return kResultOk;\n\n"
                   text "${text}")

    # The copy sits where the original's relative includes ("../utility/...") still resolve.
    set(guarded "${CMAKE_BINARY_DIR}/guarded-vst3-wrapper/VST3/juce_VST3_Wrapper.cpp")
    file(WRITE "${guarded}.new" "${text}")
    file(COPY_FILE "${guarded}.new" "${guarded}" ONLY_IF_DIFFERENT) # unchanged: no rebuild
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper}")

    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${guarded}")
    target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${client}/VST3")
endfunction()
