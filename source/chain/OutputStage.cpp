/*
 * Runs the end of the chain in a fixed order across two entry points. runAutoGainAndAssist brings
 * the level back toward the input's and steps the loudness assist toward a target.
 * runFromOutputGains applies the output gain and pad, then the listening simulation, the final
 * low-pass, the oversampled ceiling with its hard clip, the true-peak guard and the meters. The
 * assist reads its own analyzer before the output gains, while the meters use a separate analyzer
 * after the guard. Smoothing is set as time constants and turned into per-block steps, so the
 * host's block size does not change the response.
 */
#include "chain/OutputStage.h"

#include "chain/StageHelpers.h"
#include "engines/VectorClones.h"

namespace
{
struct OutputTarget
{
    float lufs;
    float liveOffsetDb;
    float nominalCeilingDb;
};

// Custom, Live PA, YouTube -14 LUFS, Streaming Safe, Broadcast -23 LUFS.
constexpr OutputTarget outputTargets[] { { -14.0f, 0.0f, 0.0f },
                                         { -12.0f, -1.0f, -0.8f },
                                         { -14.0f, -2.2f, -1.0f },
                                         { -16.0f, -3.5f, -1.2f },
                                         { -23.0f, -8.5f, -2.0f } };

struct ListeningRow
{
    float mix, cutoffHz, gainDb;
};

// Small Speaker, Small Room, Large Room.
constexpr ListeningRow listeningRows[] { { 0.64f, 3600.0f, -1.0f },
                                         { 0.44f, 5000.0f, 0.15f },
                                         { 0.58f, 2700.0f, 0.45f } };

struct CeilingShape
{
    float ceiling, threshold, knee;
};

constexpr float meterFloorLufs = -70.0f;
constexpr float finalLowPassHz = 18000.0f;

// Smoothing as time constants, so that the host's block size does not change the sound; each equals
// the per-block step it replaces at 512 samples and 48 kHz (0.08, 0.22 and 0.4 dB per block).
constexpr double assistSeconds = 0.12795;         // -(512 / 48000) / ln (1 - 0.08)
constexpr double displayedBlockSeconds = 0.04293; // -(512 / 48000) / ln (1 - 0.22)
constexpr float truePeakFallDbPerSecond = 37.5f;  // 0.4 dB × 48000 / 512
// The assist's short-term term follows about a bar of music, not each hit and the gap after it.
constexpr double assistBlockSeconds = 1.5;

float gainOf (float db) noexcept { return juce::Decibels::decibelsToGain (db, -100.0f); }

const OutputTarget& targetOf (const OutputParams& params) noexcept
{
    // An out-of-range target falls back to the nearest row instead of reading past the table.
    return outputTargets[juce::jlimit (0, 4, params.target)];
}

bool hasTarget (const OutputParams& params) noexcept { return params.target != 0; }

bool meterActive (const OutputParams& params) noexcept { return params.loudnessMeter || hasTarget (params); }

float ceilingDb (const OutputParams& params) noexcept
{
    // The lower of the two ceilings wins. Example: a nominal −1 dB with a limiter ceiling of −0.3
    // dB gives −1 dB.
    return juce::jmin (targetOf (params).nominalCeilingDb, params.limiterCeilingDb);
}

/** 1 - e^(-N / (seconds · fs)): a per-sample time constant applied once per block. */
float perBlockCoefficient (int numSamples, double seconds, double sampleRate) noexcept
{
    const double span = seconds * sampleRate;
    // Example: 512 samples with 0.2 s at 48 kHz gives a span of 9600 and a coefficient of about
    // 0.052. Spans at or below one sample count as 1.
    return static_cast<float> (1.0 - std::exp (-numSamples / (span > 1.0 ? span : 1.0)));
}

/** Gain (dB) that brings the processed level back toward the input level, with a 1 dB dead band,
    partial correction and limits of -4 and +3 dB. */
float autoGainTargetDb (float inLevel, float outLevel) noexcept
{
    // Near-silent input or output gives no correction, so a pause does not pump the gain.
    if (inLevel <= 0.005f || outLevel <= 0.005f)
        return 0.0f;
    const float ratio = inLevel / (outLevel + 1.0e-4f);
    const float d = ratio > 0.0f ? 20.0f * std::log10 (ratio) : -100.0f;
    if (d <= -100.0f)
        return -4.0f;
    if (std::abs (d) <= 1.0f)
        return 0.0f;
    // Example: input 0.1 and output 0.05 give d ≈ 6 dB and a boost of (6 − 1) × 0.55 = 2.75 dB.
    // The reverse gives −(5 × 0.45) = −2.25 dB.
    const float corrected = d > 0.0f ? (d - 1.0f) * 0.55f : (d + 1.0f) * 0.45f;
    return juce::jlimit (-4.0f, 3.0f, corrected);
}

float assistTargetDb (const OutputParams& params, bool isLive, float measuredLufs, float blockLufs) noexcept
{
    if (! hasTarget (params))
        return 0.0f;

    const auto& target = targetOf (params);
    // A reading at or below −55 LUFS counts as no reading, so silence does not drive the assist.
    const bool measured = measuredLufs > -55.0f;
    if (isLive)
    {
        // Live sets are only ever turned down by the assist.
        const float correction =
            meterActive (params) && measured ? juce::jlimit (-6.0f, 0.0f, 0.35f * (target.lufs - measuredLufs)) : 0.0f;
        return target.liveOffsetDb + correction;
    }

    if (params.loudnessMatch && measured)
        return juce::jlimit (-6.0f, 6.0f, 0.42f * (target.lufs - (0.32f * measuredLufs + 0.68f * blockLufs)));
    // Without loudness match the assist only turns down. Example: −10 LUFS against −14 gives −1.12
    // dB.
    return measured ? juce::jlimit (-6.0f, 0.0f, 0.28f * (target.lufs - measuredLufs)) : 0.0f;
}

float outputPad (const ChainBlock& block) noexcept
{
    if (! block.flags.isLive)
        return 1.0f;
    constexpr float pads[] { 1.0f, 0.70794578f, 0.50118723f }; // 0, -3, -6 dB: 10^(-0.15), 10^(-0.3)
    return pads[juce::jlimit (0, 2, block.params.output.pad)];
}

CeilingShape ceilingShape (const OutputParams& params) noexcept
{
    if (! params.limiterOn)
        return { 1.0f, 0.94f, 0.06f }; // a safety clip that still keeps full scale

    const float linear = gainOf (ceilingDb (params));
    // Ceilings below 0.05 linear (about −26 dB) use this fixed shape.
    if (linear < 0.05f)
        return { 0.05f, 0.039f, 0.011f };
    const float ceiling = juce::jmin (1.0f, linear);
    // Example: a −1 dB ceiling is about 0.891 linear, giving a threshold of 0.695 and a knee of
    // 0.196.
    const float threshold = 0.78f * ceiling;
    return { ceiling, threshold, juce::jmax (1.0e-4f, ceiling - threshold) };
}

void softClip (juce::dsp::AudioBlock<float>& block, const CeilingShape& s) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const float magnitude = std::abs (x[i]);
            if (magnitude <= s.threshold)
                continue;
            // Below the threshold samples pass untouched. Above it, tanh bends them toward
            // threshold + knee, which equals the ceiling, and the jmin caps them there; copysign
            // restores the sign.
            const float shaped = s.threshold + s.knee * std::tanh ((magnitude - s.threshold) / s.knee);
            x[i] = std::copysign (juce::jmin (s.ceiling, shaped), x[i]);
        }
    }
}

