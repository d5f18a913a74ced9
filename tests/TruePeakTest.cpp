// The true-peak meter (ITU-R BS.1770-4 Annex 2) against the standard's filter, EBU Tech 3341 and
// libebur128, and the guard that holds the output's true peak at the ceiling however it is read.
#include "LabelledHits.h"
#include "StageDriving.h"
#include "TruePeakReferences.h"
#include "demo/DemoTake.h"
#include "dsp/ReconstructionDetector.h"
#include "dsp/TruePeakGuard.h"
#include "dsp/TruePeakMeter.h"
#include "engines/LoudnessAnalyzer.h"
#include "render/Measurement.h"

#include <ebur128.h>

namespace
{
/** libebur128's true peak, with its own filter, from the library itself. */
double referenceTruePeakDb (const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto channels = static_cast<unsigned> (signal.getNumChannels());
    auto* state = ebur128_init (channels, static_cast<unsigned long> (sampleRate), EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames (static_cast<size_t> (signal.getNumSamples()) * channels);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (unsigned ch = 0; ch < channels; ++ch)
            frames[static_cast<size_t> (i) * channels + ch] = signal.getSample (static_cast<int> (ch), i);
    ebur128_add_frames_float (state, frames.data(), static_cast<size_t> (signal.getNumSamples()));
    double peak = 0.0;
    for (unsigned ch = 0; ch < channels; ++ch)
    {
        double value = 0.0;
        ebur128_true_peak (state, ch, &value);
        peak = std::max (peak, value);
    }
    ebur128_destroy (&state);
    return reference::toDb (peak);
}

/** libebur128's true peak as the render tool's reference meter reads it, fed in awkward pieces. */
double reportedLibebur128PeakDb (const juce::AudioBuffer<float>& signal, double sampleRate)
{
    ReferenceMeter meter (signal.getNumChannels(), sampleRate);
    for (int start = 0; start < signal.getNumSamples(); start += 777)
        meter.add (signal, start, std::min (777, signal.getNumSamples() - start));
    return meter.reading().libebur128TruePeakDbtp;
}

float meterReadingDb (juce::AudioBuffer<float> signal, double sampleRate, int blockSize = 512)
{
    TruePeakMeter meter;
    meter.prepare (sampleRate);
    float peak = 0.0f;
    test::processInBlocks (signal, blockSize,
                           [&] (juce::AudioBuffer<float>& view) { peak = juce::jmax (peak, meter.measure (view)); });
    return TruePeakMeter::toDbtp (peak);
}

/** A pulse band-limited to `cutoffHz` (Hann-windowed sinc, 64 samples either side) whose continuous
    peak is exactly 1 and falls `offset` samples after sample 1000. */
juce::AudioBuffer<float> bandLimitedPulse (double sampleRate, double cutoffHz, double offset)
{
    juce::AudioBuffer<float> b (1, 4800);
    b.clear();
    const double bandwidth = 2.0 * cutoffHz / sampleRate;
    for (int n = 1000 - 70; n <= 1000 + 70; ++n)
    {
        const double t = n - 1000 - offset;
        if (std::abs (t) >= 64.0)
            continue;
        const double x = test::pi * bandwidth * t;
        const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x;
        b.setSample (0, n, static_cast<float> (sinc * 0.5 * (1.0 + std::cos (test::pi * t / 64.0))));
    }
    return b;
}

/** Half a second of a sine with 20 ms raised-cosine fades, so that no meter sees a step at its ends
    (an abrupt start rings in any interpolator and reads high). */
juce::AudioBuffer<float> tone (double sampleRate, double frequency, double amplitude, double phaseDegrees)
{
    const int length = static_cast<int> (sampleRate / 2);
    auto b =
        test::sine (1, length, frequency, sampleRate, static_cast<float> (amplitude), phaseDegrees * test::pi / 180.0);
    const int fade = static_cast<int> (0.02 * sampleRate);
    for (int i = 0; i < fade; ++i)
    {
        const auto gain = static_cast<float> (0.5 - 0.5 * std::cos (test::pi * i / fade));
        b.applyGain (0, i, 1, gain);
        b.applyGain (0, length - 1 - i, 1, gain);
    }
    return b;
}
} // namespace

// EBU Tech 3341 true-peak cases 15 to 23, synthesised at 48 kHz: a meter passes within +0.2 / -0.4 dB.
TEST (TruePeakMeter, ReadsTheTech3341TruePeakCases)
{
    constexpr double fs = 48000.0;
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        double expectedDbtp;
    } cases[] {
        { "15: fs/4, 0.50, 0 deg", tone (fs, fs / 4, 0.5, 0.0), -6.0 },
        { "16: fs/4, 0.50, 45 deg", tone (fs, fs / 4, 0.5, 45.0), -6.0 },
        { "17: fs/6, 0.50, 60 deg", tone (fs, fs / 6, 0.5, 60.0), -6.0 },
        { "18: fs/8, 0.50, 67.5 deg", tone (fs, fs / 8, 0.5, 67.5), -6.0 },
        { "19: fs/4, 1.41, 45 deg", tone (fs, fs / 4, 1.41, 45.0), 3.0 },
        { "20: pulse on a sample", bandLimitedPulse (fs, 16000.0, 0.0), 0.0 },
        { "21: pulse a quarter sample late", bandLimitedPulse (fs, 16000.0, 0.25), 0.0 },
        { "22: pulse half a sample late", bandLimitedPulse (fs, 16000.0, 0.5), 0.0 },
        { "23: pulse three quarters late", bandLimitedPulse (fs, 16000.0, 0.75), 0.0 },
    };
    for (const auto& c : cases)
    {
        const float reading = meterReadingDb (c.signal, fs);
        EXPECT_LE (reading, c.expectedDbtp + 0.2) << c.name;
        EXPECT_GE (reading, c.expectedDbtp - 0.4) << c.name;
        EXPECT_NEAR (reading, reference::toDb (reference::bs1770Peak (c.signal, fs)), 0.05) << c.name;
    }
    // The pulses are real inter-sample peaks: between samples they read well above the samples.
    EXPECT_LT (test::toDb (cases[7].signal.getMagnitude (0, 0, 4800)), -1.0);
}

