/*
 * Measures loudness incrementally: add() cuts the samples at 100 ms boundaries and runs each
 * channel through one fourth-order K-weighting filter whose state carries across calls, summing
 * its squared output. completePart() turns each finished part into a channel-summed mean square in
 * a 30-entry ring, reads the 400 ms and 3 s means from it, tracks their maxima and stores those
 * above the absolute gate. The relative gates are applied only when integratedLufs() or
 * loudnessRangeLu() is read.
 */
#include "render/GatedLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The energy of a loudness, as BS.1770 relates them.
double energyOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

// Computed once at startup; blocks quieter than -70 LUFS are never stored.
const double absoluteGate = energyOf (-70.0);

/** libebur128's K-weighting at the rate: its high shelf and its high-pass, multiplied into one
    fourth-order filter (numerator b, denominator a with a[0] = 1). */
void designKWeighting (double sampleRate, std::array<double, 5>& b, std::array<double, 5>& a)
{
    double f0 = 1681.974450955533;
    const double gainDb = 3.999843853973347;
    double q = 0.7071752369554196;
    double k = std::tan (pi * f0 / sampleRate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    const std::array<double, 3> pb { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                                     (vh - vb * k / q + k * k) / a0 };
    const std::array<double, 3> pa { 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };

    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan (pi * f0 / sampleRate);
    a0 = 1.0 + k / q + k * k;
    const std::array<double, 3> rb { 1.0, -2.0, 1.0 };
    const std::array<double, 3> ra { 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };

    // Convolving the two second-order polynomials gives fourth-order ones; since pa[0] and ra[0]
    // are 1, a[0] is 1, which filterLanes relies on by leaving it out.
    b = { pb[0] * rb[0], pb[0] * rb[1] + pb[1] * rb[0], pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0],
          pb[1] * rb[2] + pb[2] * rb[1], pb[2] * rb[2] };
    a = { pa[0] * ra[0], pa[0] * ra[1] + pa[1] * ra[0], pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0],
          pa[1] * ra[2] + pa[2] * ra[1], pa[2] * ra[2] };
}
} // namespace

GatedLoudness::GatedLoudness (int numChannels, double sampleRate)
    : channels (juce::jlimit (1, 2, numChannels)),
      framesPer100ms (static_cast<int> ((static_cast<long long> (sampleRate) + 5) / 10))
{
    designKWeighting (sampleRate, b, a);
}

void GatedLoudness::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    while (numSamples > 0)
    {
        // Never crosses a part boundary: with 4800 per part, 4000 already in and 1024 new samples,
        // 800 finish the part and 224 start the next.
        const int count = juce::jmin (numSamples, framesPer100ms - framesInPart);
        filter (buffer, startSample, count);
        startSample += count;
        numSamples -= count;
        if ((framesInPart += count) == framesPer100ms)
            completePart();
    }
}

template <int lanes>
void GatedLoudness::filterLanes (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    std::array<const float*, lanes> in {};
    // A buffer with fewer channels than lanes repeats its last channel in the extra lane.
    for (int ch = 0; ch < lanes; ++ch)
        in[static_cast<size_t> (ch)] =
            buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), startSample);

    // Every channel's filter in its own lane, sample after sample (direct form II, as libebur128's),
    // its newest values first.
    std::array<std::array<double, lanes>, 4> v;
    std::array<double, lanes> sum;
    for (size_t ch = 0; ch < lanes; ++ch)
    {
        for (size_t k = 0; k < 4; ++k)
            v[k][ch] = state[k][ch];
        sum[ch] = sums[ch];
    }
    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t ch = 0; ch < lanes; ++ch)
        {
            const double x = static_cast<double> (in[ch][i]);
            const double v0 = x - a[1] * v[0][ch] - a[2] * v[1][ch] - a[3] * v[2][ch] - a[4] * v[3][ch];
            const double y = b[0] * v0 + b[1] * v[0][ch] + b[2] * v[1][ch] + b[3] * v[2][ch] + b[4] * v[3][ch];
            sum[ch] += y * y;
            v[3][ch] = v[2][ch];
            v[2][ch] = v[1][ch];
            v[1][ch] = v[0][ch];
            v[0][ch] = v0;
        }
    }
    for (size_t ch = 0; ch < lanes; ++ch)
    {
        for (size_t k = 0; k < 4; ++k)
            state[k][ch] = v[k][ch];
        sums[ch] = sum[ch];
    }
}

