// Mastering to a loudness target: the gain search on its own, then the render tool end to end on a
// synthetic beatbox take, real drum recordings and pink noise, checked with libebur128.
#include "LabelledHits.h"
#include "ToolRun.h"
#include "TruePeakReferences.h"
#include "demo/DemoTake.h"
#include "render/AudioFiles.h"
#include "render/GatedLoudness.h"
#include "render/Measurement.h"
#include "render/OfflineRender.h"
#include "render/PlatformTargets.h"
#include "render/TargetSearch.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace
{
//==============================================================================
/** A chain whose level before the ceiling is chainLufs + gain, and whose ceiling bends the loudness
    above kneeLufs toward at most `room` LU more. */
struct ModelChain
{
    // chainLufs is the level at 0 dB of gain, kneeLufs is where the ceiling starts to bend the
    // level, and room is the most the output can ever rise above the knee.
    double chainLufs, kneeLufs, room;

    // Below the knee the gain passes straight through; above it the excess d is squeezed to
    // d/(1+d/room). For example, chain -20, knee -16, room 4 and gain +6 give x = -14 and d = 2,
    // which reads -16 + 2/1.5 ≈ -14.67. As the gain grows, the reading only approaches kneeLufs +
    // room.
    double measure (double gainDb) const
    {
        const double x = chainLufs + gainDb;
        return x <= kneeLufs ? x : kneeLufs + (x - kneeLufs) / (1.0 + (x - kneeLufs) / room);
    }
};

// Holds the step that ended the search, the pass count TargetSearch reports, and the loudness
// measured at the last gain that was tried.
struct SearchOutcome
{
    TargetSearch::Step last;
    int passes = 0;
    double lufs = 0.0;
};

// Plays the render loop against the model. It starts from the search's first gain, measures each
// gain with the model and hands that reading back to next(). It returns as soon as next() answers
// anything other than another render.
SearchOutcome search (const ModelChain& chain, double target)
{
    TargetSearch s (target, {});
    double gain = s.firstGainDb();
    for (;;)
    {
        const double lufs = chain.measure (gain);
        // next() receives both the gain just tried and what it measured, so each step can use that
        // pair.
        const auto step = s.next (gain, lufs);
        if (step.kind != TargetSearch::Step::Kind::render)
            return { step, s.passes(), lufs };
        gain = step.gainDb;
    }
}
} // namespace

