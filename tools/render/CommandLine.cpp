/*
 * Turns the render tool's arguments into a CommandLine in one pass, then checks how the options
 * combine. An option that takes a value consumes the next argument. The target and true-peak texts
 * are kept until the end so they can be parsed together, and any argument not starting with "--"
 * is collected as a file name. After the pass, a --measure run, a batch with --out-dir and a
 * single render with an input and an output are told apart in that order. The first problem found
 * is returned as the message.
 */
#include "render/CommandLine.h"

#include "render/ParameterSettings.h"
#include "render/SavedSettings.h"

#include <cmath>

namespace
{
// Accepts only a whole number within [minimum, maximum]: "512" passes for --block, but "512.5" and
// "0" do not; out is left unchanged on failure.
bool parseInt (const juce::String& text, int minimum, int maximum, int& out)
{
    double value = 0.0;
    if (! parseNumber (text, value) || value != std::floor (value) || value < minimum || value > maximum)
        return false;
    out = static_cast<int> (value);
    return true;
}
} // namespace

juce::String parseCommandLine (const juce::StringArray& args, const juce::File& cwd,
                               const juce::AudioProcessorValueTreeState& parameters, CommandLine& cl)
{
    juce::StringArray positional;
    juce::String targetText, truePeakText;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Moves i past the value it takes, so the loop does not read the value again as an option;
        // returns false when the option is the last argument.
        const auto next = [&] (juce::String& value)
        {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        juce::String value;

        if (arg == "--json")
            cl.json = true;
        else if (arg == "--report")
            cl.report = true;
        else if (arg == "--target" || arg == "--true-peak")
        {
            // An empty value is refused as well.
            if (! next (value) || value.isEmpty())
                return arg + (arg == "--target" ? " needs a platform name or LUFS" : " needs dBTP");
            (arg == "--target" ? targetText : truePeakText) = value;
        }
        else if (arg == "--out-dir")
        {
            if (! next (value))
                return "--out-dir needs a folder";
            cl.outDir = cwd.getChildFile (value);
        }
        else if (arg == "--float")
            cl.render.asFloat = true;
        else if (arg == "--set")
        {
            if (! next (value))
                return "--set needs id=value";
            juce::String error;
            const auto setting = parseParameterSetting (parameters, value, error);
            if (! setting.has_value())
                return error;
            cl.render.settings.push_back (*setting);
        }
        else if (arg == "--preset")
        {
            // When the name itself is missing, value is empty in the message.
            if (! next (value) || ! factoryPresetNames().contains (value))
                return "unknown preset '" + value + "'; the presets are \""
                       + factoryPresetNames().joinIntoString ("\", \"") + "\"";
            cl.render.preset = value;
        }
        else if (arg == "--state" || arg == "--save-state")
        {
            if (! next (value))
                return arg + " needs a file";
            (arg == "--state" ? cl.render.state : cl.render.saveState) = cwd.getChildFile (value);
        }
        else if (arg == "--analyze")
            cl.render.analyze = true;
        else if (arg == "--allow-truncated")
            cl.render.allowTruncated = true;
        else if (arg == "--block")
        {
            if (! next (value) || ! parseInt (value, 1, 65536, cl.render.blockSize))
                return "--block takes a whole number of samples from 1 to 65536";
        }
        else if (arg == "--tail")
        {
            // Accepts a tail from 0 to 600 seconds, both ends included.
            if (! next (value) || ! parseNumber (value, cl.render.tailSeconds) || cl.render.tailSeconds < 0.0
                || cl.render.tailSeconds > 600.0)
                return "--tail takes seconds from 0 to 600";
        }
        else if (arg == "--channels")
        {
            if (! next (value) || ! parseInt (value, 1, 2, cl.render.outputChannels))
                return "--channels takes 1 or 2";
        }
        else if (arg == "--measure")
        {
            if (! next (value))
                return "--measure needs a file";
            cl.measure = cwd.getChildFile (value);
        }
        else if (arg.startsWith ("--"))
            return "unknown option '" + arg + "'";
        else
            positional.add (arg);
    }

    // --measure is checked first, so the batch and output rules below do not apply to it; the
    // render options given with it are not checked here.
    if (cl.measure != juce::File())
    {
        if (targetText.isNotEmpty() || cl.outDir != juce::File())
            return "--measure reads a file as it is; --target and --out-dir are for renders";
        return positional.isEmpty() ? juce::String() : "--measure takes one file and no output";
    }

    // --true-peak on its own is refused; both texts go to parseLoudnessTarget together.
    if (truePeakText.isNotEmpty() && targetText.isEmpty())
        return "--true-peak goes with --target";
    if (targetText.isNotEmpty())
    {
        juce::String error;
        cl.target = parseLoudnessTarget (targetText, truePeakText, error);
        if (error.isNotEmpty())
            return error;
    }

    // With --out-dir every positional is an input, and none is taken as the output.
    if (cl.outDir != juce::File())
    {
        if (positional.isEmpty())
            return "give the input files of the batch";
        if (cl.render.saveState != juce::File())
            return "--save-state names one file; a batch cannot use it";
        for (const auto& name : positional)
            cl.inputs.add (cwd.getChildFile (name));
        return {};
    }

    // Without --out-dir there must be exactly two positionals: the first is the input and the
    // second the output, both relative to cwd.
    if (positional.size() != 2)
        return "give an input and an output file";

    cl.render.input = cwd.getChildFile (positional[0]);
    cl.render.output = cwd.getChildFile (positional[1]);
    return {};
}