// The render's report gives libebur128's true-peak reading beside the standard's; the reference meter
// works it out with libebur128's filter eight samples at a time. It reads what libebur128 reads, within
// 0.05 dB, on the EBU Tech 3341 true-peak cases, on real takes and on noise up to half the rate, at
// every rate (4×, 2× and no oversampling).
TEST (ReferenceMeter, ReadsLibebur128sTruePeakAsLibebur128Does)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto drums = labelled::arrange (fs, { { 1, 2, -6.0f }, { 3, 3, -14.0f }, { 2, 2, -6.0f }, { 3, 4, -14.0f } },
                                        labelled::Background::roomNoise)
                         .audio;
        const struct
        {
            const char* name;
            juce::AudioBuffer<float> signal;
        } cases[] {
            { "15: fs/4, 0.50, 0 deg", tone (fs, fs / 4, 0.5, 0.0) },
            { "16: fs/4, 0.50, 45 deg", tone (fs, fs / 4, 0.5, 45.0) },
            { "17: fs/6, 0.50, 60 deg", tone (fs, fs / 6, 0.5, 60.0) },
            { "18: fs/8, 0.50, 67.5 deg", tone (fs, fs / 8, 0.5, 67.5) },
            { "19: fs/4, 1.41, 45 deg", tone (fs, fs / 4, 1.41, 45.0) },
            { "20: pulse on a sample", bandLimitedPulse (fs, 16000.0, 0.0) },
            { "21: pulse a quarter sample late", bandLimitedPulse (fs, 16000.0, 0.25) },
            { "22: pulse half a sample late", bandLimitedPulse (fs, 16000.0, 0.5) },
            { "23: pulse three quarters late", bandLimitedPulse (fs, 16000.0, 0.75) },
            { "demo take", demo::makeDemoTake (fs, 6.0) },
            { "drum recordings", std::move (drums) },
            { "white noise, stereo", test::whiteNoise (2, 48000, 0.8f, 5) },
        };
        for (const auto& c : cases)
            EXPECT_NEAR (reportedLibebur128PeakDb (c.signal, fs), referenceTruePeakDb (c.signal, fs), 0.05)
                << c.name << " at " << fs;
    }
}

