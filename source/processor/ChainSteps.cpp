// The chain's steps as the processor runs them: each hands its stage the block and the state the
// stage needs, so that no stage reaches back into the processor.
#include "processor/PluginProcessor.h"

#include "chain/SpaceStage.h"
#include "engines/AdaptiveHitEngine.h"
#include "engines/AnalogEqEngine.h"
#include "engines/LinearPhaseEqEngine.h"
#include "engines/LoudnessAnalyzer.h"
#include "engines/ModernReverb.h"
#include "engines/MultibandDynamics.h"

// DynamicsStage
void QuorinProcessor::designGlueCompressor (const ChainBlock& block) { dynamics.design (block); }

void QuorinProcessor::runMultibandDynamics (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // The multiband engine is owned by the processor and is lent to the stage for this call only.
    dynamics.runMultiband (buffer, block, *multibandDynamics);
}

void QuorinProcessor::runGlueCompressor (juce::AudioBuffer<float>& buffer, const ChainBlock& block, bool multibandRan)
{
    // multibandRan tells the glue stage whether the multiband pass already ran in this block.
    dynamics.runGlue (buffer, block, multibandRan);
}

// Enhancers
void QuorinProcessor::runAirExciter (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float deEsserEnvelope)
{
    // The envelope comes from the EQ pass's de-esser, letting the exciter follow sibilance found
    // earlier in the chain.
    airExciter.process (buffer, block, deEsserEnvelope);
}

void QuorinProcessor::applyBodyMakeup (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // The same makeup gain runChain applies at its body-makeup step.
    buffer.applyGain (bodyMakeupGain (block)); // leaves a block marked silent alone
}

void QuorinProcessor::runSubHarmonics (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    subHarmonics.process (buffer, block);
}

void QuorinProcessor::runKickSub (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    kickSub.process (buffer, block);
}

// OutputStage
void QuorinProcessor::runAutoGain (juce::AudioBuffer<float>& buffer, const ChainBlock& block, double inputEnergy,
                                   double outputEnergy)
{
    // The energies measured before and after the chain let the auto gain compare the two levels.
    autoGain.process (buffer, block, inputEnergy, outputEnergy);
}

float QuorinProcessor::runMeteringAndAssist (const juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // The target is stored before the assist runs, so readers of outputTargetLufs see the value
    // this block used.
    outputTargetLufs.store (outputTargetLufsFor (block.params));
    return loudnessAssist.process (buffer, block, *loudnessAnalyzer);
}

void QuorinProcessor::applyOutputGains (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float assistDb)
{
    buffer.applyGain (outputGainFor (block, assistDb));
}

void QuorinProcessor::runListeningSimulator (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    listening.process (buffer, block);
}

void QuorinProcessor::runFinalLowPass (juce::AudioBuffer<float>& buffer) { finalLowPass.process (buffer); }

float QuorinProcessor::runCeiling (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // The returned ceiling is the one runTruePeakGuard is handed afterwards.
    return outputCeiling.process (buffer, block);
}

void QuorinProcessor::runTruePeakGuard (juce::AudioBuffer<float>& buffer, float ceiling) noexcept
{
    // The clip limits samples; between them the reconstructed wave (and any dry blended back) can
    // still pass the ceiling, which the guard holds.
    truePeakGuard.process (buffer, ceiling);
}

void QuorinProcessor::runOutputMeters (const juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // Each of the three readings is stored in its own atomic.
    const auto readings = outputMeters.process (buffer, block, *outputLoudnessAnalyzer);
    loudnessLufs.store (readings.loudnessLufs);
    blockLoudnessDb.store (readings.blockLoudnessDb);
    truePeakDb.store (readings.truePeakDb);
}

// SpaceStage
DuckingLevels QuorinProcessor::measureDuckingLevel (const juce::AudioBuffer<float>& buffer,
                                                    const ChainBlock& block) const noexcept
{
    return space::measureDucking (buffer, block);
}

void QuorinProcessor::runSpaceStage (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float duckLevel)
{
    // duckLevel is the value measureDuckingLevel returned for this block, before the reverb ran.
    space::process (buffer, block, duckLevel, *liveReverb, *flavourReverb);
}

// ToneEqStage
void QuorinProcessor::designEq (const ChainBlock& block) { tone.design (block, *analogEq); }

EqPassResult QuorinProcessor::runEqPass (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float cuppedAmount)
{
    return tone.runEqPass (buffer, block, cuppedAmount, *analogEq);
}

void QuorinProcessor::runLinearPhaseEq (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // isNonRealtime is passed on, so the linear-phase stage knows whether this is offline
    // processing.
    tone.runLinearPhase (buffer, block, *linearPhaseEq, isNonRealtime());
}

// InputStage
void QuorinProcessor::runInputStage (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // The input stage processes the buffer in place.
    input.process (buffer, block);
}

// SaturationStage
void QuorinProcessor::runSaturationStage (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    saturation.process (buffer, block);
}

// TransientShaper
void QuorinProcessor::runTransientShaper (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    transientShaper.process (buffer, block);
}

// WidthStage
void QuorinProcessor::runWidthStage (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    // The width stage processes the buffer in place.
    width.process (buffer, block);
}