// Each case gives a target string and a true-peak string. It also gives whether parsing should
// succeed and, if so, the LUFS and dBTP it should yield. In the accepted cases an empty true-peak
// string comes out as -1 dBTP. Malformed numbers such as ".", "1.2.3" and "--5" are rejected, and
// so are the out-of-range values "-80" and "-7".
TEST (LoudnessTarget, ReadsNamesAndWholeNumbersOnly)
{
    const struct
    {
        const char* target;
        const char* truePeak;
        bool valid;
        double lufs, truePeakLimit;
    } cases[] {
        { "youtube", "", true, -14.0, -1.0 }, { "-9", "", true, -9.0, -1.0 },
        { "-16.5", "-2", true, -16.5, -2.0 }, { ".", "", false, 0, 0 },
        { "1.2.3", "", false, 0, 0 },         { "--5", "", false, 0, 0 },
        { "-80", "", false, 0, 0 },           { "-14", "-1.2.3", false, 0, 0 },
        { "-14", "-7", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto target = parseLoudnessTarget (c.target, c.truePeak, error);
        // Success is judged only by the error text: an empty error must go with an expected-valid
        // case, and a filled one with an invalid case.
        EXPECT_EQ (error.isEmpty(), c.valid) << c.target << " / " << c.truePeak << ": " << error;
        if (c.valid)
        {
            // Exact equality is used because every expected figure here is the same decimal the
            // parser reads.
            EXPECT_EQ (target.lufs, c.lufs) << c.target;
            EXPECT_EQ (target.truePeakLimitDbtp, c.truePeakLimit) << c.target;
        }
    }
}

// Each case runs the search against a ModelChain and checks how it ends and how many passes it
// took. In the second case (chain -20, knee -16, room 4, target -14) the model needs d/(1+d/4) = 2
// LU above the knee. That gives d = 4, so x = -12 at +8 dB of gain: 2 dB of limiting. The fourth
// case needs d = 10, so x = -4 at +11 dB, which is 8 dB of limiting.
TEST (TargetSearch, LandsWithinAFewPassesOrSaysWhyNot)
{
    using Kind = TargetSearch::Step::Kind;
    struct Case
    {
        ModelChain chain;
        double target;
        Kind expected;
        int maxPasses;
        const char* reason;
    } const cases[] = {
        { { -20.0, -12.0, 4.0 }, -14.0, Kind::done, 2, "" },                // linear up to the target
        { { -20.0, -16.0, 4.0 }, -14.0, Kind::done, 5, "" },                // 2 dB of limiting
        { { -15.0, -13.0, 12.0 }, -9.0, Kind::done, 5, "" },                // 2 dB of limiting
        { { -15.0, -14.0, 2.5 }, -12.0, Kind::unreachable, 8, "limiting" }, // 8 dB of limiting
        { { -30.0, -10.0, 4.0 }, -14.0, Kind::unreachable, 1, "+16.0 dB of output gain, beyond its +12 dB" },
        { { -10.0, -5.0, 4.0 }, -40.0, Kind::unreachable, 1, "-30.0 dB of output gain, below its -24 dB" },
    };
    for (const auto& c : cases)
    {
        // Failures inside the loop are labelled with the case's target, since the cases share no
        // other name.
        SCOPED_TRACE (c.target);
        const auto outcome = search (c.chain, c.target);
        EXPECT_EQ (outcome.last.kind, c.expected) << outcome.last.reason;
        EXPECT_LE (outcome.passes, c.maxPasses);
        // Only a landed search has a level to compare. An unreachable one is checked by a phrase
        // in its reason, such as the gain it would need against the gain range.
        if (c.expected == Kind::done)
            EXPECT_NEAR (outcome.lufs, c.target, 0.05);
        else
            EXPECT_TRUE (outcome.last.reason.contains (c.reason)) << outcome.last.reason;
    }
}

//==============================================================================
namespace
{
/** libebur128 over a whole file, fed in 100 ms pieces: integrated loudness, true peak, and the
    loudest momentary and short-term windows at each 100 ms. */
struct Reference
{
    // The loudest readings start at -HUGE_VAL so the first successful reading replaces them. If no
    // full 100 ms piece yields a reading, they stay at minus infinity.
    double integrated = 0.0, truePeakDb = 0.0, range = 0.0, maxMomentary = -HUGE_VAL, maxShortTerm = -HUGE_VAL,
           samplePeakDb = 0.0;
};

// Interleaves the planar buffer into libebur128's frame order one 100 ms hop at a time. After each
// full hop it reads the momentary and short-term loudness, so the maxima are the library's own
// readings at each 100 ms. The integrated loudness, range and peaks are read once at the end.
Reference referenceOf (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto channels = static_cast<unsigned> (audio.getNumChannels());
    const int length = audio.getNumSamples();
    auto* st = ebur128_init (channels, static_cast<unsigned long> (sampleRate),
                             EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                 | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    Reference r;
    // Rounds the rate to the nearest tenth: 48000 gives 4800 frames and 11025 gives 1103 rather
    // than 1102.
    const int hop = (static_cast<int> (sampleRate) + 5) / 10; // 100 ms as libebur128 counts it
    std::vector<float> frames;
    for (int start = 0; start < length; start += hop)
    {
        // The last hop may be shorter than the rest; it is still fed so that integrated loudness
        // and peaks cover every sample.
        const int n = std::min (hop, length - start);
        // assign resizes and zeroes the scratch buffer, so a short last hop leaves no frames from
        // the previous one.
        frames.assign (size_t (n) * channels, 0.0f);
        for (int i = 0; i < n; ++i)
            for (unsigned ch = 0; ch < channels; ++ch)
                frames[size_t (i) * channels + ch] = audio.getSample (int (ch), start + i);
        ebur128_add_frames_float (st, frames.data(), size_t (n));
        double m = 0.0, s = 0.0;
        // Readings are taken only after full hops, and only when the library reports success.
        // Before its 400 ms or 3 s window has filled, a failed call leaves the maximum untouched.
        if (n == hop && ebur128_loudness_momentary (st, &m) == EBUR128_SUCCESS)
            r.maxMomentary = std::max (r.maxMomentary, m);
        if (n == hop && ebur128_loudness_shortterm (st, &s) == EBUR128_SUCCESS)
            r.maxShortTerm = std::max (r.maxShortTerm, s);
    }
    // The global and range figures are read after every frame has been added, so they cover the
    // whole buffer.
    ebur128_loudness_global (st, &r.integrated);
    ebur128_loudness_range (st, &r.range);
    double tp = 0.0, sp = 0.0;
    // libebur128 gives the peaks per channel as linear values; the loudest channel is kept for
    // each.
    for (unsigned ch = 0; ch < channels; ++ch)
    {
        double v = 0.0;
        ebur128_true_peak (st, ch, &v);
        tp = std::max (tp, v);
        ebur128_sample_peak (st, ch, &v);
        sp = std::max (sp, v);
    }
    // tp starts at 0, so a buffer whose peaks all read 0 converts to minus infinity dB.
    r.truePeakDb = 20.0 * std::log10 (tp);
    r.samplePeakDb = 20.0 * std::log10 (sp);
    // Frees the state allocated by ebur128_init; every path through the function reaches this
    // point.
    ebur128_destroy (&st);
    return r;
}

struct WholeFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads a whole file into memory. If the file cannot be opened, it records a test failure and
// returns an empty buffer with rate 0, so the caller continues instead of aborting.
WholeFile readWhole (const juce::File& file)
{
    juce::String error;
    auto reader = audiofiles::openReader (file, error);
    if (reader == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }
    // The length is narrowed to int because JUCE buffers are indexed by int.
    const auto length = static_cast<int> (reader->lengthInSamples);
    WholeFile whole { juce::AudioBuffer<float> (static_cast<int> (reader->numChannels), length), reader->sampleRate };
    // Reads every sample from the start of the file into the buffer at offset 0.
    reader->read (&whole.samples, 0, length, 0, true, true);
    return whole;
}

// Measures a file on disk by reading it whole and passing the samples to the buffer overload.
Reference referenceOf (const juce::File& file)
{
    const auto whole = readWhole (file);
    return referenceOf (whole.samples, whole.sampleRate);
}

/** xorshift32 white noise through Paul Kellet's economy pink filter, at about -20 dBFS RMS. */
juce::AudioBuffer<float> pinkNoise (int channels, int length, std::uint32_t seed)
{
    // Each channel is filled independently from its own generator state.
    juce::AudioBuffer<float> out (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        // Each channel's seed is offset by its index, so channel 0 always repeats the mono
        // sequence for the same seed while the other channels get different ones.
        std::uint32_t state = seed + std::uint32_t (ch) * 7919u;
        float b0 = 0, b1 = 0, b2 = 0;
        for (int i = 0; i < length; ++i)
        {
            // Three xorshift steps advance the 32-bit state; they must stay in this order for the
            // sequence to repeat.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Dividing by 2^32 maps the state into [0, 1), which is then stretched to about [-1,
            // 1).
            const float white = static_cast<float> (state) / 4294967296.0f * 2.0f - 1.0f;
            // Three leaky one-pole integrators of the white signal are summed with a little direct
            // white; together they tilt the spectrum toward pink.
            b0 = 0.99765f * b0 + white * 0.0990460f;
            b1 = 0.96300f * b1 + white * 0.2965164f;
            b2 = 0.57000f * b2 + white * 1.0526913f;
            out.setSample (ch, i, 0.05f * (b0 + b1 + b2 + white * 0.1848f));
        }
    }
    return out;
}

/** A second side that is the first a little later and quieter, as a second microphone hears it. */
juce::AudioBuffer<float> withSecondSide (const juce::AudioBuffer<float>& mono, double rate)
{
    // The delay is truncated to whole samples: 528 at 48 kHz and 485 at 44.1 kHz.
    const int delay = static_cast<int> (0.011 * rate);
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    // Clearing is needed because the second side is built with addFrom, which adds, and its first
    // `delay` samples must be silent.
    stereo.clear();
    stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    // The copy starts `delay` samples in and is shortened by the same amount, so it ends exactly
    // at the buffer's end, at 0.8 times the level.
    stereo.addFrom (1, delay, mono, 0, 0, mono.getNumSamples() - delay, 0.8f);
    return stereo;
}

// Sets the length of the demo, pink and tone takes. The drum take's length comes from its own
// arrangement instead.
constexpr double takeSeconds = 8.0;

juce::AudioBuffer<float> demoTake (double rate) { return demo::makeDemoTake (rate, takeSeconds); }

juce::AudioBuffer<float> drumTake (double rate)
{
    // A rock groove of the kit's own kick, snare and closed hi-hat recordings.
    std::vector<labelled::Placement> groove;
    // Nineteen bars of one hit each. The class cycles 1, 3, 2, 3 over every four bars, and the
    // recording variant cycles 2, 3, 4. Class 3 hits are placed at -14 and the others at -6, so
    // bar 2 is class 2, variant 4, at -6.
    for (int bar = 0; bar < 19; ++bar)
    {
        const int hitClass = bar % 4 == 0 ? 1 : bar % 4 == 2 ? 2 : 3;
        groove.push_back ({ hitClass, 2 + bar % 3, hitClass == 3 ? -14.0f : -6.0f });
    }
    // Only the audio of the arrangement is used; the room-noise background sits under the hits.
    return labelled::arrange (rate, groove, labelled::Background::roomNoise).audio;
}

juce::AudioBuffer<float> pinkTake (double rate)
{
    // The same seed is used for the stereo pink take in writeTakes, so its left side matches this
    // mono file sample for sample.
    return pinkNoise (1, static_cast<int> (takeSeconds * rate), 0x1234567u);
}

// Pairs a file-name stem with a function that synthesises the take at a given rate.
struct Source
{
    const char* name;
    juce::AudioBuffer<float> (*make) (double rate);
};

// Sets the order in which writeTakes writes files, and so the order of files in the render tool's
// batch.
const Source sources[] = { { "demo", demoTake }, { "drums", drumTake }, { "pink", pinkTake } };

// Gives each test an empty scratch folder for its input and output files.
class TargetRender : public testing::Test
{
protected:
    // The temporary file supplies a unique path, which is then used as a directory name. folder
    // must be declared after folderName because its initialiser reads it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    // If the folder cannot be made, the assertion ends the test before anything writes into it.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    // Removes the folder and everything the renders left in it, including any leftover part files.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto file = folder.getChildFile (name);
        // writeWholeFile reports failure as a non-empty message, so an empty string means the file
        // was written.
        EXPECT_TRUE (audiofiles::writeWholeFile (file, audio, rate, true).isEmpty());
        return file;
    }

    /** Every source at both rates, mono and stereo (pink noise gets a second, independent side). */
    juce::StringArray writeTakes()
    {
        // Three sources at two rates, mono and stereo, give twelve paths in all.
        juce::StringArray paths;
        for (const auto& source : sources)
            for (const double rate : { 44100.0, 48000.0 })
            {
                // Each take is synthesised afresh at each rate rather than resampled from another
                // rate.
                const auto mono = source.make (rate);
                const auto stereo = juce::String (source.name) == "pink"
                                        ? pinkNoise (2, mono.getNumSamples(), 0x1234567u)
                                        : withSecondSide (mono, rate);
                // The stem names the source and rounded rate, for example "drums-44100". Later
                // checks pick files by such names.
                const auto stem = juce::String (source.name) + "-" + juce::String (juce::roundToInt (rate));
                paths.add (write (stem + "-mono.wav", mono, rate).getFullPathName());
                paths.add (write (stem + "-stereo.wav", stereo, rate).getFullPathName());
            }
        return paths;
    }
};
} // namespace

// Builds stepped-level noise and feeds it to ReferenceMeter in 777-sample pieces that line up with
// no 100 ms hop. It then checks that the loudest windows match referenceOf within 1e-9 and that
// the integrated loudness matches exactly.
TEST (ReferenceMeter, LoudestWindowsAreLibebur128sOwnReadingsAtEvery100Ms)
{
    // Noise whose level steps every 0.7 s, so the loudest 400 ms and 3 s windows sit at no boundary.
    // 11025 Hz is the rate whose 100 ms window read is one frame shorter than its reading period.
    for (const double rate : { 48000.0, 44100.0, 11025.0 })
    {
        auto audio = pinkNoise (2, static_cast<int> (12.0 * rate), 0x2468u);
        // At 48 kHz each level step lasts 33600 samples.
        const int step = static_cast<int> (0.7 * rate);
        // The step gains are (7n mod 19) - 12 dB: -12, -5, +2, -10 and so on, always between -12
        // and +6 dB.
        for (int start = 0, n = 0; start < audio.getNumSamples(); start += step, ++n)
            audio.applyGain (start, std::min (step, audio.getNumSamples() - start),
                             juce::Decibels::decibelsToGain (static_cast<float> ((n * 7) % 19 - 12)));

        ReferenceMeter meter (2, rate);
        for (int start = 0; start < audio.getNumSamples(); start += 777)
            meter.add (audio, start, std::min (777, audio.getNumSamples() - start));
        const auto reading = meter.reading();
        const auto expected = referenceOf (audio, rate);
        EXPECT_NEAR (reading.maxMomentaryLufs, expected.maxMomentary, 1e-9) << rate;
        EXPECT_NEAR (reading.maxShortTermLufs, expected.maxShortTerm, 1e-9) << rate;
        EXPECT_DOUBLE_EQ (reading.integratedLufs, expected.integrated) << rate;
    }
}

// The loudness figures of the search and the report, worked out as libebur128 works them out: the
// integrated loudness, the range and the loudest momentary and short-term readings are the library's
// within 0.05 LU (within 1e-6 LU in fact), and EBU Tech 3341's cases 1 to 5 and Tech 3342's cases 1
// to 4 read what the documents expect within 0.05 LU; on real takes, noise and silence too, mono and
// stereo, at 44.1 and 48 kHz, fed in awkward pieces.
TEST (GatedLoudness, ReadsLoudnessAndRangeAsLibebur128Does)
{
    // A stereo 1 kHz sine in steps of (dBFS, seconds).
    const auto steps = [] (double rate, std::vector<std::pair<double, double>> levels)
    {
        // The step lengths are summed first so the buffer can be sized once.
        double seconds = 0.0;
        for (const auto& [db, length] : levels)
            seconds += length;
        juce::AudioBuffer<float> b (2, int (seconds * rate));
        int n = 0;
        // n carries over from one step to the next, so the sine's phase runs on without a jump at
        // each level change.
        for (const auto& [db, length] : levels)
            for (const int end = n + int (length * rate); n < end; ++n)
                for (int ch = 0; ch < 2; ++ch)
                    b.setSample (
                        ch, n,
                        float (std::pow (10.0, db / 20.0) * std::sin (2.0 * 3.141592653589793 * 1000.0 * n / rate)));
        return b;
    };
    // A NaN in the case table means the EBU document gives no figure for that quantity, so the
    // test skips the check.
    const auto none = std::nan ("");
    const struct
    {
        const char* name;
        double rate;
        juce::AudioBuffer<float> audio;
        double integrated, range; // what the EBU document expects; NaN: nothing given
    } cases[] {
        { "Tech 3341 case 1", 48000.0, steps (48000.0, { { -23.0, 20.0 } }), -23.0, none },
        { "Tech 3341 case 2", 48000.0, steps (48000.0, { { -33.0, 20.0 } }), -33.0, none },
        { "Tech 3341 case 3", 48000.0, steps (48000.0, { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }), -23.0,
          none },
        { "Tech 3341 case 4", 48000.0,
          steps (48000.0, { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }),
          -23.0, none },
        { "Tech 3341 case 5", 48000.0, steps (48000.0, { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }), -23.0,
          none },
        { "Tech 3342 case 1", 48000.0, steps (48000.0, { { -20.0, 20.0 }, { -30.0, 20.0 } }), none, 10.0 },
        { "Tech 3342 case 2", 48000.0, steps (48000.0, { { -20.0, 20.0 }, { -15.0, 20.0 } }), none, 5.0 },
        { "Tech 3342 case 3", 48000.0, steps (48000.0, { { -40.0, 20.0 }, { -20.0, 20.0 } }), none, 20.0 },
        { "Tech 3342 case 4", 48000.0,
          steps (48000.0, { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }),
          none, 15.0 },
        { "demo take, mono", 48000.0, demoTake (48000.0), none, none },
        { "drums, stereo, 44.1 kHz", 44100.0, withSecondSide (drumTake (44100.0), 44100.0), none, none },
        { "pink noise, stereo, 44.1 kHz", 44100.0, pinkNoise (2, int (takeSeconds * 44100), 7u), none, none },
        { "silence", 48000.0, steps (48000.0, { { -200.0, 1.0 } }), none, none },
    };
    // Every case is fed to GatedLoudness in 777-sample pieces and then compared two ways. First it
    // is checked against libebur128 on the same buffer. Where the EBU document gives a figure, it
    // is also checked against that figure.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GatedLoudness meter (c.audio.getNumChannels(), c.rate);
        for (int start = 0; start < c.audio.getNumSamples(); start += 777)
            meter.add (c.audio, start, std::min (777, c.audio.getNumSamples() - start));
        const auto library = referenceOf (c.audio, c.rate);
        // When the library's figure is not finite, for example minus infinity on silence, the
        // meter must give the same value exactly. A tolerance test cannot be used there, because
        // subtracting infinities gives NaN.
        const auto expectNear = [] (double reading, double expected, double tolerance)
        {
            if (std::isfinite (expected))
                EXPECT_NEAR (reading, expected, tolerance);
            else
                EXPECT_EQ (reading, expected);
        };
        expectNear (meter.integratedLufs(), library.integrated, 0.05);
        expectNear (meter.loudnessRangeLu(), library.range, 0.05);
        expectNear (meter.maxMomentaryLufs(), library.maxMomentary, 0.05);
        expectNear (meter.maxShortTermLufs(), library.maxShortTerm, 0.05);
        // The EBU expectations apply only to the Tech 3341 and 3342 cases, since the other cases
        // carry NaN here.
        if (! std::isnan (c.integrated))
        {
            EXPECT_NEAR (meter.integratedLufs(), c.integrated, 0.05);
        }
        if (! std::isnan (c.range))
        {
            EXPECT_NEAR (meter.loudnessRangeLu(), c.range, 0.05);
        }
    }
}