void hardClip (juce::AudioBuffer<float>& buffer, float ceiling) noexcept
{
    // The hard clip after the soft clip holds every sample at the ceiling after the way back from
    // oversampling.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clip (buffer.getWritePointer (ch), buffer.getReadPointer (ch), -ceiling, ceiling,
                                           buffer.getNumSamples());
}

void resetFilters (std::array<InlineFirstOrderTpt, 2>& filters) noexcept
{
    for (auto& f : filters)
        f.reset();
}

void prepareLowPasses (std::array<InlineFirstOrderTpt, 2>& filters, double sampleRate, juce::uint32 maxBlock,
                       float cutoffHz)
{
    for (auto& f : filters)
    {
        // Each filter is prepared for one channel; the arrays hold one filter for each side of the
        // stereo pair.
        f.prepare ({ sampleRate, maxBlock, 1 });
        f.setType (InlineFirstOrderTpt::Type::lowpass);
        f.setCutoffFrequency (cutoffHz);
        f.reset();
    }
}
} // namespace

//==============================================================================
float outputTargetLufsFor (const OutputParams& params) noexcept { return targetOf (params).lufs; }

float outputGainFor (const ChainBlock& block, float assistDb) noexcept
{
    const auto& params = block.params.output;
    // The limiter's own ceiling below the target's lowers the level by the difference.
    const float trimDb =
        params.limiterOn ? juce::jmin (0.0f, ceilingDb (params) - targetOf (params).nominalCeilingDb) : 0.0f;
    // Example: limiter on, a target ceiling of −1 dB and a user ceiling of −3 dB give a −2 dB
    // trim. A user ceiling above the target's gives no trim.
    const float gainDb = params.outputGainDb + assistDb + trimDb;
    return gainOf (gainDb) * outputPad (block);
}

