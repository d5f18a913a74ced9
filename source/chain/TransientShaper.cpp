/*
 * Shapes transients per channel with a gain driven by two envelopes of a low-passed copy of the
 * signal. Each block, transientSettingsFor turns the controls and mode into amounts and one-pole
 * coefficients. process then runs the band filter, a fast and a slow follower, transientTargetDb
 * and a smoothed gain sample by sample, with both channels carried in lanes. The envelopes, the
 * gain in dB and the filter state carry over between blocks.
 */
#include "chain/TransientShaper.h"

#include "chain/StageHelpers.h"
#include "engines/VectorClones.h"

namespace
{
/** What the shaper works with for one block. */
struct TransientSettings
{
    bool active;
    float attackScale; // A
    float sustainCut;  // dB taken off a settled tail with full weight: (1 − S) × the mode's scale
    float boost;       // B
    float upperDb, lowerDb;
    float bandHz;
    float attackCoef, releaseCoef, slowCoef, smoothCoef;
};

float coefficientForMs (double ms, double sampleRate) noexcept { return onePoleCoefficient (ms * 0.001, sampleRate); }

TransientSettings transientSettingsFor (const ChainBlock& block) noexcept
{
    const auto& c = block.controls;
    const auto& p = block.params.transient;
    const bool live = block.flags.isLive;
    const bool on = c.punchOn;
    const double fs = block.sampleRate;

    TransientSettings s {};
    // The shaper only works while the punch is on and attack or sustain is away from its rest
    // position; otherwise process lets the gain glide back to 0 dB.
    s.active = on && (c.attack > 1.0e-5f || c.sustain < 0.999f);

    const float attackCurve = std::pow (std::pow (macro::logCurve (c.attack), 0.54f), 0.82f);
    s.attackScale = (live ? 1.0f : 0.4f) * std::min (1.0f, 1.16f * attackCurve);

    const float sustainShape = std::pow (macro::logCurve (c.sustain), live ? 0.72f : 0.85f);
    // Example, live with attackScale 1 and sustainShape 0: (0.42 + 0.18) × 5.5 = 3.3 dB; outside
    // live mode the most is 0.12 × 3.2 = 0.384 dB.
    s.sustainCut = (1.0f - sustainShape) * (live ? (0.42f * s.attackScale + 0.18f) * 5.5f : 0.12f * 3.2f);
    // A held sustain lengthens the slow envelope from 5 ms at sustainShape 0 to 200 ms at 1.
    s.slowCoef = coefficientForMs (5.0 + 195.0 * sustainShape, fs);

    s.bandHz = on ? juce::jlimit (70.0f, 340.0f, p.bandHz) : 160.0f;

    const float snap = std::pow (on ? p.snap : 0.58f, 0.62f);
    // Snap 1 gives a 0.2 ms attack and 6.5 ms release; snap 0 gives 2.4 ms and 38 ms.
    s.attackCoef = coefficientForMs (2.4 - 2.2 * snap, fs);
    s.releaseCoef = coefficientForMs (38.0 - 31.5 * snap, fs);
    s.smoothCoef = coefficientForMs (on ? 2.8 + 23.2 * std::pow (p.smooth, 0.88f) : 13.158594, fs);

    const float ceiling = std::pow (on ? p.ceiling : 0.62f, 0.72f);
    s.boost = live ? 3.1f * ceiling + 3.35f : 1.8f * ceiling + 2.05f;
    s.upperDb = live ? 3.9f * ceiling + 3.5f : 2.0f * ceiling + 2.2f;
    s.lowerDb = live ? -4.2f : -2.8f;
    return s;
}

/** The gain in dB that the two envelopes ask for: a lift while fast runs ahead of slow, a cut on
    the settled tail. */
FloatLanes transientTargetDb (FloatLanes fast, FloatLanes slow, const TransientSettings& s) noexcept
{
    const FloatLanes zero {}, one = lanesOf (1.0f), fifth = lanesOf (0.2f);
    const FloatLanes lead = fast - slow;
    // r reaches 1 when fast is about three times slow, since the lead is then twice slow and is
    // halved.
    const FloatLanes r = (lead < zero ? zero : lead) / (slow + 2.5e-5f) * 0.5f;
    // Well ahead: the full lift and a fifth of the cut; a little ahead: both in proportion; else the cut.
    const FloatLanes attack = r > one ? lanesOf (s.attackScale) : (r > zero ? r * s.attackScale : zero);
    const FloatLanes twice = 2.0f * r;
    // For 0 < r ≤ 0.5 the cut weight falls from 1 to 0.2 as 1 − 1.6·r, and it stays at 0.2 above
    // that.
    const FloatLanes partialWeight = twice <= one ? one - 0.8f * twice : fifth;
    FloatLanes tailWeight = r > one ? fifth : (r > zero ? partialWeight : one);
    // The tail weight shrinks further while fast is above slow, so the cut acts fully only once
    // the envelopes meet.
    const FloatLanes settled = slow / (fast + 1.0e-6f);
    tailWeight *= settled < one ? settled : one;
    return limitLanes (s.lowerDb, s.upperDb, attack * s.boost - s.sustainCut * tailWeight);
}

// ln(10) / 20: a gain in decibels times this is its natural logarithm.
constexpr float nepersPerDecibel = 0.115129254649702f;
} // namespace

