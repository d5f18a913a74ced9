/*
 * Measures loudness in fixed-duration windows that carry across block boundaries, smoothing each
 * window's value with a one-pole.
 */
#include "dsp/BlockLoudness.h"
#include "engines/VectorClones.h"

void BlockLoudness::prepare (double sampleRate, double smoothingSeconds) noexcept
{
    windowLength = juce::jmax (1, juce::roundToInt (512.0 * sampleRate / 48000.0));
    // Applied once per window, not per sample: at 48 kHz with 0.4 s, 1 − exp(−512/19200) ≈ 0.026.
    coefficient = static_cast<float> (1.0 - std::exp (-windowLength / (smoothingSeconds * sampleRate)));
    reset();
}

void BlockLoudness::reset (float lufs) noexcept
{
    windowPower = 0.0;
    windowCount = 0;
    smoothed = lufs;
}

VANTORA_VECTOR_CLONES float BlockLoudness::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 1)
        return smoothed;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        windowPower += static_cast<double> (left[i]) * left[i] + static_cast<double> (right[i]) * right[i];
        // A partial window waits for the next block to complete it.
        if (++windowCount < windowLength)
            continue;

        // The 1e-12 floor keeps a silent window at −120.691 rather than minus infinity.
        const auto b =
            10.0f * std::log10 (static_cast<float> (juce::jmax (windowPower / windowLength, 1.0e-12))) - 0.691f;
        smoothed += (b - smoothed) * coefficient;
        windowPower = 0.0;
        windowCount = 0;
    }
    return smoothed;
}
