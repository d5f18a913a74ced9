#include "engines/AdaptiveHitEngine.h"
#include "engines/VectorClones.h"

namespace
{
using Engine = AdaptiveHitEngine;

enum HitClass
{
    noHit = 0,
    kick = 1,
    snare = 2,
    hiHat = 3,
    inwardK = 4
};

constexpr double kickHoldSeconds = 0.06;
constexpr double otherHoldSeconds = 0.042;

// The input is measured in hops of 2.7 ms at every rate and host block size; a hit is classified
// from the window of hops that starts at its onset hop, so that its class shows a fixed time after
// the onset however the hops and the host's blocks line up with it (13 ms after it at the median).
// Measured on the tuning material: four hops (10.7 ms) called 31 % of the kits' kicks snares (their
// click fills the window), six hops 4 %.
constexpr double hopSeconds = 128.0 / 48000.0;
constexpr int windowHops = 6;

// Onset detection. A band (low, mid, top) rises at a hop when its mean magnitude exceeds riseRatio
// times its decaying maximum of lagHops hops before (an attack spread over two hops still counts),
// quietRatio times its quiet level, and the floor below. The maximum falls faster than most hits
// decay, so that it follows a hit's tail and a soft hit in that tail rises over it, and slower than
// a voiced syllable's pitch pulses come. The low and mid bands' fall slower: a kick's tail beats
// and must not rise over it at every beat. Measured on the tuning kits: 0.5 dB/ms in every band
// gave 463 false hits (285 on one kit), 0.15 in the low band 165; 0.3 in the mid band took the
// false hits from 38 to 12 for 0.3 % fewer hits found.
constexpr float riseRatio = 2.8f;  // 9 dB
constexpr float quietRatio = 5.6f; // 15 dB over the quiet level
constexpr std::array<float, 3> peakDecayDbPerMs { 0.15f, 0.3f, 0.5f };
// Nor does a band rise that stays under 5 % (-26 dB) of its own loudest level of the last second or
// so (falling 0.05 dB per ms): faint sounds late in a loud hit's tail, such as a recording's rattle
// in the top band where a kick's click has died away, are part of it. A floor on every band from
// the loudest band found 1.9 % fewer hits on the tuning kits for the same false hits.
constexpr float loudestShare = 0.05f;
constexpr float loudestDecayDbPerMs = 0.05f;
// Up to closeSeconds after a hit a new one must rise closeRiseFactor times as much (19 dB): a spoken
// syllable's fricative follows its burst by 85 to 95 ms. Up to 120 ms the drums lost 2.7 % of their
// hits (soft ones 100 to 120 ms after a loud one).
constexpr double closeSeconds = 0.095;
constexpr float closeRiseFactor = 3.0f;
// Below this band level (about -100 dBFS) nothing is a hit, even in digital silence.
constexpr float minimumLevel = 1.0e-5f;
// The quiet level drops toward a quieter hop within 20 ms and rises by 6 dB/s, but only once no hit
// has started for 0.5 s: hits and their tails do not lift it, a louder room is learned between
// phrases.
constexpr double quietFallSeconds = 0.02;
constexpr double quietRiseDbPerSecond = 6.0;
constexpr double quietHoldSeconds = 0.5;
// Hits closer than this (a sixteenth note at 250 BPM) are one hit.
constexpr double minimumSpacingSeconds = 0.06;

// The low ratio leaves out half the low band's one-sided part: a pressure pop pushes it one way, but
// so does the lowest kicks' first half cycle within a 16 ms window. Measured on the tuning material,
// leaving out all of it called 3 % of the kits' kicks and 58 % of the voices' kicks something else;
// half of it, none and 51 %, while the voices' hats called kicks rose from 13 % to 34 % (counting
// the crossings above the low band brings them back to 20 %).
constexpr double popShare = 0.5;

// The scores weigh the transient in level units, as they were tuned; the level-free transient
// stands in for the onset of a hit peaking at -12 dBFS (relative transient about 0.33, onset about
// 0.04 there).
constexpr float transientScale = 0.12f;

// Measured on the tuning kits and voices when hits were classified from two 10.7 ms frames
// (level-free transient, pop-free low ratio), with the fixed rules alone:
// - the hi-hat score weighs the mid band less (1.0, was 1.42) and the crossing rate more (8, was
//   1.85): spoken snares and hi-hats are both bright, and differ by their crossing rate;
// - below 0.21 crossings per sample the snare gains 2 and the hi-hat loses 4 per unit;
// - the kick loses 3 per unit of low ratio under 0.56, where it had a hard floor at 0.56.
// Kits 78 % -> 93 %, voices 43 % -> 54 % class right; each term alone gives less.
constexpr float hatMidWeight = 1.0f;
constexpr float hatCrossingWeight = 8.0f;
constexpr float hatCrossingFloor = 0.21f;
constexpr float snareLowCrossingBonus = 2.0f;
constexpr float hatLowCrossingPenalty = 4.0f;
constexpr float kickLowBodyFloor = 0.56f;
constexpr float kickFloorSlope = 3.0f;
// A kick crosses zero above its low band rarely; a hi-hat with a low swing under its hiss often.
// Measured on the tuning material: hats called kicks 159 -> 153 on the kits, 114 -> 90 on the voices.
constexpr float kickCrossingCeiling = 0.12f;
constexpr float kickHighCrossingPenalty = 3.0f;

// A learning run ends once it has heard this many hits and classified the last, or at its
// time-out; six seconds leave room for six hits even at a slow 60 BPM.
constexpr double learningTimeoutSeconds = 6.0;

// A taught profile adds up to this much to its class's score: more than the fixed rules' margin on
// hits like the taught ones, so that teaching can overrule them.
constexpr float taughtWeight = 1.2f;
// The kick match forgives twice the distance a taught profile does: a kit's harder kicks carry more
// click (low ratio 0.58 where the soft ones have 0.72, twice the crossings) and must still match.
constexpr float kickMatchTolerance = 2.0f;
// Below this likeness a kick does not match at all: 0.36 let one of the demo take's hi-hats, called a
// kick at likeness 0.37, add sub in a gap; 0.45 left 9 of its 24 kicks without sub.
constexpr float kickMatchSimilarityFloor = 0.4f;
// A hit this like a taught profile takes its class outright (distance half the way to unrelated).
constexpr float taughtOverrideSimilarity = 0.5f;

float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

float onePoleCoefficient (float sampleRate, float cutoffHz) noexcept
{
    const float dt = 1.0f / sampleRate;
    return dt / (dt + 1.0f / (juce::MathConstants<float>::twoPi * cutoffHz));
}

/** How far a hit lies from a taught profile; 0 is identical, 1 or more is unrelated. The zero
    crossings compare as a ratio: they spread over a decade within one class. */
float profileDistance (const Engine::Features& f, const Engine::Features& profile) noexcept
{
    constexpr float crossingFloor = 0.01f;
    return std::abs (f.transient - profile.transient) + 1.9f * std::abs (f.lowRatio - profile.lowRatio)
           + 1.7f * std::abs (f.highRatio - profile.highRatio)
           + 0.5f * std::abs (std::log ((f.zcr + crossingFloor) / (profile.zcr + crossingFloor)));
}

float blendTowardRun (float taught, float runMean, bool alreadyTaught) noexcept
{
    return alreadyTaught ? 0.64f * taught + 0.36f * runMean : runMean;
}

/** Index of the highest score among those allowed, the lower index on ties. */
size_t bestScore (const std::array<float, 4>& s, bool kickAllowed) noexcept
{
    size_t best = kickAllowed ? 0 : 1;
    for (size_t k = best + 1; k < s.size(); ++k)
        if (s[k] > s[best])
            best = k;
    return best;
}
} // namespace

