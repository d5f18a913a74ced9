#pragma once

// Readings of a signal's true peak made the plain way, in double precision, to hold the plug-in's
// meters and its true-peak guard to: the wave rebuilt at 32× by a long reconstruction filter, and the
// reading of the filter ITU-R BS.1770-4 Annex 2 specifies.

#include <juce_audio_basics/juce_audio_basics.h>

namespace reference
{
/** The largest magnitude of channels 0 and 1 over samples [from, to), rebuilt at 32 points per sample
    with a Kaiser-windowed sinc (β = 10) reaching 64 samples either side: flat to 0.475 of the rate,
    -6 dB at half of it. Each point is summed directly from the samples. */
double reconstructedPeak (const juce::AudioBuffer<float>& signal, int from = 0, int to = -1);

/** The true peak BS.1770-4 Annex 2 reads: the standard's 48 taps (typed from its Table 1) in four
    phases below 96 kHz, phases 0 and 2 below 192 kHz, the sample peak above; channels 0 and 1. */
double bs1770Peak (const juce::AudioBuffer<float>& signal, double sampleRate, int from = 0, int to = -1);

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
} // namespace reference
