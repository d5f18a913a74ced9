// CALIBRATE and ANALYZE: that they change nothing when they hear nothing, the values they set for
// signals worked by hand, progress,
// restarts, the loudness estimate against the reference meter, and how their results reach the host.
#include "AllocationCounter.h"
#include "TestSupport.h"
#include "render/Measurement.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int calibrationSamples = 4 * 48000;
constexpr int analysisSamples = 5 * 48000;

juce::AudioBuffer<float> silence (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    b.clear();
    return b;
}

/** ±amplitude every other sample: |x| is constant, so every tracker settles at once. */
juce::AudioBuffer<float> square (int numSamples, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, i % 2 == 0 ? amplitude : -amplitude);
    return b;
}

/** The stereo sine (identical channels) whose summed channel power reads `lufs` with the -0.691 offset. */
juce::AudioBuffer<float> sineAtEstimatedLoudness (double lufs, int numSamples, int channels = 2)
{
    // Each channel's mean square is A²/2; summed over two channels A². A one-channel buffer counts twice.
    const auto amplitude = float (std::pow (10.0, (lufs + 0.691) / 20.0));
    return test::sine (channels, numSamples, 300.0, rate, amplitude);
}

struct HostListener : juce::AudioProcessorListener
{
    juce::StringArray changed;
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        changed.addIfNotAlreadyThere (
            static_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index])->paramID);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

class InputCaptures : public testing::Test
{
protected:
    std::unique_ptr<QuorinProcessor> processor = test::makeProcessor (rate, blockSize);

    void SetUp() override { test::set (*processor, Param::chainmode, 0.0f); } // "Mix / Master"

    void feed (juce::AudioBuffer<float> signal) { test::process (*processor, signal, blockSize); }

    void requestBoth()
    {
        processor->requestCalibration();
        processor->requestAnalysis();
    }
};
} // namespace

// A capture that hears nothing (a muted input: silence, or a signal under -70 LUFS) changes no
// parameter and says so; a short burst above that floor is heard.
TEST (InputCapturesHearing, NothingHeardChangesNothingAndSaysSo)
{
    auto burst = silence (analysisSamples);
    const auto loudBurst = sineAtEstimatedLoudness (-60.0, static_cast<int> (0.4 * rate));
    for (int ch = 0; ch < 2; ++ch)
        burst.copyFrom (ch, 123456, loudBurst, ch, 0, loudBurst.getNumSamples());
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        bool heard;
    } cases[] { { "digital silence", silence (analysisSamples), false },
                { "a sine at -80 LUFS", sineAtEstimatedLoudness (-80.0, analysisSamples), false },
                { "a sine at -65 LUFS", sineAtEstimatedLoudness (-65.0, analysisSamples), true },
                { "400 ms at -60 LUFS in silence", burst, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = test::makeProcessor (rate, blockSize);
        test::set (*processor, Param::limiteron, 0.0f); // a value ANALYZE would change
        std::vector<float> before;
        for (auto* parameter : processor->getParameters())
            before.push_back (parameter->getValue());

        processor->requestCalibration();
        processor->requestAnalysis();
        auto signal = c.signal;
        test::process (*processor, signal, blockSize);

        ASSERT_TRUE (processor->readings().calibration.done);
        ASSERT_TRUE (processor->readings().analysis.done);
        EXPECT_EQ (processor->readings().calibration.heardNothing, ! c.heard);
        EXPECT_EQ (processor->readings().analysis.heardNothing, ! c.heard);
        std::vector<float> after;
        for (auto* parameter : processor->getParameters())
            after.push_back (parameter->getValue());
        if (c.heard)
            EXPECT_NE (after, before);
        else
            EXPECT_EQ (after, before);
    }
}

TEST_F (InputCaptures, ProgressMovesOneBlockAtATimeAndHoldsWithoutBlocks)
{
    requestBoth();
    feed (silence (blockSize));
    EXPECT_TRUE (processor->readings().calibration.running);
    EXPECT_NEAR (processor->readings().calibration.progress, 512.0 / 192000.0, 1.0e-7); // 0.27 % per block
    EXPECT_NEAR (processor->readings().analysis.progress, 512.0 / 240000.0, 1.0e-7);

    feed (silence (99 * blockSize));
    EXPECT_NEAR (processor->readings().calibration.progress, 100.0 * 512.0 / 192000.0, 1.0e-6);

    test::set (*processor, Param::bypass, 1.0f); // a bypassed block does not advance a capture
    feed (silence (10 * blockSize));
    EXPECT_NEAR (processor->readings().calibration.progress, 100.0 * 512.0 / 192000.0, 1.0e-6);
}

