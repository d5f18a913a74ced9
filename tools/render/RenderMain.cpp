// vantora-render: runs Vantora on audio files, masters them to a loudness target and reports
// loudness, peaks and what each platform would do with the result.
#include "processor/PluginProcessor.h"
#include "render/Batch.h"
#include "render/CommandLine.h"
#include "render/OfflineRender.h"
#include "render/Report.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
const char* const help =
    "Usage: vantora-render [OPTION]... IN OUT\n"
    "  or:  vantora-render [OPTION]... IN... --out-dir DIR\n"
    "  or:  vantora-render --measure FILE [--report] [--json]\n"
    "Render audio files (WAV, AIFF or FLAC; mono or stereo) through the Vantora v3 channel strip, or\n"
    "measure a file's loudness and peaks. The output is WAV or FLAC, named by its extension.\n"
    "\n"
    "Settings (applied in this order):\n"
    "      --preset NAME         start from a factory preset\n"
    "      --state FILE          load a saved plug-in state\n"
    "      --set ID=VALUE        set one parameter (repeatable; values in the parameter's unit)\n"
    "      --analyze             run the ANALYZE capture over the first 5 s and apply what it sets\n"
    "      --target NAME|LUFS    render to a platform's loudness (youtube, spotify, apple-music,\n"
    "                            amazon-music, tidal, deezer, apple-podcasts, ebu-r128, atsc-a85) or\n"
    "                            to a number of LUFS with the true peak at most -1 dBTP\n"
    "      --true-peak DBTP      with --target: another true-peak limit (-6 to 0)\n"
    "\n"
    "Output:\n"
    "      --out-dir DIR         render each input into DIR under its own name (a batch)\n"
    "      --save-state FILE     write the settings used as a plug-in state (not in a batch)\n"
    "      --float               write 32-bit float WAV (else 24-bit)\n"
    "      --channels 1|2        write mono or stereo\n"
    "      --tail SECONDS        render this long past the input's end (0 to 600)\n"
    "      --block N             process in blocks of N samples (1 to 65536)\n"
    "      --report              add the compliance report: loudness, range, peaks, PLR and every\n"
    "                            platform's verdict\n"
    "      --json                print the measurements as one JSON object\n"
    "      --allow-truncated     accept an input cut short or damaged (see exit status 4)\n"
    "  -h, --help                display this help and exit\n"
    "      --version             output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  if OK,\n"
    " 1  if a file could not be read or written (nothing is left half-written),\n"
    " 2  if the command line is wrong,\n"
    " 3  if the loudness target cannot be reached,\n"
    " 4  if an input was cut short (a header that claims more than the file holds) or damaged\n"
    "    (FLAC frames that cannot be decoded, silence in their place): it is rendered as far as it\n"
    "    goes, and the status is 0 with --allow-truncated,\n"
    " 128+N  if signal N (Ctrl+C, a closed terminal) stopped it.\n"
    "\n"
    "Report bugs to: maintainers@vantora.audio\n";

const char* const version = "vantora-render " JucePlugin_VersionString "\n"
                            "Copyright (C) 2026 Vantora.\n"
                            "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";

const char* const tryHelp = "Try 'vantora-render --help' for more information.";

std::atomic<bool> interrupted { false };
std::atomic<int> interruptingSignal { 0 }; // the signal that stopped the work, for the exit status

// The exit status of a render whose loudness target cannot be reached.
constexpr int targetUnreachable = 3;
// The exit status of a command whose input was cut short or damaged (what it holds was used).
constexpr int inputCutShort = 4;

// The render loop stops at the next block and discards its file; a second signal ends the process
// at once, should anything before the loop hold it up.
extern "C" void onInterrupt (int signalNumber)
{
    interruptingSignal.store (signalNumber);
    interrupted.store (true);
    std::signal (signalNumber, SIG_DFL);
}

