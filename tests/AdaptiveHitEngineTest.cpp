// The adaptive hit engine: features, scores and decision against a reference written out again from
// their definitions, the gate, the hold, learning runs, the kick match and the engine inside the
// chain; then real drum recordings at known onsets, scored for detection, class and false hits.
#include "LabelledHits.h"
#include "TestSupport.h"
#include "demo/DemoTake.h"

namespace
{
using Engine = AdaptiveHitEngine;
using Features = Engine::Features;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }

/** The four features of a block measured as one hit window, computed again in double precision from
    their definitions. */
class ReferenceFeatures
{
public:
    Features next (const juce::AudioBuffer<float>& block)
    {
        double transient = 0.0, low = 0.0, lowSigned = 0.0, high = 0.0, peak = 0.0;
        int crossings = 0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const double x = block.getNumChannels() > 1 ? 0.5 * (block.getSample (0, i) + block.getSample (1, i))
                                                        : block.getSample (0, i);
            fastEnv += (std::abs (x) - fastEnv) * fastCoeff;
            slowEnv += (std::abs (x) - slowEnv) * slowCoeff;
            transient += std::max (0.0, fastEnv - slowEnv);
            peak = std::max (peak, fastEnv);
            lowState += (x - lowState) * lowCoeff;
            crossings += (x - lowState >= 0.0) != (previous >= 0.0) ? 1 : 0; // crossings above the low band
            previous = x - lowState;
            bandState += ((x - lowState) - bandState) * bandCoeff;
            low += std::abs (lowState);
            lowSigned += lowState;
            high += std::abs (bandState);
        }
        const double n = std::max (block.getNumSamples(), 1);
        // The transient relative to the fast envelope's peak; the low band without half its one-sided part.
        const double lowBody = (low - 0.5 * std::abs (lowSigned)) / n;
        const double total = lowBody + high / n + 1.0e-6;
        return { peak > 0.0 ? float (transient / n / peak) : 0.0f, float (lowBody / total), float (high / n / total),
                 float (crossings / n) };
    }

private:
    static double onePole (double cutoff) { return (1.0 / rate) / (1.0 / rate + 1.0 / (2.0 * test::pi * cutoff)); }

    const double fastCoeff = 1.0 - std::exp (-1.0 / (rate * 0.0022));
    const double slowCoeff = 1.0 - std::exp (-1.0 / (rate * 0.04));
    const double lowCoeff = onePole (220.0), bandCoeff = onePole (3000.0);
    double fastEnv = 0.0, slowEnv = 0.0, lowState = 0.0, bandState = 0.0, previous = 0.0;
};

// A hit is classified from a window of hops that starts at its onset hop: 768 samples at 48 kHz.
const int hitLength = Engine::hopsPerHit() * 128;

juce::AudioBuffer<float> decayingSine (double frequency, float amplitude, double tau, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, hitLength);
    for (int i = 0; i < hitLength; ++i)
    {
        const double t = i / rate;
        const auto v = float (amplitude * std::exp (-t / tau) * std::sin (2.0 * test::pi * frequency * t));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, v);
    }
    return b;
}

juce::AudioBuffer<float> brightNoiseBurst()
{
    juce::Random random (7);
    juce::AudioBuffer<float> b (2, hitLength);
    float previous = random.nextFloat() * 2.0f - 1.0f;
    for (int i = 0; i < hitLength; ++i)
    {
        const float next = random.nextFloat() * 2.0f - 1.0f;
        const auto v = float (0.5 * (next - previous) * std::exp (-i / (0.004 * rate))); // differentiated noise
        previous = next;
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

juce::AudioBuffer<float> silence (int numSamples = blockSize)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    return b;
}

juce::AudioBuffer<float> lowThump() { return decayingSine (60.0, 0.8f, 0.03); }

/** A hit-long sound in two blocks: its first block-size samples (0) or the rest (1). */
juce::AudioBuffer<float> half (const juce::AudioBuffer<float>& sound, int which)
{
    const int from = which == 0 ? 0 : blockSize, length = which == 0 ? blockSize : sound.getNumSamples() - blockSize;
    juce::AudioBuffer<float> b (sound.getNumChannels(), length);
    for (int ch = 0; ch < sound.getNumChannels(); ++ch)
        b.copyFrom (ch, 0, sound, ch, from, length);
    return b;
}

/** Plays a hit-long sound in two blocks and returns what the engine reports after the second, where
    its window ends and it is classified. The first block must report nothing yet. */
HitResult playHit (Engine& engine, const juce::AudioBuffer<float>& sound)
{
    EXPECT_EQ (engine.process (half (sound, 0)).hitClass, 0) << "classified before its window ended";
    return engine.process (half (sound, 1));
}

struct HitEngine : testing::Test
{
    Engine engine;
    void SetUp() override { engine.prepare ({ rate, 512, 2 }); }
};

struct SyntheticBlock
{
    const char* name;
    std::function<juce::AudioBuffer<float>()> make;
    int expectedClass;
};

void PrintTo (const SyntheticBlock& c, std::ostream* os) { *os << c.name; }

const SyntheticBlock syntheticBlocks[] = {
    { "low thump", lowThump, 1 },
    { "boxy body", [] { return decayingSine (300.0, 1.0f, 0.01); }, 2 },
    { "bright noise burst", brightNoiseBurst, 3 },
    { "sibilant click", [] { return decayingSine (7000.0, 0.3f, 0.002); }, 3 },
    { "hollow tock", [] { return decayingSine (600.0, 1.0f, 0.05); }, 2 }, // few crossings: a snare
    { "acoustic snare body", [] { return decayingSine (190.0, 1.0f, 0.02); }, 2 },
};

class SyntheticHits : public testing::TestWithParam<SyntheticBlock>
{
};
} // namespace

