#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** ITU-R BS.1770-4 integrated loudness, worked out as libebur128 works it: the K-weighting (the
    shelf and the high-pass of libebur128's design, in one fourth-order filter in double precision),
    the energy of 400 ms blocks every 100 ms, the absolute gate at -70 LUFS and the relative gate
    10 LU under the blocks above it. It filters each channel with the others side by side instead of
    one sample and one channel at a time, which is where libebur128 spends its time; a loudness
    search needs nothing else. One or two channels, each weighing 1 (as libebur128 weighs left and
    right). */
class GatedLoudness
{
public:
    GatedLoudness (int numChannels, double sampleRate);

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** The integrated loudness of everything added (LUFS); -inf when no block passes the gates. */
    double integratedLufs() const;

private:
    using Lanes = std::array<double, 2>;

    void filter (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    template <int lanes>
    void filterLanes (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void completeHundredMilliseconds();

    int channels;
    int framesPer100ms;
    std::array<double, 5> b {}, a {};
    std::array<Lanes, 4> state {}; // each channel's last four values inside the filter, newest first
    Lanes sums {};                 // each channel's squared output over the 100 ms under way
    int framesInPart = 0;
    std::array<double, 4> latestParts {}; // the last four 100 ms energies (summed over the channels)
    int partsSeen = 0;
    std::vector<double> blockEnergies; // the 400 ms blocks above the absolute gate
};
