// The render tool end to end: the demo take renders, files line up, errors are clear and harmless.
#include "TestSupport.h"
#include "ToolRun.h"
#include "demo/DemoTake.h"
#include "processor/PluginProcessor.h"
#include "render/AudioFiles.h"
#include "render/CommandLine.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using tool::render;

// Each test gets its own folder, named after a fresh temporary file, with the demo take written
// into it by the demo tool before the test body runs.
class RenderTool : public testing::Test
{
protected:
    juce::TemporaryFile folderName;
    // Members initialise in declaration order: the temporary name first, then the folder at that
    // name and the demo path inside it.
    juce::File folder = folderName.getFile();
    juce::File demo = folder.getChildFile ("demo.wav");

    void SetUp() override
    {
        // ASSERT here stops the test before any render runs against a folder that is not there.
        ASSERT_TRUE (folder.createDirectory());
        // Every test needs the demo take as input, so a nonzero exit from the demo tool stops
        // setup.
        ASSERT_EQ (tool::run (VANTORA_DEMO_TOOL, { demo.getFullPathName() }).exitCode, 0);
    }
    // Removes the folder with everything the renders left in it.
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // Reports the reader's error text on failure but still returns null, so callers ASSERT on the
    // result before using it.
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& f)
    {
        juce::String error;
        auto reader = audiofiles::openReader (f, error);
        EXPECT_NE (reader, nullptr) << error;
        return reader;
    }

    // Checks the rules every refused command keeps: a nonzero exit, the expected text, the tool's
    // name as the line's prefix, the named file unchanged byte for byte and no partial file left
    // in the folder.
    void expectFailure (const juce::StringArray& args, const juce::String& message, const juce::File& untouched)
    {
        juce::MemoryBlock before, after;
        untouched.loadFileAsData (before);
        const auto run = render (args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_TRUE (run.output.startsWith ("vantora-render: ")) << run.output;
        untouched.loadFileAsData (after);
        EXPECT_TRUE (before == after) << "the render touched " << untouched.getFullPathName();
        // The pattern matches names that start with a dot and hold ".part-"; none may survive a
        // failed run.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*.part-*").size(), 0);
    }
};
} // namespace

TEST_F (RenderTool, DemoTakeIsMonoAtFortyEightKilohertzForAboutTwentySeconds)
{
    auto reader = open (demo);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // 20 s at 48 kHz is 960000 frames.
    EXPECT_EQ (reader->lengthInSamples, 20 * 48000);

    // Two takes made in one process compared byte for byte show the generator gives the same take
    // every time.
    const auto a = demo::makeDemoTake();
    const auto b = demo::makeDemoTake();
    EXPECT_EQ (0,
               std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * size_t (a.getNumSamples())));
}