TEST_P (SyntheticHits, ReportTheClassTheScoresPredict)
{
    Engine engine;
    engine.prepare ({ rate, 512, 2 });
    const auto sound = GetParam().make();

    const auto expected = ReferenceFeatures().next (sound);

    const auto measured = engine.measureFrame (sound);
    EXPECT_NEAR (measured.transient, expected.transient, 1.0e-4);
    EXPECT_NEAR (measured.lowRatio, expected.lowRatio, 1.0e-4);
    EXPECT_NEAR (measured.highRatio, expected.highRatio, 1.0e-4);
    EXPECT_FLOAT_EQ (measured.zcr, expected.zcr);

    Engine fresh;
    fresh.prepare ({ rate, 512, 2 });
    ASSERT_EQ (fresh.samplesPerHop() * Engine::hopsPerHit(), hitLength); // the window is the sound
    fresh.process (silence()); // the quiet level: digital silence, so any onset opens the gate
    const auto result = playHit (fresh, sound);
    EXPECT_EQ (result.hitClass, GetParam().expectedClass);
    EXPECT_EQ (result.hitClass, fresh.classify (expected).hitClass); // classified from both frames together
    EXPECT_GE (result.hitConfidence, GetParam().expectedClass == 1 ? 0.5f : 0.58f);
    EXPECT_EQ (result.kickMatch, 0.0f); // nothing taught
}

INSTANTIATE_TEST_SUITE_P (AdaptiveHitEngine, SyntheticHits, testing::ValuesIn (syntheticBlocks),
                          [] (const auto& param)
                          { return juce::String (param.param.name).replaceCharacter (' ', '_').toStdString(); });

// Scores and decisions worked by hand, with T = 0.12 · transient: kick 1.22·T + 2.05·Lr + 0.62·kc −
// 0.68·Hr − 0.55·Z − 3·max(0, 0.56 − Lr) − 3·max(0, Z − 0.12); snare 1.18·T + 0.56·(1 − |Lr − 0.52|) + 0.2·Hr − 0.36·kc +
// 2·b; hi-hat 1.0·Hr + 8·Z + 0.46·T − 0.76·Lr − 0.4·kc − 4·b; inward K 0.95·T + 1.12·Z + 0.66·Hr +
// 0.32·(1 − Lr) − 0.26·kc; kc = clamp((Lr − 0.48)·3), b = max(0, 0.21 − Z); then the kick bonus and
// low-heavy penalty, confidence = clamp((winner − runner-up)·2.7 + 0.48), 0.5 needed by a kick and
// 0.58 by the others.
TEST (HitDecision, WorkedCases)
{
    const struct
    {
        const char* what;
        Features f; // transient, lowRatio, highRatio, zcr
        int hitClass;
        double confidence;
    } cases[] {
        // kc = 0.66, bonus a = 0.42: kick 0.04392 + 1.435 + 0.4092 − 0.204 − 0.0055 + 0.2808 = 1.95942; the
        // next, snare, is 0.61208: the confidence clamps to 1.
        { "clear kick", { 0.3f, 0.70f, 0.30f, 0.01f }, 1, 1.0 },
        // Snare 0.04956 + 0.5208 + 0.11 + 0.32 = 1.00036 over inward K 0.6349: clamps to 1.
        { "snare", { 0.35f, 0.45f, 0.55f, 0.05f }, 2, 1.0 },
        // Hi-hat 0.95 + 3.2 + 0.01656 − 0.038 = 4.12856 over inward K 1.4132.
        { "hi-hat", { 0.3f, 0.05f, 0.95f, 0.40f }, 3, 1.0 },
        // Low-heavy but just under the kick's low body: snare 0.04248 + 0.5432 + 0.094 − 0.054 + 0.32 =
        // 0.95688 over kick 0.78632 (0.09 lost to the soft floor): (0.17056 · 2.7) + 0.48 = 0.94051.
        { "snare under the kick's floor", { 0.3f, 0.53f, 0.47f, 0.05f }, 2, 0.94051 },
        // Hi-hat 0.87656 over inward K 0.8756: 0.48259 is under the 0.58 a non-kick needs.
        { "too close to call", { 0.3f, 0.25f, 0.75f, 0.095f }, 0, 0.48259 },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare ({ rate, 512, 2 });
        const auto result = engine.classify (c.f);
        EXPECT_EQ (result.hitClass, c.hitClass) << c.what;
        EXPECT_NEAR (result.hitConfidence, c.confidence, 1.0e-4) << c.what;
    }
}

TEST_F (HitEngine, SilenceAndEmptyBlocksAreNoHit)
{
    // By score alone silence is a snare (0.6888 over inward K 0.32): it has no onset.
    for (int numSamples : { blockSize, 0, 1000 })
    {
        const auto result = engine.process (silence (numSamples));
        EXPECT_EQ (result.hitClass, 0) << numSamples;
        EXPECT_EQ (result.hitConfidence, 0.0f) << numSamples;
    }
    juce::AudioBuffer<float> noChannels (0, blockSize);
    EXPECT_EQ (engine.process (noChannels).hitClass, 0);
}

TEST_F (HitEngine, APressurePopIsNoLowBody)
{
    // A one-sided push of 8 ms (a plosive into a close microphone) under a hi-hat's hiss: the low band
    // moves one way only, so the low ratio keeps half of it, and the crossings above the low band stay
    // a hi-hat's (above 0.21 per sample, where the hi-hat's penalty ends): the hit is a hi-hat.
    auto hat = brightNoiseBurst();
    for (int i = 0; i < int (0.008 * rate); ++i)
        for (int ch = 0; ch < 2; ++ch)
            hat.addSample (ch, i, 0.6f * float (std::sin (test::pi * i / (0.008 * rate))));
    const auto f = ReferenceFeatures().next (hat);
    EXPECT_GT (f.zcr, 0.21f);

    engine.process (silence());
    EXPECT_EQ (playHit (engine, hat).hitClass, 3);

    // The same push swinging back and forth (a low body) is a kick.
    auto thump = lowThump();
    EXPECT_GT (ReferenceFeatures().next (thump).lowRatio, 0.7f);
}

TEST_F (HitEngine, TheGateFollowsTheQuietLevelSoThatSoftAndLoudPlayersBothWork)
{
    // A thump 20 dB over steady noise is a hit whether the whole performance is loud or 40 dB softer;
    // the noise alone, at either level, never is.
    for (float scale : { 1.0f, 0.01f })
    {
        Engine e;
        e.prepare ({ rate, 512, 2 });
        juce::Random random (3);
        const auto noise = [&] (int length)
        {
            juce::AudioBuffer<float> b (1, length);
            for (int i = 0; i < length; ++i)
                b.setSample (0, i, scale * 0.08f * (random.nextFloat() * 2.0f - 1.0f));
            return b;
        };
        for (int n = 0; n < 200; ++n)
            ASSERT_EQ (e.process (noise (blockSize)).hitClass, 0) << scale << " " << n;

        auto thump = noise (hitLength);
        const auto body = decayingSine (60.0, 0.8f * scale, 0.03, 1);
        thump.addFrom (0, 0, body, 0, 0, hitLength);
        EXPECT_EQ (playHit (e, thump).hitClass, 1) << scale;
    }
}

