/*
 * Runs the processor's per-block frame. prepareToPlay sizes every stage, builds the linear-phase
 * kernel and works out the fixed latency by sending a click through the chain's fixed filters.
 * processBlock turns away blocks that arrive unprepared or with extra channels, and repairs the
 * input. It then runs either the delayed bypass alone, the chain alone with the dry comparison, or
 * both crossfaded through bypassFade. runChain takes one parameter snapshot after the input
 * captures and runs the numbered steps in a fixed order. moduleFades, reportedLatency, the delay
 * rings and the published atomics carry state from block to block.
 */
#include "processor/PluginProcessor.h"

#include "chain/SpaceStage.h"
#include "chain/StageHelpers.h"
#include "processor/MacroMapping.h"

#include "engines/AdaptiveHitEngine.h"
#include "engines/AnalogEqEngine.h"
#include "engines/LinearPhaseEqEngine.h"
#include "engines/ModernReverb.h"
#include "engines/MultibandDynamics.h"

namespace
{
// A module switched off counts as active until its fade falls to 0.001, so its tail fades out
// instead of cutting.
constexpr float fadeFloor = 0.001f;

bool moduleActive (bool switchedOn, float fade) noexcept { return switchedOn || fade > fadeFloor; }

// Raw mode is the wildcard mode without its hybrid effects.
bool isRawMode (const ParameterSnapshot& params) noexcept
{
    return params.on (Param::wildcardmode) && ! params.on (Param::wildcardhybridfx);
}

// When chainmode is at index 0, the linear-phase EQ runs whenever the EQ is on; at index 1 or
// above it also needs lineareq. It never runs in raw mode.
bool linearPhaseRuns (const ParameterSnapshot& params) noexcept
{
    const bool isLive = params.index (Param::chainmode) >= 1;
    return params.on (Param::eqon) && (params.on (Param::lineareq) || ! isLive) && ! isRawMode (params);
}

float absolutePeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

void zeroNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    // A buffer flagged as cleared holds only zeros, so there is nothing to scan.
    if (buffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= std::numeric_limits<float>::max()))
                samples[i] = 0.0f;
    }
}

/** Where a click comes out of the chain's fixed filters in series: the Beast round trip (when asked),
    the final low-pass and the ceiling's round trip. None of them is linear-phase, so a click peaks
    later than their low-frequency delay; the chain reports the click's delay, which is what a host's
    alignment is checked with. */
