// The output stage: auto-gain, target table and loudness assist, output gains, listening simulator,
// ceiling and the meters' resting values.
#include "StageDriving.h"
#include "demo/DemoTake.h"
#include "engines/LoudnessAnalyzer.h"
#include "render/Measurement.h"

namespace
{
// At 48 kHz a 512-sample block lasts about 10.7 ms, so the 600 blocks the auto-gain tests drive
// cover 6.4 s.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
using Settings = std::vector<std::pair<Param, float>>;

// Fills both channels of a stereo buffer with one value on every sample; a DC signal keeps each
// stage's level easy to work out by hand.
juce::AudioBuffer<float> constant (int numSamples, float value)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

// Turns decibels into an amplitude ratio, e.g. -4 dB gives about 0.631 and +6 dB about 1.995.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

//==============================================================================
struct AutoGainCase
{
    const char* name;
    // The stage is handed these RMS values, and their ratio in dB decides the correction, e.g.
    // 0.05 in against 0.2 out is 12.04 dB too loud, which the limit holds to a 4 dB cut.
    double inputRms, outputRms;
    double expectedDb; // worked by hand from the dead band, partial correction and limits
};

// The first two cases sit 12.04 dB apart in each direction and land on the limits, a -4 dB cut and
// a +3 dB raise. 0.1 against 0.092 is only 0.72 dB, inside the dead band, so the gain stays at 0
// dB. An input RMS of 0.004, about -48 dBFS, expects no correction.
const AutoGainCase autoGainCases[] {
    { "output_12dB_louder_is_limited", 0.05, 0.2, -4.0 },
    { "output_12dB_quieter_is_limited", 0.2, 0.05, 3.0 },
    { "inside_the_dead_band", 0.1, 0.092, 0.0 },
    // d = 20·log10(0.1 / 0.0601) = 4.4225: (d − 1)·0.55
    { "partial_raise", 0.1, 0.06, 1.88238 },
    // d = 20·log10(0.06 / 0.1001) = −4.4457: (d + 1)·0.45
    { "partial_cut", 0.06, 0.1, -1.55055 },
    { "quiet_input_is_left_alone", 0.004, 0.1, 0.0 },
};

// Each test gets a processor with auto-gain and dynamics on and wildcard mode off, plus its own
// AutoGain stage prepared at the shared rate and block size.
class AutoGainStep : public testing::TestWithParam<AutoGainCase>
{
protected:
    std::unique_ptr<QuorinProcessor> processor =
        test::preparedWith ({ { Param::autogain, 1.0f }, { Param::dynamicson, 1.0f }, { Param::wildcardmode, 0.0f } });
    test::PreparedStage<AutoGain> autoGain { rate, blockSize };

    /** Runs the auto-gain over `blocks` blocks of a 0.5 DC signal with the case's levels. */
    juce::AudioBuffer<float> drive (int blocks)
    {
        // The whole signal is built first and processed in place block by block, so the returned
        // buffer holds what the stage applied to it.
        auto signal = constant (blocks * blockSize, 0.5f);
        const auto& c = GetParam();
        test::driveStage (*processor, signal, blockSize,
                          [&c, this] (juce::AudioBuffer<float>& b, const ChainBlock& block)
                          {
                              // The stage takes energies, not levels: rms² times the block length
                              // is the sum of squares a block at that RMS holds, e.g. 0.1 RMS over
                              // 512 samples gives 5.12.
                              autoGain.process (b, block, c.inputRms * c.inputRms * block.numSamples,
                                                c.outputRms * c.outputRms * block.numSamples);
                          });
        return signal;
    }
};
} // namespace

TEST_P (AutoGainStep, SettlesOnItsTargetAndAppliesIt)
{
    // 600 blocks give the smoothing time to settle; the last sample of channel 1 then shows that
    // the settled gain scales the 0.5 DC.
    const auto out = drive (600);
    const double expected = dbToGain (GetParam().expectedDb);
    EXPECT_NEAR (autoGain.currentGain(), expected, 1.0e-3);
    EXPECT_NEAR (out.getSample (1, out.getNumSamples() - 1), 0.5 * expected, 1.0e-3);
}