TEST_F (HitEngine, ASoftHitInALoudHitsTailIsAHitOfItsOwnAndTheTailAloneIsNone)
{
    // A loud, long kick (80 ms decay) and, in its tail, a hiss about 14 dB softer: the hiss rises in
    // the top band, where the kick's tail has little, and is a hit of its own however late it comes;
    // the kick alone is one hit, however long its tail. A learning run counts the hits it hears.
    const int length = int (0.6 * rate);
    juce::AudioBuffer<float> kickOnly (1, length);
    for (int i = 0; i < length; ++i)
        kickOnly.setSample (0, i,
                            float (0.8 * std::exp (-i / (0.08 * rate)) * std::sin (2.0 * test::pi * 60.0 * i / rate)));
    const auto hiss = brightNoiseBurst();

    const auto hitsHeard = [] (const juce::AudioBuffer<float>& sound)
    {
        Engine e;
        e.prepare ({ rate, 512, 2 });
        e.learnRequest.store (3);
        e.process (silence (1280)); // the quiet level: digital silence
        for (int start = 0; start < sound.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> view (const_cast<float* const*> (sound.getArrayOfReadPointers()), 1, start,
                                           std::min (256, sound.getNumSamples() - start));
            e.process (view);
        }
        return e.learningHits.load();
    };
    EXPECT_EQ (hitsHeard (kickOnly), 1);

    for (double delaySeconds : { 0.15, 0.25, 0.4 })
    {
        auto both = kickOnly;
        const int at = int (delaySeconds * rate);
        both.addFrom (0, at, hiss, 0, 0, std::min (hiss.getNumSamples(), length - at), 0.2f);
        EXPECT_EQ (hitsHeard (both), 2) << delaySeconds;
    }
}

TEST_F (HitEngine, AHitIsClassifiedOnceAndHeldAtThreeHundredthsLessUntilItsHoldTimeHasPassed)
{
    struct HoldCase
    {
        juce::AudioBuffer<float> sound;
        int hitClass;
        double holdSeconds;
    };
    for (const auto& c : { HoldCase { brightNoiseBurst(), 3, 0.042 }, HoldCase { lowThump(), 1, 0.06 } })
    {
        SCOPED_TRACE (c.hitClass);
        Engine e;
        e.prepare ({ rate, 512, 2 });
        e.process (silence());
        const auto hit = playHit (e, c.sound);
        ASSERT_EQ (hit.hitClass, c.hitClass);

        // Its tail and the silence after it change nothing but the confidence, until the hold ends.
        const int heldBlocks = int (std::ceil (c.holdSeconds * rate / blockSize)); // 4 for 2016, 6 for 2880
        for (int n = 0; n < heldBlocks; ++n)
        {
            const auto held = e.process (silence());
            EXPECT_EQ (held.hitClass, c.hitClass) << n;
            EXPECT_NEAR (held.hitConfidence, hit.hitConfidence - 0.03, 1.0e-5) << n;
        }
        const auto after = e.process (silence());
        EXPECT_EQ (after.hitClass, 0);
        EXPECT_EQ (after.hitConfidence, 0.0f);
    }
}

TEST_F (HitEngine, ATaughtProfileLiftsItsClass)
{
    // Too close to call by the fixed rules (the worked cases); a hi-hat profile equal to it adds
    // 1.2 · similarity 1 to the hi-hat: 2.07656 over inward K 0.8756 clamps the confidence to 1. A
    // snare profile instead makes it a snare.
    const Features undecided { 0.3f, 0.25f, 0.75f, 0.095f };
    for (int taughtClass : { 3, 2 })
    {
        Engine::TaughtModel model {};
        model[size_t (taughtClass - 1)] = { undecided, 1 };
        engine.installModel (model);
        EXPECT_EQ (engine.learnedMask.load(), 1 << (taughtClass - 1));
        const auto result = engine.classify (undecided);
        EXPECT_EQ (result.hitClass, taughtClass);
        EXPECT_NEAR (result.hitConfidence, 1.0, 1.0e-5);
    }
}

TEST_F (HitEngine, OneChannelAndTwoIdenticalChannelsGiveTheSameFeaturesAndHits)
{
    Engine stereoEngine;
    stereoEngine.prepare ({ rate, 512, 2 });
    const auto take = demo::makeDemoTake (rate, 3.0);
    for (int start = 0; start + blockSize <= take.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> mono (1, blockSize), stereo (2, blockSize);
        mono.copyFrom (0, 0, take, 0, start, blockSize);
        stereo.copyFrom (0, 0, take, 0, start, blockSize);
        stereo.copyFrom (1, 0, take, 0, start, blockSize);

        const auto a = engine.process (mono);
        const auto b = stereoEngine.process (stereo);
        ASSERT_EQ (a.hitClass, b.hitClass) << start;
        ASSERT_EQ (a.hitConfidence, b.hitConfidence) << start;
    }

    Engine monoCopy, stereoCopy;
    monoCopy.prepare ({ rate, 512, 2 });
    stereoCopy.prepare ({ rate, 512, 2 });
    const auto thump = half (lowThump(), 0);
    juce::AudioBuffer<float> monoThump (1, blockSize);
    monoThump.copyFrom (0, 0, thump, 0, 0, blockSize);
    const auto m = monoCopy.measureFrame (monoThump);
    const auto s = stereoCopy.measureFrame (thump);
    EXPECT_EQ (m.transient, s.transient);
    EXPECT_EQ (m.lowRatio, s.lowRatio);
    EXPECT_EQ (m.highRatio, s.highRatio);
    EXPECT_EQ (m.zcr, s.zcr);
}