void AdaptiveHitEngine::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    const auto fs = static_cast<float> (sampleRate);
    fastCoeff = 1.0f - std::exp (-1.0f / (fs * 0.0022f));
    slowCoeff = 1.0f - std::exp (-1.0f / (fs * 0.04f));
    lowCoeff = onePoleCoefficient (fs, 220.0f);
    bandCoeff = onePoleCoefficient (fs, 3000.0f);
    hopLength = juce::jmax (1, juce::roundToInt (sampleRate * hopSeconds));
    const double hopMs = 1000.0 * hopLength / sampleRate;
    for (size_t b = 0; b < peakDecay.size(); ++b)
        peakDecay[b] = static_cast<float> (std::pow (10.0, -peakDecayDbPerMs[b] * hopMs / 20.0));
    quietRiseFactor = static_cast<float> (std::pow (10.0, quietRiseDbPerSecond * hopMs * 0.001 / 20.0));
    quietFallCoeff = static_cast<float> (1.0 - std::exp (-hopLength / (sampleRate * quietFallSeconds)));
    minimumSpacing = juce::roundToInt (sampleRate * minimumSpacingSeconds);
    quietHoldSamples = juce::roundToInt (sampleRate * quietHoldSeconds);
    closeSamples = juce::roundToInt (sampleRate * closeSeconds);
    loudestDecay = static_cast<float> (std::pow (10.0, -loudestDecayDbPerMs * hopMs / 20.0));
    reset();
}

