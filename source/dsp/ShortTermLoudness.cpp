/*
 * Turns blocks into a loudness reading in LUFS: each sample of two channels is K-weighted, the
 * squares of its weighted values are summed into a 100 ms part, and each finished part enters a
 * ring whose mean over the filled parts sets the reading. The partial sum and count survive
 * between calls, so parts span block boundaries, and the reading changes only when a part
 * finishes.
 */
#include "dsp/ShortTermLoudness.h"

#include "engines/LoudnessAnalyzer.h"

void ShortTermLoudness::prepare (double sampleRate, double windowSeconds)
{
    // 3 s gives 30 parts and 0.4 s gives 4; anything longer than 3 s is held to 30.
    windowParts = juce::jlimit (1, maxWindowParts, juce::roundToInt (windowSeconds * 10.0));
    // At 48 kHz a part is 4800 samples.
    partLength = juce::jmax (1, juce::roundToInt (0.1 * sampleRate));
    kWeighting.prepare (sampleRate);
    reset();
}

void ShortTermLoudness::reset() noexcept
{
    kWeighting.reset();
    partEnergy.fill (0.0);
    partCount = nextPart = partsFilled = 0;
    energy = 0.0;
    reading = floorLufs;
}

float ShortTermLoudness::loudnessOfLatest (int parts) const noexcept
{
    // Until the window has filled, it is what there is.
    const int count = juce::jmin (parts, partsFilled);
    if (count == 0)
        return floorLufs;
    double sum = 0.0;
    for (int k = 1; k <= count; ++k)
        sum += partEnergy[static_cast<size_t> ((nextPart - k + maxWindowParts) % maxWindowParts)];
    const double mean = sum / (static_cast<double> (count) * partLength);
    return mean > 1.0e-12 ? juce::jmax (floorLufs, static_cast<float> (10.0 * std::log10 (mean) - 0.691)) : floorLufs;
}

float ShortTermLoudness::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 1)
        return reading;
    const auto* left = buffer.getReadPointer (0);
    // A one-channel buffer gives channel 0 as both, so its energy counts twice.
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);

    KWeightingFilters::Run weighting (kWeighting);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto weighted = weighting.process (left[i], right[i]);
        energy += static_cast<double> (weighted[0]) * weighted[0] + static_cast<double> (weighted[1]) * weighted[1];
        if (++partCount < partLength)
            continue;

        partEnergy[static_cast<size_t> (nextPart)] = energy;
        nextPart = (nextPart + 1) % windowParts;
        partsFilled = juce::jmin (partsFilled + 1, windowParts);
        energy = 0.0;
        partCount = 0;
        // Until the window has filled, it is what there is.
        const double mean = std::accumulate (partEnergy.begin(), partEnergy.end(), 0.0)
                            / (static_cast<double> (partsFilled) * partLength);
        // A mean square of 0.01 reads 10 · log10 (0.01) − 0.691 = −20.691 LUFS; a mean of 1e-12 or
        // less reads the floor.
        reading = mean > 1.0e-12 ? static_cast<float> (10.0 * std::log10 (mean) - 0.691) : floorLufs;
        reading = juce::jmax (floorLufs, reading);
    }
    weighting.finish();
    return reading;
}