int fixedClickDelay (bool throughBeast, const InlineFirstOrderTpt& finalLowPass)
{
    // The result is the index of the loudest sample, so it always lies between 0 and 255.
    constexpr int length = 256;
    juce::AudioBuffer<float> click (1, length);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto roundTrip = [&click]
    {
        OversampledPath path;
        path.prepare (length);
        path.roundTrip (juce::dsp::AudioBlock<float> (click));
    };

    if (throughBeast)
        roundTrip();
    // A copy, reset to rest, so that measuring leaves the live filter's state untouched.
    auto lowPass = finalLowPass;
    lowPass.reset();
    for (int i = 0; i < length; ++i)
        click.setSample (0, i, lowPass.processSample (0, click.getSample (0, i)));
    roundTrip();

    const auto* samples = click.getReadPointer (0);
    // On equal magnitudes max_element keeps the first, so ties resolve to the earlier sample.
    const auto loudest =
        std::max_element (samples, samples + length, [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return static_cast<int> (loudest - samples);
}

double summedMagnitude (const float* samples, int numSamples) noexcept
{
    // Sums absolute values in double, so that very long blocks keep small samples in the total.
    return sumInFourParts (numSamples, [samples] (int i) { return std::abs (static_cast<double> (samples[i])); });
}
} // namespace

//==============================================================================
void QuorinProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    // A host passing 0 still gets rings and scratch buffers of at least one sample.
    const auto maxBlock = juce::jmax (1, samplesPerBlock);
    // A nonzero preparedBlockSize is what processBlock reads as prepared.
    preparedBlockSize = maxBlock;
    const juce::dsp::ProcessSpec stereo { sampleRate, static_cast<juce::uint32> (maxBlock), 2 };

    input.prepare (stereo);
    analogEq->prepare (stereo);
    linearPhaseEq->prepare (stereo);
    tone.prepare (stereo);
    // The first block must already run the real kernel, so it is built here, where waiting is allowed.
    linearPhaseEq->rebuildNow (ToneEqStage::linearPhaseDesignFor (restingBlock (maxBlock)), {});
    saturation.prepare (stereo);
    transientShaper.prepare (stereo);
    dynamics.prepare (stereo);
    multibandDynamics->prepare (stereo);
    airExciter.prepare (stereo);
    subHarmonics.prepare (stereo);
    kickSub.prepare (stereo);
    width.prepare (stereo);
    space::prepareReverbs (*liveReverb, *flavourReverb, stereo);
    output.prepare (stereo);
    dryCompare.prepare (sampleRate);
    output.continueBlockLoudnessFrom (published.output.blockLoudnessDb.load()); // the published reading carries over
    prepareInputCaptures();
    adaptiveHitEngine->prepare (stereo);

    // beastPadLength is the extra click delay of the Beast path. If a click peaks at 5 without it
    // and at 12 with it, the pad is 7 and fixedLatency is 12 plus the guard latency. Beast on or
    // off, the chain therefore keeps one latency.
    const int withoutBeast = fixedClickDelay (false, output.lowPass().channelFilter());
    beastPadLength = fixedClickDelay (true, output.lowPass().channelFilter()) - withoutBeast;
    fixedLatency.store (beastPadLength + withoutBeast + output.guardLatency());
    beastLatencyPad.prepare (2, DelayRing::lengthFor (maxBlock, beastPadLength));
    // Sized for the largest latency the bypass can be asked to delay by, the one with the
    // linear-phase EQ running.
    bypassInputRing.prepare (2, DelayRing::lengthFor (maxBlock, LinearPhaseEqEngine::centreTap + fixedLatency.load()));
    bypassFade.prepare (sampleRate, maxBlock);

    morphOffsets = {};

    const auto params = readParameters();
    const auto onOff = [&params] (Param p) { return params.on (p) ? 1.0f : 0.0f; };
    // The fades start at the switches' states, so nothing fades in on the first block.
    moduleFades = { onOff (Param::dynamicson), onOff (Param::saturationon), onOff (Param::reverbon),
                    onOff (Param::widthon) };
    width.restartFadeAt (moduleFades.width);

    published.hit.hitClass.store (0);
    published.hit.confidence.store (0.0f);
    published.output.targetLufs.store (-14.0f);
    published.output.loudnessLufs.store (-70.0f);
    published.output.truePeakDb.store (-90.0f);

    // The host hears the latency the first block will have, not a change when playback starts.
    reportedLatency = latencyFor (makeBlockFlags (params, moduleFades));
    setLatencySamples (reportedLatency);
}

void QuorinProcessor::releaseResources()
{
    releaseInputCaptures();
    input.release();
    tone.release();
    linearPhaseEq->reset();
    saturation.release();
    transientShaper.release();
    dynamics.release();
    multibandDynamics->reset();
    airExciter.release();
    subHarmonics.release();
    kickSub.release();
    width.release();
    output.release();
    // Zero makes any later processBlock output silence until prepareToPlay runs again.
    preparedBlockSize = 0;

    bypassInputRing.release();
    bypassFade.release();
    beastLatencyPad.release();
    morphOffsets = {};
    published.hit.hitClass.store (0);
    published.hit.confidence.store (0.0f);
    published.output.targetLufs.store (-14.0f);
    setLatencySamples (0);
    // A negative latency is clamped to 0 wherever it is used as a delay.
    reportedLatency = -1;
}

//==============================================================================
void QuorinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Host mistakes: before prepareToPlay or after releaseResources the block comes out silent, and
    // only the two channels the chain is prepared for are processed (further ones are cleared).
    if (preparedBlockSize == 0)
        return outputSilence (buffer);
    if (buffer.getNumChannels() > 2)
    {
        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
        // Wraps the first two channels' existing memory, so the recursive call processes them in
        // place with two channels.
        juce::AudioBuffer<float> firstTwo (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples());
        return processBlock (firstTwo, midi);
    }

    if (! repairInput (buffer))
        return;
    resetMetersWhenAsked();

    // Either the host's bypass or the bypass parameter above 0.5 counts.
    const bool bypassed = hostBypass || rawParameterValues[static_cast<size_t> (Param::bypass)]->load() > 0.5f;
    if (bypassFade.settledOn (bypassed))
    {
        if (bypassed)
            return runBypass (buffer);
        // Feeding the ring even when not bypassed means a bypass switched on later delays
        // continuous audio.
        bypassInputRing.write (buffer, buffer.getNumSamples()); // the history a bypass switched on continues from
        dryCompare.measureInput (buffer);
        runChain (buffer, true);
        return compareWithDry (buffer);
    }

    // The bypass is switching: the chain and the delayed input both run, crossfaded (the captures
    // listen only when the switch leads out of bypass).
    auto& dry = bypassFade.dryCopyOf (buffer);
    // The captures listen only when the switch leads out of bypass, as the chain's output will be
    // heard alone afterwards.
    runChain (buffer, ! bypassed);
    if (outputStepsInput != nullptr)
        outputStepsInput->kept = false; // the block's output is not the output steps' alone
    // The dry copy is delayed by the reported latency, so it lines up with the chain's output
    // before mixing.
    bypassInputRing.delayInPlace (dry, dry.getNumSamples(), juce::jmax (0, reportedLatency));
    bypassFade.mix (buffer, dry, bypassed, reportedLatency);
    // Peaks are taken after the mix, since the mix, not the chain's output, is what leaves the
    // block.
    publishPeaks (buffer);
}

