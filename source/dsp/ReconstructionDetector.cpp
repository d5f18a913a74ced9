#include "dsp/ReconstructionDetector.h"
#include "engines/FloatLanes.h"
#include "engines/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-17 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

/** The half-sample phase of a 2× interpolator whose filter is a Kaiser-windowed sinc reaching `half`
    input samples either side: tap k weighs the samples k + 1/2 before and after the new point. Scaled
    so that the taps sum to 1, so a steady level reads as itself. */
template <size_t half>
std::array<float, half> halfSamplePhase (double beta)
{
    std::array<double, half> taps {};
    double sum = 0.0;
    for (size_t k = 0; k < half; ++k)
    {
        const double t = static_cast<double> (k) + 0.5;
        const double edge = t / static_cast<double> (half);
        const double window = besselI0 (beta * std::sqrt (1.0 - edge * edge)) / besselI0 (beta);
        taps[k] = std::sin (pi * t) / (pi * t) * window;
        sum += 2.0 * taps[k];
    }
    std::array<float, half> scaled {};
    for (size_t k = 0; k < half; ++k)
        scaled[k] = static_cast<float> (taps[k] / sum);
    return scaled;
}

// Designed on first use, so that no static of another file can reach them before they exist.
const std::array<float, ReconstructionDetector::longHalf>& longPhase()
{
    static const auto phase = halfSamplePhase<ReconstructionDetector::longHalf> (10.0);
    return phase;
}

const std::array<float, 4>& twoTimesPhase() // from 2× to 4×
{
    static const auto phase = halfSamplePhase<4> (5.5);
    return phase;
}

const std::array<float, 2>& fourTimesPhase() // from 4× to 8×
{
    static const auto phase = halfSamplePhase<2> (4.0);
    return phase;
}

// A crest between eighth-sample points stands at most 1/cos (π · 0.525 / 8) ≈ 2.2 % above the
// nearest point for content the long filter passes; the parabola's lift is held to this.
constexpr float largestLift = 1.03f;

/** The points half a sample after each of the line's samples `first` to `first + 8·groups − 1`, for
    the phase's filter centred there; `groups` runs of eight lanes make independent sums. */
template <size_t half, int groups>
void pointsBetween (const float* line, int first, const std::array<float, half>& phase, float* between) noexcept
{
    std::array<EightLanes, groups> sums {};
    for (size_t k = 0; k < half; ++k)
    {
        const float* before = line + first - static_cast<int> (k);
        const float* after = line + first + 1 + static_cast<int> (k);
#pragma GCC unroll 4
        for (int g = 0; g < groups; ++g)
            sums[static_cast<size_t> (g)] += phase[k] * (loadEight (before + 8 * g) + loadEight (after + 8 * g));
    }
    for (int g = 0; g < groups; ++g)
        storeEight (between + 8 * g, sums[static_cast<size_t> (g)]);
}

/** Doubles the rate of `line` (2·half − 1 older samples, then `count` new ones): writes for each new
    sample the sample `half` places back and the point half a sample after it. Each point's sum runs
    over the taps in order, so a point's value does not depend on where a call starts or ends. */
template <size_t half>
void doubleRate (const float* line, int count, const std::array<float, half>& phase, float* between,
                 float* out) noexcept
{
    constexpr int centre = static_cast<int> (half) - 1;
    int t = 0;
    for (; t + 32 <= count; t += 32)
        pointsBetween<half, 4> (line + centre, t, phase, between + t);
    for (; t + 8 <= count; t += 8)
        pointsBetween<half, 1> (line + centre, t, phase, between + t);
    for (; t < count; ++t)
    {
        float y = 0.0f;
        for (size_t k = 0; k < half; ++k)
            y += phase[k] * (line[t + centre - static_cast<int> (k)] + line[t + centre + 1 + static_cast<int> (k)]);
        between[t] = y;
    }
    for (t = 0; t < count; ++t)
    {
        out[2 * t] = line[t + centre];
        out[2 * t + 1] = between[t];
    }
}

/** For each of eight neighbouring points, the crest of the parabola through its magnitude and its
    neighbours' where it is the largest of the three and they bend; else its own magnitude. */
EightLanes parabolaCrests (const float* points) noexcept
{
    const auto a = absEight (loadEight (points - 1)), b = absEight (loadEight (points)),
               c = absEight (loadEight (points + 1));
    const auto bend = 2.0f * b - a - c;
    const auto slope = c - a;
    const auto crest = (b >= a) & (b >= c) & (bend > 0.0f);
    const EightLanes lift = slope * slope / (8.0f * (crest ? bend : EightLanes {} + 1.0f));
    const EightLanes highest = b * largestLift;
    const EightLanes lifted = b + lift;
    return crest ? (lifted < highest ? lifted : highest) : b;
}
} // namespace

void ReconstructionDetector::reset() noexcept
{
    line.fill (0.0f);
    lineEnd = xHistory + primeLength;
    primed = true;
    zTail.fill (0.0f);
    vTail.fill (0.0f);
    eTail.fill (0.0f);
    chunkPeaks.fill (0.0f);
    chunkWrite = partialCount = 0;
    partialPeak = 0.0f;
}

