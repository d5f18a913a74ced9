#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** ITU-R BS.1770-4 loudness and EBU Tech 3342 loudness range, worked out as libebur128 works them
    out: its K-weighting (its shelf and high-pass designs in one fourth-order filter, in double
    precision), energies over 100 ms parts of the signal, 400 ms blocks every 100 ms gated at
    -70 LUFS and 10 LU under the blocks above it, 3 s blocks every second for the range (gated at
    -70 LUFS and 20 LU under, from the 10th to the 95th percentile), and the momentary (400 ms) and
    short-term (3 s) loudness read at the end of every 100 ms. It filters the channels side by side
    instead of one sample and one channel at a time, which is where libebur128 spends its time. One
    or two channels, each weighing 1 (as libebur128 weighs left and right). */
class GatedLoudness
{
public:
    GatedLoudness (int numChannels, double sampleRate);

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** The integrated loudness of everything added (LUFS); -inf when no block passes the gates. */
    double integratedLufs() const;

    /** The loudness range (LU); 0 when no 3 s block passes the gates. */
    double loudnessRangeLu() const;

    /** The loudest momentary and short-term readings (LUFS); -inf for silence. */
    double maxMomentaryLufs() const { return loudnessOf (maxMomentary); }
    double maxShortTermLufs() const { return loudnessOf (maxShortTerm); }

    /** BS.1770's loudness of a mean channel-summed energy. */
    static double loudnessOf (double energy);

private:
    using Lanes = std::array<double, 2>;

    void filter (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    template <int lanes>
    void filterLanes (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void completePart();
    double meanOfLatestParts (int count) const;

    int channels;
    int framesPer100ms;
    std::array<double, 5> b {}, a {};
    std::array<Lanes, 4> state {}; // each channel's last four values inside the filter, newest first
    Lanes sums {};                 // each channel's squared output over the part under way
    int framesInPart = 0;
    std::array<double, 30> latestParts {}; // the last 3 s of 100 ms energies (mean square summed over the channels)
    long long partsSeen = 0;
    double maxMomentary = 0.0, maxShortTerm = 0.0;
    std::vector<double> blockEnergies, shortTermEnergies; // those above the absolute gate
};