TEST_F (RenderTool, RendersTheDemoWithTheInputsLengthAndRate)
{
    const auto run = render ({ demo.getFullPathName(), path ("out.wav"), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto report = juce::JSON::parse (run.output);
    ASSERT_TRUE (report.isObject()) << run.output;
    // Both sides of the report carry the same seven keys.
    for (const char* side : { "input", "output" })
        for (const char* key : { "integrated_lufs", "loudness_range_lu", "true_peak_dbtp", "sample_peak_dbfs",
                                 "duration_s", "sample_rate", "channels" })
            EXPECT_TRUE (report[side].hasProperty (key)) << side << "." << key;
    // A realtime factor above 1 means the 20 s take rendered in less than 20 s.
    EXPECT_GT (double (report["realtime_factor"]), 1.0);
    // The output is stereo although the demo take is mono.
    EXPECT_EQ (int (report["output"]["channels"]), 2);
    // ±8 LU around -20 is a loose bound on the demo's loudness, not a measurement.
    EXPECT_NEAR (double (report["input"]["integrated_lufs"]), -20.0, 8.0);

    auto reader = open (folder.getChildFile ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 20 * 48000);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    // With no --float the output is 24-bit.
    EXPECT_EQ (reader->bitsPerSample, 24u);
}

TEST_F (RenderTool, SameRenderTwiceIsBitIdentical)
{
    // Live Performance with Beast and the transient shaper: every colour and dynamics stage runs.
    for (const char* out : { "a.wav", "b.wav" })
        ASSERT_EQ (render ({ demo.getFullPathName(), path (out), "--float", "--set", "chainmode=Live Performance",
                             "--set", "mixmode=Total Beast", "--set", "beastknobon=on", "--set", "punchknobon=on" })
                       .exitCode,
                   0);
    juce::MemoryBlock a, b;
    folder.getChildFile ("a.wav").loadFileAsData (a);
    folder.getChildFile ("b.wav").loadFileAsData (b);
    // 960000 frames of two 32-bit float channels take 7,680,000 bytes, so a smaller file cannot
    // hold the whole render.
    EXPECT_GT (a.getSize(), 48000u * 20u * 8u);
    // Byte equality covers the header as well as every sample.
    EXPECT_TRUE (a == b);
}

TEST_F (RenderTool, ChannelsFloatTailAndFlac)
{
    // --channels 1 gives a mono output; the 1.5 s tail adds 1.5 × 48000 = 72000 frames to the
    // 960000 of the take.
    ASSERT_EQ (render ({ demo.getFullPathName(), path ("mono.flac"), "--channels", "1", "--tail", "1.5" }).exitCode, 0);
    auto mono = open (folder.getChildFile ("mono.flac"));
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->numChannels, 1u);
    EXPECT_EQ (mono->lengthInSamples, 20 * 48000 + 72000);

    // --block 64 changes only the processing block size; the file must still hold floating-point
    // samples.
    ASSERT_EQ (render ({ demo.getFullPathName(), path ("float.wav"), "--float", "--block", "64" }).exitCode, 0);
    auto floats = open (folder.getChildFile ("float.wav"));
    ASSERT_NE (floats, nullptr);
    EXPECT_TRUE (floats->usesFloatingPointData);
}

TEST_F (RenderTool, MeasureReportsTheReferenceReadings)
{
    // --measure reports on the file as it stands, so the mono demo reports one channel.
    const auto run = render ({ "--measure", demo.getFullPathName(), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto report = juce::JSON::parse (run.output);
    EXPECT_EQ (int (report["channels"]), 1);
    EXPECT_NEAR (double (report["duration_s"]), 20.0, 1.0e-6);
    // 20·log10(0.7) ≈ -3.10 dBFS, the sample peak the demo take must have.
    EXPECT_NEAR (double (report["sample_peak_dbfs"]), 20.0 * std::log10 (0.7), 0.01);
}

TEST_F (RenderTool, UnreadableInputFailsClearly)
{
    // A text file under a .wav name.
    const auto bogus = folder.getChildFile ("notes.wav");
    bogus.replaceWithText ("this is not audio");
    const auto out = folder.getChildFile ("out.wav");
    expectFailure ({ bogus.getFullPathName(), out.getFullPathName() }, "cannot read input", out);
    // A missing input has its own message; after both refusals the output still does not exist.
    expectFailure ({ path ("missing.wav"), out.getFullPathName() }, "no such file", out);
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, RefusesToOverwriteTheInput)
{
    expectFailure ({ demo.getFullPathName(), demo.getFullPathName() }, "output path is the input", demo);
    // The dotted path is built before "sub" exists; the folder is made before the run so the path
    // passes through a real folder and still names demo.wav.
    const auto viaDots = folder.getChildFile ("sub").getFullPathName() + "/../demo.wav";
    folder.getChildFile ("sub").createDirectory();
    expectFailure ({ demo.getFullPathName(), viaDots }, "output path is the input", demo);
}

TEST_F (RenderTool, UnknownIdListsCloseIdsAndLeavesAnExistingOutputAlone)
{
    const auto out = folder.getChildFile ("out.wav");
    // An earlier output must come through the refusal byte for byte.
    out.replaceWithText ("an older render");
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--set", "eqpc=0.5" }, "unknown parameter 'eqpc'",
                   out);
    // The same command again, to read the rest of its line: the near id "eqpct" is offered.
    const auto run = render ({ demo.getFullPathName(), out.getFullPathName(), "--set", "eqpc=0.5" });
    EXPECT_TRUE (run.output.contains ("eqpct")) << run.output;
}

TEST_F (RenderTool, OutOfRangeValuesGiveTheRange)
{
    const auto out = folder.getChildFile ("out.wav");
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--set", "eqlow=30" }, "out of range -12 to 12",
                   out);
    // mic has 15 choices, so 15 is one past the last index.
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--set", "mic=15" }, "index 0 to 14", out);
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--set", "bypass=maybe" }, "0/1 or off/on", out);
    // A value that is not a number is reported as out of range too.
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--set", "eqlow=abc" }, "out of range", out);
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, AcceptsSwitchWordsAndChoiceTexts)
{
    // Switch words, a choice by its text, a negative decimal and a choice by index are all
    // accepted in one run.
    const auto run = render ({ demo.getFullPathName(), path ("out.wav"), "--set", "bypass=on", "--set",
                               "mic=Shure SM7B", "--set", "eqlow=-3.5", "--set", "outputtarget=4" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

TEST_F (RenderTool, MeasureAndRenderReportVantorasOwnMetersBesideTheReference)
{
    // Stereo 997 Hz, the sides at different levels, both starting from zero (a step at the start
    // would make the meters disagree about the overshoot, not about the tone).
    auto tone = test::sine (2, 10 * 48000, 997.0, 48000.0, 0.4f);
    // Brings the right channel to 0.2, 6 dB under the left.
    tone.applyGain (1, 0, tone.getNumSamples(), 0.5f);
    const auto toneFile = folder.getChildFile ("tone.wav");
    // writeWholeFile returns an empty error text when it succeeds.
    ASSERT_TRUE (audiofiles::writeWholeFile (toneFile, tone, 48000.0, true).isEmpty());

    const auto measured = render ({ "--measure", toneFile.getFullPathName(), "--json" });
    ASSERT_EQ (measured.exitCode, 0) << measured.output;
    const auto file = juce::JSON::parse (measured.output);
    // Vantora's meters must agree with the reference within 0.2 LU for loudness and 0.5 dB for
    // true peak.
    EXPECT_NEAR (double (file["vantora_lufs"]), double (file["integrated_lufs"]), 0.2);
    EXPECT_NEAR (double (file["vantora_true_peak_dbtp"]), double (file["true_peak_dbtp"]), 0.5);

    // The plain-text report names Vantora's meters too.
    const auto text = render ({ "--measure", toneFile.getFullPathName() });
    EXPECT_TRUE (text.output.contains ("Vantora meters:")) << text.output;

    // The analyzer reads the block before the output gains: with a Custom target, 0 dB output gain,
    // no ceiling trim and a tone well below the final low-pass, that is the output's loudness.
    const auto rendered = render ({ toneFile.getFullPathName(), path ("out.wav"), "--json", "--set", "outputtarget=0",
                                    "--set", "loudnessmeter=on", "--set", "outputgain=0", "--set", "limiteron=off",
                                    "--set", "autogain=off", "--set", "eqon=off" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    const auto output = juce::JSON::parse (rendered.output)["output"];
    // With those switches the analyzer's loudness must match the output file's integrated loudness
    // within 0.2 LU.
    EXPECT_NEAR (double (output["vantora_lufs"]), double (output["integrated_lufs"]), 0.2);
    EXPECT_TRUE (output.hasProperty ("vantora_true_peak_dbtp"));
}

//==============================================================================
namespace
{
// The names in the order the tool's error message lists them.
const char* const presetNames[] = { "Mix Clean", "YT Punch", "Streaming Safe", "Minimal", "Beatbox Tight" };

/** The parameter values a saved state file holds, by id. */
std::map<juce::String, double> savedParameters (const juce::File& stateFile)
{
    juce::MemoryBlock block;
    stateFile.loadFileAsData (block);
    std::map<juce::String, double> values;
    // Each failing step leaves the map empty, so a later at() throws and the test fails naming the
    // missing id.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), int (block.getSize())))
        if (auto* params = xml->getChildByName ("PARAMS"))
            for (auto* p : params->getChildIterator())
                values[p->getStringAttribute ("id")] = p->getDoubleAttribute ("value");
    return values;
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    // An empty first file counts as different, so two missing or empty files never compare equal.
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x.getSize() > 0 && x == y;
}
} // namespace

TEST_F (RenderTool, RendersTheDemoWithEachFactoryPreset)
{
    // Each preset's own values show in the state the render used.
    const std::pair<const char*, double> smackOf[] = { { "Mix Clean", 0.26 },
                                                       { "YT Punch", 0.34 },
                                                       { "Streaming Safe", 0.22 },
                                                       { "Minimal", 0.18 },
                                                       { "Beatbox Tight", 0.46 } };
    // Every preset renders into the same two names, replacing the files of the one before.
    for (const auto& [name, smack] : smackOf)
    {
        SCOPED_TRACE (name);
        const auto run = render (
            { demo.getFullPathName(), path ("preset.wav"), "--preset", name, "--save-state", path ("preset.state") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (folder.getChildFile ("preset.wav").existsAsFile());
        const auto values = savedParameters (folder.getChildFile ("preset.state"));
        EXPECT_NEAR (values.at ("smack"), smack, 1.0e-6);
        // chainmode is 1 only for Beatbox Tight; every other preset saves 0.
        EXPECT_EQ (values.at ("chainmode"), juce::String (name) == "Beatbox Tight" ? 1.0 : 0.0);
    }
}

TEST_F (RenderTool, AWrongPresetNameListsTheValidOnes)
{
    const auto out = folder.getChildFile ("out.wav");
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--preset", "Mix Dirty" },
                   "unknown preset 'Mix Dirty'", out);
    // Names are matched case by case: "mix clean" is refused, and its message lists each preset in
    // quotes.
    const auto run = render ({ demo.getFullPathName(), out.getFullPathName(), "--preset", "mix clean" });
    for (const char* name : presetNames)
        EXPECT_TRUE (run.output.contains (juce::String ("\"") + name + "\"")) << run.output;
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, ASavedStateRendersTheSameAsTheSettingsItCameFrom)
{
    // The first render mixes a preset with three overrides and saves the state it used.
    ASSERT_EQ (
        render ({ demo.getFullPathName(), path ("a.wav"), "--float", "--preset", "Beatbox Tight", "--set", "smack=0.9",
                  "--set", "venue=Home", "--set", "loudness=0.6", "--save-state", path ("a.state") })
            .exitCode,
        0);
    // The second render starts from that state alone and saves its own.
    ASSERT_EQ (render ({ demo.getFullPathName(), path ("b.wav"), "--float", "--state", path ("a.state"), "--save-state",
                         path ("b.state") })
                   .exitCode,
               0);
    // Float output makes equal samples mean equal bytes.
    EXPECT_TRUE (sameBytes (folder.getChildFile ("a.wav"), folder.getChildFile ("b.wav")));
    const auto a = savedParameters (folder.getChildFile ("a.state"));
    // The second state holds exactly the parameters of the first.
    EXPECT_EQ (a, savedParameters (folder.getChildFile ("b.state")));
    EXPECT_NEAR (a.at ("smack"), 0.9, 1.0e-6);
    EXPECT_NEAR (a.at ("loudness"), 0.6, 1.0e-6);

    // The same state as bare XML text.
    juce::MemoryBlock block;
    folder.getChildFile ("a.state").loadFileAsData (block);
    // Unwraps the binary state into its XML so the tool can also be given plain text.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), int (block.getSize()));
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->writeTo (folder.getChildFile ("a.xml")));
    ASSERT_EQ (render ({ demo.getFullPathName(), path ("c.wav"), "--float", "--state", path ("a.xml") }).exitCode, 0);
    EXPECT_TRUE (sameBytes (folder.getChildFile ("a.wav"), folder.getChildFile ("c.wav")));
}

TEST_F (RenderTool, AnUnreadableStateFileFailsClearly)
{
    const auto out = folder.getChildFile ("out.wav");
    // XML that opens the state but never closes it.
    folder.getChildFile ("junk.state").replaceWithText ("<VANTORAV3_STATE version=\"3\"><PARAMS>");
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--state", path ("junk.state") },
                   "holds no readable state", out);
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--state", path ("missing.state") },
                   "cannot read state file", out);
    // Another product's state, and a state that once hung the framework's parser: refused at once.
    folder.getChildFile ("other.state")
        .replaceWithText ("<SOMEOTHERPLUGIN><PARAM id=\"smack\" value=\"1\"/></SOMEOTHERPLUGIN>");
    folder.getChildFile ("hang.state")
        .replaceWithText ("<VANTORAV3_STATE version=\"3\"><PARAMS><?note?>x</PARAMS></VANTORAV3_STATE>");
    // Both files look like XML, yet each must be refused with the same message as the junk file.
    for (const char* name : { "other.state", "hang.state" })
        expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--state", path (name) },
                       "holds no readable state", out);
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, StopsPromptlyOnSigintSigtermAndSighupLeavingNoFile)
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        const auto out = folder.getChildFile ("long.wav");
        // Ten minutes of tail: far longer than the test waits.
        const std::string outPath = out.getFullPathName().toStdString(), inPath = demo.getFullPathName().toStdString();
        // A negative pid means fork failed; 0 is the child.
        const pid_t pid = fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            // The child silences its output, then replaces itself with the tool; _exit(127) runs
            // only if exec fails and skips the parent's atexit handlers and buffered output.
            const int devNull = ::open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDERR_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            execl (VANTORA_RENDER_TOOL, VANTORA_RENDER_TOOL, inPath.c_str(), outPath.c_str(), "--tail", "600", nullptr);
            _exit (127);
        }
        // 1.5 s lets the tool start rendering before the signal arrives.
        juce::Thread::sleep (1500);
        const auto sent = juce::Time::getMillisecondCounterHiRes();
        kill (pid, signal);

        int status = 0;
        pid_t done = 0;
        // Polls without blocking every 10 ms, for at most 5 s after the signal.
        while ((done = waitpid (pid, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounterHiRes() - sent < 5000)
            juce::Thread::sleep (10);
        if (done == 0)
        {
            // Kills and reaps the child so no render outlives the test or lingers as a zombie.
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            FAIL() << "still running 5 s after signal " << signal;
        }
        // The exit status must be 128 plus the signal number, e.g. 130 for SIGINT and 143 for
        // SIGTERM.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 128 + signal) << "signal " << signal;
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*.part-*").size(), 0);
    }
}

TEST_F (RenderTool, AnalyzeReportsWhatItMeasuredAndSet)
{
    // The first 5 s of the mono take, played on both sides: its loudness estimate sums both channels.
    auto reader = open (demo);
    ASSERT_NE (reader, nullptr);
    const int n = 5 * 48000;
    juce::AudioBuffer<float> opening (1, n);
    // Reads the first channel only; the take is mono.
    reader->read (&opening, 0, n, 0, true, false);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double (opening.getSample (0, i)) * opening.getSample (0, i);
    // rmsDb uses one channel's mean square; the loudness estimate doubles it for two identical
    // channels and subtracts 0.691, with no frequency weighting.
    const double rmsDb = 10.0 * std::log10 (sum / n);
    const double lufs = 10.0 * std::log10 (2.0 * sum / n) - 0.691;
    const double peakDb = 20.0 * std::log10 (opening.getMagnitude (0, 0, n));
    // Counts only loudness above -14 LUFS; at or below it over is 0.
    const double over = std::max (0.0, lufs + 14.0);
    // E.g. an estimate of -10 LUFS gives over = 4 and a ceiling of -1.1 − 2.2 = -3.3 dB, inside
    // -5.5 to -0.8; at or under -14 the ceiling is -1.1.
    const double ceiling = over > 0.0 ? std::clamp (-1.1 - 0.55 * over, -5.5, -0.8) : -1.1;
    // E.g. a 15 dB crest (peak minus RMS) with over = 4 gives 0.34 − 0.072 − 0.088 = 0.18, inside
    // 0.14 to 0.44.
    const double attack = std::clamp (0.34 - 0.018 * (peakDb - rmsDb - 11.0) - 0.022 * over, 0.14, 0.44);

    const auto run = render ({ demo.getFullPathName(), path ("out.wav"), "--analyze", "--set", "limiterceiling=-2.5",
                               "--save-state", path ("out.state"), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto analysis = juce::JSON::parse (run.output)["analysis"];
    ASSERT_TRUE (analysis.isObject()) << run.output;
    EXPECT_NEAR (double (analysis["rms_dbfs"]), rmsDb, 0.01);
    EXPECT_NEAR (double (analysis["lufs_estimate"]), lufs, 0.01);
    EXPECT_NEAR (double (analysis["peak_dbfs"]), peakDb, 0.01);
    EXPECT_NEAR (double (analysis["ceiling_db"]), ceiling, 0.01);
    EXPECT_NEAR (double (analysis["attack"]), attack, 0.002);

    // --analyze comes after --set, so its ceiling replaces the one asked for.
    bool reportedCeiling = false;
    // Each reported change holds the parameter id and its value before and after.
    for (const auto& change : *analysis["set"].getArray())
        if (change["id"] == "limiterceiling")
        {
            reportedCeiling = true;
            EXPECT_NEAR (double (change["from"]), -2.5, 1.0e-3);
            EXPECT_NEAR (double (change["to"]), ceiling, 0.01);
        }
    EXPECT_TRUE (reportedCeiling) << run.output;
    // The saved state holds the analyzed ceiling, not the -2.5 dB asked for on the command line.
    EXPECT_NEAR (savedParameters (folder.getChildFile ("out.state")).at ("limiterceiling"), ceiling, 0.01);

    const auto text = render ({ demo.getFullPathName(), path ("out.wav"), "--analyze" });
    // The plain-text report names the change too.
    EXPECT_TRUE (text.output.contains ("set limiterceiling")) << text.output;
}

//==============================================================================
namespace
{
/** A small file system of its own (tmpfs), mounted for the test and gone after it. Needs root, which
    the test machines and CI have; elsewhere the tests that use it are skipped. */
struct SmallDisk
{
    // The mount point; it exists whether or not the mount succeeds.
    juce::File folder;
    // True only when mount exited with 0; the destructor unmounts only then.
    bool mounted = false;

    SmallDisk (const juce::File& where, int kilobytes) : folder (where)
    {
        folder.createDirectory();
        // E.g. 400 kilobytes gives the option "size=400k".
        const auto options = "size=" + std::to_string (kilobytes) + "k";
        mounted = tool::run ("/bin/mount", { "-t", "tmpfs", "-o", options.c_str(), "tmpfs", folder.getFullPathName() })
                      .exitCode
                  == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            tool::run ("/bin/umount", { folder.getFullPathName() });
    }

    /** Fills the disk until `freeKilobytes` remain. */
    void leaveFree (int freeKilobytes)
    {
        // Free space in whole kilobytes, e.g. on a fresh 400 KB disk asked to leave 8 free, the
        // filler is about 392 KB.
        const auto total = static_cast<int> (folder.getBytesFreeOnVolume() / 1024);
        // jmax keeps the size at zero when less space is free than asked for.
        const std::vector<char> filler (static_cast<size_t> (juce::jmax (0, total - freeKilobytes)) * 1024, 'x');
        folder.getChildFile ("filler").replaceWithData (filler.data(), filler.size());
    }
};
} // namespace

// A disk that fills while the tool writes: the previous file stays byte for byte, no temporary file is
// left and the exit status says it failed, wherever the disk runs out.
TEST_F (RenderTool, AFullDiskLeavesThePreviousFilesAsTheyWere)
{
    // One second of the demo take: a 24-bit stereo output of about 282 kB.
    const auto second = folder.getChildFile ("second.wav");
    // 48000 frames of 2 channels at 3 bytes each is 288000 bytes, about 281 KiB.
    auto take = demo::makeDemoTake (48000.0, 1.0);
    ASSERT_TRUE (audiofiles::writeWholeFile (second, take, 48000.0, true).isEmpty());

    const struct
    {
        const char* name;
        int freeKilobytes;   // left on the small disk before the render
        bool stateOnTheDisk; // the state file is the one that meets the full disk
    } cases[] { { "full at the first write", 8, false },
                { "full in the middle", 150, false },
                { "full at the final flush", 276, false },
                { "state file on a full disk", 4, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh 400 KB tmpfs for each case, unmounted when the disk goes out of scope at the end
        // of the iteration.
        SmallDisk disk (folder.getChildFile ("small"), 400);
        if (! disk.mounted)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        // In the state case the output goes to the main folder, so only the state file meets the
        // full disk.
        const auto previous = (c.stateOnTheDisk ? folder : disk.folder).getChildFile ("keep.wav");
        const auto previousState = disk.folder.getChildFile ("keep.state");
        previous.replaceWithText ("the previous take");
        previousState.replaceWithText ("the previous state");
        disk.leaveFree (c.freeKilobytes);

        juce::StringArray args { second.getFullPathName(), previous.getFullPathName() };
        if (c.stateOnTheDisk)
            args.addArray ({ "--save-state", previousState.getFullPathName() });
        const auto run = render (args);
        EXPECT_NE (run.exitCode, 0) << run.output;
        // The refusal is one line that starts with the tool's name and "cannot write".
        EXPECT_TRUE (run.output.startsWith ("vantora-render: cannot write")) << run.output;
        EXPECT_EQ (previous.loadFileAsString(), "the previous take");
        EXPECT_EQ (previousState.loadFileAsString(), "the previous state");
        // Partial files are looked for in both folders, since the output and state may be written
        // to either.
        for (const auto& where : { folder, disk.folder })
            EXPECT_EQ (where.findChildFiles (juce::File::findFiles, false, ".*.part-*").size(), 0);
        // Clears keep.wav so the next case starts without it.
        previous.deleteFile();
    }
}

// A state file that cannot be written (its folder is missing) fails the command before the output is
// replaced.
TEST_F (RenderTool, AStateFileThatCannotBeWrittenLeavesTheOutputAsItWas)
{
    const auto out = folder.getChildFile ("prev.wav");
    out.replaceWithText ("the previous take");
    // The state's folder "missing" does not exist, so the state cannot be written.
    expectFailure ({ demo.getFullPathName(), out.getFullPathName(), "--save-state", path ("missing/s.state") },
                   "cannot write", out);
}

// What the strict number parser and the argument checks refuse, each with one clear line and no file.
TEST_F (RenderTool, MalformedArgumentsAreRefusedInOneLine)
{
    const auto out = folder.getChildFile ("out.wav");
    out.replaceWithText ("the previous take");
    // Each case is something the strict parser refuses: a blank target, a malformed or negative
    // tail, a hex value, a fractional block and a folder given as input.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] {
        { { demo.getFullPathName(), out.getFullPathName(), "--target", "" }, "--target needs a platform name or LUFS" },
        { { demo.getFullPathName(), out.getFullPathName(), "--tail", "1.2.3" }, "--tail takes seconds from 0 to 600" },
        { { demo.getFullPathName(), out.getFullPathName(), "--tail", "-1" }, "--tail takes seconds from 0 to 600" },
        { { demo.getFullPathName(), out.getFullPathName(), "--set", "outputgain=0x5" }, "outputgain" },
        { { demo.getFullPathName(), out.getFullPathName(), "--block", "12.5" }, "--block takes a whole number" },
        { { folder.getFullPathName(), out.getFullPathName() }, "it is a folder, not a file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        expectFailure (c.args, c.message, out);
    }
}

//==============================================================================
namespace
{
/** The byte offset of a WAV file's "data" chunk size field. */
size_t dataSizeOffset (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    // Starts at 12, past "RIFF", the size and "WAVE"; i + 8 ≤ size keeps both the tag and its
    // 4-byte size field inside the file.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
            return i + 4;
    // 0 means no data chunk was found, since a real offset is at least 16.
    return 0;
}

juce::int64 lengthOf (const juce::File& file)
{
    juce::String error;
    auto reader = audiofiles::openReader (file, error);
    // -1 when the output is missing or unreadable, so it never matches a frame count.
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

// A WAV file whose header claims more than the file holds: rendered to its real end, quickly, with
// one line that says what is missing and exit status 4; --allow-truncated accepts it.
TEST_F (RenderTool, AnInputCutShortIsRenderedToItsRealEndAndSaysSo)
{
    const auto second = folder.getChildFile ("second.wav");
    // One second of the mono take.
    ASSERT_TRUE (audiofiles::writeWholeFile (second, demo::makeDemoTake (48000.0, 1.0), 48000.0, false).isEmpty());
    juce::MemoryBlock whole;
    ASSERT_TRUE (second.loadFileAsData (whole));
    // The data tag must be found before the size field can be rewritten.
    const auto sizeField = dataSizeOffset (whole);
    ASSERT_GT (sizeField, 0u);

    auto lying = whole; // claims about 4 GB of samples
    const juce::uint32 huge = 0xfffffff0u;
    // Rewrites only the size field; the samples after it are untouched, so the file still holds
    // all 48000 frames.
    std::memcpy (static_cast<char*> (lying.getData()) + sizeField, &huge, 4);
    auto cut = whole; // the last half second missing
    // 24000 frames of 3 bytes each are 72000 bytes: half a second off the end, leaving 24000
    // frames.
    cut.setSize (whole.getSize() - 24000 * 3);

    const struct
    {
        const char* name;
        // Refers to lying and cut, which outlive the loop.
        const juce::MemoryBlock& bytes;
        juce::int64 frames;
    } cases[] { { "lying.wav", lying, 48000 }, { "cut.wav", cut, 24000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = folder.getChildFile (c.name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto out = folder.getChildFile ("out.wav");

        const auto refused = render ({ input.getFullPathName(), out.getFullPathName() });
        // Even refused with status 4, the output is written up to the input's real end.
        EXPECT_EQ (refused.exitCode, 4) << refused.output;
        EXPECT_TRUE (refused.output.contains ("is cut short: its header claims")) << refused.output;
        EXPECT_EQ (lengthOf (out), c.frames);

        // --allow-truncated gives the same output with status 0.
        const auto accepted = render ({ input.getFullPathName(), out.getFullPathName(), "--allow-truncated" });
        EXPECT_EQ (accepted.exitCode, 0) << accepted.output;
        EXPECT_EQ (lengthOf (out), c.frames);
    }
}

namespace
{
/** Every sample of a file as the framework's own FLAC reader gives it (the reference for whole files). */
juce::AudioBuffer<float> readWithTheFrameworksReader (const juce::File& file)
{
    // Reads through the framework's FLAC format directly, not the tool's openReader, as the
    // reference for the unharmed file.
    juce::FlacAudioFormat flac;
    // With true the reader owns the stream and deletes it.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> samples (int (reader->numChannels), int (reader->lengthInSamples));
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

/** Every sample as the render tool reads it, in reads of `chunk` samples (0: one read). */
juce::AudioBuffer<float> readWithOurReader (const juce::File& file, int chunk = 0)
{
    juce::String error;
    auto reader = audiofiles::openReader (file, error);
    EXPECT_NE (reader, nullptr) << error;
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> samples (int (reader->numChannels), int (reader->lengthInSamples));
    const int length = samples.getNumSamples();
    // chunk 0 reads the whole length at once; otherwise std::min trims the last read, e.g. 1000
    // samples in chunks of 300 are read as 300, 300, 300 and 100.
    const int step = chunk > 0 ? chunk : length;
    for (int start = 0; start < length; start += step)
        reader->read (&samples, start, std::min (step, length - start), start, true, true);
    return samples;
}

/** How many samples differ from the original; each must be silence in its own place (no shift). */
int silencedSamples (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& original)
{
    // A difference that is not zero means audio moved or was garbled, and -1 is returned at once.
    int silenced = 0;
    for (int ch = 0; ch < read.getNumChannels(); ++ch)
        for (int i = 0; i < read.getNumSamples(); ++i)
            if (read.getSample (ch, i) != original.getSample (ch, i))
            {
                EXPECT_EQ (read.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
                if (read.getSample (ch, i) != 0.0f)
                    return -1;
                ++silenced;
            }
    return silenced;
}
} // namespace

// A FLAC file cut short renders what it holds; damaged frames become silence in their own place, so
// everything after them stays where it was. Each says so in one line, with exit status 4.
TEST_F (RenderTool, AFlacCutShortOrDamagedRendersWhatItHoldsInPlace)
{
    const auto whole = folder.getChildFile ("whole.flac");
    // Three seconds of mono take: 144000 samples.
    ASSERT_TRUE (audiofiles::writeWholeFile (whole, demo::makeDemoTake (48000.0, 3.0), 48000.0, false).isEmpty());
    const auto original = readWithTheFrameworksReader (whole);
    // On the unharmed file the tool's reader and the framework's agree on every sample, and a
    // render exits with 0.
    EXPECT_EQ (silencedSamples (readWithOurReader (whole), original), 0);
    EXPECT_EQ (render ({ whole.getFullPathName(), path ("whole-out.wav") }).exitCode, 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto size = bytes.getSize();
    auto* data = static_cast<char*> (bytes.getData());
    auto flipped = bytes; // one byte inside a frame: its check sum fails
    // Changes one byte halfway through the file.
    static_cast<char*> (flipped.getData())[size / 2] ^= 0x5a;
    auto wiped = bytes; // 20 kB of zeros: data that is not audio
    // Zeroes 20000 bytes starting a third of the way in.
    std::memset (static_cast<char*> (wiped.getData()) + size / 3, 0, 20000);
    // A copy of only the first 60 % of the bytes.
    juce::MemoryBlock cut (data, size * 6 / 10);
    // Frame 20's header (sync, 4096-sample blocks at 48 kHz, mono 24-bit, frame number 20) loses its
    // sync code: the decoder cannot find the frame, so audio is missing in the middle.
    const unsigned char frame20[] { 0xff, 0xf8, 0xca, 0x0c, 20 };
    auto lost = bytes;
    const auto* begin = static_cast<const unsigned char*> (bytes.getData());
    const auto* header = std::search (begin, begin + size, std::begin (frame20), std::end (frame20));
    ASSERT_NE (header, begin + size);
    // Zeroes the first two bytes of the header the search found.
    std::memset (static_cast<char*> (lost.getData()) + (header - begin), 0, 2);

    const struct
    {
        const char* name;
        const juce::MemoryBlock& bytes;
        const char* message;
    } cases[] { { "flipped.flac", flipped, "is damaged: " },
                { "wiped.flac", wiped, "is damaged: " },
                { "lost.flac", lost, "is damaged: " },
                { "cut.flac", cut, "is cut short: its header claims 3.00 s" } };
    // Filled in the lost case, which runs before the cut case.
    juce::String lostSeconds; // the span the lost frame left silent, as the message must give it
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = folder.getChildFile (c.name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto read = readWithOurReader (input);
        const int silenced = silencedSamples (read, original);
        // The render's reads of one block at a time give the same samples.
        const auto inBlocks = readWithOurReader (input, 500);
        for (int ch = 0; ch < read.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (read.getReadPointer (ch), inBlocks.getReadPointer (ch),
                                    sizeof (float) * size_t (read.getNumSamples())),
                       0);
        // The three damaged files keep their full size, so they read at full length with some
        // silenced samples; the cut file reads shorter, with none silenced and between a third and
        // 60 % of the original length.
        if (c.bytes.getSize() == size)
        {
            EXPECT_EQ (read.getNumSamples(), original.getNumSamples());
            EXPECT_GT (silenced, 0);
        }
        else
        {
            EXPECT_EQ (silenced, 0);
            EXPECT_GT (read.getNumSamples(), original.getNumSamples() / 3);
            EXPECT_LT (read.getNumSamples(), original.getNumSamples() * 6 / 10);
        }
        if (&c.bytes == &lost) // silent from frame 20 for whole frames, everything else where it was
        {
            // 20 × 4096 = 81920 samples, 1.7067 s: the "1.71 s" the message must name.
            const int from = 20 * 4096;
            int to = from;
            while (to < read.getNumSamples() && read.getSample (0, to) == 0.0f)
                ++to;
            // Rounding down to whole 4096-sample frames drops real zero-valued samples at the
            // start of the next frame from the silent span.
            to -= to % 4096;
            EXPECT_GT (to, from);
            for (int i = 0; i < read.getNumSamples(); ++i)
            {
                if (i >= from && i < to)
                    continue;
                ASSERT_EQ (read.getSample (0, i), original.getSample (0, i)) << i;
            }
            // E.g. one lost frame is 4096 / 48000 ≈ 0.085 s, giving "0.09 s of audio from 1.71 s
            // on".
            lostSeconds = juce::String ((to - from) / 48000.0, 2) + " s of audio from 1.71 s on";
        }

        const auto out = folder.getChildFile ("out.wav");
        const auto refused = render ({ input.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (refused.exitCode, 4) << refused.output;
        EXPECT_TRUE (refused.output.contains (c.message)) << refused.output;
        if (&c.bytes == &lost)
        {
            EXPECT_TRUE (refused.output.contains (lostSeconds)) << refused.output;
        }
        // The refused render still writes every sample the reader can give.
        EXPECT_EQ (lengthOf (out), read.getNumSamples());
        EXPECT_EQ (render ({ input.getFullPathName(), out.getFullPathName(), "--allow-truncated" }).exitCode, 0);
    }
}

// 64-bit float WAV reads sample for sample as its values rounded to float.
TEST_F (RenderTool, ReadsSixtyFourBitFloatWav)
{
    const auto take = demo::makeDemoTake (48000.0, 0.5);
    const int frames = take.getNumSamples();
    juce::MemoryOutputStream wav;
    const auto writeInt = [&wav] (int v) { wav.writeInt (v); };
    wav.write ("RIFF", 4);
    // The RIFF size counts the bytes after its field: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36, plus 8 bytes per frame.
    writeInt (36 + frames * 8);
    wav.write ("WAVEfmt ", 8);
    writeInt (16);
    // Format 3, then one channel.
    wav.writeShort (3); // IEEE float
    wav.writeShort (1);
    writeInt (48000);
    // Bytes per second: 48000 frames of 8 bytes.
    writeInt (48000 * 8);
    // 8 bytes per frame, 64 bits per sample.
    wav.writeShort (8);
    wav.writeShort (64);
    wav.write ("data", 4);
    writeInt (frames * 8);
    for (int i = 0; i < frames; ++i)
        wav.writeDouble (static_cast<double> (take.getSample (0, i)) * 0.75 + 1.0e-9);

    const auto file = folder.getChildFile ("doubles.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));
    juce::String error;
    auto reader = audiofiles::openReader (file, error);
    ASSERT_NE (reader, nullptr) << error;
    ASSERT_EQ (reader->lengthInSamples, frames);
    juce::AudioBuffer<float> read (1, frames);
    reader->read (&read, 0, frames, 0, true, false);
    // Exact equality: each sample must be what static_cast<float> makes of the stored double.
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ (read.getSample (0, i),
                   static_cast<float> (static_cast<double> (take.getSample (0, i)) * 0.75 + 1.0e-9))
            << i;
    EXPECT_EQ (render ({ file.getFullPathName(), path ("doubles-out.wav") }).exitCode, 0);
}

// The command line as the tool reads it, in process: what each form fills in, and the exact line that
// refuses each wrong one.
TEST (RenderCommandLine, FillsWhatEachFormAsksForAndSaysWhyAWrongOneCannotRun)
{
    // Relative paths in the arguments resolve against this folder.
    const juce::File cwd ("/work/takes");
    // The processor supplies only the parameter ids and ranges the parser checks values against.
    QuorinProcessor processor;
    const struct
    {
        juce::StringArray args;
        const char* error; // empty: the command line is accepted
    } cases[] {
        { { "in.wav", "out.wav" }, "" },
        { { "in.wav", "out.wav", "--set", "smack=0.5", "--set", "mic=2", "--float", "--channels", "1" }, "" },
        { { "in.wav", "out.wav", "--target", "youtube", "--true-peak", "-2" }, "" },
        { { "a.wav", "b.wav", "--out-dir", "done" }, "" },
        { { "--measure", "x.wav", "--json" }, "" },
        { { "in.wav" }, "give an input and an output file" },
        { { "in.wav", "a.wav", "b.wav" }, "give an input and an output file" },
        { { "--measure", "x.wav", "out.wav" }, "--measure takes one file and no output" },
        { { "--measure", "x.wav", "--target", "youtube" },
          "--measure reads a file as it is; --target and --out-dir are for renders" },
        { { "--measure" }, "--measure needs a file" },
        { { "in.wav", "out.wav", "--true-peak", "-2" }, "--true-peak goes with --target" },
        { { "in.wav", "out.wav", "--target", "youtube", "--true-peak", "-7" }, "--true-peak takes dBTP from -6 to 0" },
        { { "in.wav", "out.wav", "--target" }, "--target needs a platform name or LUFS" },
        { { "in.wav", "out.wav", "--target", "" }, "--target needs a platform name or LUFS" },
        { { "in.wav", "out.wav", "--true-peak" }, "--true-peak needs dBTP" },
        { { "in.wav", "out.wav", "--block", "0" }, "--block takes a whole number of samples from 1 to 65536" },
        { { "in.wav", "out.wav", "--block", "12.5" }, "--block takes a whole number of samples from 1 to 65536" },
        { { "in.wav", "out.wav", "--channels", "3" }, "--channels takes 1 or 2" },
        { { "in.wav", "out.wav", "--tail", "601" }, "--tail takes seconds from 0 to 600" },
        { { "in.wav", "out.wav", "--tail", "1.2.3" }, "--tail takes seconds from 0 to 600" },
        { { "a.wav", "--out-dir", "done", "--save-state", "s.state" },
          "--save-state names one file; a batch cannot use it" },
        { { "--out-dir", "done" }, "give the input files of the batch" },
        { { "in.wav", "--out-dir" }, "--out-dir needs a folder" },
        { { "in.wav", "out.wav", "--state" }, "--state needs a file" },
        { { "in.wav", "out.wav", "--save-state" }, "--save-state needs a file" },
        { { "in.wav", "out.wav", "--preset", "Nope" },
          "unknown preset 'Nope'; the presets are \"Mix Clean\", \"YT Punch\", \"Streaming Safe\", \"Minimal\", "
          "\"Beatbox Tight\"" },
        { { "in.wav", "out.wav", "--bogus" }, "unknown option '--bogus'" },
        { { "in.wav", "out.wav", "--set" }, "--set needs id=value" },
        { { "in.wav", "out.wav", "--set", "smack" }, "--set takes id=value, not 'smack'" },
        { { "in.wav", "out.wav", "--set", "=1" }, "--set takes id=value, not '=1'" },
        { { "in.wav", "out.wav", "--set", "smak=0.5" }, "unknown parameter 'smak'; close ids: smack, smart" },
        { { "in.wav", "out.wav", "--set", "smack=1.5" }, "value '1.5' for 'smack' is out of range 0 to 1" },
        { { "in.wav", "out.wav", "--set", "outputgain=0x5" },
          "value '0x5' for 'outputgain' is out of range -24 to 12" },
        { { "in.wav", "out.wav", "--set", "eqon=maybe" }, "'eqon' is a switch: give 0/1 or off/on (got 'maybe')" },
        { { "in.wav", "out.wav", "--set", "output=3" },
          "'output' takes an index 0 to 2 or one of: \"0 dB\", \"-3 dB\", \"-6 dB\" (got '3')" },
    };
    for (const auto& c : cases)
    {
        CommandLine cl;
        // A fresh CommandLine for each case; the returned text is the refusal, or empty when
        // accepted.
        EXPECT_EQ (parseCommandLine (c.args, cwd, processor.parameters, cl), c.error) << c.args.joinIntoString (" ");
    }

    CommandLine render;
    ASSERT_EQ (parseCommandLine ({ "in.wav", "out.wav", "--set", "smack=0.5", "--set", "mic=2", "--set", "eqon=off",
                                   "--set", "output=-3 dB", "--target", "youtube", "--true-peak", "-2" },
                                 cwd, processor.parameters, render),
               "");
    EXPECT_EQ (render.render.input, cwd.getChildFile ("in.wav"));
    EXPECT_EQ (render.render.output, cwd.getChildFile ("out.wav"));
    // The choice text "-3 dB" becomes index 1 and "off" becomes 0.
    const std::vector<ParameterSetting> settings {
        { Param::smack, 0.5f }, { Param::mic, 2.0f }, { Param::eqon, 0.0f }, { Param::output, 1.0f }
    };
    EXPECT_TRUE (render.render.settings == settings);
    ASSERT_TRUE (render.target.has_value());
    // "youtube" becomes -14 LUFS, and the -2 dBTP limit is kept as given.
    EXPECT_EQ (render.target->lufs, -14.0);
    EXPECT_EQ (render.target->truePeakLimitDbtp, -2.0);

    CommandLine batch;
    ASSERT_EQ (
        parseCommandLine ({ "a.wav", "/elsewhere/b.wav", "--out-dir", "done" }, cwd, processor.parameters, batch), "");
    // The relative output folder is joined to the working folder; an absolute input stays as it
    // was.
    EXPECT_EQ (batch.outDir, cwd.getChildFile ("done"));
    ASSERT_EQ (batch.inputs.size(), 2);
    EXPECT_EQ (batch.inputs[1], juce::File ("/elsewhere/b.wav"));
}

// The conventions of command-line tools: --version names the tool and the project's one version on
// its first line, then the licence; --help prints the usage, every option and the exit statuses;
// both on standard output with status 0. A wrong command line points to --help.
TEST (RenderToolOptions, VersionAndHelpAnswerOnStandardOutput)
{
    const auto version = render ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // JucePlugin_VersionString is the project version the build defines.
    EXPECT_TRUE (version.output.startsWith (juce::String ("vantora-render ") + JucePlugin_VersionString + "\n"))
        << version.output;
    EXPECT_TRUE (version.output.contains ("GPL version 3 or later")) << version.output;
    const auto help = render ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("Usage: vantora-render")) << help.output;
    for (const auto* option : { "--preset", "--state", "--set", "--analyze", "--target", "--true-peak", "--out-dir",
                                "--save-state", "--float", "--channels", "--tail", "--block", "--report", "--json",
                                "--allow-truncated", "--measure", "--help", "--version", "Exit status:" })
        EXPECT_TRUE (help.output.contains (option)) << option;
    const auto wrong = render ({ "--frobnicate" });
    // An unknown option exits with status 2.
    EXPECT_EQ (wrong.exitCode, 2);
    EXPECT_TRUE (wrong.output.contains ("Try 'vantora-render --help'")) << wrong.output;
}