float ReconstructionDetector::gainBound() noexcept
{
    // The largest sum of magnitudes of the weights one eighth-sample point puts on the input samples,
    // read from the points' response to a click, lifted by the most the parabola may add.
    static const float bound = []
    {
        ReconstructionDetector detector;
        constexpr int length = 2 * stretchLength + shortStagesDelay + 2; // the click passes every tap
        std::array<float, length> click {};
        click[0] = 1.0f;
        std::array<float, 8> sums {};
        for (int start = 0; start < length; start += stretchLength)
        {
            const int count = std::min (stretchLength, length - start);
            detector.append (click.data() + start, count);
            std::array<float, eHistory + 8 * stretchLength> points;
            detector.upsample (detector.line.data() + detector.lineEnd - count, count, points.data());
            for (int i = 0; i < 8 * count; ++i)
                sums[static_cast<size_t> (i % 8)] += std::abs (points[static_cast<size_t> (eHistory + i)]);
        }
        return *std::max_element (sums.begin(), sums.end()) * largestLift;
    }();
    return bound;
}

float ReconstructionDetector::recentPeak() const noexcept
{
    return std::max (partialPeak, *std::max_element (chunkPeaks.begin(), chunkPeaks.end()));
}

void ReconstructionDetector::append (const float* samples, int numSamples) noexcept
{
    // Every piece lands after at least the history it is read with.
    constexpr int kept = xHistory + primeLength;
    while (numSamples > 0)
    {
        const int count = std::min (numSamples, lineCapacity - kept);
        if (lineEnd + count > lineCapacity)
        {
            std::copy (line.begin() + lineEnd - kept, line.begin() + lineEnd, line.begin());
            lineEnd = kept;
        }
        std::copy_n (samples, count, line.begin() + lineEnd);
        notePeaks (samples, count);
        lineEnd += count;
        samples += count;
        numSamples -= count;
    }
}

void ReconstructionDetector::notePeaks (const float* samples, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        const int count = std::min (numSamples, chunkLength - partialCount);
        for (int i = 0; i < count; ++i)
            partialPeak = std::max (partialPeak, std::abs (samples[i]));
        partialCount += count;
        if (partialCount == chunkLength)
        {
            chunkPeaks[static_cast<size_t> (chunkWrite)] = partialPeak;
            chunkWrite = chunkWrite + 1 < chunksHeld ? chunkWrite + 1 : 0;
            partialPeak = 0.0f;
            partialCount = 0;
        }
        samples += count;
        numSamples -= count;
    }
}

void ReconstructionDetector::skip (const float* samples, int numSamples) noexcept
{
    append (samples, numSamples);
    primed = false;
}

VANTORA_VECTOR_CLONES void ReconstructionDetector::upsample (const float* x, int count, float* points) noexcept
{
    // Each stage's line is its history, then what the stage before it made of the new samples.
    std::array<float, 4 * stretchLength> between;
    std::array<float, zHistory + 2 * stretchLength> z;
    std::copy (zTail.begin(), zTail.end(), z.begin());
    doubleRate (x - xHistory, count, longPhase(), between.data(), z.data() + zHistory);
    std::copy_n (z.data() + 2 * count, zHistory, zTail.begin());

    std::array<float, vHistory + 4 * stretchLength> v;
    std::copy (vTail.begin(), vTail.end(), v.begin());
    doubleRate (z.data(), 2 * count, twoTimesPhase(), between.data(), v.data() + vHistory);
    std::copy_n (v.data() + 4 * count, vHistory, vTail.begin());

    std::copy (eTail.begin(), eTail.end(), points);
    doubleRate (v.data(), 4 * count, fourTimesPhase(), between.data(), points + eHistory);
    std::copy_n (points + 8 * count, eHistory, eTail.begin());
}

VANTORA_VECTOR_CLONES void ReconstructionDetector::pushBlock (const float* samples, int numSamples, float* peaks,
                                                              float refineAbove) noexcept
{
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int count = std::min (stretchLength, numSamples - start);
        append (samples + start, count);
        const float* x = line.data() + lineEnd - count;

        if (! primed)
        {
            std::array<float, eHistory + 8 * primeLength> discarded;
            upsample (x - primeLength, primeLength, discarded.data());
            primed = true;
        }

        std::array<float, eHistory + 8 * stretchLength> points;
        upsample (x, count, points.data());
        const float* e = points.data() + 1; // e[-1] and e[8 · count] are the neighbours at either end
        float* peak = peaks + start;
        bool refine = false;
        for (int n = 0; n < count; ++n)
        {
            peak[n] = largestOfEight (absEight (loadEight (e + 8 * n)));
            refine = refine || peak[n] * largestLift > refineAbove;
        }
        if (refine)
            for (int n = 0; n < count; ++n)
                peak[n] = largestOfEight (parabolaCrests (e + 8 * n));
    }
}
