// The session's aids: undo and redo, the A/B slots, the comparison with the dry take at matched
// loudness, and the meters' reset.
#include "StageDriving.h"
#include "render/Measurement.h"

#include <ebur128.h>

#include <thread>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

NormalisedValues valuesOf (QuorinProcessor& p)
{
    NormalisedValues values {};
    const auto& parameters = p.getParameters();
    for (int i = 0; i < numParameters; ++i)
        values[static_cast<size_t> (i)] = parameters[i]->getValue();
    return values;
}

using test::demoInput;

std::unique_ptr<QuorinProcessor> monoInputProcessor() { return test::makeProcessor (fs, blockSize, 1, 2); }

/** A knob drag in the window: one gesture, several values. */
void drag (QuorinProcessor& p, Param param, std::initializer_list<float> realValues)
{
    auto* parameter = p.parameters.getParameter (parameterId (param));
    parameter->beginChangeGesture();
    for (const float v : realValues)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    parameter->endChangeGesture();
}

/** An ANALYZE pass over the demo take, completed on the audio thread. */
void analyzeTheDemo (QuorinProcessor& p)
{
    test::set (p, Param::chainmode, 0.0f);
    p.session().startFromCurrentSettings(); // only the capture's step counts
    p.requestAnalysis();
    auto take = demoInput();
    test::process (p, take, blockSize);
    ASSERT_TRUE (p.readings().analysis.done);
}

struct UndoCase
{
    const char* name;
    std::function<void (QuorinProcessor&)> change;
    bool recorded;
};

class UndoRedo : public testing::TestWithParam<UndoCase>
{
};
} // namespace

TEST_P (UndoRedo, OneStepPerActionAndTheHostsAutomationIsNotRecorded)
{
    const auto& c = GetParam();
    auto p = monoInputProcessor();
    const auto before = valuesOf (*p);
    c.change (*p);
    const auto after = valuesOf (*p);
    ASSERT_NE (after, before) << "the action changed nothing";

    ASSERT_EQ (p->session().canUndo(), c.recorded);
    if (! c.recorded)
        return;
    p->session().undo();
    EXPECT_EQ (valuesOf (*p), before);
    EXPECT_FALSE (p->session().canUndo()) << "more than one step";
    p->session().redo();
    EXPECT_EQ (valuesOf (*p), after);
}

INSTANTIATE_TEST_SUITE_P (
    Actions, UndoRedo,
    testing::Values (UndoCase { "KnobDrag",
                                [] (QuorinProcessor& p) {
                                    drag (p, Param::smack, { 0.3f, 0.5f, 0.8f });
                                },
                                true },
                     UndoCase { "Preset",
                                [] (QuorinProcessor& p)
                                { p.session().recordAsOneStep ([&p] { p.loadBeatboxTightPreset(); }); },
                                true },
                     UndoCase { "ProfileLoad",
                                [] (QuorinProcessor& p)
                                {
                                    test::set (p, Param::smack, 0.9f);
                                    test::set (p, Param::outputgain, -4.0f);
                                    p.saveUserProfile (2);
                                    p.loadMixCleanPreset();
                                    p.session().startFromCurrentSettings();
                                    p.session().recordAsOneStep ([&p] { p.loadUserProfile (2); });
                                },
                                true },
                     UndoCase { "AnalyzeResult", [] (QuorinProcessor& p) { analyzeTheDemo (p); }, true },
                     UndoCase { "HostAutomation",
                                [] (QuorinProcessor& p)
                                {
                                    test::set (p, Param::smack, 0.7f); // no gesture: the host's own write
                                    std::thread audio ([&p] { test::set (p, Param::air, 0.1f); });
                                    audio.join();
                                },
                                false }),
    [] (const testing::TestParamInfo<UndoCase>& param) { return std::string (param.param.name); });