TEST_P (AutoGainStep, RelaxesToUnityWithoutBeingAppliedWhenDynamicsAreOff)
{
    drive (600);
    const double start = autoGain.currentGain();
    // Switching dynamics off between runs keeps the stage's state, so the relaxation starts from
    // the settled gain.
    test::set (*processor, Param::dynamicson, 0.0f);
    const auto out = drive (10);

    // k = 1 − exp(−512 / 9600) ≈ 0.0519 per block; after 10 blocks (1 − k)^10 ≈ 0.587, so the gain
    // covers about 41 % of the way back to unity.
    const double k = 1.0 - std::exp (-blockSize / (0.2 * rate));
    EXPECT_NEAR (autoGain.currentGain(), 1.0 + (start - 1.0) * std::pow (1.0 - k, 10), 1.0e-5);
    // A magnitude of exactly 0.5 over every channel shows the relaxing gain is tracked but never
    // multiplied into the block.
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.5f);
}

// Each instance is named after its case, e.g.
// Levels/AutoGainStep.SettlesOnItsTargetAndAppliesIt/partial_cut.
INSTANTIATE_TEST_SUITE_P (Levels, AutoGainStep, testing::ValuesIn (autoGainCases),
                          [] (const auto& c) { return std::string (c.param.name); });

//==============================================================================
namespace
{
struct AssistCase
{
    const char* name;
    Settings settings;
    // measuredLufs is the meter reading the stage is given; blockLufs sets the DC level driven
    // through it and, in the blending case, differs from it.
    float measuredLufs, blockLufs;
    double expectedDb; // worked by hand from the assist rules
};

// Builds the four settings the assist reads; chainMode 0 and 1 select the Mix and Live rules the
// cases are named after, and the meter switch defaults to on.
Settings assistSettings (float chainMode, float target, float match, float meter = 1.0f)
{
    return { { Param::chainmode, chainMode },
             { Param::outputtarget, target },
             { Param::loudnessmatch, match },
             { Param::loudnessmeter, meter } };
}

// Targets follow the table in OutputTarget below: index 2 is -14 LUFS, 4 is -23. E.g.
// mix_match_6dB_below sits 6 dB under -14 and expects 0.42·6 = 2.52 dB; mix_match_limited asks for
// 0.42·16 = 6.72 and is held to 6. The blending case weighs 0.32·-20 + 0.68·-26 = -24.08, 1.08 dB
// under -23, so 0.454 dB. Live cases expect a fixed offset by target (-1.0 for index 1, -2.2 for
// 2, -8.5 for 4) and lower only beyond it, by 0.35 of the excess and at most 6 dB.
const AssistCase assistCases[] {
    { "mix_match_6dB_below", assistSettings (0, 2, 1), -20.0f, -20.0f, 0.42 * 6.0 },
    { "mix_match_6dB_above", assistSettings (0, 2, 1), -8.0f, -8.0f, -0.42 * 6.0 },
    { "mix_match_limited", assistSettings (0, 2, 1), -30.0f, -30.0f, 6.0 },
    { "mix_match_blends_block_loudness", assistSettings (0, 4, 1), -20.0f, -26.0f,
      0.42 * (-23.0 + 0.32 * 20.0 + 0.68 * 26.0) },
    { "mix_match_unmeasured", assistSettings (0, 2, 1), -60.0f, -60.0f, 0.0 },
    { "mix_no_match_never_raises", assistSettings (0, 2, 0), -20.0f, -20.0f, 0.0 },
    { "mix_no_match_lowers", assistSettings (0, 2, 0), -10.0f, -10.0f, 0.28 * -4.0 },
    { "live_never_raises", assistSettings (1, 2, 1), -20.0f, -20.0f, -2.2 },
    { "live_lowers", assistSettings (1, 2, 1), -8.0f, -8.0f, -2.2 - 0.35 * 6.0 },
    { "live_lowering_limited", assistSettings (1, 4, 1), 0.0f, 0.0f, -8.5 - 6.0 },
    { "live_unmeasured_keeps_offset", assistSettings (1, 1, 1), -60.0f, -60.0f, -1.0 },
    { "custom", assistSettings (0, 0, 1), -20.0f, -20.0f, 0.0 },
};

// No shared state: each case builds its own processor because its settings differ.
class LoudnessAssistStep : public testing::TestWithParam<AssistCase>
{
};
} // namespace