// The meter is the standard's filter: its readings equal a direct sum of Table 1's taps at every rate,
// and stay near libebur128's for content within the band (its own filter reads within a few tenths of
// a dB of the standard's there).
TEST (TruePeakMeter, ReadsWhatTheStandardsFilterReadsAtEveryRate)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const struct
        {
            const char* name;
            juce::AudioBuffer<float> signal;
        } cases[] {
            { "fs/4 at 45 deg", tone (fs, fs / 4, 0.5, 45.0) }, { "997 Hz", tone (fs, 997.0, 0.7, 10.0) },
            { "5 kHz", tone (fs, 5000.0, 0.7, 33.0) },          { "15 kHz", tone (fs, 15000.0, 0.7, 71.0) },
            { "19 kHz", tone (fs, 19000.0, 0.7, 12.0) },        { "pulse", bandLimitedPulse (fs, 16000.0, 0.4) },
        };
        for (const auto& c : cases)
        {
            const float reading = meterReadingDb (c.signal, fs);
            EXPECT_NEAR (reading, reference::toDb (reference::bs1770Peak (c.signal, fs)), 0.001)
                << c.name << " at " << fs;
            EXPECT_NEAR (reading, referenceTruePeakDb (c.signal, fs), 0.3) << c.name << " at " << fs;
        }
        // Content up to half the rate, where the two filters part: the standard's still, sum for sum.
        const auto noise = test::whiteNoise (2, 4000, 0.8f, 3);
        EXPECT_NEAR (meterReadingDb (noise, fs), reference::toDb (reference::bs1770Peak (noise, fs)), 0.001) << fs;
    }

    const auto take = demo::makeDemoTake();
    EXPECT_NEAR (meterReadingDb (take, demo::takeSampleRate),
                 reference::toDb (reference::bs1770Peak (take, demo::takeSampleRate)), 0.001);
}

TEST (TruePeakMeter, ReadingDoesNotDependOnTheBlockSize)
{
    const auto take = demo::makeDemoTake (48000.0, 3.0);
    const float whole = meterReadingDb (take, 48000.0, take.getNumSamples());
    for (const int blockSize : { 1, 13, 64, 4096 })
        EXPECT_EQ (meterReadingDb (take, 48000.0, blockSize), whole) << blockSize;
}

// The hold falls 37.5 dB a second (0.4 dB a block of 512 at 48 kHz) whatever the block size.
TEST (TruePeakMeter, HoldFallsAtTheSameRatePerSecondAtEveryBlockSize)
{
    for (const int blockSize : { 64, 512, 2048 })
    {
        auto processor = test::preparedWith ({ { Param::loudnessmeter, 1.0f }, { Param::outputtarget, 0.0f } }, 2,
                                             48000.0, blockSize);
        test::PreparedStage<OutputMeters> meters { 48000.0, blockSize };
        LoudnessAnalyzer analyzer;
        analyzer.prepare ({ 48000.0, 512, 2 });
        float heldDb = 0.0f;
        const auto measure = [&] (juce::AudioBuffer<float>& b, const ChainBlock& block)
        { heldDb = meters.process (b, block, analyzer).truePeakDb; };

        auto loud = test::sine (2, 2048, 1000.0, 48000.0, 1.0f);
        test::driveStage (*processor, loud, blockSize, measure);
        const float held = heldDb;
        EXPECT_NEAR (held, 0.0f, 0.05f);

        // The interpolator still holds the sine's last samples for the first silent block.
        juce::AudioBuffer<float> silence (2, 24576); // 0.512 s
        silence.clear();
        test::driveStage (*processor, silence, blockSize, measure);
        const float falling = heldDb;
        ASSERT_LT (falling, held - 15.0f);
        silence.clear();
        test::driveStage (*processor, silence, blockSize, measure);
        EXPECT_NEAR (heldDb, falling - 37.5f * 0.512f, 1.0e-3f) << blockSize;
    }
}

//==============================================================================
namespace
{
juce::AudioBuffer<float> guarded (juce::AudioBuffer<float> signal, float ceiling, double sampleRate, int blockSize,
                                  int& latency)
{
    TruePeakGuard guard;
    guard.prepare (sampleRate);
    latency = guard.latency();
    test::processInBlocks (signal, blockSize, [&] (juce::AudioBuffer<float>& view) { guard.process (view, ceiling); });
    return signal;
}
} // namespace

TEST (TruePeakGuard, LeavesMaterialUnderTheCeilingUntouchedButForItsDelay)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 64, 700 })
        {
            const auto input = test::whiteNoise (2, 8000, 0.4f, 5);
            ASSERT_LT (reference::reconstructedPeak (input), 0.9);
            int latency = 0;
            const auto output = guarded (input, 0.9f, fs, blockSize, latency);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency))
                        << fs << " Hz, block " << blockSize << ", " << ch << ":" << i;
        }
}

