#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <utility>

/** What the adaptive hit analysis reports for one block. */
struct HitResult
{
    int hitClass = 0; // 0 none, 1 kick, 2 snare, 3 hi-hat, 4 inward K
    float hitConfidence = 0.0f;
    float kickMatch = 0.0f;
};

/** Classifies percussive hits (kick, snare, hi-hat, inward K) and learns taught kick, snare and
    hi-hat profiles.

    The input is measured in short hops of a fixed duration, whatever the host's block size. A hit
    starts at a hop where one of three bands (low, mid, top) rises clearly over its own level a few
    hops before, held as a decaying maximum so that a hit's own tail never counts as a rise, and
    over the band's quiet level between hits. The hit is classified once, from a window of hops
    that starts at its onset hop, and its class is reported from then until its hold ends or the
    next hit starts. A block reports the strongest hop result that ended in it, or the last one.

    The audio thread calls prepare and process. The message thread writes the two requests, reads
    the learning fields and the taught model, and installs models; every field it touches is atomic.
    The taught model changes only by learning, a clear request or an installation: a preparation
    keeps it. */
class AdaptiveHitEngine
{
public:
    static constexpr int numTaughtClasses = 3; // kick, snare, hi-hat

    /** The four features of a hit, none of which depends on its level: transient is the mean rise
        of the fast envelope over the slow one relative to the fast envelope's peak; lowRatio is the
        low band's share without half its one-sided part (a pressure pop pushes the low band one way,
        a low body swings it both ways, though not within a short window for the lowest kicks);
        highRatio the mid band's share; zcr the zero crossings per sample of the signal above the low
        band. */
    struct Features
    {
        float transient = 0.0f, lowRatio = 0.0f, highRatio = 0.0f, zcr = 0.0f;
    };

    /** One taught class: its mean features and the number of learning runs folded into them. */
    struct TaughtClass
    {
        Features features;
        int count = 0;
    };

    using TaughtModel = std::array<TaughtClass, numTaughtClasses>;

    static constexpr int maxHitCount = 9; // runs beyond this keep moving the profile, not the count
    static constexpr int learnHitsNeeded = 6;

    /** Sets the rate and clears the running analysis; the taught model and the requests stay. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    /** Clears the running analysis and ends a learning run; the taught model and the requests stay. */
    void reset() noexcept;
    HitResult process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** The features of a whole buffer measured as one hit window, from the running envelopes (the
        same measurement a hit's window gets); moves the running state on
        as process would. */
    Features measureFrame (const juce::AudioBuffer<float>& buffer) noexcept;

    /** The class and confidence of a hit with these features (class 0 when no class wins clearly
        enough), with the taught profiles as they stand. */
    HitResult classify (const Features& f) const noexcept;

    /** Samples in one analysis hop at the prepared rate. */
    int samplesPerHop() const noexcept { return hopLength; }
    /** Hops in the window a hit is classified from, its onset hop first. */
    static int hopsPerHit() noexcept;

    /** The taught model as it stands (any thread). */
    TaughtModel taughtModel() const noexcept;

    /** Replaces the taught model, lowers both requests and cancels a learning run in progress
        (message thread). Counts are clamped to 0..9. */
    void installModel (const TaughtModel& model) noexcept;

    // Shared with the message thread.
    std::atomic<int> learnedMask { 0 };
    std::atomic<int> learnRequest { 0 };
    std::atomic<bool> clearRequest { false };
    std::atomic<int> learningClass { 0 };
    std::atomic<float> learningProgress { 0.0f };
    // Hits heard by the learning run in progress, or by the last one after it ended (0: none heard,
    // and nothing was learned).
    std::atomic<int> learningHits { 0 };

private:
    struct SharedClass
    {
        std::atomic<float> transient { 0.0f }, lowRatio { 0.0f }, highRatio { 0.0f }, zcr { 0.0f };
        std::atomic<int> hitCount { 0 };
    };

    struct ClassScores
    {
        std::array<float, 4> score {}; // kick, snare, hi-hat, inward K
        float kickCurve = 0.0f;        // kc
    };

    /** The sums one hop adds up, which a hit's window adds together. */
    struct FrameSums
    {
        double transient = 0.0, low = 0.0, lowSigned = 0.0, high = 0.0, top = 0.0;
        int crossings = 0, samples = 0;
        float peak = 0.0f; // of the fast envelope

        FrameSums& operator+= (const FrameSums& other) noexcept;
        Features features() const noexcept;
        /** Mean magnitudes of the low, mid and top bands. */
        std::array<float, 3> bandLevels() const noexcept;
    };

    using BandLevels = std::array<float, 3>;

    void takeRequests() noexcept;
    void forgetModel() noexcept;
    void startRun (int hitClass) noexcept;
    void cancelRun() noexcept;
    void accumulate (float x) noexcept;
    FrameSums takeFrame() noexcept;
    HitResult analyseHop (const FrameSums& hop) noexcept;
    bool isOnset (const BandLevels& levels) noexcept;
    HitResult decideHit (const Features& f) noexcept;
    HitResult held (int numSamples) noexcept;
    ClassScores score (const Features& f) const noexcept;
    void countRunHit() noexcept;
    void advanceRun (const Features* decidedHit) noexcept;
    void finishRun() noexcept;
    /** The taught class whose profile a hit is most like, and how much (0 when none is taught). */
    std::pair<int, float> nearestTaught (const Features& f) const noexcept;
    float kickMatch (const Features& f, const HitResult& reported) const noexcept;
    Features taughtFeatures (int index) const noexcept;

    std::array<SharedClass, numTaughtClasses> taught;
    // Raised by installModel, taken by process: the run fields below belong to the audio thread.
    std::atomic<bool> cancelRunRequest { false };

    double sampleRate = 44100.0;
    float fastEnv = 0.0f, slowEnv = 0.0f, lowState = 0.0f, bandState = 0.0f, prevSample = 0.0f;
    float fastCoeff = 0.1f, slowCoeff = 0.01f, lowCoeff = 0.1f, bandCoeff = 0.1f;

    // The hop being measured, and the window of a hit that waits for its classification.
    int hopLength = 128;
    FrameSums frameSums, windowSums;
    int windowHopsLeft = 0;
    HitResult lastHopResult;

    // Onset detection, per band: each band's decaying maximum, the same a few hops ago, and its quiet
    // level (negative until the first hop), which follows the input only away from hits.
    static constexpr int lagHops = 2;
    BandLevels bandPeak {}, bandQuiet { -1.0f, -1.0f, -1.0f };
    std::array<BandLevels, lagHops> pastPeaks {};
    int pastIndex = 0;
    BandLevels peakDecay { 0.5f, 0.5f, 0.5f };
    BandLevels bandLoudest {};
    float loudestDecay = 0.5f;
    float quietRiseFactor = 1.0f, quietFallCoeff = 0.1f;
    int samplesSinceHit = 0, minimumSpacing = 0, closeSamples = 0, quietHoldSamples = 0;

    int holdSamples = 0;
    int heldClass = 0;
    float heldConfidence = 0.0f, heldKickMatch = 0.0f; // a held kick keeps its match

    int runClass = 0, runRemaining = 0, runLength = 0;
    std::array<double, 4> runSums {};
    int runHits = 0, runDecided = 0; // hits heard, and hits whose features were added
};