TEST_P (LoudnessAssistStep, HeadsForItsTarget)
{
    const auto& c = GetParam();
    auto processor = test::preparedWith (c.settings);
    // Blocks of 64 here, against the 512 the analyzer is prepared for, show the time constant does
    // not depend on block size.
    test::PreparedStage<LoudnessAssist> assist { rate, 64 };
    LoudnessAnalyzer analyzer;
    analyzer.prepare ({ rate, 512, 2 });
    // The readings are set directly, not measured; the short run below keeps the analyzer from
    // replacing them.
    assist.setReadings (c.measuredLufs, c.blockLufs);

    // Stereo DC whose block loudness is B: 10·log10(2·v²) − 0.691 = B. Less than 400 ms keeps the
    // analyzer from completing a block, so the meter reading stays where it was put.
    const float level = static_cast<float> (std::sqrt (std::pow (10.0, (c.blockLufs + 0.691) / 10.0) / 2.0));
    // 300 blocks of 64 are 19200 samples, exactly 400 ms; one sample less leaves the analyzer's
    // block unfinished.
    constexpr int length = 300 * 64;
    auto signal = constant (length - 1, level);
    test::driveStage (*processor, signal, 64,
                      [&] (juce::AudioBuffer<float>& b, const ChainBlock& block)
                      { assist.process (b, block, analyzer); });

    // From 0 dB the assist closes on its target with a time constant of 0.128 s (8 % of the way per
    // block of 512 samples at 48 kHz), whatever the block size.
    ASSERT_EQ (assist.loudnessLufs(), c.measuredLufs);
    // With 19199 samples and τ = 0.12795·48000 ≈ 6142 samples, approached = 1 − e^(−3.126) ≈
    // 0.956, so each case expects 95.6 % of its target gain.
    const double approached = 1.0 - std::exp (-(length - 1) / (0.12795 * rate));
    EXPECT_NEAR (assist.gainDb(), c.expectedDb * approached, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Cases, LoudnessAssistStep, testing::ValuesIn (assistCases),
                          [] (const auto& c) { return std::string (c.param.name); });

TEST (OutputTarget, PublishesTheTargetOfEachChoice)
{
    // Indexed by the target choice; indices 0 and 2 both publish -14 LUFS.
    const float targets[] { -14.0f, -12.0f, -14.0f, -16.0f, -23.0f };
    for (int index = 0; index < 5; ++index)
    {
        auto processor = test::preparedWith ({ { Param::outputtarget, float (index) } });
        // Zeroing the published value first means the check passes only if processBlock writes the
        // target again.
        processor->published.output.targetLufs.store (0.0f);
        auto block = constant (64, 0.1f);
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        EXPECT_EQ (processor->readings().output.targetLufs, targets[index]) << index;
    }
}

// The assist stage is driven by itself, beside a whole processor that publishes the meters, so
// both the stage's gain and the published readings can be checked after the settings change.
TEST (OutputMeters, CustomTargetWithTheMeterOffRestsAtTheFloorAndTheAssistFades)
{
    auto processor = test::makeProcessor();
    for (const auto& [param, value] : assistSettings (0, 2, 1))
        test::set (*processor, param, value);
    test::PreparedStage<LoudnessAssist> assist { rate, blockSize };
    LoudnessAnalyzer analyzer;
    analyzer.prepare ({ rate, 512, 2 });
    // Drives the assist alone over a copy of a 2 s, 0.05-amplitude 1 kHz tone, then runs the whole
    // processor on the tone so its meters publish readings.
    const auto runBoth = [&]
    {
        auto tone = test::sine (2, static_cast<int> (2 * rate), 1000.0, rate, 0.05f);
        auto copy = tone;
        test::driveStage (*processor, copy, blockSize,
                          [&] (juce::AudioBuffer<float>& b, const ChainBlock& block)
                          { assist.process (b, block, analyzer); });
        test::process (*processor, tone, blockSize);
    };

    runBoth();
    // With the meter on and a -14 LUFS target the quiet tone must move the assist by more than 0.5
    // dB, so the fade checked later is a real change.
    ASSERT_GT (std::abs (assist.gainDb()), 0.5f);

    test::set (*processor, Param::outputtarget, 0.0f);
    test::set (*processor, Param::loudnessmeter, 0.0f);
    runBoth();

    // With a Custom target and the meter off the meters stay at the floors they start from: -70
    // for loudness, -90 for true peak.
    EXPECT_EQ (processor->readings().output.loudnessLufs, -70.0f);
    EXPECT_EQ (processor->readings().output.blockLoudnessDb, -70.0f);
    EXPECT_EQ (processor->readings().output.truePeakDb, -90.0f);
    // Another 2 s of blocks bring the assist gain back within 0.01 dB of zero.
    EXPECT_NEAR (assist.gainDb(), 0.0f, 0.01f);
}

//==============================================================================
TEST (OutputGains, OutputGainPadAndCeilingTrim)
{
    // The expected values follow one rule: the Live pad (index 1 is -3 dB, 2 is -6 dB) plus output
    // gain, less a trim when the limiter's ceiling lies under the target's nominal ceiling. E.g.
    // Custom has a 0 dB nominal, so the -1 dB ceiling trims 1 dB and +6 dB output gain gives +5
    // dB; target 4's -2 dB nominal lies under -0.5, so nothing is trimmed.
    const struct
    {
        const char* what;
        Settings settings;
        double expectedDb; // worked by hand
    } cases[] {
        { "pad has no effect in Mix / Master", { { Param::chainmode, 0 }, { Param::output, 2 } }, 0.0 },
        { "Live pad -6 dB", { { Param::chainmode, 1 }, { Param::output, 2 } }, -6.0 },
        { "Live pad -3 dB", { { Param::chainmode, 1 }, { Param::output, 1 } }, -3.0 },
        { "Live pad 0 dB", { { Param::chainmode, 1 }, { Param::output, 0 } }, 0.0 },
        { "ceiling -3 dB under a -1 dB target trims 2 dB", { { Param::limiterceiling, -3.0f } }, -2.0 },
        { "no trim with the limiter off", { { Param::limiterceiling, -3.0f }, { Param::limiteron, 0 } }, 0.0 },
        { "target ceiling below the limiter's", { { Param::limiterceiling, -0.5f }, { Param::outputtarget, 4 } }, 0.0 },
        { "output gain with a Custom target", { { Param::outputgain, 6.0f }, { Param::outputtarget, 0 } }, 6.0 - 1.0 },
    };

    for (const auto& c : cases)
    {
        // Defaults are Mix chain, 0 dB pad, no output gain, target 2 and a -1 dB ceiling with the
        // limiter on; the case's settings are appended after them, so for a repeated id the case's
        // value comes last.
        Settings settings { { Param::chainmode, 0 },          { Param::output, 0 },
                            { Param::outputgain, 0 },         { Param::outputtarget, 2 },
                            { Param::limiterceiling, -1.0f }, { Param::limiteron, 1 } };
        settings.insert (settings.end(), c.settings.begin(), c.settings.end());
        auto processor = test::preparedWith (settings);
        // Pads are 10^(-0.15) and 10^(-0.3): 3.0 and 6.0 dB exactly.
        EXPECT_NEAR (test::toDb (outputGainFor (processor->restingBlock (64), 0.0f)), c.expectedDb, 1.0e-4) << c.what;
    }
}

TEST (ListeningSimulator, RowsMixALowPassAndAGain)
{
    // Each row blends dry and low-passed signal: the expected level is |(1 − mix) + mix·H(f)| in
    // dB plus the row's gain, with H a first-order low-pass; at 100 Hz H is close to 1, so row 1
    // reads about -1 dB.
    const struct
    {
        int row;
        double mix, cutoff, gainDb;
    } rows[] { { 1, 0.64, 3600.0, -1.0 }, { 2, 0.44, 5000.0, 0.15 }, { 3, 0.58, 2700.0, 0.45 } };

    for (const auto& r : rows)
        for (const double f : { 100.0, 1000.0, 3000.0, 8000.0, 15000.0 })
        {
            const double measured = test::toneGainDb (
                [&] (juce::AudioBuffer<float>& b)
                {
                    // A fresh processor for every tone keeps filter state from one frequency out
                    // of the next.
                    auto processor = test::preparedWith ({ { Param::speaker, float (r.row) } });
                    test::runFreshStage<ListeningSimulator> (*processor, b, blockSize);
                },
                f);
            const double expected =
                test::toDb (std::abs ((1.0 - r.mix) + r.mix * test::firstOrderLowPass (f, r.cutoff, rate))) + r.gainDb;
            EXPECT_NEAR (measured, expected, 0.02) << "row " << r.row << ", " << f << " Hz";
        }

    // Row 0 is "Off"; its samples are compared exactly, not in dB.
    auto processor = test::preparedWith ({ { Param::speaker, 0.0f } });
    auto signal = test::sine (2, 4096, 1000.0, rate, 0.3f);
    const auto input = signal;
    test::runFreshStage<ListeningSimulator> (*processor, signal, blockSize);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_EQ (signal.getSample (0, i), input.getSample (0, i)) << "\"Off\" passes the block";
}

//==============================================================================
namespace
{
// A fixed seed gives the same noise on every run, so a failure repeats.
juce::AudioBuffer<float> loudNoise (int numSamples, float amplitude)
{
    return test::whiteNoise (2, numSamples, amplitude, 99);
}

// A square wave switching at each half period; at 100 Hz a period is exactly 480 samples, at 997
// Hz about 48.14, so the 997 Hz edges fall between samples.
juce::AudioBuffer<float> square (int numSamples, double frequency, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, std::fmod (i * frequency / rate, 1.0) < 0.5 ? amplitude : -amplitude);
    return b;
}

// Copies channel 0 of an 8 s demo take onto both channels and raises it by gainDb.
juce::AudioBuffer<float> demoDriven (float gainDb)
{
    const auto take = demo::makeDemoTake (rate, 8.0);
    juce::AudioBuffer<float> b (2, take.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        b.copyFrom (ch, 0, take, 0, 0, take.getNumSamples());
    b.applyGain (juce::Decibels::decibelsToGain (gainDb));
    return b;
}

// limpct is 1 in every case; the whole-chain test sets 0.5 for one case itself.
Settings ceilingSettings (bool limiterOn, float ceilingDb, float target)
{
    return { { Param::limiteron, limiterOn ? 1.0f : 0.0f },
             { Param::limiterceiling, ceilingDb },
             { Param::outputtarget, target },
             { Param::limpct, 1.0f } };
}

struct CeilingCase
{
    const char* name;
    Settings settings;
    double ceiling; // worked by hand: min(1, 10^(min(nominal, limiterceiling)/20)), 1 with the limiter off
};

// E.g. broadcast_target_minus_2dB: target 4's -2 dB nominal lies under the -0.5 dB limiter
// ceiling, so the ceiling is 10^(-2/20) ≈ 0.794.
const CeilingCase ceilingCases[] {
    { "youtube_minus_1dB", ceilingSettings (true, -1.0f, 2), dbToGain (-1.0) },
    { "limiter_minus_3dB", ceilingSettings (true, -3.0f, 2), dbToGain (-3.0) },
    { "broadcast_target_minus_2dB", ceilingSettings (true, -0.5f, 4), dbToGain (-2.0) },
    { "custom_full_scale", ceilingSettings (true, 0.0f, 0), 1.0 },
    { "limiter_off_full_scale", ceilingSettings (false, -3.0f, 2), 1.0 },
};

class CeilingStep : public testing::TestWithParam<CeilingCase>
{
};

// The larger of the two channels' peaks over the whole buffer.
float largestMagnitude (const juce::AudioBuffer<float>& b)
{
    return juce::jmax (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}
} // namespace

TEST_P (CeilingStep, NeverLetsASampleAboveTheCeiling)
{
    const auto& c = GetParam();
    auto processor = test::preparedWith (c.settings);
    // An amplitude of 4 is 12 dB over full scale, so the ceiling is pressed throughout.
    auto signal = loudNoise (static_cast<int> (rate), 4.0f);
    test::runFreshStage<Ceiling> (*processor, signal, blockSize);
    // The 1e-6 relative margin allows only float rounding above the ceiling.
    EXPECT_LE (largestMagnitude (signal), c.ceiling * (1.0 + 1.0e-6));
    // Above 0.99·C shows the peak is held at the ceiling rather than pushed well under it.
    EXPECT_GT (largestMagnitude (signal), 0.99 * c.ceiling);

    // Below the knee (0.78·C, or 0.94 with the limiter off) a tone passes level.
    const double gain =
        test::toneGainDb ([&] (juce::AudioBuffer<float>& b)
                          { test::runFreshStage<Ceiling> (*test::preparedWith (c.settings), b, blockSize); },
                          1000.0);
    EXPECT_NEAR (gain, 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Settings, CeilingStep, testing::ValuesIn (ceilingCases),
                          [] (const auto& c) { return std::string (c.param.name); });

// The clip limits samples; the guard after it holds what a converter reconstructs between them.
TEST (Ceiling, WholeChainHoldsTheTruePeakAtTheCeiling)
{
    // +3.5 dB is about 1.496 in amplitude, already over full scale before the output gain below.
    const float squareAmplitude = juce::Decibels::decibelsToGain (3.5f);
    const struct
    {
        const char* name;
        std::function<juce::AudioBuffer<float>()> make;
    } signals[] {
        { "loud_noise", [] { return loudNoise (static_cast<int> (3 * rate), 4.0f); } },
        { "square_100Hz_plus_3_5dB", [=] { return square (static_cast<int> (3 * rate), 100.0, squareAmplitude); } },
        { "square_997Hz_plus_3_5dB", [=] { return square (static_cast<int> (3 * rate), 997.0, squareAmplitude); } },
        { "demo_take_plus_24dB", [] { return demoDriven (24.0f); } },
    };
    struct GuardCase
    {
        CeilingCase ceiling;
        float limpct;
    };
    // Three ceilings at full blend (-1 dB, -3 dB and limiter off), plus the -1 dB ceiling at half
    // blend.
    const GuardCase cases[] {
        { ceilingCases[0], 1.0f }, { ceilingCases[1], 1.0f }, { ceilingCases[4], 1.0f }, { ceilingCases[0], 0.5f }
    };

    for (const auto& c : cases)
        for (const auto& s : signals)
        {
            auto processor = test::makeProcessor();
            for (const auto& [param, value] : c.ceiling.settings)
                test::set (*processor, param, value);
            test::set (*processor, Param::limpct, c.limpct);
            // +6 dB of output gain on every run pushes each signal further over the ceiling.
            test::set (*processor, Param::outputgain, 6.0f);
            auto signal = s.make();
            test::process (*processor, signal, blockSize);

            ReferenceMeter meter (2, rate);
            meter.add (signal, 0, signal.getNumSamples());
            // The true peak is read from the processed buffer by a separate meter; e.g. with a -1
            // dB ceiling a reading of -0.95 dBTP is 0.05 dB over and passes, while -2.2 is 1.2 dB
            // under and fails the held check.
            const double overCeiling = meter.reading().truePeakDbtp - test::toDb (c.ceiling.ceiling);
            EXPECT_LE (overCeiling, 0.1) << c.ceiling.name << ", limpct " << c.limpct << ", " << s.name;
            EXPECT_GT (overCeiling, -1.0) << "held, not ducked: " << c.ceiling.name << ", " << s.name;
        }
}

TEST (Ceiling, BlendWithTheDryDoesNotCombAtHighFrequencies)
{
    // Below the knee nothing is clipped: any blend must sound like the unblended ceiling.
    const auto gainAt = [] (float limpct, double f)
    {
        return test::toneGainDb (
            [&] (juce::AudioBuffer<float>& b)
            {
                auto processor = test::preparedWith ({ { Param::limiteron, 1.0f },
                                                       { Param::limiterceiling, -1.0f },
                                                       { Param::outputtarget, 2.0f },
                                                       { Param::limpct, limpct } });
                test::runFreshStage<Ceiling> (*processor, b, blockSize);
            },
            f);
    };

    // Each blend is compared with full blend at the same frequency, up to 20 kHz, within 0.01 dB.
    for (const float limpct : { 0.25f, 0.5f, 0.9f })
        for (const double f : { 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
            EXPECT_NEAR (gainAt (limpct, f), gainAt (1.0f, f), 0.01) << "limpct " << limpct << ", " << f << " Hz";
}