TEST (UndoRedo, ANewChangeClearsRedo)
{
    auto p = monoInputProcessor();
    drag (*p, Param::smack, { 0.5f });
    drag (*p, Param::air, { 0.6f });
    p->session().undo();
    ASSERT_TRUE (p->session().canRedo());
    drag (*p, Param::width, { 0.4f });
    EXPECT_FALSE (p->session().canRedo());
    p->session().undo();
    EXPECT_EQ (test::get (*p, Param::smack), 0.5f) << "the new change alone went";
    p->session().undo();
    EXPECT_NE (test::get (*p, Param::smack), 0.5f) << "then the first drag";
    EXPECT_FALSE (p->session().canUndo());
}

//==============================================================================
namespace
{
/** The largest sample-to-sample step of either channel. */
float largestStep (const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 1; i < b.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return largest;
}

/** The demo take through slot A, switching to B at `switchBlock` (never, for -1). */
juce::AudioBuffer<float> renderWithSwitch (int switchBlock, int startSlot)
{
    auto p = monoInputProcessor();
    p->loadMixCleanPreset();
    p->session().startFromCurrentSettings();
    p->session().switchToSlot (SessionEditing::slotB);
    p->loadMixYouTubePunchPreset();
    p->session().switchToSlot (startSlot);
    p->prepareToPlay (fs, blockSize);

    auto take = demoInput();
    juce::MidiBuffer midi;
    int block = 0;
    test::processInBlocks (take, blockSize,
                           [&] (juce::AudioBuffer<float>& view)
                           {
                               if (block++ == switchBlock)
                                   p->session().switchToSlot (1 - startSlot);
                               p->processBlock (view, midi);
                           });
    return take;
}
} // namespace

TEST (SettingsSlots, SwitchingRestoresEveryParameterExactly)
{
    auto p = monoInputProcessor();
    p->loadMixCleanPreset();
    drag (*p, Param::smack, { 0.61f });
    p->session().startFromCurrentSettings();
    const auto a = valuesOf (*p);

    p->session().switchToSlot (SessionEditing::slotB);
    EXPECT_EQ (valuesOf (*p), a) << "B starts as A";
    p->loadBeatboxTightPreset();
    drag (*p, Param::outputgain, { -3.3f });
    const auto b = valuesOf (*p);

    p->session().switchToSlot (SessionEditing::slotA);
    EXPECT_EQ (valuesOf (*p), a);
    p->session().switchToSlot (SessionEditing::slotB);
    EXPECT_EQ (valuesOf (*p), b);
    p->session().undo(); // the switch to B is a step of its own
    EXPECT_EQ (valuesOf (*p), a);
    EXPECT_EQ (p->session().activeSlot(), SessionEditing::slotA);

    p->session().copyAToB();
    p->session().switchToSlot (SessionEditing::slotB);
    EXPECT_EQ (valuesOf (*p), a) << "copy A to B";
}

TEST (SettingsSlots, TheSwitchStepsNoMoreThanTheMusicDoes)
{
    // Both settings played whole, and the switch in the middle of a hit-dense passage (8.5 s) each way.
    const float ownLargest = std::max (largestStep (renderWithSwitch (-1, SessionEditing::slotA)),
                                       largestStep (renderWithSwitch (-1, SessionEditing::slotB)));
    const int switchBlock = static_cast<int> (8.5 * fs / blockSize);
    for (const int start : { SessionEditing::slotA, SessionEditing::slotB })
        EXPECT_LE (largestStep (renderWithSwitch (switchBlock, start)), 1.05f * ownLargest) << "from slot " << start;
}

