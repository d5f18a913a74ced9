/*
 * Keeps a copy of a block so a stage's output can be mixed back with its unprocessed input:
 * capture stores the block in dry, the stage runs on the block, then blendInto or capturedFor
 * reads the stored copy. Both readers take their width and length from the block they are handed,
 * so they assume the last capture was of a block at least that long.
 */
#include "dsp/DrySnapshot.h"

void DrySnapshot::prepare (int numChannels, int maxBlockSize)
{
    dry.setSize (numChannels, maxBlockSize);
    dry.clear();
}

void DrySnapshot::release() { dry.setSize (0, 0); }

void DrySnapshot::capture (const juce::AudioBuffer<float>& block)
{
    const int numChannels = block.getNumChannels();
    const int numSamples = block.getNumSamples();

    // Reallocates only when this block is wider or longer than the buffer; old contents need not
    // be kept, since every sample read later is written below.
    if (dry.getNumChannels() < numChannels || dry.getNumSamples() < numSamples)
        dry.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (block.hasBeenCleared())
            juce::FloatVectorOperations::clear (dry.getWritePointer (ch), numSamples);
        else
            juce::FloatVectorOperations::copy (dry.getWritePointer (ch), block.getReadPointer (ch), numSamples);
    }
}

void DrySnapshot::blendInto (juce::AudioBuffer<float>& block, float amount) const noexcept
{
    const int lastDryChannel = dry.getNumChannels() - 1;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* out = block.getWritePointer (ch);
        // A block wider than the capture reuses its last channel, so a mono capture feeds both
        // sides of a stereo block.
        const auto* samples = dry.getReadPointer (juce::jmin (ch, lastDryChannel));
        // With amount 0.25, a wet 0.8 over a dry 0.4 gives 0.2 + 0.3 = 0.5; amount 1 keeps only
        // the output, 0 only the dry.
        for (int i = 0; i < block.getNumSamples(); ++i)
            out[i] = out[i] * amount + samples[i] * (1.0f - amount);
    }
}

juce::dsp::AudioBlock<float> DrySnapshot::capturedFor (const juce::AudioBuffer<float>& block) noexcept
{
    return juce::dsp::AudioBlock<float> (dry)
        .getSubsetChannelBlock (0, static_cast<size_t> (block.getNumChannels()))
        .getSubBlock (0, static_cast<size_t> (block.getNumSamples()));
}
