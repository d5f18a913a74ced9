/*
 * Runs the dynamics stage in two passes per block: the multiband engine, which is owned elsewhere
 * and passed in, and an inline glue compressor. Each pass is blended back toward a dry copy taken
 * just before it. prepare gives the glue its default settings, design retunes its ratio and
 * threshold from the block's macros, and the two run methods then process the buffer in place.
 * Both passes share one dry snapshot, so each capture replaces the last one.
 */
#include "chain/DynamicsStage.h"

#include "chain/StageHelpers.h"
#include "engines/MultibandDynamics.h"

namespace
{
void setGlueBallistics (InlineCompressor& glue) noexcept
{
    glue.setAttack (28.0f);
    glue.setRelease (148.0f);
}
} // namespace

void DynamicsStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    glueCompressor.prepare (spec);
    setGlueBallistics (glueCompressor);
    glueCompressor.setRatio (1.65f);
    glueCompressor.setThreshold (-18.0f);
    dry.prepare (2, static_cast<int> (spec.maximumBlockSize));
}

void DynamicsStage::reset() noexcept { glueCompressor.reset(); }

void DynamicsStage::release()
{
    reset();
    dry.release();
}

void DynamicsStage::design (const ChainBlock& block) noexcept
{
    const auto& c = block.controls;
    // Attack and release are the same every block; only the ratio and the threshold follow the
    // macros.
    setGlueBallistics (glueCompressor);
    // Example: loudAmt 0.5 with smartEff 0 gives a ratio of 0.31 + 1.26 = 1.57 when live and 0.14
    // + 1.12 = 1.26 otherwise. The threshold below is 1.85 − 20.5 = −18.65 dB.
    glueCompressor.setRatio (block.flags.isLive ? 0.62f * c.loudAmt + 1.26f + 0.17f * c.smartEff
                                                : 0.28f * c.loudAmt + 1.12f);
    glueCompressor.setThreshold (3.7f * c.loudAmt - 20.5f);
}

void DynamicsStage::runMultiband (juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                                  MultibandDynamics& multibandDynamics)
{
    const auto& c = block.controls;
    const auto& flags = block.flags;

    // The capture comes first, so the dry copy is the stage's input before the bands touch it.
    dry.capture (buffer);
    multibandDynamics.setParameters ({ c.loudAmt, c.smartEff, c.beastAmt, c.subAmt, c.detailAmt, c.smackAmt, c.airAmt,
                                       flags.voiceMode, flags.stageLive,
                                       juce::jlimit (0, 2, block.params.dynamics.lookahead), ! flags.isLive });
    multibandDynamics.process (buffer);

    // The band sum is an all-pass; a dry that skipped it would cancel against it near the splits. While
    // the module fades, the dry leans back to the untouched input, which the chain carries once the
    // stage stops.
    multibandDynamics.matchDryPhase (dry.capturedFor (buffer), block.fades.dynamics);

    // Example: fade 0.5 with dynamics amount 1 gives 0.5. At 0.999 or more the dry blend is
    // skipped and the processed signal stands alone.
    const float amount = block.fades.dynamics * block.params.dynamics.amount;
    if (amount < 0.999f)
        dry.blendInto (buffer, amount);
}

void DynamicsStage::runGlue (juce::AudioBuffer<float>& buffer, const ChainBlock& block, bool multibandRan)
{
    dry.capture (buffer);
    forEachSampleOfBothChannels (buffer,
                                 [this] (int ch, float& x) noexcept { x = glueCompressor.processSample (ch, x); });

    // After the multiband, the glue's share is capped at 35%. With fade 1 and amount 1 the mix
    // amount is 0.35; without the multiband it is 1, and the blend is skipped.
    const float amount = (multibandRan ? 0.35f : 1.0f) * block.fades.dynamics * block.params.dynamics.amount;
    if (amount < 0.999f)
        dry.blendInto (buffer, amount);
}
