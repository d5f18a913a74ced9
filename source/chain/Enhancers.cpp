/*
 * Computes the body makeup gain and adds three enhancer signals to the buffer. The first is an air
 * exciter that saturates a 9.8 kHz high-passed band. The second is a sub-harmonic shaper built on
 * a one-pole low-pass. The third is a 50 Hz sine for kicks, gated by the hit detector. Each keeps
 * per-channel filter, power or envelope state across blocks and reads the block's controls on
 * every call. State run in vector lanes is loaded at the start of process and stored back at the
 * end.
 */
#include "chain/Enhancers.h"

#include "chain/MicrophoneVoicing.h"
#include "chain/StageHelpers.h"
#include "engines/RationalTanh.h"
#include "engines/VectorClones.h"

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

float airExciterAmount (const ChainBlock& block, float deEsserEnvelope) noexcept
{
    const auto& p = block.params.enhancers;
    const float eqFactor = p.eqOn ? p.eqAmount : 1.0f;
    // Voice mode gives 0.48 × 0.72 = 0.3456; otherwise 0.62 with the pop filter and 0.82 without
    // it.
    const float modeFactor = block.flags.voiceMode ? 0.48f * 0.72f : (p.popFilter ? 0.62f : 0.82f);
    // A de-esser envelope of 0 leaves the duck at 1. From about 0.19 upward it bottoms out at
    // 0.55.
    const float duck = juce::jlimit (0.55f, 1.0f, 1.0f - 2.4f * deEsserEnvelope); // sibilance is not excited
    // Example: airAmt 1 with the EQ off, not voice and no pop filter gives 0.22 × 0.82 ≈ 0.18,
    // inside the 0.3 cap.
    return juce::jlimit (0.0f, 0.3f, (0.19f * block.controls.airAmt + 0.03f) * eqFactor * modeFactor * duck);
}

/** Per-sample decay of the kick sub envelope: a 75 ms time constant. */
float kickSubDecay (double sampleRate) noexcept
{
    // Example: at 48 kHz the time constant is 3600 samples, so the decay is about 0.99972 per
    // sample. The max keeps the divisor at 1 or more for very low rates.
    return static_cast<float> (std::exp (-1.0 / std::max (0.075 * sampleRate, 1.0)));
}
} // namespace

float bodyMakeupGain (const ChainBlock& block) noexcept
{
    const auto& p = block.params.enhancers;
    const auto& c = block.controls;
    const float low = microphoneVoicing (p.microphone).lowOffset;

    float body, loudness;
    if (block.flags.voiceMode)
    {
        loudness = 0.18f * c.loudAmt + 1.04f;
        body = 0.05f * low - 0.22f * (p.popFilter ? 0.015f : 0.0f) + 1.0f;
    }
    else
    {
        loudness = 0.2f * c.loudAmt + 1.02f + 0.08f * c.subAmt;
        body = 0.07f * c.subAmt + 1.02f + 0.05f * c.loudAmt + (low > 0.0f ? 0.04f * low : 0.0f);
    }
    // makeupAmount scales only the excess over unity. Example: not voice, all macros 0 and no low
    // offset give 1.02 × 1.02 = 1.0404, which becomes 1.0202 at makeupAmount 0.5.
    return (body * loudness - 1.0f) * p.makeupAmount + 1.0f;
}

//==============================================================================
void AirExciter::prepare (const juce::dsp::ProcessSpec& spec)
{
    *airHighPass[0].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (
        spec.sampleRate, belowNyquist (9800.0f, spec.sampleRate), 0.707f);
    // Both channel filters share one coefficient object, so one design serves both channels.
    airHighPass[1].coefficients = airHighPass[0].coefficients;
    reset();
}

void AirExciter::reset() noexcept
{
    for (auto& filter : airHighPass)
        filter.reset();
    // Clearing the power follower means the level starts at its 0.16 floor after a reset.
    airPower = {};
}