// For each target, one batch run of the tool renders all twelve takes into its own folder and
// prints a JSON summary. Every landed file must meet the target's loudness within 0.1 LU and its
// true-peak limit. Only the -9 target may leave files unrendered.
TEST_F (TargetRender, EveryTakeLandsOnEveryTargetOrSaysWhyNot)
{
    const auto takes = writeTakes();
    struct Target
    {
        const char* name;
        double lufs, truePeakLimit;
        bool mustLand;
    } const targets[] = { { "youtube", -14.0, -1.0, true },     { "spotify", -14.0, -1.0, true },
                          { "apple-music", -16.0, -1.0, true }, { "ebu-r128", -23.0, -1.0, true },
                          { "atsc-a85", -24.0, -2.0, true },    { "-9", -9.0, -1.0, false } };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.name);
        const auto out = folder.getChildFile (juce::String ("out") + target.name);
        auto args = takes;
        args.addArray ({ "--out-dir", out.getFullPathName(), "--target", target.name, "--json" });
        const auto run = tool::render (args);
        // Parsing starts at the first "{", so any text the tool prints before its JSON is skipped.
        const auto summary = juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false));
        ASSERT_TRUE (summary["files"].isArray()) << run.output;
        // The exit status must follow the summary: 0 when no file failed, 1 otherwise.
        EXPECT_EQ (run.exitCode, int (summary["failed"]) == 0 ? 0 : 1);

        for (const auto& row : *summary["files"].getArray())
        {
            const auto output = juce::File (row["output"].toString());
            SCOPED_TRACE (output.getFileName());
            // A file that did not land must leave no output and carry a one-line error that
            // mentions LUFS. The error is printed so the reasons show in the log.
            if (! bool (row["ok"]))
            {
                EXPECT_FALSE (target.mustLand) << row["error"].toString();
                EXPECT_FALSE (output.exists());
                EXPECT_FALSE (row["error"].toString().containsChar ('\n'));
                EXPECT_TRUE (row["error"].toString().contains ("LUFS")) << row["error"].toString();
                std::cout << output.getFileName() << " to " << target.name << ": " << row["error"].toString() << "\n";
                continue;
            }
            // The limit holds as BS.1770-4's filter and libebur128's read it, and (on the stereo takes
            // at 48 kHz) within 0.05 dB on the wave a long reconstruction filter rebuilds.
            const auto measured = referenceOf (output);
            EXPECT_NEAR (measured.integrated, target.lufs, 0.1);
            EXPECT_LE (measured.truePeakDb, target.truePeakLimit + 0.001);
            const auto audio = readWhole (output);
            // The limit is checked twice: once as libebur128 reads it and once as the BS.1770
            // reference reads it from the file's samples.
            EXPECT_LE (reference::toDb (reference::bs1770Peak (audio.samples, audio.sampleRate)),
                       target.truePeakLimit + 0.001);
            // The stricter reconstruction check runs only on stereo takes at 48 kHz, and with a
            // looser 0.05 dB margin.
            if (output.getFileName().endsWith ("48000-stereo.wav"))
            {
                EXPECT_LE (reference::toDb (reference::reconstructedPeak (audio.samples)), target.truePeakLimit + 0.05);
            }
            if (output.getFileName() == "demo-48000-mono.wav")
                std::cout << "demo take to " << target.name << ": " << int (row["passes"]) << " passes\n";
        }
        // No temporary part files may remain in the output folder once the batch is done.
        EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false, ".*.part-*").size(), 0);
    }
}

