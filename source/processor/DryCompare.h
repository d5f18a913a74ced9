#pragma once

#include "dsp/DelayRing.h"
#include "dsp/ShortTermLoudness.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The comparison with the dry take: the input, delayed by the chain's latency so that it lines up,
    at the processed output's loudness, so that the ear judges the processing and not the level. Both
    loudnesses are K-weighted over the last second, and the dry's gain follows their difference with
    a time constant of 0.3 s: slow enough to leave the take's own dynamics alone within a hit, quick
    enough that the short-term loudness (3 s) of the two agrees as the music moves. Switching
    crossfades over 20 ms. Allocates only in prepare. */
class DryCompare
{
public:
    static constexpr double fadeSeconds = 0.02;
    static constexpr double windowSeconds = 1.0; // the loudnesses compared
    static constexpr double gainSeconds = 0.3;
    static constexpr double shownSeconds = 2.0; // the reading on screen moves calmly
    static constexpr float maxGainDb = 30.0f;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** The input as it enters the chain. */
    void measureInput (const juce::AudioBuffer<float>& input) noexcept;
    /** Measures the processed block; while comparing (or fading), crossfades it to the input that
        `ring` holds `latency` samples back from its last write, gained to match. Returns whether it
        changed the block. */
    bool process (juce::AudioBuffer<float>& processed, const DelayRing& ring, int latency, bool comparing) noexcept;

    /** How much louder the processed output is than the input (dB): their difference, followed over
        2 s; 0 until both are heard. */
    float processedOverDryDb() const noexcept { return shownDb; }

private:
    void followDifference (int numSamples) noexcept;
    void mixDry (juce::AudioBuffer<float>& processed, const DelayRing& ring, int latency, float gainFrom) noexcept;

    ShortTermLoudness dryLoudness, processedLoudness;
    double sampleRate = 48000.0;
    float fadeStep = 1.0f;
    float position = 0.0f; // 0 processed, 1 dry
    float target = 0.0f;
    float gainDb = 0.0f;
    float differenceDb = 0.0f;
    float shownDb = 0.0f;
};
