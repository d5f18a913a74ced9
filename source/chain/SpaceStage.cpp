/*
 * Runs the two reverb buses, Live and Flavour, in place on the block, after measureDucking has
 * turned the incoming level into a duck amount. Each bus is skipped while its macro is at or under
 * 1e-4; otherwise its settings are its parameter column scaled by the macros and clamped, and its
 * wet level is a base gain reduced by ducking, times the reverb fade and the space amount.
 * prepareReverbs must run before process: it prepares each reverb, gives it its voicing and clears
 * it.
 */
#include "chain/SpaceStage.h"
#include "chain/StageHelpers.h"

#include "engines/ModernReverb.h"

namespace
{
constexpr float maxDuckLevel = 0.96f;

using ReverbSettings = ModernReverb::Params;

ReverbSettings liveSettings (const ChainBlock& block) noexcept
{
    const auto& p = block.params.space.live;
    const auto& c = block.controls;
    return { juce::jlimit (0.3f, 8.0f, p.decaySeconds * c.revDecayScale), juce::jlimit (0.0f, 120.0f, p.preDelayMs),
             juce::jlimit (1200.0f, 18000.0f, p.dampingHz * c.revDampingScale),
             juce::jlimit (20.0f, 2600.0f, p.lowCutHz * c.revLowCutScale),
             juce::jlimit (2600.0f, 20000.0f, p.highCutHz) };
}

ReverbSettings flavourSettings (const ChainBlock& block) noexcept
{
    const auto& p = block.params.space.flavour;
    const auto& c = block.controls;
    // The floor keeps the macros from shortening Flavour by more than 9 % live or 4 % in a mix: a
    // decay scale of 0.5 in a live set becomes 0.91, so a 10 s column gives 9.1 s.
    const float decayScale = juce::jmax (block.flags.isLive ? 0.91f : 0.96f, c.revDecayScale);
    return { juce::jlimit (0.3f, 45.0f, decayScale * p.decaySeconds), juce::jlimit (0.0f, 120.0f, p.preDelayMs),
             juce::jlimit (1200.0f, 18000.0f, c.revDampingScale * p.dampingHz),
             juce::jlimit (20.0f, 2600.0f, c.revLowCutScale * p.lowCutHz),
             juce::jlimit (2600.0f, 20000.0f, p.highCutHz) };
}

/** 1 - u, with a floor once the duck depth u passes its limit; no duck for a negative depth. */
float duckGain (float depth, float limit, float floor) noexcept
{
    if (depth < 0.0f)
        return 1.0f;
    // In every call here floor equals 1 − limit, so the curve meets its floor without a jump: with
    // limit 0.72, depth 0.8 gives 0.28, the same as depth 0.72.
    return depth > limit ? floor : 1.0f - depth;
}

/** Level curve of the raw Flavour knob: a gentle start below 0.2, then the full range. */
float flavourLevel (float f) noexcept
{
    // Both branches give 0.08 at f = 0.2, and f = 1 gives 1; f = 0.1 gives about 0.017.
    if (f < 0.2f)
        return 0.08f * std::pow (juce::jlimit (0.0f, 1.0f, f / 0.2f), 2.2f);
    return 0.08f + 0.92f * std::pow (juce::jlimit (0.0f, 1.0f, (f - 0.2f) / 0.8f), 1.65f);
}

float liveWet (const ChainBlock& block, float duckLevel) noexcept
{
    const float depth = block.params.space.duckLive * duckLevel;
    const float base = block.flags.isLive ? 0.034f : 0.024f;
    return base * block.controls.liveAmt * duckGain (depth, 0.995f, 0.005f);
}

float flavourWet (const ChainBlock& block, float duckLevel) noexcept
{
    const float duck = block.params.space.duckFlavour * juce::jlimit (0.0f, 1.0f, duckLevel);
    const float level = flavourLevel (block.controls.flavourRaw);
    // Live sets keep the Flavour tail out of the hits; a mix keeps at least 28 % of it.
    if (block.flags.isLive)
        return 0.118f * level * duckGain (0.88f * duck, 0.995f, 0.005f);
    return 0.105f * level * duckGain (0.42f * duck, 0.72f, 0.28f);
}

void runBus (ModernReverb& reverb, juce::dsp::AudioBlock<float>& audio, const ReverbSettings& s, float wet,
             float width) noexcept
{
    reverb.setParameters (s);
    reverb.process (audio, wet, width);
}
} // namespace

DuckingLevels space::measureDucking (const juce::AudioBuffer<float>& buffer, const ChainBlock& block) noexcept
{
    const int n = buffer.getNumSamples();
    const auto sumOfSquares = [n, &buffer] (int channel)
    {
        const auto* x = buffer.getReadPointer (channel);
        return sumInFourParts (n, [x] (int i) { return static_cast<double> (x[i]) * x[i]; });
    };

    const double left = sumOfSquares (0);
    const double right = buffer.getNumChannels() > 1 ? sumOfSquares (1) : left;
    const double k = block.flags.voiceMode ? 4.0 : 6.0;
    // Only the left channel sets the duck: a left RMS of 0.1 gives 0.6 outside voice mode and 0.4
    // in it, and an RMS of 0.2 gives 1.2, held at 0.96.
    const double level = k * std::sqrt (left / juce::jmax (1, n));
    // The second value is the mean of the channel energies, Σ 0.5·(L² + R²); a mono buffer counts
    // its one channel twice.
    return { static_cast<float> (juce::jlimit (0.0, static_cast<double> (maxDuckLevel), level)), 0.5 * (left + right) };
}

void space::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float duckLevel,
                     ModernReverb& liveReverb, ModernReverb& flavourReverb) noexcept
{
    juce::dsp::AudioBlock<float> audio (buffer);
    const float amount = block.fades.reverb * block.params.space.amount;
    const auto& c = block.controls;

    if (c.liveAmt > 1.0e-4f)
        runBus (liveReverb, audio, liveSettings (block), liveWet (block, duckLevel) * amount, c.liveWidthShaped);
    if (c.flavourAmt > 1.0e-4f)
        runBus (flavourReverb, audio, flavourSettings (block), flavourWet (block, duckLevel) * amount,
                c.flavourWidthShaped);
}

void space::prepareReverbs (ModernReverb& liveReverb, ModernReverb& flavourReverb, const juce::dsp::ProcessSpec& spec)
{
    liveReverb.prepare (spec);
    liveReverb.setVoicing (ModernReverb::liveVoicing());
    liveReverb.reset();
    flavourReverb.prepare (spec);
    flavourReverb.setVoicing (ModernReverb::flavourVoicing());
    flavourReverb.reset();
}