TEST (SettingsSlots, TheStateKeepsBothAndAnOldStateOpensWithAEqualToB)
{
    auto p = monoInputProcessor();
    p->loadMixCleanPreset();
    p->session().startFromCurrentSettings();
    p->session().switchToSlot (SessionEditing::slotB);
    p->loadBeatboxTightPreset();
    const auto a = p->session().slotSettings (SessionEditing::slotA);
    const auto b = p->session().slotSettings (SessionEditing::slotB);
    ASSERT_NE (a, b);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    auto restored = monoInputProcessor();
    ASSERT_TRUE (restored->restoreState (state.getData(), static_cast<int> (state.getSize())));
    EXPECT_EQ (restored->session().activeSlot(), SessionEditing::slotB);
    EXPECT_EQ (restored->session().slotSettings (SessionEditing::slotA), a);
    EXPECT_EQ (restored->session().slotSettings (SessionEditing::slotB), b);
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again, state) << "written back byte for byte";

    // The same state as an older version wrote it: no slots.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    xml->deleteAllChildElementsWithTagName ("AB_SLOTS");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    auto opened = monoInputProcessor();
    ASSERT_TRUE (opened->restoreState (old.getData(), static_cast<int> (old.getSize())));
    EXPECT_EQ (opened->session().activeSlot(), SessionEditing::slotA);
    EXPECT_EQ (opened->session().slotSettings (SessionEditing::slotA), b);
    EXPECT_EQ (opened->session().slotSettings (SessionEditing::slotB), b);
}

//==============================================================================
namespace
{
/** libebur128's short-term loudness of the buffer at each whole second from `fromSecond`. */
std::vector<double> shortTermEachSecond (const juce::AudioBuffer<float>& b, int fromSecond)
{
    auto* state = ebur128_init (2, static_cast<unsigned long> (fs), EBUR128_MODE_S);
    std::vector<float> frames;
    std::vector<double> readings;
    const int second = static_cast<int> (fs);
    for (int start = 0; start + second <= b.getNumSamples(); start += second)
    {
        frames.clear();
        for (int i = start; i < start + second; ++i)
            for (int ch = 0; ch < 2; ++ch)
                frames.push_back (b.getSample (ch, i));
        ebur128_add_frames_float (state, frames.data(), static_cast<size_t> (second));
        double lufs = 0.0;
        ebur128_loudness_shortterm (state, &lufs);
        if (start / second + 1 >= fromSecond)
            readings.push_back (lufs);
    }
    ebur128_destroy (&state);
    return readings;
}

juce::AudioBuffer<float> renderDemo (void (QuorinProcessor::*preset)(), bool comparing)
{
    auto p = monoInputProcessor();
    (p.get()->*preset)();
    p->prepareToPlay (fs, blockSize);
    p->setComparingWithDry (comparing);
    auto take = demoInput();
    test::process (*p, take, blockSize);
    return take;
}
} // namespace

TEST (DryCompare, TheDryTakeComesAtTheProcessedLoudness)
{
    const auto input = shortTermEachSecond (demoInput(), 4);
    for (const auto preset : { &QuorinProcessor::loadMixCleanPreset, &QuorinProcessor::loadBeatboxTightPreset })
    {
        const auto processed = shortTermEachSecond (renderDemo (preset, false), 4);
        const auto dry = shortTermEachSecond (renderDemo (preset, true), 4);
        ASSERT_EQ (dry.size(), processed.size());
        // The chain moves the take's loudness by up to a dB from one second to the next (it evens
        // out the dynamics), which a gain with a time constant of a fraction of a second follows
        // only so closely: within 1 LU at every second, and within 0.25 LU over the take.
        double sum = 0.0;
        bool moved = false;
        for (size_t i = 0; i < dry.size(); ++i)
        {
            EXPECT_NEAR (dry[i], processed[i], 1.0) << "at " << i + 4 << " s";
            sum += dry[i] - processed[i];
            moved = moved || std::abs (processed[i] - input[i]) > 1.5;
        }
        EXPECT_NEAR (sum / static_cast<double> (dry.size()), 0.0, 0.25);
        EXPECT_TRUE (moved) << "the chain changed the take's loudness, so matching it means something";
    }
}