void QuorinProcessor::runChain (juce::AudioBuffer<float>& buffer, bool capturesListen)
{
    if (capturesListen)
        runInputCaptures (buffer); // step 1 (it may write parameters, so the snapshot follows it)

    const auto params = readParameters();
    // The fades advance once per block here, before the flags that depend on them are derived.
    auto block = blockFor (params, followModuleFades (params, buffer.getNumSamples()), buffer.getNumSamples());
    const auto& flags = block.flags;

    block.controls = mapMacroControls (params, flags, buffer); // step 2
    tone.design (block, *analogEq);                            // step 3
    dynamics.design (block);
    // Set before the stages run, so that bypass paths later in the block use this block's latency.
    updateLatency (flags); // step 4

    if (! flags.rawMode)
        input.process (buffer, block);                                           // step 5
    const auto cuppedAmount = input.followCuppedMic (block);                     // step 6
    const auto eqPass = tone.runEqPass (buffer, block, cuppedAmount, *analogEq); // step 7
    if (flags.linearPhaseActive)
        tone.runLinearPhase (buffer, block, *linearPhaseEq, isNonRealtime()); // step 8
    else
        tone.linearPhaseStopped();

    const bool colouring = ! flags.rawMode && ! flags.voiceMode;
    if (flags.beastActive)
        beastLatencyPad.write (buffer, block.numSamples); // keeps the pad's history in time for when Beast stops
    if (flags.saturationActive && colouring)
        saturation.process (buffer, block); // step 9
    if (! flags.beastActive)
        padBeastLatency (buffer);
    if (colouring)
        transientShaper.process (buffer, block); // step 10
    const bool multibandRuns = flags.dynamicsActive && ! flags.rawMode;
    if (multibandRuns)
        dynamics.runMultiband (buffer, block, *multibandDynamics); // step 11

    if (! flags.rawMode && params.on (Param::airknobon) && block.controls.airAmt > 0.001f)
        airExciter.process (buffer, block, eqPass.deEsserEnvelope); // step 12
    buffer.applyGain (bodyMakeupGain (block));                      // step 13 (a block marked silent stays so)
    if (colouring && block.controls.subAmt > 0.03f)
        subHarmonics.process (buffer, block); // step 14
    if (flags.isLive && colouring)
        kickSub.process (buffer, block); // step 15

    if (flags.widthActive && block.controls.widthAmt > 0.001f)
        width.process (buffer, block); // step 16
    // The glue compressor runs alone when multiband did not run, and after multiband only while
    // dynpct is below 0.35.
    if (flags.dynamicsActive && (! multibandRuns || params[Param::dynpct] < 0.35f))
        dynamics.runGlue (buffer, block, multibandRuns); // step 17

    // Ducking is measured before the reverb adds its own signal.
    const auto ducking = space::measureDucking (buffer, block);
    if (flags.reverbActive && colouring)
        space::process (buffer, block, ducking.duckLevel, *liveReverb, *flavourReverb); // step 18

    const auto assistDb = output.runAutoGainAndAssist (buffer, block, eqPass.inputEnergy, ducking.outputEnergy);
    if (outputStepsInput != nullptr)
    {
        // The copy is taken before the output steps, so they can be rerun on it later through the
        // other runOutputSteps overload.
        outputStepsInput->samples.makeCopyOf (buffer, true);
        outputStepsInput->assistDb = assistDb;
        outputStepsInput->kept = true;
    }
    runOutputSteps (buffer, block, assistDb);
}

void QuorinProcessor::runOutputSteps (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float assistDb)
{
    publishOutputReadings (output.runFromOutputGains (buffer, block, assistDb)); // steps 21 to 25
    sanitiseAndMeasurePeaks (buffer);                                            // step 26
}

