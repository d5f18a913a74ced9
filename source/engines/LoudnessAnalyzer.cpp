/*
 * Measures gated loudness of a stereo stream. process K-weights each sample and adds the squared
 * channels into the current block. Once blockLength samples have gathered, completeBlock stores
 * the block's loudness in a 600-entry ring. integratedLoudness averages the ring as powers twice:
 * first over entries above the absolute gate, then over those within relativeGateLu of that first
 * mean. prepare must run first, so that blockLength and the filter designs match the rate.
 */
#include "engines/LoudnessAnalyzer.h"
#include "engines/VectorClones.h"

namespace
{
constexpr float absoluteGateLufs = -70.0f;
constexpr float relativeGateLu = 10.0f;
constexpr double powerFloor = 1.0e-12;

float loudnessOfPower (double meanPower) noexcept
{
    // Mean power is floored at 1e-12 before the log, so silence gives 10*(-12) - 0.691 = -120.691
    // LUFS, which the absolute gate then drops; a mean power of 1 gives -0.691.
    return 10.0f * std::log10 (static_cast<float> (juce::jmax (meanPower, powerFloor))) - 0.691f;
}

// Inverse of loudnessOfPower, so that gating can average blocks as powers: -0.691 LUFS maps back
// to 1.
double powerOfLoudness (float lufs) noexcept { return std::pow (10.0, (static_cast<double> (lufs) + 0.691) / 10.0); }
} // namespace

void KWeightingFilters::prepare (double sampleRate)
{
    // From the framework's biquad designs at the running rate, one set shared by both channels.
    const auto highPassDesign = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 38.0f, 0.5f);
    const auto shelfDesign =
        juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, 1500.0f, 0.707f, 1.5848932f);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        highPass[ch].coefficients = highPassDesign;
        shelf[ch].coefficients = shelfDesign;
    }
    reset();
}

void KWeightingFilters::reset() noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        highPass[ch].reset();
        shelf[ch].reset();
    }
}

void LoudnessAnalyzer::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // 400 ms rounded to whole samples and at least 1 (44100 Hz gives 17640), so completeBlock
    // never divides by zero.
    blockLength = juce::jmax (1, juce::roundToInt (0.4f * static_cast<float> (sampleRate)));

    kWeighting.prepare (sampleRate);
    reset();
}

void LoudnessAnalyzer::reset() noexcept
{
    energySum = 0.0;
    sampleCount = 0;
    history.fill (absoluteGateLufs);
    historyWrite = 0;
    historyCount = 0;
    kWeighting.reset();
}

VANTORA_VECTOR_CLONES std::optional<float> LoudnessAnalyzer::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    std::optional<float> reading;
    if (buffer.getNumChannels() < 1)
        return reading;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);

    // The filter state lives in the Run until finish writes it back into kWeighting.
    KWeightingFilters::Run weighting (kWeighting);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto weighted = weighting.process (left[i], right[i]);
        const float l = weighted[0], r = weighted[1];
        // Channel powers add, as in BS.1770: a one-channel buffer counts on both sides.
        energySum += static_cast<double> (l) * l + static_cast<double> (r) * r;

        // When one buffer completes several blocks, only the last block's reading is returned.
        if (++sampleCount >= blockLength)
            reading = completeBlock();
    }
    weighting.finish();
    return reading;
}

float LoudnessAnalyzer::completeBlock() noexcept
{
    history[static_cast<size_t> (historyWrite)] = loudnessOfPower (energySum / sampleCount);
    historyWrite = (historyWrite + 1) % historySize;
    historyCount = juce::jmin (historyCount + 1, historySize);

    energySum = 0.0;
    sampleCount = 0;
    return integratedLoudness();
}

float LoudnessAnalyzer::integratedLoudness() const noexcept
{
    const auto ungated = gatedMean (std::numeric_limits<float>::lowest());
    if (ungated.count == 0)
        return absoluteGateLufs;

    // For example, an ungated mean of -20 LUFS drops blocks below -30 LUFS from the second mean.
    const auto gated = gatedMean (ungated.lufs - relativeGateLu);
    return gated.count > 0 ? gated.lufs : ungated.lufs;
}

LoudnessAnalyzer::GatedMean LoudnessAnalyzer::gatedMean (float floorLufs) const noexcept
{
    // Walks the ring in place: nothing is allocated at block boundaries.
    double powerSum = 0.0;
    int count = 0;
    for (int i = 0; i < historyCount; ++i)
    {
        const float h = history[static_cast<size_t> (i)];
        // The gate is strict: a block at exactly -70 LUFS is left out.
        if (h > absoluteGateLufs && h >= floorLufs)
        {
            powerSum += powerOfLoudness (h);
            ++count;
        }
    }
    return { count, count > 0 ? loudnessOfPower (powerSum / count) : absoluteGateLufs };
}
