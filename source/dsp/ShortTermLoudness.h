#pragma once

#include "engines/LoudnessAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** K-weighted loudness (BS.1770) over a sliding window of whole 100 ms parts, updated every 100 ms:
    with a 3 s window, the short-term loudness of EBU Tech 3341. Allocates only in prepare. */
class ShortTermLoudness
{
public:
    static constexpr float floorLufs = -70.0f;

    static constexpr int maxWindowParts = 30;

    void prepare (double sampleRate, double windowSeconds = 3.0);
    void reset() noexcept;
    /** Takes channels 0 and 1 (channel 0 twice for a one-channel buffer); returns the reading. */
    float process (const juce::AudioBuffer<float>& buffer) noexcept;
    float current() const noexcept { return reading; }

private:
    float loudnessOfLatest (int parts) const noexcept;

    KWeightingFilters kWeighting;
    std::array<double, maxWindowParts> partEnergy {}; // 100 ms each
    int windowParts = maxWindowParts;
    int partLength = 4800, partCount = 0, nextPart = 0, partsFilled = 0;
    double energy = 0.0;
    float reading = floorLufs;
};
