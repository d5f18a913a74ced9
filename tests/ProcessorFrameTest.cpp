// Host-facing answers of the processor: buses, programs, name, tail, MIDI, the venue rule.
#include "TestSupport.h"

namespace
{
using Set = juce::AudioChannelSet;

// One bus layout and whether the processor must accept it.
struct LayoutCase
{
    const char* name;
    std::vector<Set> inputs, outputs;
    bool accepted;
};

// GoogleTest uses PrintTo to print a parameter in failure messages, so a failing case shows its
// name rather than raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

// An empty input or output list gives a layout with no bus on that side.
juce::AudioProcessor::BusesLayout layoutOf (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : c.inputs)
        layout.inputBuses.add (s);
    for (auto& s : c.outputs)
        layout.outputBuses.add (s);
    return layout;
}

// The cases accept any mono or stereo output with a mono, stereo, disabled or absent input, and
// refuse a disabled, absent or wider output and a 5.1 input.
const LayoutCase layoutCases[] = {
    { "stereo in, stereo out", { Set::stereo() }, { Set::stereo() }, true },
    { "mono in, stereo out", { Set::mono() }, { Set::stereo() }, true },
    { "stereo in, mono out", { Set::stereo() }, { Set::mono() }, true },
    { "mono in, mono out", { Set::mono() }, { Set::mono() }, true },
    { "disabled in, stereo out", { Set::disabled() }, { Set::stereo() }, true },
    { "no input bus, stereo out", {}, { Set::stereo() }, true },
    { "stereo in, disabled out", { Set::stereo() }, { Set::disabled() }, false },
    { "stereo in, no output bus", { Set::stereo() }, {}, false },
    { "stereo in, three channels out", { Set::stereo() }, { Set::createLCR() }, false },
    { "stereo in, quadraphonic out", { Set::stereo() }, { Set::quadraphonic() }, false },
    { "5.1 in, stereo out", { Set::create5point1() }, { Set::stereo() }, false },
};

class BusLayouts : public testing::TestWithParam<LayoutCase>
{
};
} // namespace

TEST_P (BusLayouts, AcceptsMonoOrStereoOutputAndMonoStereoOrNoInput)
{
    QuorinProcessor processor;
    EXPECT_EQ (processor.isBusesLayoutSupported (layoutOf (GetParam())), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (ProcessorFrame, BusLayouts, testing::ValuesIn (layoutCases),
                          [] (const auto& param)
                          {
                              // Test names may hold only letters, digits and underscores: "5.1 in,
                              // stereo out" becomes "51_in_stereo_out".
                              return juce::String (param.param.name)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ")
                                  .replaceCharacter (' ', '_')
                                  .toStdString();
                          });

TEST (ProcessorFrame, AnswersTheHost)
{
    QuorinProcessor processor;
    EXPECT_EQ (processor.getName(), "Vantora v3");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Only program 0 exists, so asking for program 3 leaves it at 0; renaming below is ignored in
    // the same way.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // A named single program: plug-in validators reject an unnamed factory program.
    EXPECT_EQ (processor.getProgramName (0), "Default");
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    // The host's bypass is the processor's own, so a host shows one Bypass control.
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
    // A fresh processor starts with two channels on each main bus.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorFrame, StartsWithMetersAtTheirFloors)
{
    QuorinProcessor processor;
    // A fresh processor already shows the floors the output meters rest at (-70 loudness, -90 true
    // peak) and a -14 LUFS target.
    EXPECT_EQ (processor.readings().output.loudnessLufs, -70.0f);
    EXPECT_EQ (processor.readings().output.blockLoudnessDb, -70.0f);
    EXPECT_EQ (processor.readings().output.truePeakDb, -90.0f);
    EXPECT_EQ (processor.readings().output.targetLufs, -14.0f);
    EXPECT_EQ (processor.readings().output.peakLeft, 0.0f);
    EXPECT_EQ (processor.readings().analysis.ceilingDb, -1.0f);
    EXPECT_EQ (processor.readings().analysis.attack, 0.42f);
    EXPECT_EQ (processor.readings().analysis.sustain, 0.52f);
}

TEST (ProcessorFrame, VenueSetsLoudness)
{
    QuorinProcessor processor;
    // Choosing a venue writes the loudness value: 0.09 for Stage, 0.28 for Home.
    test::set (processor, Param::venue, 0.0f); // "Stage"
    EXPECT_FLOAT_EQ (test::get (processor, Param::loudness), 0.09f);
    test::set (processor, Param::venue, 1.0f); // "Home"
    EXPECT_FLOAT_EQ (test::get (processor, Param::loudness), 0.28f);

    // Once loudness is set directly, changing smack or mic leaves it as it is.
    test::set (processor, Param::loudness, 0.5f);
    test::set (processor, Param::smack, 0.9f);
    test::set (processor, Param::mic, 5.0f);
    EXPECT_FLOAT_EQ (test::get (processor, Param::loudness), 0.5f);
}

TEST (ProcessorFrame, HitLabelNamesTheClass)
{
    QuorinProcessor processor;
    // Classes 1 to 4 have names; 0 and the out-of-range 5 and -1 all read "None".
    const std::pair<int, const char*> cases[] = { { 0, "None" },     { 1, "Kick" }, { 2, "Snare" }, { 3, "Hi-hat" },
                                                  { 4, "Inward K" }, { 5, "None" }, { -1, "None" } };
    for (auto [hitClass, label] : cases)
    {
        processor.published.hit.hitClass.store (hitClass);
        EXPECT_EQ (processor.getAdaptiveHitLabel(), label);
    }
}

TEST (ProcessorFrame, PluginFactoryMakesTheProcessor)
{
    // createPluginFilter is the entry point the framework's plug-in wrappers call; the cast checks
    // the object's concrete type.
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    EXPECT_NE (dynamic_cast<QuorinProcessor*> (plugin.get()), nullptr);
}