VANTORA_VECTOR_CLONES void AirExciter::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block,
                                                float deEsserEnvelope) noexcept
{
    const float amount = airExciterAmount (block, deEsserEnvelope);
    const float drive = 4.6f * block.controls.airAmt + 1.75f;
    const float powerCoef = onePoleCoefficient (0.026, block.sampleRate);

    auto highPass = InlineBiquad::startLanes (airHighPass);
    // Only the first two lanes carry state, one for each channel; the other two start at zero and
    // are not stored.
    FloatLanes power { airPower[0], airPower[1], 0.0f, 0.0f };
    forEachSampleInLanes (buffer,
                          [&highPass, &power, amount, drive, powerCoef] (FloatLanes& x) noexcept
                          {
                              const auto band = highPass.process (x);
                              // A one-pole follower of the band's power with a 26 ms time
                              // constant.
                              power += (band * band - power) * powerCoef;
                              // Faint air is still excited lightly; loud air fully.
                              const auto level = limitLanes (0.16f, 1.0f, 340.0f * sqrtLanes (power));
                              // The tanh of the driven band minus 94% of the band itself adds
                              // mostly the saturation's new content, not a louder copy of the
                              // band.
                              x += amount * level * (rationalTanh (drive * band) - 0.94f * band);
                          });
    // The lane state is written back so that the next block continues the filters and followers
    // without a jump.
    airPower = { power[0], power[1] };
    InlineBiquad::finishLanes (highPass, airHighPass);
}

void SubHarmonics::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double a = 1.0 / spec.sampleRate;
    // At 48 kHz, a ≈ 2.08e-5 s gives a one-pole coefficient of about 0.0199.
    subLowPassCoef = static_cast<float> (a / (a + 0.0010268061)); // about 155 Hz
    reset();
}

VANTORA_VECTOR_CLONES void SubHarmonics::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block) noexcept
{
    const float sub = block.controls.subAmt;
    const float drive = 3.4f * sub + 1.18f;
    // Example: subAmt 1 at full sub-harmonics amount gives 0.055 live and 0.055 × 0.45 ≈ 0.025
    // otherwise.
    const float amount =
        (0.01f + 0.045f * sub) * (block.flags.isLive ? 1.0f : 0.45f) * block.params.enhancers.subHarmonicsAmount;

    FloatLanes lowPassed { subLowPass[0], subLowPass[1], 0.0f, 0.0f };
    forEachSampleInLanes (buffer,
                          [&lowPassed, coefficient = subLowPassCoef, drive, amount] (FloatLanes& x) noexcept
                          {
                              lowPassed += (x - lowPassed) * coefficient;
                              // Only the difference between the saturated and the clean low band
                              // is added, so the low band itself keeps its level.
                              x += (rationalTanh (drive * lowPassed) - lowPassed) * amount;
                          });
    subLowPass = { lowPassed[0], lowPassed[1] };
}

void KickSub::reset() noexcept
{
    kickSubPhase = 0.0;
    kickSubEnv = 0.0f;
}

VANTORA_VECTOR_CLONES void KickSub::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block) noexcept
{
    const float decay = kickSubDecay (block.sampleRate);
    const int n = buffer.getNumSamples();

    if (! block.params.enhancers.adaptiveHit)
    {
        // The envelope keeps decaying while the switch is off, so switching back on starts from
        // the level it would have reached.
        for (int i = 0; i < n; ++i)
            kickSubEnv *= decay;
        return;
    }

    const auto& c = block.controls;
    // The target is the peak the envelope is pulled up to, the product of adaptCurve and the hit's
    // kick match, limited to 0..1.
    const float target = juce::jlimit (0.0f, 1.0f, c.adaptCurve * c.hit.kickMatch);
    const float scale = 0.06f * std::min (1.0f, 0.65f * c.subAmt + 0.35f);
    // 314.15927 is 2π × 50, so this is the phase step of a 50 Hz sine per sample.
    const double step = 314.15927 / block.sampleRate; // 50 Hz
    const int channels = stereoChannels (buffer);
    // With one channel, both pointers name channel 0 and the loop below writes only out[0].
    float* const out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };

    for (int i = 0; i < n; ++i)
    {
        // A peak hold: the envelope jumps up to the target at once and falls away with the 75 ms
        // decay.
        kickSubEnv = std::max (kickSubEnv * decay, target);
        kickSubPhase += step;
        if (kickSubPhase > twoPi)
            kickSubPhase -= twoPi;
        // The sine peaks at 0.06 when subAmt is 1 or more and at 0.021 when subAmt is 0.
        const auto o = static_cast<float> (std::sin (kickSubPhase)) * kickSubEnv * scale;
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] += o;
    }
}