void QuorinProcessor::runOutputSteps (juce::AudioBuffer<float>& samples, float assistDb)
{
    juce::ScopedNoDenormals noDenormals; // as processBlock runs them
    // Uses a resting block: the current fades and macro controls shaped without this block's
    // input.
    runOutputSteps (samples, restingBlock (samples.getNumSamples()), assistDb);
}

//==============================================================================
bool QuorinProcessor::repairInput (juce::AudioBuffer<float>& buffer)
{
    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    // Output channels beyond the host's inputs may hold leftover data, so they are cleared before
    // processing.
    if (! buffer.hasBeenCleared())
        for (int ch = numInputs; ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, numSamples);

    // With no inputs or no samples, the block is silenced and processBlock returns at once.
    if (numInputs == 0 || numSamples == 0)
    {
        outputSilence (buffer);
        return false;
    }

    // A non-finite input sample would stay in every recursive filter state for good.
    zeroNonFinite (buffer);

    if (buffer.getNumChannels() < 2)
        return true;

    // A microphone on one side of a stereo input is heard on both sides.
    if (numInputs == 1)
    {
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
        return true;
    }

    const double sumLeft = summedMagnitude (buffer.getReadPointer (0), numSamples);
    const double sumRight = summedMagnitude (buffer.getReadPointer (1), numSamples);

    // A side whose summed magnitude is under 1% of the other's is treated as dead and copied over.
    // For example, a left sum of 2.0 with a right sum of 0.015 copies left to right, since 0.015 <
    // 0.02. When both sides are silent, nothing is copied.
    if (sumLeft > 1.0e-7 && sumRight < 0.01 * sumLeft)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    else if (sumRight > 1.0e-7 && sumLeft < 0.01 * sumRight)
        buffer.copyFrom (0, 0, buffer, 1, 0, numSamples);

    return true;
}

void QuorinProcessor::outputSilence (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.clear();
    published.output.peakLeft.store (0.0f);
    published.output.peakRight.store (0.0f);
}

void QuorinProcessor::compareWithDry (juce::AudioBuffer<float>& buffer) noexcept
{
    // The result is true only when the comparison mixed dry into the output; otherwise the peaks
    // from step 26 stand.
    const bool mixed = dryCompare.process (buffer, bypassInputRing, reportedLatency, comparingWithDry.load());
    published.output.processedOverDryDb.store (dryCompare.processedOverDryDb());
    if (mixed)
        publishPeaks (buffer);
}

void QuorinProcessor::resetMetersWhenAsked() noexcept
{
    // A loudness meter starts again when the transport starts from a stop.
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            playing = position->getIsPlaying();
    // Only a change from stopped to playing counts as a start; without a play head, the transport
    // reads as stopped.
    const bool started = playing && ! transportWasPlaying;
    transportWasPlaying = playing;
    // exchange clears the request, so each request resets the meters once.
    if (meterResetRequested.exchange (false) || started)
        output.resetMeters();
}

void QuorinProcessor::runBypass (juce::AudioBuffer<float>& buffer)
{
    // The host delays the rest of the mix by the latency we report, so the bypassed input comes out
    // that late too; the ring carries the processed blocks' input, so switching is seamless in time.
    // The latency follows the settings while bypassed too (the linear-phase EQ switched off or on).
    updateLatency (makeBlockFlags (readParameters(), moduleFades));
    bypassInputRing.delayInPlace (buffer, buffer.getNumSamples(), juce::jmax (0, reportedLatency));
    publishPeaks (buffer);
}

void QuorinProcessor::padBeastLatency (juce::AudioBuffer<float>& buffer) noexcept
{
    beastLatencyPad.delayInPlace (buffer, buffer.getNumSamples(), beastPadLength);
}

ChainBlock QuorinProcessor::restingBlock (int numSamples) const noexcept
{
    const auto params = readParameters();
    auto block = blockFor (params, moduleFades, numSamples);
    block.controls = shapeMacroControls (params, block.flags.isLive, {}, {});
    return block;
}

ChainBlock QuorinProcessor::blockFor (const ParameterSnapshot& params, const ModuleFades& fades,
                                      int numSamples) const noexcept
{
    ChainBlock block;
    block.params = stageParamsFrom (params);
    block.fades = fades;
    block.flags = makeBlockFlags (params, fades);
    block.numSamples = numSamples;
    block.sampleRate = currentSampleRate;
    return block;
}