int AdaptiveHitEngine::hopsPerHit() noexcept { return windowHops; }

void AdaptiveHitEngine::reset() noexcept
{
    fastEnv = slowEnv = lowState = bandState = prevSample = 0.0f;
    frameSums = windowSums = {};
    windowHopsLeft = 0;
    lastHopResult = {};
    bandPeak = {};
    bandQuiet = { -1.0f, -1.0f, -1.0f };
    pastPeaks = {};
    pastIndex = 0;
    bandLoudest = {};
    samplesSinceHit = quietHoldSamples;
    holdSamples = heldClass = 0;
    heldConfidence = heldKickMatch = 0.0f;
    cancelRun(); // its length was counted at the old rate
}

AdaptiveHitEngine::Features AdaptiveHitEngine::measureFrame (const juce::AudioBuffer<float>& buffer) noexcept
{
    const bool stereo = buffer.getNumChannels() > 1;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        accumulate (stereo ? buffer.getSample (0, i) * 0.5f + buffer.getSample (1, i) * 0.5f : buffer.getSample (0, i));
    return takeFrame().features();
}

VANTORA_VECTOR_CLONES HitResult AdaptiveHitEngine::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    takeRequests();

    const int numSamples = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;
    const float* left = numSamples > 0 ? buffer.getReadPointer (0) : nullptr;
    const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr;

    bool anyFrame = false;
    HitResult strongest;
    float kickMatchInBlock = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        // Halved before the sum, so that two full-scale channels cannot overflow.
        accumulate (right != nullptr ? left[i] * 0.5f + right[i] * 0.5f : left[i]);
        if (frameSums.samples < hopLength)
            continue;

        lastHopResult = analyseHop (takeFrame());
        if (! anyFrame || lastHopResult.hitConfidence > strongest.hitConfidence)
            strongest = lastHopResult;
        kickMatchInBlock = juce::jmax (kickMatchInBlock, lastHopResult.kickMatch);
        anyFrame = true;
    }

    if (! anyFrame)
        return lastHopResult;
    if (strongest.hitClass == kick)
        strongest.kickMatch = kickMatchInBlock;
    return strongest;
}

AdaptiveHitEngine::TaughtModel AdaptiveHitEngine::taughtModel() const noexcept
{
    TaughtModel model;
    for (size_t k = 0; k < model.size(); ++k)
    {
        model[k].features = taughtFeatures (static_cast<int> (k));
        model[k].count = taught[k].hitCount.load();
    }
    return model;
}