TEST_F (TargetRender, AnUnreachableTargetSaysWhyInOneLineAndWritesNothing)
{
    // -3 and -60 LUFS are both targets this take cannot land on, from opposite sides. Each run
    // must exit 3 with one line that starts with the tool's name, and must leave the existing file
    // and the folder untouched.
    const auto take = write ("demo.wav", demoTake (48000.0), 48000.0);
    const auto out = folder.getChildFile ("out.wav");
    // The output path already holds text, so the test can prove that a failed render leaves it
    // exactly as it was.
    out.replaceWithText ("an older render");
    for (const char* target : { "-3", "-60" })
    {
        const auto run = tool::render ({ take.getFullPathName(), out.getFullPathName(), "--target", target });
        EXPECT_EQ (run.exitCode, 3) << run.output;
        EXPECT_TRUE (run.output.startsWith ("vantora-render: ")) << run.output;
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_EQ (out.loadFileAsString(), "an older render");
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*.part-*").size(), 0);
    }
}

// Renders one take three ways: to a target while saving its state, to the same target again, and
// from the saved state with no target. All three files must be byte-identical.
TEST_F (TargetRender, IsDeterministicAndItsSavedStateRendersTheSameWithoutTheTool)
{
    // The state records what the tool set ("Custom", the ceiling, the output gain): rendered again
    // without --target, the assist has nothing to change and the file comes out the same.
    const auto take = write ("demo.wav", demoTake (48000.0), 48000.0);
    // Builds the full path of a named file in the scratch folder.
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    const auto first = tool::render (
        { take.getFullPathName(), path ("a.wav"), "--target", "youtube", "--save-state", path ("a.state"), "--json" });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    ASSERT_EQ (tool::render ({ take.getFullPathName(), path ("b.wav"), "--target", "youtube" }).exitCode, 0);
    ASSERT_EQ (tool::render ({ take.getFullPathName(), path ("c.wav"), "--state", path ("a.state") }).exitCode, 0);

    juce::MemoryBlock a, b, c;
    folder.getChildFile ("a.wav").loadFileAsData (a);
    folder.getChildFile ("b.wav").loadFileAsData (b);
    folder.getChildFile ("c.wav").loadFileAsData (c);
    EXPECT_TRUE (a == b);
    EXPECT_TRUE (a == c);

    // The report lists each parameter the tool set as an id with its new value as text. This lets
    // the test check that the output gain it set matches the gain the report gives within 0.005
    // dB.
    const auto report = juce::JSON::parse (first.output)["target"];
    std::map<juce::String, juce::String> set;
    for (const auto& change : *report["set"].getArray())
        set[change["id"].toString()] = change["to_text"].toString();
    EXPECT_EQ (set["outputtarget"], "Custom");
    EXPECT_NEAR (set["outputgain"].getDoubleValue(), double (report["output_gain_db"]), 0.005);
}