void QuorinProcessor::publishOutputReadings (const OutputReadings& readings) noexcept
{
    published.output.targetLufs.store (readings.targetLufs);
    published.output.loudnessLufs.store (readings.loudnessLufs);
    published.output.blockLoudnessDb.store (readings.blockLoudnessDb);
    published.output.truePeakDb.store (readings.truePeakDb);
}

ParameterSnapshot QuorinProcessor::readParameters() const noexcept
{
    ParameterSnapshot snapshot;
    for (size_t i = 0; i < snapshot.values.size(); ++i)
    {
        auto value = rawParameterValues[i]->load();
        // Choice parameters are rounded and clamped to a valid index: with 3 choices, 2.7 rounds
        // to 3 and is clamped to 2.
        if (const auto count = choiceCounts[i]; count > 0)
            value = static_cast<float> (juce::jlimit (0, count - 1, juce::roundToInt (value)));
        snapshot.values[i] = value;
    }
    return snapshot;
}

BlockFlags QuorinProcessor::makeBlockFlags (const ParameterSnapshot& params, const ModuleFades& fades) const noexcept
{
    BlockFlags flags;
    flags.isLive = params.index (Param::chainmode) >= 1;
    flags.rawMode = isRawMode (params);
    flags.voiceMode = params.on (Param::voicemode);
    flags.linearPhaseActive = linearPhaseRuns (params);
    flags.stageLive = flags.isLive && params.index (Param::venue) == 0;
    flags.notchesOn = flags.isLive && params.on (Param::antifeedback);
    flags.dynamicsActive = moduleActive (params.on (Param::dynamicson), fades.dynamics);
    flags.saturationActive = moduleActive (params.on (Param::saturationon), fades.saturation);
    flags.reverbActive = moduleActive (params.on (Param::reverbon), fades.reverb);
    flags.widthActive = moduleActive (params.on (Param::widthon), fades.width);
    // Beast needs live mode, a mixmode index above 0 and active saturation, and runs in neither
    // raw nor voice mode.
    flags.beastActive = flags.isLive && params.index (Param::mixmode) > 0 && flags.saturationActive && ! flags.rawMode
                        && ! flags.voiceMode;
    return flags;
}

ModuleFades QuorinProcessor::followModuleFades (const ParameterSnapshot& params, int numSamples) noexcept
{
    // A per-block one-pole with a 20 ms time constant, whatever the block size.
    const auto twentyMs = 0.02 * currentSampleRate;
    // At 48 kHz with 512-sample blocks, 20 ms is 960 samples, so k is about 0.53. Each fade moves
    // that share of the way toward its switch state. k is clamped to 0.02..1, and at rates where
    // 20 ms is at most one sample it becomes 1 and the fades jump.
    const auto step = twentyMs > 1.0 ? numSamples / twentyMs : static_cast<double> (numSamples);
    const auto k = static_cast<float> (juce::jlimit (0.02, 1.0, step));

    const auto follow = [&] (float& fade, Param p) { fade += ((params.on (p) ? 1.0f : 0.0f) - fade) * k; };
    follow (moduleFades.dynamics, Param::dynamicson);
    follow (moduleFades.saturation, Param::saturationon);
    follow (moduleFades.reverb, Param::reverbon);
    follow (moduleFades.width, Param::widthon);
    return moduleFades;
}

int QuorinProcessor::latencyFor (const BlockFlags& flags) const noexcept
{
    // The linear-phase EQ's centreTap is added only while it runs; the rest of the latency is
    // fixed at prepare.
    return (flags.linearPhaseActive ? LinearPhaseEqEngine::centreTap : 0) + fixedLatency.load();
}

void QuorinProcessor::updateLatency (const BlockFlags& flags) noexcept { reportedLatency = latencyFor (flags); }

void QuorinProcessor::publishLatency()
{
    BlockFlags flags;
    // Only linearPhaseActive matters to latencyFor, so the other flags are left at their defaults.
    flags.linearPhaseActive = linearPhaseRuns (readParameters());
    setLatencySamples (latencyFor (flags));
}

void QuorinProcessor::handleAsyncUpdate() { publishLatency(); }

void QuorinProcessor::sanitiseAndMeasurePeaks (juce::AudioBuffer<float>& buffer) noexcept
{
    zeroNonFinite (buffer);
    publishPeaks (buffer);
}

void QuorinProcessor::publishPeaks (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() == 0)
        return;
    const float left = absolutePeak (buffer, 0);
    published.output.peakLeft.store (left);
    // A one-channel buffer reports its left peak on both sides.
    published.output.peakRight.store (buffer.getNumChannels() > 1 ? absolutePeak (buffer, 1) : left);
}