void AdaptiveHitEngine::installModel (const TaughtModel& model) noexcept
{
    // Raised first, so that a run completing on the audio thread meanwhile is dropped, not folded in.
    cancelRunRequest.store (true);

    int mask = 0;
    for (size_t k = 0; k < model.size(); ++k)
    {
        const auto& source = model[k];
        auto& target = taught[k];
        target.transient.store (source.features.transient);
        target.lowRatio.store (source.features.lowRatio);
        target.highRatio.store (source.features.highRatio);
        target.zcr.store (source.features.zcr);
        const int count = juce::jlimit (0, maxHitCount, source.count);
        target.hitCount.store (count);
        if (count > 0)
            mask |= 1 << k;
    }

    learnedMask.store (mask);
    clearRequest.store (false);
    learnRequest.store (0);
    learningClass.store (0);
    learningProgress.store (0.0f);
}

//==============================================================================
void AdaptiveHitEngine::takeRequests() noexcept
{
    if (cancelRunRequest.exchange (false))
        cancelRun();
    if (clearRequest.exchange (false))
        forgetModel();
    if (const int request = learnRequest.exchange (0); request >= kick && request <= hiHat)
        startRun (request);
}

void AdaptiveHitEngine::forgetModel() noexcept
{
    for (auto& c : taught)
    {
        c.transient.store (0.0f);
        c.lowRatio.store (0.0f);
        c.highRatio.store (0.0f);
        c.zcr.store (0.0f);
        c.hitCount.store (0);
    }
    learnedMask.store (0);
    cancelRun();
}

void AdaptiveHitEngine::startRun (int hitClass) noexcept
{
    runLength = runRemaining = juce::jmax (1, juce::roundToInt (sampleRate * learningTimeoutSeconds));
    runClass = hitClass;
    runSums = {};
    runHits = runDecided = 0;
    learningHits.store (0);
    learningClass.store (hitClass);
    learningProgress.store (0.0f);
}

void AdaptiveHitEngine::cancelRun() noexcept
{
    runClass = runRemaining = runLength = 0;
    learningClass.store (0);
    learningProgress.store (0.0f);
}

void AdaptiveHitEngine::accumulate (float x) noexcept
{
    auto& f = frameSums;
    fastEnv += (std::abs (x) - fastEnv) * fastCoeff;
    slowEnv += (std::abs (x) - slowEnv) * slowCoeff;
    f.transient += juce::jmax (0.0f, fastEnv - slowEnv);
    f.peak = juce::jmax (f.peak, fastEnv);

    lowState += (x - lowState) * lowCoeff;
    // Crossings above the low band: a low swing or a pressure pop under a hi-hat's hiss hides its
    // crossings in the full signal.
    const float aboveLow = x - lowState;
    if ((aboveLow >= 0.0f) != (prevSample >= 0.0f))
        ++f.crossings;
    prevSample = aboveLow;
    bandState += (aboveLow - bandState) * bandCoeff;
    f.low += std::abs (lowState);
    f.lowSigned += lowState;
    f.high += std::abs (bandState);
    f.top += std::abs (x - lowState - bandState);
    ++f.samples;
}

AdaptiveHitEngine::FrameSums& AdaptiveHitEngine::FrameSums::operator+= (const FrameSums& other) noexcept
{
    transient += other.transient;
    low += other.low;
    lowSigned += other.lowSigned;
    high += other.high;
    top += other.top;
    crossings += other.crossings;
    samples += other.samples;
    peak = juce::jmax (peak, other.peak);
    return *this;
}

AdaptiveHitEngine::Features AdaptiveHitEngine::FrameSums::features() const noexcept
{
    const double n = juce::jmax (samples, 1);
    // What the low band swings around its one-sided part: a pressure pop's push drops out, a low
    // body's cycles stay.
    const double lowBody = (low - popShare * std::abs (lowSigned)) / n;
    const double total = lowBody + high / n + 0.000001;
    return { peak > 0.0f ? static_cast<float> (transient / n / peak) : 0.0f, static_cast<float> (lowBody / total),
             static_cast<float> (high / n / total), static_cast<float> (crossings / n) };
}