// Every pass after the first runs the output steps alone, from what the first pass kept in memory, in
// a temporary file or part in each: the file it lands on is, sample for sample, the one the whole chain
// gives at the landed settings, over both chain modes, block sizes, channel counts and the output
// steps' own options (listening simulator, ceiling blend).
TEST_F (TargetRender, OutputStepsFromTheKeptSignalGiveWhatTheWholeChainGives)
{
    // Each case renders to the YouTube target and keeps the landed file. It then renders the whole
    // chain once more with the report's changes applied, and the two files must be byte-identical.
    constexpr double rate = 48000.0;
    const auto demo = write ("demo.wav", demoTake (rate), rate);
    const auto stereoDemo = write ("stereo-demo.wav", withSecondSide (demoTake (rate), rate), rate);
    const struct
    {
        const char* name;
        juce::File input;
        const char* preset;
        std::vector<ParameterSetting> settings;
        int blockSize, outputChannels;
        // 256 MiB lets the first case keep the signal in memory, 0 forces it into a file, and 1
        // MiB sends part of the third case to a file.
        size_t memoryBytes;
    } cases[] {
        { "Mix / Master, kept in memory", demo, "Mix Clean", {}, 512, 2, size_t { 256 } << 20 },
        { "Live Performance, kept in a file", demo, "Beatbox Tight", { { Param::chainmode, 1.0f } }, 100, 2, 0 },
        { "listening, ceiling blend, linear phase, mono out, part in a file",
          stereoDemo,
          "YT Punch",
          { { Param::speaker, 2.0f }, { Param::limpct, 0.7f }, { Param::eqon, 1.0f }, { Param::lineareq, 1.0f } },
          333,
          1,
          size_t { 1 } << 20 },
    };
    // The target is parsed once for all cases; its error text is not checked because the name is a
    // known platform.
    const auto youtube = []
    {
        juce::String error;
        return parseLoudnessTarget ("youtube", "", error);
    }();
    // Finds the parameter whose id matches by linear search; when no id matches it returns
    // Param::count.
    const auto parameterNamed = [] (const juce::String& id)
    {
        for (int i = 0; i < numParameters; ++i)
            if (id == parameterId (static_cast<Param> (i)))
                return static_cast<Param> (i);
        return Param::count;
    };
    // Nothing sets this flag, so no render in this test is cancelled.
    std::atomic<bool> cancel { false };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderOptions options;
        options.input = c.input;
        options.preset = c.preset;
        options.settings = c.settings;
        options.blockSize = c.blockSize;
        options.outputChannels = c.outputChannels;
        options.asFloat = true;
        options.keptSignalMemoryBytes = c.memoryBytes;
        options.output = folder.getChildFile ("target.wav");
        const auto target = renderToTarget (options, youtube, {}, cancel);
        ASSERT_EQ (target.error, "");
        // Three or more passes ensure that at least two of them ran the output steps alone, so
        // that path is actually exercised.
        EXPECT_GE (target.target.passes, 3);
        EXPECT_EQ (target.target.outputStepPasses, target.target.passes - 1); // all but the first

        // The report's changes are appended after the case's own settings, so the whole-chain
        // render uses the settings the search landed on.
        for (const auto& change : target.target.changes)
            options.settings.push_back ({ parameterNamed (change.id), change.to });
        options.output = folder.getChildFile ("whole.wav");
        ASSERT_EQ (renderFile (options, {}, cancel).error, "");

        juce::MemoryBlock fromKept, whole;
        folder.getChildFile ("target.wav").loadFileAsData (fromKept);
        folder.getChildFile ("whole.wav").loadFileAsData (whole);
        // The size check makes sure the two-file comparison is not comparing two empty or
        // truncated files.
        EXPECT_GT (whole.getSize(), 100000u);
        EXPECT_TRUE (fromKept == whole);
    }
}

