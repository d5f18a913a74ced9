#pragma once

#include "render/OfflineRender.h"

#include <optional>

/** What a vantora-render command line asks for. */
struct CommandLine
{
    RenderOptions render;
    juce::File measure;
    bool json = false;
    bool report = false;
    std::optional<LoudnessTarget> target;
    juce::File outDir;
    juce::Array<juce::File> inputs; // of a batch
};

/** Fills `cl` from the arguments (without the program's name), with relative paths taken from `cwd`
    and each --set read against `parameters` (the processor's); returns why the command line cannot be
    run, or an empty string. */
juce::String parseCommandLine (const juce::StringArray& args, const juce::File& cwd,
                               const juce::AudioProcessorValueTreeState& parameters, CommandLine& cl);