//==============================================================================
void TransientShaper::prepare (const juce::dsp::ProcessSpec& spec)
{
    *transientBandFilters[0].coefficients =
        juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (spec.sampleRate, 160.0f, 0.707f);
    // Both filters share one coefficient object, so redesigning the first in process retunes the
    // second.
    transientBandFilters[1].coefficients = transientBandFilters[0].coefficients;
    reset(); // filter states, envelopes and gains back to rest
    // Set after reset, which marks the band as undesigned, because the filters were just designed
    // at 160 Hz.
    transientBandHz = 160.0f;
}

void TransientShaper::reset() noexcept
{
    for (auto& filter : transientBandFilters)
        filter.reset();
    transientFast = {};
    transientSlow = {};
    transientGainDb = {};
    // An impossible frequency forces process to redesign the band filter on its next block.
    transientBandHz = -1000.0f;
}

VANTORA_VECTOR_CLONES void TransientShaper::process (juce::AudioBuffer<float>& buffer, const ChainBlock& block) noexcept
{
    const auto s = transientSettingsFor (block);
    if (std::abs (s.bandHz - transientBandHz) > 0.2f)
    {
        *transientBandFilters[0].coefficients =
            juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (block.sampleRate, s.bandHz, 0.707f);
        transientBandHz = s.bandHz;
    }

    auto band = InlineBiquad::startLanes (transientBandFilters);
    // Lanes 2 and 3 are unused; they start at zero and get a gain of 1.
    FloatLanes fast { transientFast[0], transientFast[1], 0.0f, 0.0f };
    FloatLanes slow { transientSlow[0], transientSlow[1], 0.0f, 0.0f };
    FloatLanes gainDb { transientGainDb[0], transientGainDb[1], 0.0f, 0.0f };
    const FloatLanes attackCoef = lanesOf (s.attackCoef), releaseCoef = lanesOf (s.releaseCoef);
    forEachSampleInLanes (buffer,
                          [&] (FloatLanes& x) noexcept
                          {
                              const auto detected = absLanes (band.process (x));
                              FloatLanes targetDb {};
                              if (s.active)
                              {
                                  fast += (detected - fast) * (fast < detected ? attackCoef : releaseCoef);
                                  slow += (detected - slow) * s.slowCoef;
                                  // Below about 4e-6 on both envelopes the target stays 0 dB, so
                                  // near silence does not produce gain from the envelope ratio.
                                  const auto audible = (slow > 4.0e-6f) | (fast > 4.0e-6f);
                                  targetDb = audible ? transientTargetDb (fast, slow, s) : targetDb;
                              }
                              else
                              {
                                  fast -= fast * s.releaseCoef;
                                  slow -= slow * s.slowCoef;
                              }
                              gainDb += (targetDb - gainDb) * s.smoothCoef;
                              // 10^(dB/20), at half the cost of pow
                              const auto nepers = gainDb * nepersPerDecibel;
                              // Example: 6 dB is 0.691 nepers, and exp of that is about 1.995.
                              x *= FloatLanes { std::exp (nepers[0]), std::exp (nepers[1]), 1.0f, 1.0f };
                          });
    transientFast = { fast[0], fast[1] };
    transientSlow = { slow[0], slow[1] };
    transientGainDb = { gainDb[0], gainDb[1] };
    InlineBiquad::finishLanes (band, transientBandFilters);
}
