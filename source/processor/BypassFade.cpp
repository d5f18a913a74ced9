/*
 * Crossfades between the chain's output and the delayed input. settledOn decides whether a fade is
 * under way, dryCopyOf copies the input into a stereo scratch, and mix ramps bypassPosition one
 * step per sample toward the target.
 */
#include "processor/BypassFade.h"

void BypassFade::prepare (double sampleRate, int maxBlock)
{
    dryScratch.setSize (2, juce::jmax (1, maxBlock));
    // Step per sample: at 48 kHz a 20 ms fade is 960 samples, so each step is 1/960; the jmax
    // guards a zero rate.
    step = 1.0 / juce::jmax (1.0, fadeSeconds * sampleRate);
    started = false;
}

void BypassFade::release() { dryScratch.setSize (0, 0); }

bool BypassFade::settledOn (bool bypassed) noexcept
{
    if (! started)
    {
        // The first block adopts the requested state fully, with no fade.
        started = true;
        target = bypassed;
        bypassPosition = bypassed ? 1.0 : 0.0;
    }
    return bypassed == target && bypassPosition == (bypassed ? 1.0 : 0.0);
}

juce::AudioBuffer<float>& BypassFade::dryCopyOf (const juce::AudioBuffer<float>& input)
{
    const int numSamples = input.getNumSamples();
    // Only a block longer than prepared for can make this allocate.
    dryScratch.setSize (2, numSamples, false, false, true);
    for (int ch = 0; ch < 2; ++ch)
        dryScratch.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, numSamples);
    return dryScratch;
}

void BypassFade::mix (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry, bool bypassed,
                      int latency) noexcept
{
    if (! bypassed && target && bypassPosition >= 1.0)
        bypassPosition = 1.0 + juce::jmax (0, latency) * step; // hold the input while the stale samples pass
    target = bypassed;

    const int numSamples = wet.getNumSamples();
    const int channels = juce::jmin (2, wet.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        bypassPosition = bypassed ? juce::jmin (1.0, bypassPosition + step) : juce::jmax (0.0, bypassPosition - step);
        const auto dryGain = static_cast<float> (juce::jmin (1.0, bypassPosition));
        // Two products, so that either end gives one signal exactly.
        for (int ch = 0; ch < channels; ++ch)
            wet.setSample (ch, i, wet.getSample (ch, i) * (1.0f - dryGain) + dry.getSample (ch, i) * dryGain);
    }
}