//==============================================================================
namespace
{
constexpr int runTimeoutSamples = 288000; // 6 s at 48 kHz

/** A beat for teaching, block by block: a silent block, a thump over two blocks, then five silent
    blocks. */
juce::AudioBuffer<float> beatBlock (int index)
{
    const int phase = index % 8;
    return phase == 1 || phase == 2 ? half (lowThump(), phase - 1) : silence();
}

/** Runs one learning run of the class over the beat until the engine ends it, and returns the mean
    features of the thumps it heard as the reference measures each thump's two frames. The reference
    follows the engine sample for sample. */
Features teach (Engine& engine, ReferenceFeatures& reference, int& blockIndex, int hitClass)
{
    engine.learnRequest.store (hitClass);
    std::array<double, 4> sums {};
    int thumps = 0;
    for (int n = 0; n == 0 || engine.learningClass.load() != 0; ++n)
    {
        const int phase = blockIndex % 8;
        const auto block = beatBlock (blockIndex++);
        if (phase == 1)
        {
            const auto f = reference.next (lowThump());
            ++thumps;
            sums[0] += f.transient;
            sums[1] += f.lowRatio;
            sums[2] += f.highRatio;
            sums[3] += f.zcr;
        }
        else if (phase != 2)
        {
            reference.next (block);
        }
        engine.process (block);
        if (phase == 1)
        {
            EXPECT_EQ (engine.learningHits.load(), thumps); // counted at its onset
            EXPECT_NEAR (engine.learningProgress.load(), double (thumps) / Engine::learnHitsNeeded, 1.0e-6);
        }
        if (n > 1000)
        {
            ADD_FAILURE() << "the run does not end";
            break;
        }
    }
    EXPECT_EQ (thumps, Engine::learnHitsNeeded);
    EXPECT_EQ (engine.learningHits.load(), Engine::learnHitsNeeded);
    const auto mean = [&] (size_t i) { return float (sums[i] / thumps); };
    return { mean (0), mean (1), mean (2), mean (3) };
}

void expectFeaturesNear (const Features& actual, const Features& expected, double tolerance)
{
    EXPECT_NEAR (actual.transient, expected.transient, tolerance);
    EXPECT_NEAR (actual.lowRatio, expected.lowRatio, tolerance);
    EXPECT_NEAR (actual.highRatio, expected.highRatio, tolerance);
    EXPECT_NEAR (actual.zcr, expected.zcr, tolerance);
}
} // namespace

TEST_F (HitEngine, ALearningRunAveragesItsHitsAndEndsOnceTheSixthIsClassified)
{
    ReferenceFeatures reference;
    int blockIndex = 0;
    const auto mean = teach (engine, reference, blockIndex, 1);

    // Thumps start in blocks 1, 9, ..., 41; the sixth is classified in block 42, which ends the run.
    EXPECT_EQ (blockIndex, 43);
    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learningProgress.load(), 0.0f);
    EXPECT_EQ (engine.learnedMask.load(), 1);
    const auto model = engine.taughtModel();
    EXPECT_EQ (model[0].count, 1);
    EXPECT_EQ (model[1].count, 0);
    expectFeaturesNear (model[0].features, mean, 2.0e-5);
}

TEST_F (HitEngine, ARunThatHearsNoHitEndsAtItsTimeOutAndTeachesNothing)
{
    engine.learnRequest.store (2);
    for (int done = 0; done < runTimeoutSamples; done += blockSize)
    {
        ASSERT_EQ (engine.learningClass.load(), done == 0 ? 0 : 2) << done;
        engine.process (silence());
        if (done + blockSize < runTimeoutSamples)
        {
            EXPECT_NEAR (engine.learningProgress.load(), double (done + blockSize) / runTimeoutSamples, 1.0e-6);
        }
    }
    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learningHits.load(), 0); // says that it heard nothing
    EXPECT_EQ (engine.learnedMask.load(), 0);
    for (const auto& c : engine.taughtModel())
        EXPECT_EQ (c.count, 0);
}

TEST_F (HitEngine, TheTenthRunKeepsTheCountAtNineAndStillMovesTheProfile)
{
    ReferenceFeatures reference;
    int blockIndex = 0;
    for (int run = 1; run <= 9; ++run)
        teach (engine, reference, blockIndex, 3);
    const auto before = engine.taughtModel()[2];
    EXPECT_EQ (before.count, 9);
    EXPECT_EQ (engine.learnedMask.load(), 4);

    const auto mean = teach (engine, reference, blockIndex, 3);
    const auto after = engine.taughtModel()[2];
    EXPECT_EQ (after.count, 9);
    const auto moved = [] (float old, float m) { return float (0.64 * old + 0.36 * m); };
    expectFeaturesNear (after.features,
                        { moved (before.features.transient, mean.transient),
                          moved (before.features.lowRatio, mean.lowRatio),
                          moved (before.features.highRatio, mean.highRatio), moved (before.features.zcr, mean.zcr) },
                        2.0e-5);
}

TEST_F (HitEngine, AClearAndALearnInOneBlockForgetFirstThenStartTheRun)
{
    ReferenceFeatures reference;
    int blockIndex = 0;
    teach (engine, reference, blockIndex, 1);
    ASSERT_EQ (engine.learnedMask.load(), 1);

    for (int n = 0; n < 6; ++n) // past the last hit's 60 ms, where a new hit may start
        engine.process (silence());
    engine.clearRequest.store (true);
    engine.learnRequest.store (2);
    engine.process (lowThump());

    EXPECT_EQ (engine.learnedMask.load(), 0);
    for (const auto& c : engine.taughtModel())
    {
        EXPECT_EQ (c.count, 0);
        EXPECT_EQ (c.features.transient, 0.0f);
    }
    EXPECT_EQ (engine.learningClass.load(), 2);
    EXPECT_EQ (engine.learningHits.load(), 1);
    EXPECT_NEAR (engine.learningProgress.load(), 1.0 / 6.0, 1.0e-6); // one hit of six
}

TEST_F (HitEngine, ANewRequestRestartsTheRun)
{
    engine.learnRequest.store (1);
    for (int n = 0; n < 50; ++n)
        engine.process (silence());
    engine.learnRequest.store (3);
    engine.process (silence());
    EXPECT_EQ (engine.learningClass.load(), 3);
    EXPECT_NEAR (engine.learningProgress.load(), double (blockSize) / runTimeoutSamples, 1.0e-6);
}

TEST_F (HitEngine, InstallingAModelCancelsTheRunAndLowersTheRequests)
{
    engine.learnRequest.store (3);
    for (int n = 0; n < 10; ++n)
        engine.process (beatBlock (n));
    ASSERT_EQ (engine.learningClass.load(), 3);

    Engine::TaughtModel model {};
    model[0] = { { 0.2f, 0.7f, 0.3f, 0.002f }, 4 };
    model[1] = { { 0.1f, 0.5f, 0.5f, 0.01f }, -5 }; // a negative count is no count
    engine.clearRequest.store (true);
    engine.installModel (model);

    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learningProgress.load(), 0.0f);
    EXPECT_EQ (engine.learnedMask.load(), 1);
    EXPECT_FALSE (engine.clearRequest.load());

    for (int n = 10; n < 400; ++n) // well past where the run would have ended
        engine.process (beatBlock (n));
    const auto after = engine.taughtModel();
    EXPECT_EQ (engine.learnedMask.load(), 1);
    EXPECT_EQ (after[0].count, 4);
    EXPECT_EQ (after[0].features.lowRatio, 0.7f);
    EXPECT_EQ (after[1].count, 0);
    EXPECT_EQ (after[2].count, 0);
}