//==============================================================================
void AutoGain::reset() noexcept
{
    gain = 1.0f;
    // Equal starting levels make the first target 0 dB, so the auto-gain starts neutral.
    inLevel = outLevel = 0.08f;
}

void AutoGain::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block, double inputEnergy,
                        double outputEnergy) noexcept
{
    const auto n = block.numSamples;
    const auto fs = block.sampleRate;
    const bool active = ! block.flags.rawMode && block.params.output.autoGain && block.params.output.dynamicsOn;
    if (! active)
    {
        // While inactive, no gain is applied to the buffer; it only eases toward unity with a 0.2
        // s time constant, so switching back on starts near 1.
        gain += (1.0f - gain) * perBlockCoefficient (n, 0.2, fs);
        return;
    }

    const float k = perBlockCoefficient (n, 0.6, fs);
    const auto levelOf = [n] (double energy)
    { return static_cast<float> (std::sqrt (juce::jmax (energy, 0.0) / juce::jmax (1, n))); };
    inLevel += (levelOf (inputEnergy) - inLevel) * k;
    outLevel += (levelOf (outputEnergy) - outLevel) * k;

    const float target = gainOf (autoGainTargetDb (inLevel, outLevel));
    // Turning down reacts faster than turning up.
    const double seconds = gain > target ? 0.08 : 0.12;
    // One gain per block, reached with a 0.08 s step when turning down and 0.12 s when turning up.
    gain += (target - gain) * perBlockCoefficient (n, seconds, fs);
    buffer.applyGain (gain);
}

//==============================================================================
void LoudnessAssist::prepare (const juce::dsp::ProcessSpec& spec)
{
    assistBlockLoudness.prepare (spec.sampleRate, assistBlockSeconds);
    reset();
}

void LoudnessAssist::reset() noexcept
{
    measuredLufs = meterFloorLufs;
    assistBlockLoudness.reset();
    assistDb = 0.0f;
}

void LoudnessAssist::setReadings (float lufs, float blockLufs) noexcept
{
    measuredLufs = lufs;
    // An outside reading can replace both the long reading and the block loudness, for example to
    // restore state.
    assistBlockLoudness.reset (blockLufs);
}

float LoudnessAssist::process (const juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                               LoudnessAnalyzer& analyzer) noexcept
{
    // The assist reads the level here, before the output gains; the published meters read the output.
    const auto& params = block.params.output;
    if (meterActive (params))
    {
        // When the analyzer has no new value, the last reading is kept.
        measuredLufs = analyzer.process (buffer).value_or (measuredLufs);
        assistBlockLoudness.process (buffer);
    }
    else
    {
        measuredLufs = meterFloorLufs;
        assistBlockLoudness.reset();
    }

    const float target = assistTargetDb (params, block.flags.isLive, measuredLufs, assistBlockLoudness.current());
    // The assist moves toward its target with a time constant of about 0.128 s; at 512 samples and
    // 48 kHz that is 8% of the gap per block.
    assistDb += (target - assistDb) * perBlockCoefficient (block.numSamples, assistSeconds, block.sampleRate);
    return assistDb;
}