int fail (const juce::String& message, int code = 1)
{
    std::cerr << "vantora-render: " << message << "\n";
    return code;
}

/** The exit status of a command that succeeded: an input cut short or damaged says so, and fails the
    command unless --allow-truncated accepts it. */
int finishedWith (const juce::String& shortfall, bool allowTruncated)
{
    if (shortfall.isEmpty())
        return 0;
    std::cerr << "vantora-render: warning: " << shortfall
              << (allowTruncated ? "\n" : "; rendered what is there (--allow-truncated accepts such input)\n");
    return allowTruncated ? 0 : inputCutShort;
}

/** Renders every input into the out-dir; the exit status says whether all of them succeeded. */
int runBatch (const CommandLine& cl, const std::atomic<bool>& cancel)
{
    if (! cl.outDir.isDirectory() && ! cl.outDir.createDirectory())
        return fail ("cannot create the folder '" + cl.outDir.getFullPathName() + "'");

    int finished = 0;
    const auto count = cl.inputs.size();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto items = renderBatch (
        cl.render, cl.target, cl.inputs, cl.outDir,
        [&] (const BatchItem& item) { std::cerr << batchProgressLine (item, ++finished, count) << std::endl; }, cancel);
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    std::cout << batchSummary (items, seconds, cl.json);
    if (cancel.load())
        return 128 + interruptingSignal.load();
    const bool allRendered =
        std::all_of (items.begin(), items.end(), [] (const BatchItem& i) { return i.result.error.isEmpty(); });
    if (! allRendered)
        return 1;
    int status = 0;
    for (const auto& item : items)
        status = std::max (status, finishedWith (item.result.inputShortfall, cl.render.allowTruncated));
    return status;
}

void showProgress (double fraction)
{
    static int shown = -1;
    const int percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));
    if (percent == shown)
        return;
    shown = percent;
    const int filled = percent * 40 / 100;
    std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
              << std::string (static_cast<size_t> (40 - filled), '.') << "] " << percent << "%"
              << (percent == 100 ? "\n" : "") << std::flush;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--version"))
    {
        std::cout << version;
        return 0;
    }
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << help;
        return 0;
    }
    if (args.isEmpty())
        return fail (juce::String ("missing input and output files\n") + tryHelp, 2);

    juce::ScopedJuceInitialiser_GUI framework; // the parameter store wants a message manager

    CommandLine cl;
    if (const auto error =
            parseCommandLine (args, juce::File::getCurrentWorkingDirectory(), QuorinProcessor().parameters, cl);
        error.isNotEmpty())
        return fail (error + "\n" + tryHelp, 2);

    if (cl.measure != juce::File())
    {
        const auto result = measureFile (cl.measure);
        if (result.error.isNotEmpty())
            return fail (result.error);
        std::cout << measureReport (cl.measure, result, cl.json, cl.report);
        return finishedWith (result.inputShortfall, cl.render.allowTruncated);
    }

    // A closed terminal (SIGHUP) stops the work as Ctrl+C does. A reader that goes away (SIGPIPE)
    // only makes the printing fail; it never cuts a file short.
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, onInterrupt);
    std::signal (SIGPIPE, SIG_IGN);

    if (cl.outDir != juce::File())
        return runBatch (cl, interrupted);

    const bool terminal = ::isatty (STDERR_FILENO) != 0;
    const auto progress = terminal ? showProgress : std::function<void (double)>();
    const auto result = cl.target ? renderToTarget (cl.render, *cl.target, progress, interrupted)
                                  : renderFile (cl.render, progress, interrupted);
    if (result.error.isNotEmpty())
        return fail (result.error, interrupted.load()   ? 128 + interruptingSignal.load()
                                   : result.unreachable ? targetUnreachable
                                                        : 1);

    std::cout << renderReport (cl.render, result, cl.json, cl.report);
    return finishedWith (result.inputShortfall, cl.render.allowTruncated);
}