TEST_F (InputCaptures, ASecondRequestRestartsFromZero)
{
    processor->requestCalibration();
    feed (square (200 * blockSize, 0.5f)); // loud material that the restart must forget
    ASSERT_TRUE (processor->readings().calibration.running);

    processor->requestCalibration();
    feed (silence (blockSize));
    EXPECT_NEAR (processor->readings().calibration.progress, 512.0 / 192000.0, 1.0e-7);
    feed (silence (calibrationSamples - blockSize));
    EXPECT_TRUE (processor->readings().calibration.done);
    EXPECT_TRUE (processor->readings().calibration.heardNothing); // it heard the silence, not the square
}

TEST_F (InputCaptures, CalibrationOfASteadyLevelSetsGateLoudnessAndSmartFromIt)
{
    // |x| = 0.05 throughout: floor, peak and rms are all 0.05.
    processor->requestCalibration();
    feed (square (calibrationSamples, 0.05f));
    EXPECT_NEAR (processor->readings().calibration.gate, 3.2f * 0.05f, 1.0e-5f);
    EXPECT_NEAR (processor->readings().calibration.loudness, (0.13f - 0.05f) * 1.45f + 0.26f, 1.0e-5f);
    EXPECT_NEAR (processor->readings().calibration.smart, 0.4f, 1.0e-5f);
    EXPECT_NEAR (processor->readings().calibration.noiseFloorDb, 20.0 * std::log10 (0.05), 1.0e-3);
    EXPECT_NEAR (processor->readings().calibration.peakDb, 20.0 * std::log10 (0.05), 1.0e-3);
}

TEST_F (InputCaptures, ATakeAtMinusTenLufsGetsAFourDecibelLowerCeilingAndStreamingSafe)
{
    // over = -10 + 14 = 4: ceiling -1.1 - 0.55 × 4 = -3.3. A sine's crest is 3.01 dB, so
    // attack = 0.34 - 0.018 × (3.01 - 11) - 0.022 × 4 and sustain = 0.74 - 0.012 × 4.
    const auto take = sineAtEstimatedLoudness (-10.0, analysisSamples);
    processor->requestAnalysis();
    feed (take);

    const double crest = 10.0 * std::log10 (2.0);
    EXPECT_NEAR (processor->readings().analysis.lufsEstimate, -10.0, 0.01);
    EXPECT_NEAR (processor->readings().analysis.rmsDb, -10.0 + 0.691 - crest, 0.01); // the mid signal's RMS
    EXPECT_NEAR (processor->readings().analysis.ceilingDb, -3.3, 0.01);
    EXPECT_NEAR (processor->readings().analysis.attack, 0.34 - 0.018 * (crest - 11.0) - 0.022 * 4.0, 1.0e-3);
    EXPECT_NEAR (processor->readings().analysis.sustain, 0.74 - 0.012 * 4.0, 1.0e-3);
    EXPECT_EQ (test::get (*processor, Param::outputtarget), 3.0f); // "Streaming Safe"

    // The estimate follows the output meter's convention (channel powers summed): the reference meter
    // reads the same take within the K-weighting's small gain at 300 Hz.
    ReferenceMeter meter (2, rate);
    meter.add (take, 0, take.getNumSamples());
    EXPECT_NEAR (processor->readings().analysis.lufsEstimate, meter.reading().integratedLufs, 0.3);
}

TEST_F (InputCaptures, LivePerformanceKeepsTheYouTubeTargetAndShapesHarder)
{
    test::set (*processor, Param::chainmode, 1.0f);
    processor->requestAnalysis();
    feed (sineAtEstimatedLoudness (-10.0, analysisSamples));
    const double crest = 10.0 * std::log10 (2.0);
    EXPECT_NEAR (processor->readings().analysis.attack, 0.62 - 0.024 * (crest - 11.0) - 0.035 * 4.0, 1.0e-3);
    EXPECT_NEAR (processor->readings().analysis.sustain, 0.66 - 0.018 * 4.0, 1.0e-3);
    EXPECT_EQ (test::get (*processor, Param::outputtarget), 2.0f);
}

TEST (InputCapturesMono, AOneChannelBufferCountsItsChannelTwice)
{
    auto processor = test::makeProcessor (rate, blockSize, 1, 1);
    test::set (*processor, Param::chainmode, 0.0f);
    processor->requestAnalysis();
    auto take = sineAtEstimatedLoudness (-10.0, analysisSamples, 1);
    test::process (*processor, take, blockSize);
    EXPECT_NEAR (processor->readings().analysis.lufsEstimate, -10.0, 0.01);
    EXPECT_NEAR (processor->readings().analysis.rmsDb, -10.0 + 0.691 - 10.0 * std::log10 (2.0), 0.01);
}

