/*
 * Feeds every block to GatedLoudness and, in report scope only, to two true-peak measurements and
 * a sample-peak scan; reading() converts the accumulated peak amplitudes to decibels at the end.
 * Search scope prepares no peak filters and returns NaN for everything but loudness, duration,
 * rate and channels.
 */
#include "render/Measurement.h"

#include <cmath>
#include <limits>

namespace
{
double decibels (double gain)
{
    // Amplitude to dB: 0.5 gives about -6.02; zero, the start value of every peak, gives -inf.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}
} // namespace

ReferenceMeter::ReferenceMeter (int numChannels, double sampleRate, Scope s)
    : scope (s), loudness (numChannels, sampleRate), channels (numChannels), rate (sampleRate)
{
    if (scope == Scope::search)
        return;
    truePeakMeter.prepare (sampleRate);
    libebur128Filters.resize (static_cast<size_t> (numChannels));
    for (auto& filter : libebur128Filters)
        filter.prepare (sampleRate, TruePeakInterpolator::Filter::hannSinc);
}

void ReferenceMeter::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    loudness.add (buffer, startSample, numSamples);
    frames += numSamples;
    if (scope == Scope::report)
        measurePeaks (buffer, startSample, numSamples);
}

void ReferenceMeter::measurePeaks (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // An AudioBuffer over the caller's channel pointers, starting at startSample, so the true-peak
    // meter reads the frames without a copy.
    const juce::AudioBuffer<float> frameView (const_cast<float* const*> (buffer.getArrayOfReadPointers()),
                                              juce::jmin (channels, buffer.getNumChannels()), startSample, numSamples);
    largestTruePeak = std::max (largestTruePeak, truePeakMeter.measure (frameView, largestTruePeak));

    for (size_t ch = 0; ch < libebur128Filters.size(); ++ch)
    {
        const auto* in =
            buffer.getReadPointer (juce::jmin (static_cast<int> (ch), buffer.getNumChannels() - 1), startSample);
        const auto range = juce::FloatVectorOperations::findMinAndMax (in, numSamples);
        // Negating the minimum counts negative excursions: a range of -0.8 to 0.5 raises the peak
        // to 0.8.
        samplePeak = std::max ({ samplePeak, -range.getStart(), range.getEnd() });
        // The interpolator's output goes through the 256-entry stretchPeaks, so each call takes at
        // most that many samples and the largest value written is kept.
        for (int start = 0; start < numSamples; start += static_cast<int> (stretchPeaks.size()))
        {
            const int count = juce::jmin (static_cast<int> (stretchPeaks.size()), numSamples - start);
            libebur128Filters[ch].pushBlock (in + start, count, stretchPeaks.data());
            for (int i = 0; i < count; ++i)
                largestLibebur128Peak = std::max (largestLibebur128Peak, stretchPeaks[static_cast<size_t> (i)]);
        }
    }
}

LoudnessReading ReferenceMeter::reading() const
{
    LoudnessReading r;
    r.integratedLufs = loudness.integratedLufs();
    // Counts every frame added, so 96000 frames at 48 kHz read 2 s.
    r.durationSeconds = static_cast<double> (frames) / rate;
    r.sampleRate = rate;
    r.channels = channels;
    if (scope == Scope::search)
    {
        r.loudnessRangeLu = r.maxMomentaryLufs = r.maxShortTermLufs = std::numeric_limits<double>::quiet_NaN();
        r.truePeakDbtp = r.libebur128TruePeakDbtp = r.samplePeakDbfs = std::numeric_limits<double>::quiet_NaN();
        return r;
    }

    r.loudnessRangeLu = loudness.loudnessRangeLu();
    r.maxMomentaryLufs = loudness.maxMomentaryLufs();
    r.maxShortTermLufs = loudness.maxShortTermLufs();
    r.truePeakDbtp = decibels (largestTruePeak);
    // libebur128 gives the larger of its interpolated and its sample peak.
    r.libebur128TruePeakDbtp = decibels (std::max (largestLibebur128Peak, samplePeak));
    r.samplePeakDbfs = decibels (samplePeak);
    return r;
}