TEST_F (HitEngine, PreparationKeepsTheTaughtModelAndThePendingRequestsAndEndsARun)
{
    Engine::TaughtModel model {};
    model[2] = { { 0.05f, 0.1f, 0.9f, 0.3f }, 3 };
    engine.installModel (model);
    engine.learnRequest.store (1);
    engine.process (silence());
    ASSERT_EQ (engine.learningClass.load(), 1);

    engine.prepare ({ 44100.0, 512, 2 });
    EXPECT_EQ (engine.learningClass.load(), 0); // counted at the old rate
    EXPECT_EQ (engine.learnedMask.load(), 4);
    const auto kept = engine.taughtModel();
    EXPECT_EQ (kept[2].count, 3);
    EXPECT_EQ (kept[2].features.zcr, 0.3f);
    EXPECT_EQ (kept[0].count, 0);

    engine.clearRequest.store (true); // a clear made before a preparation is still honoured
    engine.prepare ({ 48000.0, 512, 2 });
    engine.process (silence());
    EXPECT_EQ (engine.learnedMask.load(), 0);
}

TEST_F (HitEngine, KickMatchIsTheLikenessToTheTaughtKickTimesTheConfidenceAtAnyVelocity)
{
    ReferenceFeatures reference;
    int blockIndex = 0;
    teach (engine, reference, blockIndex, 1);
    const auto profile = engine.taughtModel()[0].features;

    // The taught thump, 12 dB softer and 12 dB louder all match, by the same likeness.
    for (float amplitude : { 0.8f, 0.2f, 3.2f })
    {
        SCOPED_TRACE (amplitude);
        for (int n = 0; n < 20; ++n) // 0.2 s: a kick 12 dB softer rises over the last one's tail
        {
            const auto quiet = silence();
            reference.next (quiet);
            engine.process (quiet);
        }
        const auto thump = decayingSine (60.0, amplitude, 0.03);
        const auto f = reference.next (thump);
        const auto result = playHit (engine, thump);
        ASSERT_EQ (result.hitClass, 1);

        const double distance = std::abs (f.transient - profile.transient)
                                + 1.9 * std::abs (f.lowRatio - profile.lowRatio)
                                + 1.7 * std::abs (f.highRatio - profile.highRatio)
                                + 0.5 * std::abs (std::log ((f.zcr + 0.01) / (profile.zcr + 0.01)));
        const double similarity = clamp01 (1.0 - distance / 2.0); // a kick match forgives twice the distance
        ASSERT_GE (similarity, 0.36);
        EXPECT_GT (result.kickMatch, 0.0f);
        EXPECT_NEAR (result.kickMatch, clamp01 (similarity * result.hitConfidence), 2.0e-3);
    }
}

//==============================================================================
namespace
{
struct HitChain : testing::Test
{
    std::unique_ptr<QuorinProcessor> processor = test::makeProcessor (rate, blockSize);
    juce::MidiBuffer midi;

    void SetUp() override
    {
        test::set (*processor, Param::chainmode, 1.0f); // "Live Performance"
        test::set (*processor, Param::adaptivehit, 1.0f);
        test::set (*processor, Param::adaptmix, 0.5f);
    }

    void processSilence() { processBlock (silence()); }

    void processBlock (juce::AudioBuffer<float> block) { processor->processBlock (block, midi); }
};
} // namespace

TEST_F (HitChain, LivePerformancePublishesTheEnginesHitAndMixMasterPublishesNone)
{
    processSilence();
    EXPECT_EQ (processor->readings().hit.hitClass, 0);
    EXPECT_EQ (processor->readings().hit.confidence, 0.0f);
    EXPECT_EQ (processor->getAdaptiveHitLabel(), "None");

    processBlock (half (lowThump(), 0));
    processBlock (half (lowThump(), 1));
    EXPECT_EQ (processor->readings().hit.hitClass, 1);
    EXPECT_GE (processor->readings().hit.confidence, 0.5f);
    EXPECT_EQ (processor->getAdaptiveHitLabel(), "Kick");

    test::set (*processor, Param::chainmode, 0.0f);
    processBlock (half (lowThump(), 0));
    EXPECT_EQ (processor->readings().hit.hitClass, 0);
    EXPECT_EQ (processor->readings().hit.confidence, 0.0f);
}

// The morph itself (22 % of the way per block, 0.92 decay) is worked through in the macro mapping's
// tests; here the chain applies it: silence morphs nothing, a hi-hat moves the macros (so the sound
// differs from the same chain without adaptive hit), and with adaptive hit off the hit is still
// classified and held.
TEST_F (HitChain, AdaptiveHitMorphsTowardTheHitAndDecaysWhenSwitchedOff)
{
    auto still = test::makeProcessor (rate, blockSize);
    test::set (*still, Param::chainmode, 1.0f);
    test::set (*still, Param::adaptivehit, 0.0f);
    test::set (*still, Param::adaptmix, 0.5f);
    const auto both = [&] (const juce::AudioBuffer<float>& input)
    {
        auto morphed = input, plain = input;
        processor->processBlock (morphed, midi);
        still->processBlock (plain, midi);
        double difference = 0.0;
        for (int i = 0; i < morphed.getNumSamples(); ++i)
            difference = std::max (difference, double (std::abs (morphed.getSample (0, i) - plain.getSample (0, i))));
        return difference;
    };

    for (int n = 0; n < 20; ++n)
        EXPECT_EQ (both (silence()), 0.0) << "silence is no hit and morphs nothing";

    both (half (brightNoiseBurst(), 0));
    both (half (brightNoiseBurst(), 1));
    ASSERT_EQ (processor->readings().hit.hitClass, 3);
    EXPECT_GT (both (half (brightNoiseBurst(), 0)), 1.0e-4) << "the hi-hat's morph moves detail, air and sub";

    test::set (*processor, Param::adaptivehit, 0.0f); // still classified, no longer morphed
    processSilence();
    EXPECT_EQ (processor->readings().hit.hitClass, 3); // held
}

