#pragma once

#include "chain/BlockControls.h"
#include "dsp/BlockLoudness.h"
#include "dsp/DrySnapshot.h"
#include "dsp/OversampledPath.h"
#include "dsp/TruePeakGuard.h"
#include "dsp/TruePeakMeter.h"
#include "engines/InlineTptFilters.h"
#include "engines/LoudnessAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The auto-gain: brings the processed level back toward the level entering the EQ pass. */
class AutoGain
{
public:
    void prepare (const juce::dsp::ProcessSpec&) { reset(); }
    void reset() noexcept;
    void release() { reset(); }

    /** The energies Σ 0.5·(L² + R²) of the chain's input and of its processed output this block. */
    void process (juce::AudioBuffer<float>& buffer, const ChainBlock& block, double inputEnergy,
                  double outputEnergy) noexcept;

    float currentGain() const noexcept { return gain; }

private:
    float gain = 1.0f;
    float inLevel = 0.08f;
    float outLevel = 0.08f;
};

/** The loudness assist: its own loudness reading, before the output gains, moves the output toward
    the target. */
class LoudnessAssist
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void release() { reset(); }

    /** Measures the block with the analyzer (the processor's engine) and returns the assist's gain
        in dB for this block. */
    float process (const juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                   LoudnessAnalyzer& analyzer) noexcept;

    float loudnessLufs() const noexcept { return measuredLufs; }
    float gainDb() const noexcept { return assistDb; }

    /** Puts the assist's readings where a test wants them. */
    void setReadings (float lufs, float blockLufs) noexcept;

private:
    float measuredLufs = -70.0f;       // the assist's own loudness reading
    BlockLoudness assistBlockLoudness; // its slow short-term term
    float assistDb = 0.0f;
};

/** The listening simulator: a speaker or room's low-pass blend and gain. */
class ListeningSimulator
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void release() { reset(); }

    void process (juce::AudioBuffer<float>& buffer, const ChainBlock& block) noexcept;

private:
    std::array<InlineFirstOrderTpt, 2> listeningFilters;
};

/** The last filter before the ceiling: an 18 kHz first-order low-pass. */
class FinalLowPass
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void release() { reset(); }

    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** One channel's filter, as prepared: for measuring the chain's click delay. */
    const InlineFirstOrderTpt& channelFilter() const noexcept { return filters[0]; }

private:
    std::array<InlineFirstOrderTpt, 2> filters;
};

/** The output ceiling: an oversampled soft clip and a hard clip at the ceiling, blended by limpct
    with a dry that went through the same oversampling. */
class Ceiling
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void release();

    /** Returns the level the ceiling held (linear), which its true-peak guard holds too. May grow
        the dry copy when a host exceeds the prepared block size. */
    float process (juce::AudioBuffer<float>& buffer, const ChainBlock& block);

private:
    void matchDryToOversampling (const juce::AudioBuffer<float>& block) noexcept;

    OversampledPath limiterPath;
    // Runs the dry through the same oversampling round trip (without the clipper), so that the
    // limpct blend does not comb against the oversampling filters' phase.
    OversampledPath ceilingDryPath;
    bool ceilingDryRunning = false;
    DrySnapshot dry;
};

/** What the output meters publish for a block. */
struct OutputReadings
{
    float loudnessLufs = -70.0f;
    float blockLoudnessDb = -70.0f;
    float truePeakDb = -90.0f;
    float targetLufs = -14.0f; // the output target's loudness
};

/** The output meters: integrated loudness (the processor's output analyzer, passed in), the block
    loudness and the held true peak, all of what leaves the plug-in. */
class OutputMeters
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void release() { reset(); }

    /** The block loudness goes on from this reading instead of from the floor. */
    void continueBlockLoudnessFrom (float db) noexcept { outputBlockLoudness.reset (db); }

    /** The integrated loudness and the true-peak hold start again; the block loudness goes on. */
    void resetHolds (LoudnessAnalyzer& analyzer) noexcept;

    OutputReadings process (const juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                            LoudnessAnalyzer& analyzer) noexcept;

private:
    BlockLoudness outputBlockLoudness;
    TruePeakMeter truePeakMeter;
    OutputReadings readings;
};

/** The output steps, in order: auto-gain, loudness assist, output gains, listening simulator,
    final low-pass, ceiling with its true-peak guard, and the meters of what leaves the plug-in. */
class OutputStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void release();

    /** Auto-gain and loudness assist: the energies Σ 0.5·(L² + R²) of the chain's input and of the
        signal entering this stage are the auto-gain's. Returns the assist's gain (dB) for the block. */
    float runAutoGainAndAssist (juce::AudioBuffer<float>& buffer, const ChainBlock& block, double inputEnergy,
                                double outputEnergy);
    /** The rest, from the output gains on, with the assist's gain: returns the meters' readings of
        the block as it leaves. A render that moves only the output gain replays these alone. */
    OutputReadings runFromOutputGains (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float assistDb);

    /** The block loudness goes on from this reading instead of from the floor. */
    void continueBlockLoudnessFrom (float db) noexcept { meters.continueBlockLoudnessFrom (db); }

    /** The meters' integrated loudness and true-peak hold start again (a listener's reset). */
    void resetMeters() noexcept { meters.resetHolds (outputAnalyzer); }

    /** The final low-pass as prepared, for measuring the chain's click delay. */
    const FinalLowPass& lowPass() const noexcept { return finalLowPass; }
    /** The true-peak guard's look-ahead, part of the chain's latency. */
    int guardLatency() const noexcept { return guard.latency(); }

private:
    AutoGain autoGain;
    LoudnessAnalyzer assistAnalyzer; // where the assist listens, before the output gains
    LoudnessAssist assist;
    ListeningSimulator listening;
    FinalLowPass finalLowPass;
    Ceiling ceiling;
    // The clip limits samples; between them the reconstructed wave (and any dry blended back) can
    // still pass the ceiling, which the guard holds.
    TruePeakGuard guard;
    LoudnessAnalyzer outputAnalyzer; // the output, for the meters
    OutputMeters meters;
};

/** The output target's loudness (LUFS) for these settings. */
float outputTargetLufsFor (const OutputParams& params) noexcept;

/** The output gains' product for the block: output gain, the assist's gain, the trim of a limiter
    ceiling below the target's, and the live pad. */
float outputGainFor (const ChainBlock& block, float assistDb) noexcept;
