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

/** The four features, computed again in double precision from their definitions. */
class ReferenceFeatures
{
public:
    Features next (const juce::AudioBuffer<float>& block)
    {
        double transient = 0.0, low = 0.0, high = 0.0;
        int crossings = 0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const double x = block.getNumChannels() > 1 ? 0.5 * (block.getSample (0, i) + block.getSample (1, i))
                                                        : block.getSample (0, i);
            crossings += (x >= 0.0) != (previous >= 0.0) ? 1 : 0;
            previous = x;
            fastEnv += (std::abs (x) - fastEnv) * fastCoeff;
            slowEnv += (std::abs (x) - slowEnv) * slowCoeff;
            transient += std::max (0.0, fastEnv - slowEnv);
            lowState += (x - lowState) * lowCoeff;
            bandState += ((x - lowState) - bandState) * bandCoeff;
            low += std::abs (lowState);
            high += std::abs (bandState);
        }
        const double n = std::max (block.getNumSamples(), 1);
        const double total = low / n + high / n + 1.0e-6;
        return { float (transient / n), float (low / n / total), float (high / n / total), float (crossings / n) };
    }

private:
    static double onePole (double cutoff) { return (1.0 / rate) / (1.0 / rate + 1.0 / (2.0 * test::pi * cutoff)); }

    const double fastCoeff = 1.0 - std::exp (-1.0 / (rate * 0.0022));
    const double slowCoeff = 1.0 - std::exp (-1.0 / (rate * 0.04));
    const double lowCoeff = onePole (220.0), bandCoeff = onePole (3000.0);
    double fastEnv = 0.0, slowEnv = 0.0, lowState = 0.0, bandState = 0.0, previous = 0.0;
};

juce::AudioBuffer<float> decayingSine (double frequency, float amplitude, double tau, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, blockSize);
    for (int i = 0; i < blockSize; ++i)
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
    juce::AudioBuffer<float> b (2, blockSize);
    float previous = random.nextFloat() * 2.0f - 1.0f;
    for (int i = 0; i < blockSize; ++i)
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

struct HitEngine : testing::Test
{
    Engine engine;
    void SetUp() override { engine.prepare ({ rate, 512, 2 }); }
};

struct SyntheticBlock
{
    const char* name;
    std::function<juce::AudioBuffer<float>()> make;
    int expectedClass; // as the scores predict (worked out with the reference below)
};

void PrintTo (const SyntheticBlock& c, std::ostream* os) { *os << c.name; }

const SyntheticBlock syntheticBlocks[] = {
    { "low thump", lowThump, 1 },
    { "boxy body", [] { return decayingSine (300.0, 1.0f, 0.01); }, 2 },
    { "bright noise burst", brightNoiseBurst, 3 },
    { "sibilant click", [] { return decayingSine (7000.0, 0.3f, 0.002); }, 3 },
    { "hollow tock", [] { return decayingSine (600.0, 1.0f, 0.05); }, 4 },
    { "short tock", [] { return decayingSine (600.0, 1.0f, 0.01); }, 0 }, // inward K wins, too narrowly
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
    const auto block = GetParam().make();

    const auto expected = ReferenceFeatures().next (block);

    const auto measured = engine.measureFrame (block);
    EXPECT_NEAR (measured.transient, expected.transient, 1.0e-5 + 1.0e-4 * expected.transient);
    EXPECT_NEAR (measured.lowRatio, expected.lowRatio, 1.0e-4);
    EXPECT_NEAR (measured.highRatio, expected.highRatio, 1.0e-4);
    EXPECT_FLOAT_EQ (measured.zcr, expected.zcr);

    Engine fresh;
    fresh.prepare ({ rate, 512, 2 });
    ASSERT_EQ (fresh.samplesPerFrame(), blockSize); // one frame per block at 48 kHz
    fresh.process (silence());                      // the quiet level: digital silence, so any onset opens the gate
    const auto result = fresh.process (block);
    EXPECT_EQ (result.hitClass, GetParam().expectedClass);
    if (GetParam().expectedClass == 0)
    {
        EXPECT_EQ (result.hitConfidence, 0.0f);
    }
    else
    {
        EXPECT_GE (result.hitConfidence, GetParam().expectedClass == 1 ? 0.5f : 0.58f);
    }
    EXPECT_EQ (result.kickMatch, 0.0f); // nothing taught
}