AdaptiveHitEngine::FrameSums AdaptiveHitEngine::takeFrame() noexcept
{
    const auto frame = frameSums;
    frameSums = {};

    // Samples near the float limit can still overflow a one-pole state; start afresh rather than
    // carry infinities into every later frame, the gate and the taught model.
    if (! (std::isfinite (fastEnv) && std::isfinite (slowEnv) && std::isfinite (lowState) && std::isfinite (bandState)
           && std::isfinite (frame.transient) && std::isfinite (frame.low) && std::isfinite (frame.high)))
    {
        fastEnv = slowEnv = lowState = bandState = 0.0f;
        return {};
    }
    return frame;
}

std::array<float, 3> AdaptiveHitEngine::FrameSums::bandLevels() const noexcept
{
    const double n = juce::jmax (samples, 1);
    return { static_cast<float> (low / n), static_cast<float> (high / n), static_cast<float> (top / n) };
}

HitResult AdaptiveHitEngine::analyseHop (const FrameSums& hop) noexcept
{
    const bool newHit = isOnset (hop.bandLevels()) && samplesSinceHit >= minimumSpacing;
    samplesSinceHit = newHit ? 0 : juce::jmin (samplesSinceHit + hopLength, quietHoldSamples);

    if (newHit)
    {
        // The hit before ends here; this one shows once its window is measured.
        windowSums = {};
        windowHopsLeft = windowHops;
        holdSamples = heldClass = 0;
        heldConfidence = heldKickMatch = 0.0f;
        countRunHit();
    }

    if (windowHopsLeft > 0)
    {
        windowSums += hop;
        if (--windowHopsLeft == 0)
        {
            // The window is complete: classify the hit once, from all of it.
            const auto f = windowSums.features();
            auto result = decideHit (f);
            advanceRun (&f);
            result.kickMatch = heldKickMatch = kickMatch (f, result);
            return result;
        }
    }
    advanceRun (nullptr);
    return held (hopLength);
}

/** Whether a band rises over its level a few hops ago and over its quiet level; moves the band
    maxima and quiet levels on. */
bool AdaptiveHitEngine::isOnset (const BandLevels& levels) noexcept
{
    const auto& before = pastPeaks[static_cast<size_t> (pastIndex)];
    const bool awayFromHits = samplesSinceHit >= quietHoldSamples;
    const float ratio = samplesSinceHit < closeSamples ? riseRatio * closeRiseFactor : riseRatio;
    bool rises = false;
    for (size_t b = 0; b < levels.size(); ++b)
    {
        const float level = levels[b];
        auto& quiet = bandQuiet[b];
        if (quiet < 0.0f)
            quiet = level;
        const float reference =
            std::max ({ before[b], quietRatio * quiet, loudestShare * bandLoudest[b], minimumLevel });
        rises = rises || level > ratio * reference;

        bandPeak[b] = juce::jmax (level, bandPeak[b] * peakDecay[b]);
        bandLoudest[b] = juce::jmax (level, bandLoudest[b] * loudestDecay);
        if (level < quiet)
            quiet += (level - quiet) * quietFallCoeff;
        else if (awayFromHits)
            quiet = juce::jmin (level, quiet * quietRiseFactor);
    }
    pastPeaks[static_cast<size_t> (pastIndex)] = bandPeak;
    pastIndex = (pastIndex + 1) % lagHops;
    return rises;
}