TEST (TruePeakGuard, OutputDoesNotDependOnTheBlockSize)
{
    auto loud = test::whiteNoise (2, 6000, 1.6f, 9);
    int latency = 0;
    const auto whole = guarded (loud, 0.8f, 48000.0, 6000, latency);
    for (const int blockSize : { 1, 17, 256, 257, 1024 })
    {
        const auto pieces = guarded (loud, 0.8f, 48000.0, blockSize, latency);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (0, std::memcmp (pieces.getReadPointer (ch), whole.getReadPointer (ch),
                                       sizeof (float) * static_cast<size_t> (whole.getNumSamples())))
                << blockSize;
    }
}

//==============================================================================
namespace
{
struct ChainSetting
{
    const char* name;
    bool limiter;
    float ceilingDb; // 0 dBFS with the limiter off: the safety clip's full scale
    float amount;    // limpct
};

constexpr ChainSetting chainSettings[] {
    { "ceiling -1", true, -1.0f, 1.0f },
    { "ceiling -3", true, -3.0f, 1.0f },
    { "limiter off", false, 0.0f, 1.0f },
    { "ceiling -1, limpct 0.5", true, -1.0f, 0.5f },
};

/** Seconds of each test signal: shorter at the highest rates, where the reference costs the most. */
int lengthOf (double seconds, double sampleRate)
{
    return static_cast<int> (seconds * sampleRate * juce::jmin (1.0, 96000.0 / sampleRate));
}

juce::AudioBuffer<float> stereoOf (const juce::AudioBuffer<float>& mono, int start, int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int ch = 0; ch < 2; ++ch)
        b.copyFrom (ch, 0, mono, 0, start, length);
    return b;
}

/** Hard-clipped sines (three times full scale) at many frequencies up to 0.47 of the rate, in two
    phases each, 30 ms apiece; the right side inverted. */
juce::AudioBuffer<float> clippedSquares (double fs)
{
    const int piece = lengthOf (0.03, fs);
    const double frequencies[] { 50.0, 441.0, 1000.0, 3100.0, 7000.0, 0.25 * fs, 0.41 * fs, 0.47 * fs };
    juce::AudioBuffer<float> b (2, piece * 16);
    int at = 0;
    for (const double f : frequencies)
        for (const double phase : { 0.0, 0.7 })
        {
            for (int i = 0; i < piece; ++i, ++at)
            {
                const auto v =
                    static_cast<float> (juce::jlimit (-1.0, 1.0, 3.0 * std::sin (2.0 * test::pi * f * i / fs + phase)));
                b.setSample (0, at, v);
                b.setSample (1, at, -v);
            }
        }
    return b;
}

/** Gaussian-like noise (a sum of four uniform draws) clipped at full scale. */
juce::AudioBuffer<float> clippedNoise (double fs)
{
    auto b = test::whiteNoise (2, lengthOf (0.3, fs), 0.6f, 21);
    auto more = test::whiteNoise (2, b.getNumSamples(), 0.6f, 22);
    b.addFrom (0, 0, more, 0, 0, b.getNumSamples());
    b.addFrom (1, 0, more, 1, 0, b.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::clip (b.getWritePointer (ch), b.getReadPointer (ch), -1.0f, 1.0f,
                                           b.getNumSamples());
    return b;
}

/** The loudest stretch of the demo take. */
juce::AudioBuffer<float> demoStretch (double fs)
{
    const auto take = demo::makeDemoTake (fs, 3.0);
    return stereoOf (take, static_cast<int> (1.0 * fs), lengthOf (0.6, fs));
}

/** The hardest kick, snare and hi-hat of the recorded kit, 150 ms of each from its onset. */
juce::AudioBuffer<float> drumHits (double fs)
{
    const auto kit =
        labelled::arrange (fs, { { 1, 4, -1.0f }, { 2, 4, -1.0f }, { 3, 4, -1.0f } }, labelled::Background::silence);
    const int piece = lengthOf (0.15, fs);
    juce::AudioBuffer<float> b (2, piece * static_cast<int> (kit.hits.size()));
    for (size_t h = 0; h < kit.hits.size(); ++h)
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, static_cast<int> (h) * piece, kit.audio, 0, kit.hits[h].start, piece);
    return b;
}

struct PushedSignal
{
    const char* name;
    juce::AudioBuffer<float> (*make) (double);
};