TEST_F (HitChain, LearnRequestsAreClampedWaitForLivePerformanceAndSayWhatTheyHeard)
{
    test::set (*processor, Param::chainmode, 0.0f);
    processor->requestAdaptiveHitLearn (0); // read as class 1
    for (int n = 0; n < 10; ++n)
        processSilence();
    EXPECT_EQ (processor->getAdaptiveHitLearningClass(), 0);

    test::set (*processor, Param::chainmode, 1.0f);
    processSilence();
    EXPECT_EQ (processor->getAdaptiveHitLearningClass(), 1);
    EXPECT_NEAR (processor->getAdaptiveHitLearningProgress(), double (blockSize) / runTimeoutSamples, 1.0e-6);

    processor->requestAdaptiveHitLearn (7); // read as class 3
    for (int done = 0; done < runTimeoutSamples; done += blockSize)
    {
        processSilence();
        EXPECT_EQ (processor->getAdaptiveHitLearningClass(), done + blockSize < runTimeoutSamples ? 3 : 0);
    }
    EXPECT_EQ (processor->getAdaptiveHitLearningHits(), 0); // heard nothing, taught nothing
    EXPECT_EQ (processor->getAdaptiveHitLearnedMask(), 0);

    processor->requestAdaptiveHitLearn (3);
    for (int n = 0; processor->getAdaptiveHitLearningClass() != 0 || n == 0; ++n)
        processBlock (beatBlock (n));
    EXPECT_EQ (processor->getAdaptiveHitLearningHits(), Engine::learnHitsNeeded);
    EXPECT_EQ (processor->getAdaptiveHitLearnedMask(), 4);

    processor->clearAdaptiveHitLearnedModel();
    EXPECT_EQ (processor->getAdaptiveHitLearnedMask(), 4); // taken by the next block
    processSilence();
    EXPECT_EQ (processor->getAdaptiveHitLearnedMask(), 0);
}

TEST_F (HitChain, ARestoredModelSurvivesPreparationAndIsSavedBitForBit)
{
    Engine::TaughtModel model {};
    model[0] = { { 0.0442602f, 0.784375f, 0.215613f, 0.00244141f }, 4 };
    model[2] = { { 0.0123457f, 0.2345678f, 0.7654321f, 0.4567891f }, 9 };
    processor->getAdaptiveHitEngine().installModel (model);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    auto restored = std::make_unique<QuorinProcessor>();
    restored->setStateInformation (saved.getData(), int (saved.getSize()));
    restored->prepareToPlay (48000.0, 512);
    restored->prepareToPlay (44100.0, 256);
    juce::MemoryBlock again;
    restored->getStateInformation (again);

    EXPECT_EQ (restored->getAdaptiveHitLearnedMask(), 5);
    const auto modelText = [] (const juce::MemoryBlock& state)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), int (state.getSize()));
        const auto* element = xml != nullptr ? xml->getChildByName ("ADAPTIVE_HIT_LEARN") : nullptr;
        return element != nullptr ? element->toString() : juce::String();
    };
    EXPECT_FALSE (modelText (saved).isEmpty());
    EXPECT_EQ (modelText (again), modelText (saved));
    const auto kept = restored->getAdaptiveHitEngine().taughtModel();
    for (size_t k = 0; k < kept.size(); ++k)
    {
        EXPECT_EQ (kept[k].count, model[k].count);
        EXPECT_EQ (kept[k].features.transient, model[k].features.transient);
        EXPECT_EQ (kept[k].features.lowRatio, model[k].features.lowRatio);
        EXPECT_EQ (kept[k].features.highRatio, model[k].features.highRatio);
        EXPECT_EQ (kept[k].features.zcr, model[k].features.zcr);
    }
}

//==============================================================================
namespace
{
struct SequenceCase
{
    double sampleRate;
    labelled::Background background;
};

void PrintTo (const SequenceCase& c, std::ostream* os)
{
    *os << c.sampleRate << (c.background == labelled::Background::silence ? " Hz over silence" : " Hz over room noise");
}

class KitSequences : public testing::TestWithParam<SequenceCase>
{
};
} // namespace

TEST_P (KitSequences, HitsAreDetectedAndNamedAndTheGapsStayDark)
{
    const auto sequence = labelled::kitSequence (GetParam().sampleRate, GetParam().background);
    ASSERT_EQ (sequence.hits.size(), 45u);

    std::vector<labelled::Score> scores;
    for (int blockSize : { 64, 256, 1024 })
    {
        Engine engine;
        engine.prepare ({ GetParam().sampleRate, 512, 2 });
        scores.push_back (labelled::score (sequence, labelled::reportedClasses (engine, sequence, blockSize)));
        const auto& s = scores.back();
        std::cout << "blocks of " << blockSize << "\n" << s.table();

        EXPECT_EQ (s.falseHits, 0) << blockSize;
        EXPECT_GE (s.detected(), 0.9 * 45) << blockSize;
        EXPECT_EQ (s.settledFirst, s.detected()) << "a hit shows one class from the start, blocks of " << blockSize;
        for (int c = 1; c <= 3; ++c)
        {
            EXPECT_GE (s.rightOf (c), 0.8 * s.detectedOf (c)) << "class " << c << ", blocks of " << blockSize;
        }
    }
    const double agreement = labelled::agreement (scores);
    std::cout << "agreement between blocks of 64, 256 and 1024: " << agreement << "\n";
    EXPECT_GE (agreement, 0.9);
}

INSTANTIATE_TEST_SUITE_P (AdaptiveHitEngine, KitSequences,
                          testing::Values (SequenceCase { 44100.0, labelled::Background::silence },
                                           SequenceCase { 44100.0, labelled::Background::roomNoise },
                                           SequenceCase { 48000.0, labelled::Background::silence },
                                           SequenceCase { 48000.0, labelled::Background::roomNoise }));

TEST (DemoTakeHits, ScoredAgainstTheGeneratorsOnsets)
{
    const auto sequence = labelled::demoSequence (demo::takeSampleRate, demo::takeSeconds);
    for (int blockSize : { 64, 256, 1024 })
    {
        Engine engine;
        engine.prepare ({ demo::takeSampleRate, 512, 2 });
        const auto s = labelled::score (sequence, labelled::reportedClasses (engine, sequence, blockSize));
        std::cout << "demo take, blocks of " << blockSize << "\n" << s.table();
        EXPECT_EQ (s.falseHits, 0) << blockSize;
    }
}