INSTANTIATE_TEST_SUITE_P (AdaptiveHitEngine, SyntheticHits, testing::ValuesIn (syntheticBlocks),
                          [] (const auto& param)
                          { return juce::String (param.param.name).replaceCharacter (' ', '_').toStdString(); });

// Scores and decisions worked by hand from the class scores (kick 1.22·T + 2.05·Lr + 0.62·kc − 0.68·Hr
// − 0.55·Z, snare 1.18·T + 0.56·(1 − |Lr − 0.52|) + 0.2·Hr − 0.36·kc, hi-hat 1.42·Hr + 1.85·Z + 0.46·T −
// 0.76·Lr − 0.4·kc, inward K 0.95·T + 1.12·Z + 0.66·Hr + 0.32·(1 − Lr) − 0.26·kc, kc = clamp((Lr − 0.48)·3)),
// the kick bonus and low-heavy penalty, confidence = clamp((winner − runner-up)·2.7 + 0.48), and the kick
// rescue. Each case is one frame with the gate open, on a fresh engine.
TEST (HitDecision, WorkedCases)
{
    const struct
    {
        const char* what;
        Features f; // transient, lowRatio, highRatio, zcr
        int hitClass;
        double confidence;
    } cases[] {
        // kc = 0.66, bonus a = 0.42: kick 0.00488 + 1.435 + 0.4092 − 0.068 − 0.011 + 0.2808 = 2.05088; the
        // next best, snare, is 0.13432: the confidence clamps to 1.
        { "clear kick", { 0.004f, 0.70f, 0.10f, 0.02f }, 1, 1.0 },
        // Lr ≤ 0.56 rules the kick out. Snare 0.0118 + 0.5208 + 0.07 = 0.6026 over inward K 0.0095 + 0.056 +
        // 0.231 + 0.176 = 0.4725: (0.1301 · 2.7) + 0.48 = 0.83127.
        { "snare", { 0.01f, 0.45f, 0.35f, 0.05f }, 2, 0.83127 },
        // Hi-hat 1.278 + 0.74 + 0.00138 − 0.038 = 1.98138 over inward K 1.34885: clamps to 1.
        { "hi-hat", { 0.003f, 0.05f, 0.90f, 0.40f }, 3, 1.0 },
        // Inward K 0.731 beats hi-hat 0.7192 by 0.0118: 0.51186 is below the 0.58 a non-kick needs.
        { "too close to call", { 0.02f, 0.30f, 0.40f, 0.20f }, 0, 0.51186 },
        // Hi-hat 0.82372 wins over inward K 0.7553 (confidence 0.66473) but lies within 0.1 of the kick's
        // 0.75234, with Lr > 0.56 and T > 0.0012: rescued as a kick, max(0.66473, 0.52 + 0.25 · 0.27).
        { "kick rescue", { 0.002f, 0.57f, 0.70f, 0.20f }, 1, 0.66473 },
        // All features 0: inward K 0.32 over snare 0.2688, (0.0512 · 2.7) + 0.48 = 0.61824.
        { "all zero", { 0.0f, 0.0f, 0.0f, 0.0f }, 4, 0.61824 },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare ({ rate, 512, 2 });
        const auto result = engine.decide (c.f, true, blockSize);
        EXPECT_EQ (result.hitClass, c.hitClass) << c.what;
        if (c.hitClass != 0)
        {
            EXPECT_NEAR (result.hitConfidence, c.confidence, 1.0e-4) << c.what;
        }
    }
}

TEST_F (HitEngine, SilenceAndEmptyBlocksAreNoHit)
{
    // By score alone silence is an inward K at 0.61824 (the worked cases): it has no onset.
    for (int numSamples : { blockSize, 0, 1000 })
    {
        const auto result = engine.process (silence (numSamples));
        EXPECT_EQ (result.hitClass, 0) << numSamples;
        EXPECT_EQ (result.hitConfidence, 0.0f) << numSamples;
    }
    juce::AudioBuffer<float> noChannels (0, blockSize);
    EXPECT_EQ (engine.process (noChannels).hitClass, 0);
}

