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

    The input is measured over analysis frames of a fixed duration, whatever the host's block size.
    A hit starts at a frame whose onset opens the gate (clearly above the input's running quiet level
    and above the decay of the hit before); the hit is classified once, from its onset frame and the
    frame after it, and its class is reported from then until its hold ends or the next hit starts.
    A block reports the strongest frame that ended in it, or the last frame's result.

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
        low band's share without its one-sided part (a pressure pop pushes the low band one way, a
        low body swings it both ways); highRatio the mid band's share; zcr the zero crossings per
        sample. */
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
        same measurement a hit's onset frame and the frame after it get); moves the running state on
        as process would. */
    Features measureFrame (const juce::AudioBuffer<float>& buffer) noexcept;

    /** The class and confidence of a hit with these features (class 0 when no class wins clearly
        enough), with the taught profiles as they stand. */
    HitResult classify (const Features& f) const noexcept;

    /** Samples in one analysis frame at the prepared rate. */
    int samplesPerFrame() const noexcept { return frameLength; }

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

    /** The sums one frame adds up, which a hit's two frames add together. */
    struct FrameSums
    {
        double transient = 0.0, low = 0.0, lowSigned = 0.0, high = 0.0;
        int crossings = 0, samples = 0;
        float peak = 0.0f; // of the fast envelope

        FrameSums& operator+= (const FrameSums& other) noexcept;
        Features features() const noexcept;
        /** The onset: mean rise of the fast envelope over the slow one, in level units. */
        float onset() const noexcept { return static_cast<float> (transient / juce::jmax (samples, 1)); }
        /** Mean low plus mean band magnitude. */
        float level() const noexcept { return static_cast<float> ((low + high) / juce::jmax (samples, 1)); }
    };

    void takeRequests() noexcept;
    void forgetModel() noexcept;
    void startRun (int hitClass) noexcept;
    void cancelRun() noexcept;
    void accumulate (float x) noexcept;
    FrameSums takeFrame() noexcept;
    HitResult analyseFrame (const FrameSums& frame) noexcept;
    bool passesGate (const FrameSums& frame) noexcept;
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

    // The frame being measured, and the onset frame of a hit that waits for its second frame.
    int frameLength = 470;
    FrameSums frameSums, onsetFrame;
    bool hitPending = false;
    HitResult lastFrameResult;

    // The gate: the input's running quiet level (negative until the first frame) and the strongest
    // recent onset.
    float quietLevel = -1.0f, quietRiseCoeff = 0.01f;
    float recentOnset = 0.0f, recentOnsetDecay = 0.5f;
    bool gateWasOpen = false;
    int samplesSinceHit = 0, minimumSpacing = 0;

    int holdSamples = 0;
    int heldClass = 0;
    float heldConfidence = 0.0f, heldKickMatch = 0.0f; // a held kick keeps its match

    int runClass = 0, runRemaining = 0, runLength = 0;
    std::array<double, 4> runSums {};
    int runHits = 0, runDecided = 0; // hits heard, and hits whose features were added
};