AdaptiveHitEngine::ClassScores AdaptiveHitEngine::score (const Features& f) const noexcept
{
    const float T = transientScale * f.transient, Lr = f.lowRatio, Hr = f.highRatio, Z = f.zcr;
    const float kc = clamp01 ((Lr - 0.48f) * 3.0f);
    const float hc = clamp01 ((Hr - 0.46f) * 3.0f);

    ClassScores result;
    result.kickCurve = kc;
    auto& s = result.score;
    s[0] = 1.22f * T + 2.05f * Lr + 0.62f * kc - 0.68f * Hr - 0.55f * Z;
    s[1] = 1.18f * T + 0.56f * (1.0f - std::abs (Lr - 0.52f)) + 0.2f * Hr - 0.36f * kc;
    s[2] = hatMidWeight * Hr + hatCrossingWeight * Z + 0.46f * T - 0.76f * Lr - 0.4f * kc;
    s[3] = 0.95f * T + 1.12f * Z + 0.66f * Hr + 0.32f * (1.0f - Lr) - 0.26f * kc;

    if (Lr > 0.58f && T > 0.0014f)
    {
        const float a = clamp01 ((Lr - 0.58f) * 3.5f);
        s[0] += 0.18f + 0.24f * a;
        s[1] -= 0.07f + 0.1f * a;
        s[2] -= 0.14f + 0.18f * a;
        s[3] -= 0.08f + 0.12f * a;
    }

    if (Lr > 0.64f || (kc > 0.68f && hc < 0.32f))
    {
        s[2] -= 0.2f;
        s[3] -= 0.13f;
    }

    // Snares and hi-hats part by their crossing rate: a spoken snare's noise is as bright as a
    // hi-hat's by the band ratios, but crosses zero half as often.
    const float belowHatCrossings = juce::jmax (0.0f, hatCrossingFloor - Z);
    s[1] += snareLowCrossingBonus * belowHatCrossings;
    s[2] -= hatLowCrossingPenalty * belowHatCrossings;
    // A kick needs a low body; below it the kick fades out rather than stopping at a hard floor.
    s[0] -= kickFloorSlope * juce::jmax (0.0f, kickLowBodyFloor - Lr);
    s[0] -= kickHighCrossingPenalty * juce::jmax (0.0f, Z - kickCrossingCeiling);

    if (learnedMask.load() != 0)
        for (int k = 0; k < numTaughtClasses; ++k)
            if (const int count = taught[static_cast<size_t> (k)].hitCount.load(); count > 0)
            {
                const float similarity = clamp01 (1.0f - profileDistance (f, taughtFeatures (k)));
                s[static_cast<size_t> (k)] += similarity * taughtWeight;
            }

    return result;
}

HitResult AdaptiveHitEngine::classify (const Features& f) const noexcept
{
    const auto scores = score (f);
    const auto& s = scores.score;

    // A hit close to a taught profile takes its class whatever the fixed rules say: the player taught
    // it. Among several, the nearest profile wins.
    if (const auto [taughtClass, similarity] = nearestTaught (f); similarity >= taughtOverrideSimilarity)
        return { taughtClass, juce::jmax (similarity, 0.5f), 0.0f };

    const size_t winner = bestScore (s, true);
    float runnerUp = -std::numeric_limits<float>::max();
    for (size_t k = 0; k < s.size(); ++k)
        if (k != winner)
            runnerUp = juce::jmax (runnerUp, s[k]);

    float confidence = s[winner] < 0.01f ? 0.0f : clamp01 ((s[winner] - runnerUp) * 2.7f + 0.48f);
    int hitClass = static_cast<int> (winner) + 1;
    bool kickRules = hitClass == kick;

    // A hit that is nearly a kick, low-heavy and with some attack is taken as a kick.
    const float T = transientScale * f.transient;
    if (! kickRules && s[winner] - s[0] < 0.1f && f.lowRatio > 0.56f && T > 0.0012f)
    {
        hitClass = kick;
        confidence = juce::jmax (confidence, 0.52f + 0.25f * scores.kickCurve);
        kickRules = true;
    }

    if (confidence >= (kickRules ? 0.5f : 0.58f))
        return { hitClass, confidence, 0.0f };
    return { noHit, confidence, 0.0f };
}

HitResult AdaptiveHitEngine::decideHit (const Features& f) noexcept
{
    const auto result = classify (f);
    if (result.hitClass == noHit)
        return {};
    heldClass = result.hitClass;
    heldConfidence = result.hitConfidence;
    holdSamples = juce::roundToInt (sampleRate * (result.hitClass == kick ? kickHoldSeconds : otherHoldSeconds));
    return result;
}