constexpr PushedSignal pushedSignals[] { { "clipped squares", clippedSquares },
                                         { "clipped noise", clippedNoise },
                                         { "demo take", demoStretch },
                                         { "drums", drumHits } };

/** The chain's output for a signal pushed 24 dB into the ceiling (12 dB here, 12 by "Output Gain"),
    followed by silence long enough for all of it to come out. */
juce::AudioBuffer<float> chainOutput (const juce::AudioBuffer<float>& signal, const ChainSetting& setting, double fs)
{
    auto processor = test::makeProcessor (fs, 512);
    test::set (*processor, Param::outputtarget, 0.0f); // "Custom": the ceiling is the limiter's own
    test::set (*processor, Param::outputgain, 12.0f);
    test::set (*processor, Param::limiteron, setting.limiter ? 1.0f : 0.0f);
    test::set (*processor, Param::limiterceiling, setting.limiter ? setting.ceilingDb : -1.0f);
    test::set (*processor, Param::limpct, setting.amount);

    juce::AudioBuffer<float> audio (2, signal.getNumSamples() + processor->getLatencySamples() + lengthOf (0.05, fs));
    audio.clear();
    for (int ch = 0; ch < 2; ++ch)
        audio.addFrom (ch, 0, signal, ch, 0, signal.getNumSamples(), 4.0f);
    test::process (*processor, audio, 512);
    return audio;
}
} // namespace

class TruePeakGuardOnTheChain : public ::testing::TestWithParam<double>
{
};