//==============================================================================
namespace
{
/** Kicks of every layer at one peak level, then the same again, over room noise. */
std::vector<labelled::Placement> kicksAt (float peakDb, int count)
{
    std::vector<labelled::Placement> p;
    for (int n = 0; n < count; ++n)
        p.push_back ({ 1, n % 5, peakDb });
    return p;
}

/** The highest kick match the engine reports within 60 ms of each hit. */
std::vector<float> kickMatches (Engine& engine, const labelled::Sequence& s)
{
    std::vector<float> perSample (size_t (s.audio.getNumSamples()), 0.0f);
    for (int start = 0; start < s.audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, s.audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (const_cast<float* const*> (s.audio.getArrayOfReadPointers()), 1, start, n);
        std::fill_n (perSample.begin() + start, n, engine.process (view).kickMatch);
    }
    std::vector<float> matches;
    const int window = int (0.06 * s.sampleRate);
    for (const auto& hit : s.hits)
        matches.push_back (*std::max_element (
            perSample.begin() + hit.start, perSample.begin() + std::min (hit.start + window, int (perSample.size()))));
    return matches;
}
} // namespace

TEST (HitLearning, SixRecordedKicksInEachOthersTailsCountSixAndTheMatchFiresOnKicksOnlyAtAnyVelocity)
{
    // Kicks 0.3 to 0.45 s apart, each played out to 0.6 s: every one lands in the last one's tail.
    labelled::PatternSpec kicks;
    kicks.hits = 6;
    kicks.onlyClass = 1;
    kicks.quietestDb = kicks.loudestDb = -18.0f;
    kicks.shortestGap = 0.3;
    kicks.background = labelled::Background::roomNoise;
    const auto passage = labelled::pattern (labelled::source ("GMRockKit"), rate, kicks);

    Engine engine;
    engine.prepare ({ rate, 512, 2 });
    engine.learnRequest.store (1);
    labelled::reportedClasses (engine, passage, blockSize);
    EXPECT_EQ (engine.learningHits.load(), 6);
    EXPECT_EQ (engine.learningClass.load(), 0); // ended with the sixth
    EXPECT_EQ (engine.learnedMask.load(), 1);
    EXPECT_EQ (engine.taughtModel()[0].count, 1);

    for (float offsetDb : { -12.0f, 0.0f, 12.0f })
    {
        engine.prepare ({ rate, 512, 2 }); // a taught model survives preparation
        const auto played = labelled::arrange (rate, kicksAt (-18.0f + offsetDb, 20), labelled::Background::roomNoise);
        const auto matches = kickMatches (engine, played);
        const auto firing = std::count_if (matches.begin(), matches.end(), [] (float m) { return m > 0.0f; });
        std::cout << "kicks at " << offsetDb << " dB: match on " << firing << " of " << matches.size() << "\n";
        EXPECT_GE (double (firing), 0.9 * double (matches.size())) << offsetDb;
    }

    std::vector<labelled::Placement> others;
    for (int n = 0; n < 20; ++n)
        others.push_back ({ 2 + n % 2, n % 5, -18.0f + float (n % 3 - 1) * 12.0f });
    engine.prepare ({ rate, 512, 2 });
    for (float m : kickMatches (engine, labelled::arrange (rate, others, labelled::Background::roomNoise)))
        EXPECT_EQ (m, 0.0f);
}

//==============================================================================
namespace
{
/** The demo take's own kicks, each from 10 ms before to 120 ms after its onset, one every 0.4 s over
    silence: what a player gives LEARN KICK. */
juce::AudioBuffer<float> demoKicksAndGaps (const labelled::Sequence& take, int kicks)
{
    const int step = int (0.4 * take.sampleRate), before = int (0.01 * take.sampleRate),
              length = int (0.13 * take.sampleRate);
    juce::AudioBuffer<float> passage (2, step * (kicks + 2));
    passage.clear();
    int placed = 0;
    for (const auto& hit : take.hits)
        if (hit.hitClass == 1 && placed < kicks)
        {
            ++placed;
            for (int ch = 0; ch < 2; ++ch)
                passage.copyFrom (ch, step * placed, take.audio, 0, hit.start - before, length);
        }
    return passage;
}

/** Energy below 100 Hz (two second-order low-passes) in each of the given sample ranges. */
std::vector<double> lowEnergy (const juce::AudioBuffer<float>& b, double sampleRate,
                               const std::vector<std::pair<int, int>>& ranges)
{
    juce::dsp::IIR::Filter<float> first, second;
    first.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 100.0f);
    second.coefficients = first.coefficients;
    std::vector<float> low (size_t (b.getNumSamples()));
    for (int i = 0; i < b.getNumSamples(); ++i)
        low[size_t (i)] = second.processSample (first.processSample (b.getSample (0, i)));
    std::vector<double> energies;
    for (const auto& [from, to] : ranges)
    {
        double e = 0.0;
        for (int i = from; i < to; ++i)
            e += double (low[size_t (i)]) * low[size_t (i)];
        energies.push_back (e);
    }
    return energies;
}
} // namespace