HitResult AdaptiveHitEngine::held (int numSamples) noexcept
{
    if (holdSamples > 0)
    {
        holdSamples -= numSamples;
        return { heldClass, juce::jmax (0.0f, heldConfidence - 0.03f), heldKickMatch };
    }
    heldClass = noHit;
    heldConfidence = heldKickMatch = 0.0f;
    return {};
}

void AdaptiveHitEngine::countRunHit() noexcept
{
    if (runClass > 0 && runHits < learnHitsNeeded)
        learningHits.store (++runHits);
}

/** Moves the run on by one frame; a hit classified in this frame teaches with the features it was
    classified from. */
void AdaptiveHitEngine::advanceRun (const Features* decidedHit) noexcept
{
    if (runClass <= 0)
        return;

    runRemaining -= hopLength;
    if (decidedHit != nullptr && runDecided < runHits)
    {
        runSums[0] += decidedHit->transient;
        runSums[1] += decidedHit->lowRatio;
        runSums[2] += decidedHit->highRatio;
        runSums[3] += decidedHit->zcr;
        ++runDecided;
    }

    const double timeDone = 1.0 - juce::jmax (runRemaining, 0) / static_cast<double> (runLength);
    const double hitsDone = runHits / static_cast<double> (learnHitsNeeded);
    learningProgress.store (clamp01 (static_cast<float> (juce::jmax (timeDone, hitsDone))));

    const bool heardEnough = runDecided >= learnHitsNeeded;
    if ((heardEnough || runRemaining <= 0) && ! cancelRunRequest.load())
        finishRun();
}

/** Folds the run's mean into the class; a run that heard no hit teaches nothing. */
void AdaptiveHitEngine::finishRun() noexcept
{
    if (runDecided > 0)
    {
        const int k = juce::jlimit (0, numTaughtClasses - 1, runClass - 1);
        auto& c = taught[static_cast<size_t> (k)];
        const int count = c.hitCount.load();
        const auto mean = [this] (size_t i) { return static_cast<float> (runSums[i] / runDecided); };

        c.transient.store (blendTowardRun (c.transient.load(), mean (0), count > 0));
        c.lowRatio.store (blendTowardRun (c.lowRatio.load(), mean (1), count > 0));
        c.highRatio.store (blendTowardRun (c.highRatio.load(), mean (2), count > 0));
        c.zcr.store (blendTowardRun (c.zcr.load(), mean (3), count > 0));
        c.hitCount.store (juce::jmin (count + 1, maxHitCount));
        learnedMask.fetch_or (1 << k);
    }
    cancelRun();
}

std::pair<int, float> AdaptiveHitEngine::nearestTaught (const Features& f) const noexcept
{
    std::pair<int, float> nearest { noHit, 0.0f };
    if (learnedMask.load() == 0)
        return nearest;
    for (int k = 0; k < numTaughtClasses; ++k)
        if (taught[static_cast<size_t> (k)].hitCount.load() > 0)
            if (const float s = clamp01 (1.0f - profileDistance (f, taughtFeatures (k))); s > nearest.second)
                nearest = { k + 1, s };
    return nearest;
}

/** How far a kick resembles the taught kick, times the confidence; the features are level-free, so
    a kick played softer or harder than the taught ones still matches. */
float AdaptiveHitEngine::kickMatch (const Features& f, const HitResult& reported) const noexcept
{
    if (reported.hitClass != kick || reported.hitConfidence < 0.02f || taught[0].hitCount.load() < 1)
        return 0.0f;

    const float similarity = clamp01 (1.0f - profileDistance (f, taughtFeatures (0)) / kickMatchTolerance);
    if (similarity < kickMatchSimilarityFloor)
        return 0.0f;
    return clamp01 (similarity * reported.hitConfidence);
}

AdaptiveHitEngine::Features AdaptiveHitEngine::taughtFeatures (int index) const noexcept
{
    const auto& c = taught[static_cast<size_t> (index)];
    return { c.transient.load(), c.lowRatio.load(), c.highRatio.load(), c.zcr.load() };
}
