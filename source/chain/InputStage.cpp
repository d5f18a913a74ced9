/*
 * Cleans up the chain's input with up to three steps per block. The first is a high-pass against
 * pops and rumble, which runs only in "Live Performance" and may be blended with a dry copy. The
 * second is a gate whose threshold follows the gate macro. The third is the input gain in dB.
 * Separately, followCuppedMic smooths the cupped-mic switch into a 0..1 amount, one step per call.
 */
#include "chain/InputStage.h"

#include "chain/StageHelpers.h"
#include "engines/VectorClones.h"

void InputStage::prepare (const juce::dsp::ProcessSpec& stereo)
{
    antiPopFilter.prepare (stereo);
    antiPopFilter.setType (InlineStateVariableTpt::Type::highpass);
    antiPopFilter.setCutoffFrequency (35.0f);
    antiPopFilter.reset();

    inputGate.prepare (stereo);
    inputGate.setAttack (1.0f);
    inputGate.setRelease (55.0f);
    inputGate.setRatio (8.0f);

    dry.prepare (static_cast<int> (stereo.numChannels), static_cast<int> (stereo.maximumBlockSize));
}

void InputStage::reset() noexcept
{
    antiPopFilter.reset();
    inputGate.reset();
}

void InputStage::release()
{
    reset();
    dry.release();
}

VANTORA_VECTOR_CLONES void InputStage::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    const auto& params = block.params.input;
    const bool isLive = block.flags.isLive;
    const int numSamples = buffer.getNumSamples();
    const auto perSample = [&buffer] (auto& processor)
    {
        forEachSampleOfBothChannels (buffer,
                                     [&processor] (int ch, float& x) noexcept { x = processor.processSample (ch, x); });
    };

    // Pops and rumble: a higher corner with the pop filter, higher still on a stage.
    const bool stage = params.venue == 0;
    // The cutoff is 35 Hz, 70 Hz with the pop filter, and 55 or 90 Hz on a stage. It is set every
    // block, even outside live mode, so antiPopCutoffHz always reports the current value.
    antiPopFilter.setCutoffFrequency ((params.popFilter ? 70.0f : 35.0f) + (stage ? 20.0f : 0.0f));
    if (isLive)
    {
        const float strength = params.antiPopAmount;
        const bool blend = strength < 0.999f;
        // A dry copy is taken only when the filter's output is to be blended, so full strength
        // costs no copy.
        if (blend)
            dry.capture (buffer);
        perSample (antiPopFilter);
        // snapToZero is called after every filtered block.
        antiPopFilter.snapToZero();
        if (blend)
            dry.blendInto (buffer, strength);
    }

    if (const float gateAmt = block.controls.gateAmt; gateAmt > 0.01f)
    {
        // Example: gateAmt 0.5 gives −53 dB live and −58 dB otherwise. Below 0.01 the gate does
        // not run at all.
        inputGate.setThreshold (isLive ? 54.0f * gateAmt - 80.0f : 28.0f * gateAmt - 72.0f);
        perSample (inputGate);
    }

    const float gain = juce::Decibels::decibelsToGain (params.inputGainDb);
    // The multiply is skipped when the gain is within 1e-5 of unity or when the buffer is marked
    // cleared.
    if (std::abs (gain - 1.0f) > 1.0e-5f && ! buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, numSamples);
}

float InputStage::followCuppedMic (const ChainBlock& block) noexcept
{
    // A small step per block (about 0.002 at 48 kHz): the correction fades in and out over seconds.
    const float target = block.params.input.cupped ? 1.0f : 0.0f;
    cuppedAmount += (target - cuppedAmount) * onePoleCoefficient (0.01, block.sampleRate);
    return cuppedAmount;
}