//==============================================================================
void ListeningSimulator::prepare (const juce::dsp::ProcessSpec& spec)
{
    prepareLowPasses (listeningFilters, spec.sampleRate, spec.maximumBlockSize,
                      belowNyquist (4200.0f, spec.sampleRate));
}

void ListeningSimulator::reset() noexcept { resetFilters (listeningFilters); }

void ListeningSimulator::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block) noexcept
{
    const int row = block.params.output.speaker;
    if (row <= 0)
    {
        // Resetting while bypassed means switching back on starts with empty filters rather than
        // an old signal.
        resetFilters (listeningFilters);
        return;
    }

    const auto& r = listeningRows[juce::jlimit (1, 3, row) - 1];
    const float gain = gainOf (r.gainDb);
    for (auto& filter : listeningFilters)
        filter.setCutoffFrequency (belowNyquist (r.cutoffHz, block.sampleRate));
    forEachSampleOfBothChannels (buffer,
                                 [this, &r, gain] (int ch, float& x) noexcept
                                 {
                                     auto& filter = listeningFilters[static_cast<size_t> (ch)];
                                     // Example: Small Speaker keeps 36% of the signal, adds 64%
                                     // low-passed at 3.6 kHz, then lowers the result by 1 dB.
                                     x = (x * (1.0f - r.mix) + filter.processSample (0, x) * r.mix) * gain;
                                 });
}

//==============================================================================
void FinalLowPass::prepare (const juce::dsp::ProcessSpec& spec)
{
    // At rates whose Nyquist frequency lies at or below 18 kHz the filter stays below it.
    prepareLowPasses (filters, spec.sampleRate, spec.maximumBlockSize,
                      juce::jmin (finalLowPassHz, static_cast<float> (0.45 * spec.sampleRate)));
}

void FinalLowPass::reset() noexcept { resetFilters (filters); }

VANTORA_VECTOR_CLONES void FinalLowPass::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // The filter state moves into vector lanes for the loop and back into the filters afterward.
    auto lowPass = InlineFirstOrderTpt::startLowPassLanes (filters);
    forEachSampleInLanes (buffer, [&lowPass] (FloatLanes& x) noexcept { x = lowPass.process (x); });
    InlineFirstOrderTpt::finishLanes (lowPass, filters);
}

//==============================================================================
void Ceiling::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto maxBlock = static_cast<int> (spec.maximumBlockSize);
    limiterPath.prepare (maxBlock);
    ceilingDryPath.prepare (maxBlock);
    // The dry path starts idle, so the first blend resets it before its round trip.
    ceilingDryRunning = false;
    dry.prepare (2, maxBlock);
}

void Ceiling::reset() noexcept
{
    limiterPath.reset();
    ceilingDryPath.reset();
    ceilingDryRunning = false;
}

void Ceiling::release()
{
    reset();
    dry.release();
}

VANTORA_VECTOR_CLONES float Ceiling::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block)
{
    const auto& params = block.params.output;
    const float amount = params.limiterAmount;
    // The dry blend runs only with the limiter on and its amount below 0.999; with the limiter off
    // only the safety clip remains.
    const bool blend = params.limiterOn && amount < 0.999f;
    if (blend)
    {
        dry.capture (buffer);
        // The dry copy goes through its own oversampling round trip, so it carries the same
        // filtering and delay as the limited path it is blended with.
        matchDryToOversampling (buffer);
    }
    // The flag records whether the dry path ran this block; the next block reads it to decide on a
    // reset.
    ceilingDryRunning = blend;

    const auto shape = ceilingShape (params);
    // The soft clip runs on the upsampled signal inside the limiter path.
    limiterPath.process (juce::dsp::AudioBlock<float> (buffer),
                         [&shape] (juce::dsp::AudioBlock<float>& up) noexcept { softClip (up, shape); });
    hardClip (buffer, shape.ceiling);

    if (blend)
        dry.blendInto (buffer, amount);
    // The ceiling in use is returned so that the true-peak guard works to the same level.
    return shape.ceiling;
}