TEST (KickSub, ALearnedKickAddsSubOnTheDemoTakesKicksAndNothingInTheGaps)
{
    const auto take = labelled::demoSequence (rate, demo::takeSeconds);
    const auto render = [&] (bool learnKick, float chainMode = 1.0f)
    {
        auto processor = test::makeProcessor (rate, blockSize);
        test::set (*processor, Param::chainmode, 1.0f); // "Live Performance", where learning runs
        test::set (*processor, Param::adaptivehit, 1.0f);
        test::set (*processor, Param::adaptmix, 1.0f);
        if (learnKick)
        {
            processor->requestAdaptiveHitLearn (1);
            auto passage = demoKicksAndGaps (take, 6);
            test::process (*processor, passage, blockSize);
            EXPECT_EQ (processor->getAdaptiveHitLearnedMask(), 1);
            EXPECT_EQ (processor->getAdaptiveHitLearningHits(), Engine::learnHitsNeeded);
        }
        test::set (*processor, Param::chainmode, chainMode);
        processor->prepareToPlay (rate, blockSize); // a taught kick survives; the chain starts afresh
        juce::AudioBuffer<float> out (2, take.audio.getNumSamples());
        out.copyFrom (0, 0, take.audio, 0, 0, take.audio.getNumSamples());
        out.copyFrom (1, 0, take.audio, 0, 0, take.audio.getNumSamples());
        test::process (*processor, out, blockSize);
        return out;
    };

    // Kick blocks: the first 150 ms of each kick. Gaps: from 450 ms after a kick to the next sound.
    std::vector<std::pair<int, int>> kicks, gaps;
    for (size_t h = 0; h < take.hits.size(); ++h)
    {
        const int start = take.hits[h].start;
        if (take.hits[h].hitClass != 1)
            continue;
        kicks.push_back ({ start, start + int (0.15 * rate) });
        int next = take.audio.getNumSamples();
        for (size_t k = h + 1; k < take.hits.size(); ++k)
            if (take.hits[k].hitClass == 1)
            {
                next = take.hits[k].start;
                break;
            }
        if (next - start > int (0.6 * rate))
            gaps.push_back ({ start + int (0.45 * rate), next - int (0.01 * rate) });
    }
    ASSERT_EQ (kicks.size(), 24u);
    ASSERT_GE (gaps.size(), 10u);

    const auto taught = render (true), untaught = render (false);
    auto added = taught;
    added.addFrom (0, 0, untaught, 0, 0, untaught.getNumSamples(), -1.0f);
    const auto toDb = [] (double energy, double samples) { return 10.0 * std::log10 (energy / samples + 1.0e-30); };
    const auto rangeLength = [] (const std::pair<int, int>& r) { return double (r.second - r.first); };

    const auto addedOnKicks = lowEnergy (added, rate, kicks), kickLow = lowEnergy (untaught, rate, kicks);
    const auto addedInGaps = lowEnergy (added, rate, gaps);
    int kicksWithSub = 0;
    double meanAddedDb = 0.0, meanKickDb = 0.0, loudestGapDb = -300.0;
    for (size_t k = 0; k < kicks.size(); ++k)
    {
        const double addedDb = toDb (addedOnKicks[k], rangeLength (kicks[k]));
        meanAddedDb += addedDb / double (kicks.size());
        meanKickDb += toDb (kickLow[k], rangeLength (kicks[k])) / double (kicks.size());
        kicksWithSub += addedDb > -40.0 ? 1 : 0;
    }
    for (size_t g = 0; g < gaps.size(); ++g)
        loudestGapDb = std::max (loudestGapDb, toDb (addedInGaps[g], rangeLength (gaps[g])));
    std::cout << "added below 100 Hz by the learned kick: " << meanAddedDb << " dBFS mean square on " << kicks.size()
              << " kicks (their own low band " << meanKickDb << " dBFS; " << kicksWithSub
              << " kicks above -40 dBFS); loudest gap " << loudestGapDb << " dBFS over " << gaps.size() << " gaps\n";
    EXPECT_GE (kicksWithSub, int (0.9 * double (kicks.size())));
    EXPECT_LT (loudestGapDb, meanAddedDb - 40.0);

    // In "Mix / Master" neither the hit engine nor the kick sub runs: the taught kick changes nothing.
    const auto mixTaught = render (true, 0.0f), mixUntaught = render (false, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (mixTaught.getReadPointer (ch), mixUntaught.getReadPointer (ch),
                                   sizeof (float) * size_t (mixTaught.getNumSamples())));
}

//==============================================================================
namespace
{
/** A snare's short body whose hiss starts 10.5 ms later: its onset frame alone is a snare, the hit
    (both frames) a hi-hat. */
juce::AudioBuffer<float> bodyThenHiss()
{
    auto sound = decayingSine (190.0, 0.5f, 0.004);
    const auto hiss = brightNoiseBurst();
    const int delay = int (0.0105 * rate);
    for (int ch = 0; ch < 2; ++ch)
        sound.addFrom (ch, delay, hiss, ch, 0, hitLength - delay, 2.0f);
    return sound;
}
} // namespace

TEST (HitMorph, MovesTowardTheFinalClassOnly)
{
    const auto sound = bodyThenHiss();
    Engine probe;
    probe.prepare ({ rate, 512, 2 });
    ASSERT_EQ (probe.classify (ReferenceFeatures().next (half (sound, 0))).hitClass, 2); // the onset frame alone
    ASSERT_EQ (probe.classify (ReferenceFeatures().next (sound)).hitClass, 3);           // the hit

    Engine engine;
    engine.prepare ({ rate, 512, 2 });
    engine.process (silence());
    MorphOffsets offsets;
    std::vector<int> shown;
    for (const auto& block : { half (sound, 0), half (sound, 1), silence(), silence(), silence(), silence() })
    {
        const auto hit = engine.process (block);
        shown.push_back (hit.hitClass);
        offsets = advanceMorphOffsets (offsets, true, hit, 1.0f);
        // A hi-hat moves air and detail up and sub down; the snare's smack and loud never move.
        EXPECT_EQ (offsets.smack, 0.0f);
        EXPECT_EQ (offsets.loud, 0.0f);
    }
    EXPECT_EQ (shown, (std::vector<int> { 0, 3, 3, 3, 3, 3 }));
    EXPECT_GT (offsets.air, 0.0f);
}

TEST (HitLearning, SixTaughtHitsOverruleTheFixedRulesForHitsLikeThem)
{
    // A low thump under a hiss that the fixed rules call a kick; taught as a hi-hat from six of them,
    // they become hi-hats, while the plain thump stays a kick.
    auto hissyThump = decayingSine (60.0, 0.5f, 0.03);
    const auto hiss = brightNoiseBurst();
    for (int ch = 0; ch < 2; ++ch)
        hissyThump.addFrom (ch, 0, hiss, ch, 0, hitLength, 0.6f);

    Engine engine;
    engine.prepare ({ rate, 512, 2 });
    const auto fixed = engine.classify (ReferenceFeatures().next (hissyThump));
    ASSERT_EQ (fixed.hitClass, 1);

    engine.learnRequest.store (3);
    for (int beat = 0; beat < 8 && (beat == 0 || engine.learningClass.load() != 0); ++beat)
    {
        engine.process (silence());
        playHit (engine, hissyThump);
        for (int n = 0; n < 5; ++n)
            engine.process (silence());
    }
    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learningHits.load(), 6);
    ASSERT_EQ (engine.learnedMask.load(), 4);

    engine.process (silence());
    EXPECT_EQ (playHit (engine, hissyThump).hitClass, 3);
    for (int n = 0; n < 8; ++n)
        engine.process (silence());
    EXPECT_EQ (playHit (engine, lowThump()).hitClass, 1);
}