TEST_F (HitEngine, AKickNeedsLowBandWeight)
{
    // A snare's 190 Hz body: the kick scores highest, but with a low ratio under 0.56 it is a snare.
    const auto block = decayingSine (190.0, 1.0f, 0.02);
    const auto f = ReferenceFeatures().next (block);
    ASSERT_LE (f.lowRatio, 0.56f);

    // Worked by hand: kick 0.0122 + 1.1275 + 0.1302 − 0.034 − 0.0055 = 1.2304 scores highest, snare
    // 0.4894 next; with Lr at 0.55 the kick is ruled out and the snare wins outright.
    Engine worked;
    worked.prepare ({ rate, 512, 2 });
    EXPECT_EQ (worked.decide ({ 0.01f, 0.55f, 0.05f, 0.01f }, true, blockSize).hitClass, 2);

    engine.process (silence());
    EXPECT_EQ (engine.process (block).hitClass, 2);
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
        const auto noise = [&]
        {
            juce::AudioBuffer<float> b (1, blockSize);
            for (int i = 0; i < blockSize; ++i)
                b.setSample (0, i, scale * 0.08f * (random.nextFloat() * 2.0f - 1.0f));
            return b;
        };
        for (int n = 0; n < 200; ++n)
            ASSERT_EQ (e.process (noise()).hitClass, 0) << scale << " " << n;

        auto thump = noise();
        const auto body = decayingSine (60.0, 0.8f * scale, 0.03, 1);
        thump.addFrom (0, 0, body, 0, 0, blockSize);
        EXPECT_EQ (e.process (thump).hitClass, 1) << scale;
    }
}

TEST_F (HitEngine, AHitIsHeldAtThreeHundredthsLessUntilItsHoldTimeHasPassed)
{
    // Snare wins over inward K by (0.7 - 0.48) / 2.7 and over kick by more than 0.1 (worked by hand);
    // a kick block from the low thump; a block that no class wins clearly enough.
    const Features snareAtSeventy { 0.0703717f, 0.44f, 0.56f, 0.0117f };
    const Features kickBlock { 0.28431f, 0.76596f, 0.23404f, 0.00195f };
    // Undecided: inward K 0.99588 over hi-hat 0.97922 gives 0.52498, under the 0.58 a non-kick needs.
    const Features undecided { 0.2789f, 0.2809f, 0.7191f, 0.0234f };

    struct HoldCase
    {
        Features hit;
        int hitClass;
        double holdSeconds;
        double confidence; // worked by hand: snare 0.71024 over inward K 0.62876; the kick by far
    };
    for (const auto& c : { HoldCase { snareAtSeventy, 2, 0.042, 0.7 }, HoldCase { kickBlock, 1, 0.06, 1.0 } })
    {
        SCOPED_TRACE (c.hitClass);
        const double confidence = c.confidence;

        const auto gatedOut = engine.decide (c.hit, false, blockSize);
        EXPECT_EQ (gatedOut.hitClass, 0); // below the gate nothing is a hit
        EXPECT_EQ (gatedOut.hitConfidence, 0.0f);

        const auto hit = engine.decide (c.hit, true, blockSize);
        EXPECT_EQ (hit.hitClass, c.hitClass);
        EXPECT_NEAR (hit.hitConfidence, confidence, 1.0e-5);

        const int heldBlocks = int (std::ceil (c.holdSeconds * rate / blockSize)); // 4 for 2016, 6 for 2880
        for (int n = 0; n < heldBlocks; ++n)
        {
            const auto held = engine.decide (undecided, true, blockSize);
            EXPECT_EQ (held.hitClass, c.hitClass) << n;
            EXPECT_NEAR (held.hitConfidence, confidence - 0.03, 1.0e-5) << n;
        }
        const auto after = engine.decide (undecided, true, blockSize);
        EXPECT_EQ (after.hitClass, 0);
        EXPECT_EQ (after.hitConfidence, 0.0f);
    }
}