// Every signal pushed 24 dB into every kind of ceiling: the wave a long reconstruction filter rebuilds
// stays within 0.05 dB of the ceiling, and neither BS.1770-4's filter nor libebur128's reads over it.
TEST_P (TruePeakGuardOnTheChain, HoldsEveryReadingOfThePushedOutputAtTheCeiling)
{
    const double fs = GetParam();
    for (const auto& signal : pushedSignals)
    {
        const auto input = signal.make (fs);
        for (const auto& setting : chainSettings)
        {
            SCOPED_TRACE (std::string (signal.name) + ", " + setting.name);
            const auto output = chainOutput (input, setting, fs);
            const double rebuilt = reference::toDb (reference::reconstructedPeak (output));
            EXPECT_LE (rebuilt, setting.ceilingDb + 0.05);
            EXPECT_GT (rebuilt, setting.ceilingDb - 1.0) << "it limits, it does not duck";
            EXPECT_LE (reference::toDb (reference::bs1770Peak (output, fs)), setting.ceilingDb + 1.0e-3);
            EXPECT_LE (referenceTruePeakDb (output, fs), setting.ceilingDb + 1.0e-3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, TruePeakGuardOnTheChain,
                          ::testing::Values (8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0),
                          [] (const auto& rate) { return std::to_string (static_cast<int> (rate.param)); });

// The displayed true peak is the standard's reading of what leaves the plug-in.
TEST (TruePeakMeter, DisplayedPeakIsTheStandardsReadingOfTheOutput)
{
    auto processor = test::makeProcessor (48000.0, 512);
    test::set (*processor, Param::loudnessmeter, 1.0f);
    test::set (*processor, Param::outputgain, 12.0f);
    auto take = demo::makeDemoTake (48000.0, 6.0);
    juce::AudioBuffer<float> audio (2, take.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        audio.copyFrom (ch, 0, take, 0, 0, take.getNumSamples());

    float displayed = -100.0f;
    juce::MidiBuffer midi;
    test::processInBlocks (audio, 512,
                           [&] (juce::AudioBuffer<float>& view)
                           {
                               processor->processBlock (view, midi);
                               displayed = juce::jmax (displayed, processor->readings().output.truePeakDb);
                           });
    EXPECT_NEAR (displayed, reference::toDb (reference::bs1770Peak (audio, 48000.0)), 0.05);
}

//==============================================================================
TEST (TruePeakInterpolator, BlockReadingsEqualSampleBySampleReadingsBitForBit)
{
    // The block routine against the plain one, for each filter and oversampling factor, over awkward
    // splits.
    for (const auto filter : { TruePeakInterpolator::Filter::bs1770, TruePeakInterpolator::Filter::hannSinc })
        for (double rate : { 48000.0, 96000.0, 192000.0 })
        {
            juce::Random random (11);
            std::vector<float> signal (5000);
            for (auto& x : signal)
                x = random.nextFloat() * 2.0f - 1.0f;

            TruePeakInterpolator plain, blockwise;
            plain.prepare (rate, filter);
            blockwise.prepare (rate, filter);
            std::vector<float> expected, actual (signal.size());
            for (float x : signal)
                expected.push_back (plain.push (x));
            const std::array<size_t, 7> lengths { 1, 13, 64, 65, 700, 31, 4096 };
            for (size_t start = 0, piece = 0; start < signal.size(); ++piece)
            {
                const auto count = std::min (lengths[piece % lengths.size()], signal.size() - start);
                blockwise.pushBlock (signal.data() + start, static_cast<int> (count), actual.data() + start);
                start += count;
            }
            EXPECT_EQ (actual, expected) << rate;
        }
}

//==============================================================================
namespace
{
/** The detector's readings of a signal, fed in pieces of the given lengths; each piece listed as
    skipped is taken without reading. */
std::vector<float> detectorReadings (const std::vector<float>& signal, const std::vector<int>& pieces,
                                     const std::vector<bool>& skipped = {})
{
    ReconstructionDetector detector;
    std::vector<float> readings (signal.size(), -1.0f);
    for (size_t start = 0, piece = 0; start < signal.size(); ++piece)
    {
        const auto count = std::min (static_cast<size_t> (pieces[piece % pieces.size()]), signal.size() - start);
        if (piece < skipped.size() && skipped[piece])
            detector.skip (signal.data() + start, static_cast<int> (count));
        else
            detector.pushBlock (signal.data() + start, static_cast<int> (count), readings.data() + start, 0.0f);
        start += count;
    }
    return readings;
}
} // namespace

// The detector rebuilds what the reference rebuilds: over any 16 samples, its largest reading is at
// most 0.01 dB under the reference's largest value over the stretch of wave those readings cover
// (what the guard relies on), and at most 0.05 dB over it, for content up to 0.45 of the rate.
TEST (ReconstructionDetector, ReadsTheWaveAsTheLongReconstructionRebuildsIt)
{
    constexpr int length = 3000;
    juce::AudioBuffer<float> signal (1, length);
    signal.clear();
    for (const double f : { 0.013, 0.19, 0.31, 0.45 })
        for (int i = 0; i < length; ++i)
            signal.addSample (0, i, static_cast<float> (0.2 * std::sin (2.0 * test::pi * f * i + 7.0 * f)));
    const std::vector<float> samples (signal.getReadPointer (0), signal.getReadPointer (0) + length);
    const auto readings = detectorReadings (samples, { length });

    // The reading for sample n covers 5/8 of a sample before sample n − delay to 1/4 after it.
    constexpr int delay = ReconstructionDetector::delay();
    for (int n = 300; n + 16 < length; n += 16)
    {
        const float largest = *std::max_element (readings.begin() + n, readings.begin() + n + 16);
        const int first = n - delay;
        EXPECT_LE (largest, reference::reconstructedPeak (signal, first - 1, first + 16) * 1.0058) << n; // 0.05 dB
        EXPECT_GE (largest * 1.0012, reference::reconstructedPeak (signal, first, first + 15)) << n;     // 0.01 dB
    }
}

// Skipping stretches (which the guard does where no reading can reach the ceiling) leaves every later
// reading exactly as an unbroken run gives it; so does any split of the input.
TEST (ReconstructionDetector, SkipsAndSplitsLeaveLaterReadingsUnchanged)
{
    juce::Random random (5);
    std::vector<float> signal (4000);
    for (auto& x : signal)
        x = random.nextFloat() * 2.0f - 1.0f;
    const auto whole = detectorReadings (signal, { 4000 });
    const auto split = detectorReadings (signal, { 1, 13, 64, 65, 700, 31, 300 });
    EXPECT_EQ (split, whole);

    const std::vector<int> pieces { 16, 16, 16, 200, 3, 500, 16, 1000, 2000 };
    const std::vector<bool> skipped { false, true, false, true, true, false, true, false, false };
    const auto withSkips = detectorReadings (signal, pieces, skipped);
    for (size_t i = 0, start = 0; i < pieces.size(); start += static_cast<size_t> (pieces[i]), ++i)
    {
        if (skipped[i])
            continue;
        for (size_t n = start; n < std::min (signal.size(), start + static_cast<size_t> (pieces[i])); ++n)
            ASSERT_EQ (withSkips[n], whole[n]) << n;
    }
}