TEST_F (InputCaptures, ResultsReachTheHostThroughParameterNotifications)
{
    HostListener host;
    processor->addListener (&host);
    requestBoth();
    feed (sineAtEstimatedLoudness (-10.0, analysisSamples));
    processor->removeListener (&host);

    host.changed.sort (false);
    EXPECT_EQ (host.changed.joinIntoString (" "),
               "gate limiterceiling limiteron loudness loudnessmatch outputtarget punchknobon smart transientattack "
               "transientsustain");
}

TEST_F (InputCaptures, PreparationCancelsBothAndReleaseCancelsTheAnalysis)
{
    requestBoth();
    feed (silence (10 * blockSize));
    processor->releaseResources();
    EXPECT_FALSE (processor->readings().analysis.running);
    EXPECT_EQ (processor->readings().analysis.progress, 0.0f);
    EXPECT_TRUE (processor->readings().calibration.running);

    processor->prepareToPlay (rate, blockSize);
    EXPECT_FALSE (processor->readings().calibration.running);
    EXPECT_EQ (processor->readings().calibration.progress, 0.0f);
    feed (silence (calibrationSamples));
    EXPECT_FALSE (processor->readings().calibration.done); // nothing left running
    EXPECT_FALSE (processor->readings().analysis.done);
}

TEST_F (InputCaptures, CapturesAndTheirParameterWritesDoNotAllocate)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "allocations cannot be counted under a sanitizer";

    // The whole chain runs, as it does while a capture is under way, so the parameter changes that
    // the captures write on completion go through every stage too.
    const auto input = sineAtEstimatedLoudness (-10.0, blockSize);
    auto block = input;
    juce::MidiBuffer midi;
    processor->processBlock (block, midi); // settle anything made on first use
    requestBoth();

    ScopedAllocationCounter counter;
    for (int n = 0; n < analysisSamples / blockSize + 1; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, 0, blockSize);
        processor->processBlock (block, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (processor->readings().calibration.done);
    EXPECT_TRUE (processor->readings().analysis.done);
}

namespace
{
/** The floor trackers of the calibration, run again from their rules on a level that steps to
    another `stepSamples` before the end: the fast floor falls at 0.035 and rises at 0.0012 per
    sample; the floor follows a fall at 0.18 and a rise at 0.0002 per sample. */
double trackedFloor (float before, float after, int stepSamples)
{
    double fast = -1.0, floor = 1.0;
    for (int n = 0; n < calibrationSamples; ++n)
    {
        const double x = n < calibrationSamples - stepSamples ? before : after;
        fast = fast < 0.0 ? std::max (1.0e-6, x) : fast + (x - fast) * (x < fast ? 0.035 : 0.0012);
        floor = floor >= 1.0 ? fast : (floor > fast ? 0.82 * floor + 0.18 * fast : floor + (fast - floor) * 0.0002);
    }
    return floor;
}

struct LevelStep
{
    float before, after;
    int stepSamples;
};
void PrintTo (const LevelStep& s, std::ostream* os)
{
    *os << s.before << " to " << s.after << " for " << s.stepSamples;
}

class CalibrationFloor : public testing::TestWithParam<LevelStep>
{
};
} // namespace

TEST_P (CalibrationFloor, ALevelStepMovesTheFloorTrackerAtItsRates)
{
    const auto& step = GetParam();
    auto processor = test::makeProcessor (rate, blockSize);
    test::set (*processor, Param::chainmode, 0.0f);
    auto signal = square (calibrationSamples, step.before);
    for (int i = calibrationSamples - step.stepSamples; i < calibrationSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, i, i % 2 == 0 ? step.after : -step.after);

    processor->requestCalibration();
    test::process (*processor, signal, blockSize);
    const double expected = trackedFloor (step.before, step.after, step.stepSamples);
    ASSERT_GT (std::abs (expected - step.before), 0.05 * step.before); // the step did move the floor
    EXPECT_NEAR (processor->readings().calibration.noiseFloorDb, 20.0 * std::log10 (expected), 0.02);
}

INSTANTIATE_TEST_SUITE_P (InputCaptures, CalibrationFloor,
                          testing::Values (LevelStep { 0.01f, 0.05f, 2000 }, LevelStep { 0.01f, 0.05f, 12000 },
                                           LevelStep { 0.05f, 0.01f, 40 }, LevelStep { 0.05f, 0.02f, 8 }));