TEST_F (HitEngine, ATaughtProfileLiftsItsClass)
{
    // The undecided block becomes a snare once a snare profile equal to it has been taught nine times:
    // similarity 1, weight clamp(0.085 * 9 + 0.24, 0.15, 0.58) = 0.58 added to the snare score.
    const Features undecided { 0.2789f, 0.2809f, 0.7191f, 0.0234f };
    Engine::TaughtModel model {};
    model[1] = { undecided, 9 };
    engine.installModel (model);
    EXPECT_EQ (engine.learnedMask.load(), 2);

    // Worked by hand: snare 0.89903 + 0.58 = 1.47903 over inward K 0.99588 (a low ratio of 0.28 rules the
    // kick out): (0.48315 · 2.7) + 0.48 clamps to 1.
    const auto result = engine.decide (undecided, true, blockSize);
    EXPECT_EQ (result.hitClass, 2);
    EXPECT_NEAR (result.hitConfidence, 1.0, 1.0e-5);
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
    const auto thump = lowThump();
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
constexpr int runTimeoutSamples = 192000; // 4 s at 48 kHz

/** A beat for teaching: a silent block, a thump, then six silent blocks. */
juce::AudioBuffer<float> beatBlock (int index) { return index % 8 == 1 ? lowThump() : silence(); }

/** Runs one learning run of the class over the beat until the engine ends it, and returns the mean
    features of the thumps it heard as the reference measures them. The reference follows the
    engine block for block. */
Features teach (Engine& engine, ReferenceFeatures& reference, int& blockIndex, int hitClass)
{
    engine.learnRequest.store (hitClass);
    std::array<double, 4> sums {};
    int thumps = 0;
    for (int n = 0; n == 0 || engine.learningClass.load() != 0; ++n)
    {
        const bool thump = blockIndex % 8 == 1;
        const auto block = beatBlock (blockIndex++);
        const auto f = reference.next (block);
        engine.process (block);
        if (thump)
        {
            ++thumps;
            sums[0] += f.transient;
            sums[1] += f.lowRatio;
            sums[2] += f.highRatio;
            sums[3] += f.zcr;
            EXPECT_NEAR (engine.learningProgress.load(), engine.learningClass.load() == 0 ? 0.0 : thumps * 0.25,
                         1.0e-6);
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
    EXPECT_NEAR (actual.transient, expected.transient, tolerance * std::max (1.0f, expected.transient));
    EXPECT_NEAR (actual.lowRatio, expected.lowRatio, tolerance);
    EXPECT_NEAR (actual.highRatio, expected.highRatio, tolerance);
    EXPECT_NEAR (actual.zcr, expected.zcr, tolerance);
}
} // namespace

TEST_F (HitEngine, ALearningRunAveragesItsHitsAndEndsAfterTheFourth)
{
    ReferenceFeatures reference;
    int blockIndex = 0;
    const auto mean = teach (engine, reference, blockIndex, 1);

    // Thumps in blocks 1, 9, 17 and 25; the run ends in block 26, once the fourth has passed.
    EXPECT_EQ (blockIndex, 27);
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
    EXPECT_NEAR (engine.learningProgress.load(), 0.25, 1.0e-6); // one hit of four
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

TEST_F (HitEngine, KickMatchScalesTheConfidenceByTheLikenessToTheTaughtKick)
{
    ReferenceFeatures reference;
    int blockIndex = 0;
    teach (engine, reference, blockIndex, 1);
    const auto profile = engine.taughtModel()[0].features;

    struct MatchCase
    {
        float amplitude;
        bool matches;
    };
    // The taught thump, 6 dB softer and 6 dB louder match; 12 dB softer is too soft.
    for (const auto& c :
         { MatchCase { 0.8f, true }, MatchCase { 0.4f, true }, MatchCase { 1.6f, true }, MatchCase { 0.2f, false } })
    {
        SCOPED_TRACE (c.amplitude);
        for (int n = 0; n < 7; ++n)
        {
            const auto quiet = silence();
            reference.next (quiet);
            engine.process (quiet);
        }
        const auto block = decayingSine (60.0, c.amplitude, 0.03);
        const auto f = reference.next (block);
        const auto result = engine.process (block);
        ASSERT_EQ (result.hitClass, 1);

        const double levelDb = std::abs (20.0 * std::log10 (f.transient / profile.transient));
        const double distance = levelDb / 24.0 + 1.9 * std::abs (f.lowRatio - profile.lowRatio)
                                + 1.7 * std::abs (f.highRatio - profile.highRatio)
                                + 140.0 * std::abs (f.zcr - profile.zcr);
        const double similarity = clamp01 (1.0 - distance);
        const double ratio = f.transient / profile.transient;
        const bool fires = similarity >= 0.36 && ratio >= 0.38;
        ASSERT_EQ (fires, c.matches);
        const double expected =
            fires ? similarity * result.hitConfidence * (ratio < 0.35 ? 0.35 : std::min (ratio, 1.0)) : 0.0;
        EXPECT_NEAR (result.kickMatch, clamp01 (expected), 2.0e-3);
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

    processBlock (lowThump());
    EXPECT_EQ (processor->readings().hit.hitClass, 1);
    EXPECT_GE (processor->readings().hit.confidence, 0.5f);
    EXPECT_EQ (processor->getAdaptiveHitLabel(), "Kick");

    test::set (*processor, Param::chainmode, 0.0f);
    processBlock (lowThump());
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

    both (brightNoiseBurst());
    ASSERT_EQ (processor->readings().hit.hitClass, 3);
    EXPECT_GT (both (brightNoiseBurst()), 1.0e-4) << "the hi-hat's morph moves detail, air and sub";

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
    EXPECT_EQ (processor->getAdaptiveHitLearningHits(), 4);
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

TEST (HitLearning, LearnKickOverKicksAndGapsLearnsTheKicksAndTheMatchFiresOnKicksOnly)
{
    const float learningDb = -18.0f;
    const auto passage = labelled::arrange (rate, kicksAt (learningDb, 8), labelled::Background::roomNoise);

    Engine engine;
    engine.prepare ({ rate, 512, 2 });
    engine.learnRequest.store (1);
    ReferenceFeatures reference;
    std::vector<Features> frames;
    int block = 0;
    for (; block * blockSize + blockSize <= passage.audio.getNumSamples(); ++block)
    {
        juce::AudioBuffer<float> view (const_cast<float* const*> (passage.audio.getArrayOfReadPointers()), 1,
                                       block * blockSize, blockSize);
        frames.push_back (reference.next (view));
        engine.process (view);
        if (block > 0 && engine.learningClass.load() == 0)
            break;
    }
    EXPECT_EQ (engine.learningHits.load(), Engine::learnHitsNeeded);
    EXPECT_EQ (engine.learnedMask.load(), 1);
    const auto learned = engine.taughtModel()[0];
    EXPECT_EQ (learned.count, 1);

    // The kick blocks alone: the strongest frame of each kick heard, as the reference measures it.
    std::array<double, 4> sums {};
    for (int h = 0; h < Engine::learnHitsNeeded; ++h)
    {
        const int first = passage.hits[size_t (h)].start / blockSize;
        const auto strongest =
            std::max_element (frames.begin() + first, frames.begin() + first + 6,
                              [] (const Features& a, const Features& b) { return a.transient < b.transient; });
        sums[0] += strongest->transient;
        sums[1] += strongest->lowRatio;
        sums[2] += strongest->highRatio;
        sums[3] += strongest->zcr;
    }
    const auto mean = [&] (size_t i) { return float (sums[i] / Engine::learnHitsNeeded); };
    const Features kicksAlone { mean (0), mean (1), mean (2), mean (3) };
    std::cout << "learned T " << learned.features.transient << " Lr " << learned.features.lowRatio << " Hr "
              << learned.features.highRatio << " Z " << learned.features.zcr << "\nkicks alone T "
              << kicksAlone.transient << " Lr " << kicksAlone.lowRatio << " Hr " << kicksAlone.highRatio << " Z "
              << kicksAlone.zcr << "\n";
    const auto withinTenPercent = [] (float learnedValue, float alone)
    { return std::abs (learnedValue - alone) <= 0.1f * alone; };
    EXPECT_TRUE (withinTenPercent (learned.features.transient, kicksAlone.transient));
    EXPECT_TRUE (withinTenPercent (learned.features.lowRatio, kicksAlone.lowRatio));
    EXPECT_TRUE (withinTenPercent (learned.features.highRatio, kicksAlone.highRatio));
    EXPECT_TRUE (withinTenPercent (learned.features.zcr, kicksAlone.zcr));

    for (float offsetDb : { 0.0f, -6.0f, 6.0f })
    {
        engine.prepare ({ rate, 512, 2 }); // a taught model survives preparation
        const auto kicks =
            labelled::arrange (rate, kicksAt (learningDb + offsetDb, 20), labelled::Background::roomNoise);
        const auto matches = kickMatches (engine, kicks);
        const auto firing = std::count_if (matches.begin(), matches.end(), [] (float m) { return m > 0.0f; });
        std::cout << "kicks at " << offsetDb << " dB: match on " << firing << " of " << matches.size() << ", mean "
                  << std::accumulate (matches.begin(), matches.end(), 0.0f) / float (matches.size()) << "\n";
        EXPECT_GE (double (firing), 0.9 * double (matches.size())) << offsetDb;
    }

    std::vector<labelled::Placement> others;
    for (int n = 0; n < 20; ++n)
        others.push_back ({ 2 + n % 2, n % 5, learningDb + float (n % 3 - 1) * 6.0f });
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
            EXPECT_EQ (processor->getAdaptiveHitLearningHits(), 4);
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
