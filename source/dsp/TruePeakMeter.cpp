/*
 * Measures the largest true-peak reading over a block for up to two channels, each with its own
 * BS.1770 interpolator kept across calls. For each channel it first bounds what any reading could
 * reach. If that cannot pass the floor, it only feeds the samples into the history and counts the
 * sample peak; otherwise it reads every sample in chunks of 256.
 */
#include "dsp/TruePeakMeter.h"
#include "engines/VectorClones.h"

void TruePeakMeter::prepare (double sampleRate) noexcept
{
    for (auto& interpolator : interpolators)
        interpolator.prepare (sampleRate);
}

void TruePeakMeter::reset() noexcept
{
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

VANTORA_VECTOR_CLONES float TruePeakMeter::measure (const juce::AudioBuffer<float>& buffer, float floor) noexcept
{
    float peak = 0.0f;
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        auto& interpolator = interpolators[static_cast<size_t> (ch)];
        const auto* samples = buffer.getReadPointer (ch);
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
        const float sampled = juce::jmax (-range.getStart(), range.getEnd());
        // Readings are built from this block's samples and the history before it, so the gain
        // bound times the larger of their peaks caps every reading. For example, with a bound of
        // 1.5 and peaks of 0.3, nothing can pass 0.45, so a floor of 0.5 skips the channel.
        if (interpolator.gainBound() * juce::jmax (sampled, interpolator.recentPeak()) <= floor)
        {
            interpolator.skip (samples, n);
            peak = juce::jmax (peak, sampled);
            continue;
        }
        for (int start = 0; start < n; start += static_cast<int> (stretchPeaks.size()))
        {
            const int count = juce::jmin (static_cast<int> (stretchPeaks.size()), n - start);
            interpolator.pushBlock (samples + start, count, stretchPeaks.data());
            for (int i = 0; i < count; ++i)
                peak = juce::jmax (peak, stretchPeaks[static_cast<size_t> (i)]);
        }
    }
    return peak;
}

float TruePeakMeter::toDbtp (float peak) noexcept
{
    // 1e-6 itself gives −120 dB, which jmax raises to −100, so every peak up to 1e-5 reads −100.
    if (peak < 1.0e-6f)
        return -100.0f;
    return juce::jmax (-100.0f, 20.0f * std::log10 (peak));
}