void GatedLoudness::filter (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (channels == 1)
        filterLanes<1> (buffer, startSample, numSamples);
    else
        filterLanes<2> (buffer, startSample, numSamples);
}

double GatedLoudness::meanOfLatestParts (int count) const
{
    double sum = 0.0;
    // The double modulo keeps the index non-negative: partsSeen 2 and back 3 read slot 29, still
    // zero before 3 s have passed.
    for (long long back = 1; back <= count; ++back)
        sum += latestParts[static_cast<size_t> (((partsSeen - back) % 30 + 30) % 30)];
    return sum / count;
}

void GatedLoudness::completePart()
{
    // With one channel sums[1] stays zero, so this is that channel's mean square.
    latestParts[static_cast<size_t> (partsSeen % 30)] = (sums[0] + sums[1]) / framesPer100ms;
    ++partsSeen;
    sums = {};
    framesInPart = 0;

    // Before the first 400 ms and 3 s the windows still hold the silence before the signal.
    const double momentary = meanOfLatestParts (4), shortTerm = meanOfLatestParts (30);
    maxMomentary = std::max (maxMomentary, momentary);
    maxShortTerm = std::max (maxShortTerm, shortTerm);
    // A 400 ms block after every part from the fourth on, so blocks overlap by 300 ms; 3 s blocks
    // come only every tenth part, once a second.
    if (partsSeen >= 4 && momentary >= absoluteGate)
        blockEnergies.push_back (momentary);
    if (partsSeen >= 30 && partsSeen % 10 == 0 && shortTerm >= absoluteGate)
        shortTermEnergies.push_back (shortTerm);
}

double GatedLoudness::loudnessOf (double energy)
{
    return energy > 0.0 ? 10.0 * std::log10 (energy) - 0.691 : -std::numeric_limits<double>::infinity();
}

double GatedLoudness::integratedLufs() const
{
    if (blockEnergies.empty())
        return -std::numeric_limits<double>::infinity();

    // One tenth of the mean energy (10 LU down): blocks at 1.0 and 0.05 give a gate of 0.0525, so
    // only the first counts and the result is -0.691 LUFS.
    const double relativeGate = std::accumulate (blockEnergies.begin(), blockEnergies.end(), 0.0)
                                / static_cast<double> (blockEnergies.size()) * 0.1;
    double gated = 0.0;
    int count = 0;
    for (const auto energy : blockEnergies)
        if (energy >= relativeGate)
        {
            gated += energy;
            ++count;
        }
    return count > 0 ? loudnessOf (gated / count) : -std::numeric_limits<double>::infinity();
}

double GatedLoudness::loudnessRangeLu() const
{
    if (shortTermEnergies.empty())
        return 0.0;

    auto sorted = shortTermEnergies;
    std::sort (sorted.begin(), sorted.end());
    const double relativeGate =
        std::accumulate (sorted.begin(), sorted.end(), 0.0) / static_cast<double> (sorted.size()) * 0.01;
    // Sorting lets lower_bound drop the blocks under the gate (a hundredth of the mean, 20 LU
    // down), leaving the gated ones as a sorted tail from first.
    const auto first = std::lower_bound (sorted.begin(), sorted.end(), relativeGate);
    const auto gated = static_cast<size_t> (sorted.end() - first);
    if (gated == 0)
        return 0.0;
    // Adds 0.5 and truncates: with 11 gated blocks the 95th percentile is index 10 and the 10th is
    // index 1.
    const auto percentile = [&] (double p)
    { return first[static_cast<std::ptrdiff_t> (static_cast<double> (gated - 1) * p + 0.5)]; };
    return loudnessOf (percentile (0.95)) - loudnessOf (percentile (0.1));
}