// Asking for -3 dBTP instead of Spotify's own limit must still land at -14 LUFS, keep the true
// peak under -3 dBTP, and report that it set the limiter ceiling.
TEST_F (TargetRender, TruePeakOverridesTheTargetsLimit)
{
    const auto take = write ("pink.wav", pinkNoise (2, int (takeSeconds * 48000), 99u), 48000.0);
    const auto out = folder.getChildFile ("out.wav");
    const auto run =
        tool::render ({ take.getFullPathName(), out.getFullPathName(), "--target", "spotify", "--true-peak", "-3" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto measured = referenceOf (out);
    EXPECT_NEAR (measured.integrated, -14.0, 0.1);
    EXPECT_LE (measured.truePeakDb, -3.0 + 0.001);
    EXPECT_TRUE (run.output.contains ("set limiterceiling")) << run.output;
}

// A misspelled target must fail with exit code 2, list every known platform name and write no
// output.
TEST_F (TargetRender, AnUnknownTargetListsTheKnownOnes)
{
    const auto take = write ("pink.wav", pinkTake (48000.0), 48000.0);
    const auto run = tool::render (
        { take.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--target", "youtub" });
    EXPECT_EQ (run.exitCode, 2);
    for (const char* name : { "youtube", "spotify", "apple-music", "ebu-r128", "atsc-a85" })
        EXPECT_TRUE (run.output.contains (name)) << run.output;
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

//==============================================================================
namespace
{
/** A 997 Hz tone whose integrated loudness is `lufs` (a full-scale mono tone reads -3.01 LUFS), with
    pairs of near-full-scale samples every 2 s when clicks is set: their reconstructed peak passes
    0 dBTP while the loudness hardly moves. */
juce::AudioBuffer<float> toneAt (double lufs, bool clicks)
{
    // The amplitude is set so that the tone reads the requested loudness: -23 LUFS gives
    // 10^(-19.99/20), about 0.1.
    constexpr double rate = 48000.0;
    auto tone = juce::AudioBuffer<float> (1, int (takeSeconds * rate));
    const auto amplitude = std::pow (10.0, (lufs + 3.01) / 20.0);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, float (amplitude * std::sin (2.0 * 3.141592653589793 * 997.0 * i / rate)));
    // Clicks start at 1 s and repeat every 2 s, at 1, 3, 5 and 7 s of the 8 s tone. Each click is
    // two adjacent samples at 0.95.
    if (clicks)
        for (int i = int (rate); i < tone.getNumSamples(); i += int (2 * rate))
            tone.setSample (0, i, 0.95f), tone.setSample (0, i + 1, 0.95f);
    return tone;
}

// Indexes the compliance report's platform rows by name; if two rows share a name, the later one
// is kept.
std::map<juce::String, juce::var> platformRows (const juce::var& compliance)
{
    std::map<juce::String, juce::var> rows;
    for (const auto& row : *compliance["platforms"].getArray())
        rows[row["name"].toString()] = row;
    return rows;
}
} // namespace

// Renders a stereo drum take to Apple Music and then measures the result with the tool's measure
// mode. Both compliance reports must agree with libebur128 on every figure within 0.1, and both
// must list nine platforms.
TEST_F (TargetRender, ReportFiguresAgreeWithLibebur128ForRenderedAndMeasuredFiles)
{
    const auto take = write ("drums.wav", withSecondSide (drumTake (44100.0), 44100.0), 44100.0);
    const auto out = folder.getChildFile ("out.wav");
    const auto rendered = tool::render (
        { take.getFullPathName(), out.getFullPathName(), "--target", "apple-music", "--report", "--json" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    const auto measured = tool::render ({ "--measure", out.getFullPathName(), "--report", "--json" });
    ASSERT_EQ (measured.exitCode, 0) << measured.output;

    const auto reference = referenceOf (out);
    for (const auto& compliance :
         { juce::JSON::parse (rendered.output)["compliance"], juce::JSON::parse (measured.output)["compliance"] })
    {
        ASSERT_TRUE (compliance.isObject());
        EXPECT_TRUE (compliance["reference"].toString().contains ("libebur128"));
        EXPECT_NEAR (double (compliance["integrated_lufs"]), reference.integrated, 0.1);
        EXPECT_NEAR (double (compliance["loudness_range_lu"]), reference.range, 0.1);
        EXPECT_NEAR (double (compliance["max_momentary_lufs"]), reference.maxMomentary, 0.1);
        EXPECT_NEAR (double (compliance["max_short_term_lufs"]), reference.maxShortTerm, 0.1);
        EXPECT_NEAR (double (compliance["true_peak_dbtp"]), reference.truePeakDb, 0.1);
        EXPECT_NEAR (double (compliance["sample_peak_dbfs"]), reference.samplePeakDb, 0.1);
        // The report's PLR is checked as the true peak minus the integrated loudness, both as
        // libebur128 reads them.
        EXPECT_NEAR (double (compliance["plr_lu"]), reference.truePeakDb - reference.integrated, 0.1);
        EXPECT_EQ (compliance["platforms"].size(), 9);
    }

    // The plain-text report, without --json, must still carry the same figures by name, the
    // platforms and the name of the reference meter.
    const auto text = tool::render ({ "--measure", out.getFullPathName(), "--report" });
    for (const char* expected : { "max momentary", "max short-term", "PLR", "apple-music", "atsc-a85", "libebur128" })
        EXPECT_TRUE (text.output.contains (expected)) << text.output;
}

// Measures synthetic tones and checks every platform's verdict: pass or fail, the gain each
// platform applies and the true peak after that gain. In the quiet case, Spotify's +9 dB brings
// -23 LUFS up to -14, and Apple Music's +7 dB brings it to -16.
TEST_F (TargetRender, PlatformVerdictsFollowEachPlatformsRules)
{
    struct Case
    {
        const char* name;
        double lufs;
        bool clicks;
        std::map<juce::String, double> gains;        // what some platforms do with it
        std::vector<const char*> failing;            // every platform that fails it
        const char* why;                             // what every failing verdict says
        std::pair<const char*, const char*> verdict; // one platform's verdict in full
    } const cases[] = {
        // -23 LUFS with 20 dB of peak room: raised cleanly everywhere. It cannot also meet Apple
        // Podcasts' -16 +-1: that figure and R128's -23 +-0.5 exclude each other.
        { "quiet",
          -23.0,
          false,
          { { "youtube", 0.0 }, { "spotify", 9.0 }, { "apple-music", 7.0 }, { "ebu-r128", 0.0 } },
          { "apple-podcasts" },
          "outside",
          { "apple-podcasts", "fail: -23.0 LUFS is outside -16.0 +-1.0 LU" } },
        // -14 LUFS: right for YouTube and Spotify, turned down 2 dB by Apple Music's Sound Check.
        { "loud",
          -14.0,
          false,
          { { "youtube", 0.0 }, { "spotify", 0.0 }, { "apple-music", -2.0 }, { "tidal", 0.0 } },
          { "apple-music", "deezer", "apple-podcasts", "ebu-r128", "atsc-a85" },
          "fail: ",
          { "apple-music", "fail: too loud, turned down 2.0 dB" } },
        // Inter-sample overs: Spotify will not raise it, the others raise it further over the limit.
        { "overs",
          -23.0,
          true,
          { { "youtube", 0.0 }, { "spotify", 0.0 } },
          { "youtube", "spotify", "apple-music", "amazon-music", "tidal", "deezer", "apple-podcasts", "ebu-r128",
            "atsc-a85" },
          "true peak",
          { "spotify", "fail: true peak 1.4 dBTP over its -1.0 dBTP" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case's tone is written at 48 kHz, the rate toneAt builds it at.
        const auto file = write (juce::String (c.name) + ".wav", toneAt (c.lufs, c.clicks), 48000.0);
        const auto run = tool::render ({ "--measure", file.getFullPathName(), "--report", "--json" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        auto rows = platformRows (juce::JSON::parse (run.output)["compliance"]);
        ASSERT_EQ (rows.size(), 9u);

        // One platform's verdict is compared in full, so its wording and rounding are pinned down.
        EXPECT_EQ (rows[c.verdict.first]["verdict"].toString(), c.verdict.second);
        for (const auto& [platform, gain] : c.gains)
            EXPECT_NEAR (double (rows[platform]["gain_db"]), gain, 0.05) << platform;
        for (auto& [platform, row] : rows)
        {
            // A platform counts as failing exactly when it is named in the case's list. Its pass
            // flag must say the opposite, and its verdict must carry the case's common phrase.
            const bool fails =
                std::find_if (c.failing.begin(), c.failing.end(), [&] (const char* n) { return platform == n; })
                != c.failing.end();
            EXPECT_EQ (bool (row["pass"]), ! fails) << platform << ": " << row["verdict"].toString();
            if (fails)
            {
                EXPECT_TRUE (row["verdict"].toString().contains (c.why))
                    << platform << ": " << row["verdict"].toString();
            }
            // The true peak after each platform's gain must be the file's measured true peak plus
            // that gain, within 0.01 dB.
            EXPECT_NEAR (double (row["true_peak_after_dbtp"]),
                         double (juce::JSON::parse (run.output)["compliance"]["true_peak_dbtp"])
                             + double (row["gain_db"]),
                         0.01);
        }
    }
}

// A batch of three inputs whose middle one is unreadable. The two good files must still be written
// into the output folder, and the run must exit 1 with progress markers and a one-line failure for
// the bad one.
TEST_F (TargetRender, ABatchRendersTheGoodFilesAndReportsTheBadOne)
{
    const auto demoFile = write ("demo.wav", demoTake (48000.0), 48000.0);
    const auto pinkFile = write ("pink.wav", pinkNoise (2, int (takeSeconds * 44100), 7u), 44100.0);
    const auto broken = folder.getChildFile ("broken.wav");
    // The file has a .wav name but text contents, so it fails at reading and not at any later
    // stage.
    broken.replaceWithText ("this is not audio");
    const auto out = folder.getChildFile ("out");

    const auto run = tool::render ({ demoFile.getFullPathName(), broken.getFullPathName(), pinkFile.getFullPathName(),
                                     "--out-dir", out.getFullPathName(), "--target", "spotify" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    for (const char* line :
         { "[1/3] ", "[2/3] ", "[3/3] ", "broken.wav: failed: cannot read input", "2 of 3 files rendered" })
        EXPECT_TRUE (run.output.contains (line)) << line << "\n" << run.output;

    const auto written = out.findChildFiles (juce::File::findFiles, false, "*");
    // Exactly two files in the output folder shows that nothing was written for the bad input and
    // no part files were left behind.
    EXPECT_EQ (written.size(), 2) << run.output;
    EXPECT_TRUE (out.getChildFile ("demo.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("pink.wav").existsAsFile());

    // A file renders the same in a batch, beside another worker, as alone.
    const auto alone = folder.getChildFile ("alone.wav");
    ASSERT_EQ (tool::render ({ pinkFile.getFullPathName(), alone.getFullPathName(), "--target", "spotify" }).exitCode,
               0);
    juce::MemoryBlock a, b;
    alone.loadFileAsData (a);
    out.getChildFile ("pink.wav").loadFileAsData (b);
    EXPECT_TRUE (a == b);

    // All good: the exit status says so.
    const auto good =
        tool::render ({ demoFile.getFullPathName(), pinkFile.getFullPathName(), "--out-dir", out.getFullPathName() });
    EXPECT_EQ (good.exitCode, 0) << good.output;
    EXPECT_TRUE (good.output.contains ("2 of 2 files rendered")) << good.output;
}