TEST (DryCompare, TheDryLinesUpWithTheProcessedOutputAndSaysHowMuchLouderItIs)
{
    auto p = monoInputProcessor();
    p->setComparingWithDry (true);
    juce::AudioBuffer<float> click (2, 8192);
    click.clear();
    constexpr int at = 4800;
    constexpr float height = 0.001f; // too quiet for a loudness, so the dry keeps its own level
    click.setSample (0, at, height);
    test::process (*p, click, blockSize);

    const int latency = p->getLatencySamples();
    ASSERT_GT (latency, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < click.getNumSamples(); ++i)
            EXPECT_EQ (click.getSample (ch, i), i == at + latency ? height : 0.0f)
                << "channel " << ch << ", sample " << i;

    // The demo through Mix Clean, 12 s in: the reading follows the processed minus the input's
    // short-term loudness.
    auto mix = monoInputProcessor();
    auto take = demoInput();
    take.setSize (2, 12 * static_cast<int> (fs), true);
    auto input = take;
    input.copyFrom (1, 0, input, 0, 0, input.getNumSamples()); // a mono input is heard on both sides
    test::process (*mix, take, blockSize);
    const double expected = shortTermEachSecond (take, 12).back() - shortTermEachSecond (input, 12).back();
    EXPECT_GT (expected, 3.0);
    EXPECT_NEAR (mix->readings().output.processedOverDryDb, expected, 1.0);
}

//==============================================================================
namespace
{
class TransportHead : public juce::AudioPlayHead
{
public:
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
};

/** Runs the samples [start, end) of `input` through the processor into the same span of `output`. */
void playSpan (QuorinProcessor& p, const juce::AudioBuffer<float>& input, int start, int end,
               juce::AudioBuffer<float>& output)
{
    juce::MidiBuffer midi;
    for (int i = start; i < end; i += blockSize)
    {
        const int n = std::min (blockSize, end - i);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, i, n);
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, i, block, ch, 0, n);
    }
}

LoudnessReading measuredSpan (const juce::AudioBuffer<float>& b, int start, int end)
{
    ReferenceMeter meter (2, fs);
    meter.add (b, start, end - start);
    return meter.reading();
}
} // namespace

TEST (MeterReset, AClickOrTheTransportStartingMeasuresFromThereOn)
{
    const auto take = demoInput();
    const int half = 10 * static_cast<int> (fs) / blockSize * blockSize; // a block boundary near 10 s
    const int end = take.getNumSamples() / blockSize * blockSize;
    for (const bool byTransport : { false, true })
    {
        SCOPED_TRACE (byTransport ? "transport start" : "click");
        auto p = monoInputProcessor();
        p->loadBeatboxTightPreset(); // loud first half, so a meter that kept it would read high
        test::set (*p, Param::loudnessmeter, 1.0f);
        TransportHead head;
        p->setPlayHead (&head);
        head.playing = byTransport ? false : true;

        juce::AudioBuffer<float> output (2, take.getNumSamples());
        output.clear();
        playSpan (*p, take, 0, half, output);
        const auto peakBefore = p->readings().output.truePeakDb;
        ASSERT_GT (peakBefore, -40.0f);
        if (byTransport)
            head.playing = true;
        else
            p->resetMeters();

        // The second half, 12 dB quieter after a silent input block: the hold starts again from
        // that block's own output (kept, it would have fallen 0.4 dB in a block).
        auto quieter = take;
        quieter.applyGain (0.25f);
        quieter.clear (half, blockSize);
        playSpan (*p, quieter, half, half + blockSize, output);
        EXPECT_LT (p->readings().output.truePeakDb, peakBefore - 6.0f);
        playSpan (*p, quieter, half + blockSize, end, output);
        // 0.3 LU: ten seconds give the gate fewer blocks than a whole take.
        EXPECT_NEAR (p->readings().output.loudnessLufs, measuredSpan (output, half, end).integratedLufs, 0.3);
        p->setPlayHead (nullptr);
    }
}
