/*
 * Measures the loudness of the dry input and of the processed output, and follows their difference
 * in dB with two block-rate smoothers: one for the gain applied to the dry signal and one for the
 * on-screen reading. When comparing, it crossfades the processed block toward the latency-aligned
 * input read from the delay ring, with that gain applied. `prepare` must run before the rest, and
 * `measureInput` feeds the dry meter from each input block before `process` measures the processed
 * one.
 */
#include "processor/DryCompare.h"

namespace
{
// Below this either side is silence (or nearly): the difference stays where it was.
constexpr float heardLufs = -60.0f;
} // namespace

void DryCompare::prepare (double rate)
{
    sampleRate = rate;
    // Per-sample fade increment, so a full 0→1 crossfade takes fadeSeconds·rate samples: at 48 kHz
    // that is 960 samples and a step of about 0.00104. The jmax keeps the divisor at least 1.
    fadeStep = static_cast<float> (1.0 / juce::jmax (1.0, fadeSeconds * rate));
    dryLoudness.prepare (rate, windowSeconds);
    processedLoudness.prepare (rate, windowSeconds);
    reset();
}

void DryCompare::reset() noexcept
{
    dryLoudness.reset();
    processedLoudness.reset();
    position = target = 0.0f;
    gainDb = differenceDb = shownDb = 0.0f;
}

void DryCompare::measureInput (const juce::AudioBuffer<float>& input) noexcept { dryLoudness.process (input); }

void DryCompare::followDifference (int numSamples) noexcept
{
    const float dry = dryLoudness.current(), wet = processedLoudness.current();
    // The difference is updated only while both meters read above -60 LUFS, and it is clamped to
    // ±30 dB.
    if (dry > heardLufs && wet > heardLufs)
        differenceDb = juce::jlimit (-maxGainDb, maxGainDb, wet - dry);
    const auto follow = [this, numSamples] (float& value, double seconds)
    {
        // One-pole coefficient for a whole block, so the time constant holds whatever the block
        // size: 512 samples at 48 kHz with 0.3 s gives k = 1 − e^(−512/14400) ≈ 0.035.
        const auto k = 1.0 - std::exp (-numSamples / juce::jmax (1.0, seconds * sampleRate));
        value += static_cast<float> (k) * (differenceDb - value);
    };
    follow (gainDb, gainSeconds);
    follow (shownDb, shownSeconds);
}

bool DryCompare::process (juce::AudioBuffer<float>& processed, const DelayRing& ring, int latency,
                          bool comparing) noexcept
{
    processedLoudness.process (processed);
    // The gain from before this block's update, so mixDry can ramp from it to the new gain rather
    // than jump.
    const float gainFrom = gainDb;
    followDifference (processed.getNumSamples());
    target = comparing ? 1.0f : 0.0f;
    // The block is left untouched once the fade has fully returned to the processed signal and no
    // comparison is wanted.
    if (position <= 0.0f && target <= 0.0f)
        return false;
    mixDry (processed, ring, juce::jmax (0, latency), gainFrom);
    return true;
}

void DryCompare::mixDry (juce::AudioBuffer<float>& processed, const DelayRing& ring, int latency,
                         float gainFrom) noexcept
{
    const int n = processed.getNumSamples();
    const int channels = juce::jmin (2, processed.getNumChannels());
    const float from = juce::Decibels::decibelsToGain (gainFrom), to = juce::Decibels::decibelsToGain (gainDb);
    const float startPosition = position;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = processed.getWritePointer (ch);
        float p = startPosition;
        for (int i = 0; i < n; ++i)
        {
            // Moves linearly toward the target by one fadeStep per sample, stopping exactly at it.
            p = target > p ? juce::jmin (target, p + fadeStep) : juce::jmax (target, p - fadeStep);
            // A linear gain ramp that reaches `to` on the block's last sample (i = n−1).
            const float gain = from + (to - from) * static_cast<float> (i + 1) / static_cast<float> (n);
            const float dry = ring.holds (i, latency) ? ring.delayed (ch, i, latency) * gain : 0.0f;
            // At full position the output is the dry signal alone; otherwise it is a linear
            // crossfade weighted by p.
            out[i] = p >= 1.0f ? dry : out[i] + (dry - out[i]) * p;
        }
        // Each channel restarts from startPosition, so all channels fade alike; the stored
        // position is the final value.
        position = p;
    }
}