void Ceiling::matchDryToOversampling (const juce::AudioBuffer<float>& block) noexcept
{
    // A round trip that starts now begins from silence rather than from a long-gone signal.
    if (! ceilingDryRunning)
        ceilingDryPath.reset();
    ceilingDryPath.roundTrip (dry.capturedFor (block));
}

//==============================================================================
void OutputMeters::prepare (const juce::dsp::ProcessSpec& spec)
{
    truePeakMeter.prepare (spec.sampleRate);
    outputBlockLoudness.prepare (spec.sampleRate, displayedBlockSeconds);
    readings = {};
}

void OutputMeters::reset() noexcept
{
    truePeakMeter.reset();
    outputBlockLoudness.reset();
    readings = {};
}

void OutputMeters::resetHolds (LoudnessAnalyzer& analyzer) noexcept
{
    analyzer.reset();
    truePeakMeter.reset();
    // Only the long reading and the true-peak hold fall back to their floors; the block loudness
    // is kept.
    readings.loudnessLufs = meterFloorLufs;
    readings.truePeakDb = -90.0f;
}

OutputReadings OutputMeters::process (const juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                                      LoudnessAnalyzer& analyzer) noexcept
{
    if (! meterActive (block.params.output))
    {
        outputBlockLoudness.reset();
        // Floors stand in while the meter is off: −70 LUFS for both loudness readings and −90 dBTP
        // for the peak.
        readings = { meterFloorLufs, meterFloorLufs, -90.0f };
        return readings;
    }

    readings.loudnessLufs = analyzer.process (buffer).value_or (readings.loudnessLufs);
    readings.blockLoudnessDb = outputBlockLoudness.process (buffer);

    // Only a reading above the falling hold changes it.
    const auto fall = truePeakFallDbPerSecond * static_cast<float> (block.numSamples / block.sampleRate);
    const float falling = readings.truePeakDb - fall;
    // The falling hold, as a linear gain, is passed to the meter together with the buffer.
    const float reading = TruePeakMeter::toDbtp (truePeakMeter.measure (buffer, gainOf (falling)));
    readings.truePeakDb = juce::jmax (reading, falling);
    return readings;
}

//==============================================================================
void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    autoGain.prepare (spec);
    assistAnalyzer.prepare (spec);
    assist.prepare (spec);
    listening.prepare (spec);
    finalLowPass.prepare (spec);
    ceiling.prepare (spec);
    guard.prepare (spec.sampleRate);
    outputAnalyzer.prepare (spec);
    meters.prepare (spec);
}

void OutputStage::release()
{
    autoGain.release();
    assist.release();
    listening.release();
    finalLowPass.release();
    ceiling.release();
    // The guard is reset rather than released; the other parts release their own resources.
    guard.reset();
    meters.release();
}

float OutputStage::runAutoGainAndAssist (juce::AudioBuffer<float>& buffer, const ChainBlock& block, double inputEnergy,
                                         double outputEnergy)
{
    autoGain.process (buffer, block, inputEnergy, outputEnergy); // step 19
    return assist.process (buffer, block, assistAnalyzer);       // step 20
}

OutputReadings OutputStage::runFromOutputGains (juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                                                float assistDb)
{
    buffer.applyGain (outputGainFor (block, assistDb));             // step 21
    listening.process (buffer, block);                              // step 22
    finalLowPass.process (buffer);                                  // step 23
    // The ceiling runs first, and the ceiling it returns is handed straight to the guard.
    guard.process (buffer, ceiling.process (buffer, block));        // step 24
    auto readings = meters.process (buffer, block, outputAnalyzer); // step 25
    // The target is added after metering so the display can show it beside the readings.
    readings.targetLufs = outputTargetLufsFor (block.params.output);
    return readings;
}
