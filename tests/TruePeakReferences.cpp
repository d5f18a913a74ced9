/*
 * Computes two double-precision true-peak readings, as linear gains, over channels 0 and 1 of the
 * samples [from, to). One rebuilds the wave at 32 points per sample with a 128-tap Kaiser-windowed
 * sinc. The other runs the 48-tap table as four 12-tap phases, using fewer phases at higher rates.
 * Both treat samples outside the buffer as zero and return the largest magnitude found.
 */
#include "TruePeakReferences.h"

#include <array>
#include <cmath>
#include <vector>

namespace reference
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr int points = 32;
constexpr int reach = 64;

// Sums the series of (x/2)^(2k)/(k!)^2, building each term from the one before; 199 terms after
// the leading 1.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

double kaiserSinc (double t)
{
    // The window reaches zero at ±reach, so anything at or beyond it carries no weight.
    if (std::abs (t) >= reach)
        return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
    const double edge = t / reach;
    // Dividing by I0(10) scales the window to exactly 1 at t = 0, so the weight there is 1.
    return sinc * besselI0 (10.0 * std::sqrt (1.0 - edge * edge)) / besselI0 (10.0);
}

int channelsOf (const juce::AudioBuffer<float>& signal) { return juce::jmin (2, signal.getNumChannels()); }
} // namespace

double reconstructedPeak (const juce::AudioBuffer<float>& signal, int from, int to)
{
    // A negative `to` means the range runs through the last sample.
    if (to < 0)
        to = signal.getNumSamples();

    // weights[k][r]: the weight of sample m + 1 − reach + k at the point r / points after sample m.
    static const auto weights = []
    {
        // The table is built once and shared by every later call. Each point depends only on its
        // offset from the 128 neighbouring samples.
        std::vector<std::array<double, points>> w (2 * reach);
        for (int k = 0; k < 2 * reach; ++k)
            for (int r = 0; r < points; ++r)
                w[static_cast<size_t> (k)][static_cast<size_t> (r)] =
                    kaiserSinc (static_cast<double> (r) / points - (k + 1 - reach));
        return w;
    }();

    double peak = 0.0;
    for (int ch = 0; ch < channelsOf (signal); ++ch)
    {
        const float* x = signal.getReadPointer (ch);
        for (int m = from; m < to; ++m)
        {
            std::array<double, points> wave {};
            for (int k = 0; k < 2 * reach; ++k)
            {
                const int n = m + 1 - reach + k;
                // Neighbours before 0 or past the end are skipped, so they count as zero.
                if (n < 0 || n >= signal.getNumSamples())
                    continue;
                const double sample = x[n];
                const auto& w = weights[static_cast<size_t> (k)];
                for (int r = 0; r < points; ++r)
                    wave[static_cast<size_t> (r)] += sample * w[static_cast<size_t> (r)];
            }
            for (const double v : wave)
                peak = std::max (peak, std::abs (v));
        }
    }
    return peak;
}

double bs1770Peak (const juce::AudioBuffer<float>& signal, double sampleRate, int from, int to)
{
    if (to < 0)
        to = signal.getNumSamples();

    // Table 1 of Annex 2: the 48 taps, phase by phase.
    static const double table[4][12] = {
        { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
          0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
        { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
          0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
        { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
          0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
        { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
          0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
    };
    // 44.1 and 48 kHz give 4, 96 kHz gives 2, and 192 kHz or more gives 1, which reads the plain
    // sample peak.
    const int factor = sampleRate < 96000.0 ? 4 : (sampleRate < 192000.0 ? 2 : 1);

    double peak = 0.0;
    for (int ch = 0; ch < channelsOf (signal); ++ch)
    {
        const float* x = signal.getReadPointer (ch);
        for (int n = from; n < to; ++n)
        {
            if (factor == 1)
            {
                peak = std::max (peak, std::abs (static_cast<double> (x[n])));
                continue;
            }
            // With factor 2 the step is 2, so only phases 0 and 2 run.
            for (int phase = 0; phase < 4; phase += 4 / factor)
            {
                double y = 0.0;
                // Near the start, the check n - k >= 0 stops the sum early, so it uses fewer than
                // 12 taps.
                for (int k = 0; k < 12 && n - k >= 0; ++k)
                    y += table[phase][k] * x[n - k];
                peak = std::max (peak, std::abs (y));
            }
        }
    }
    return peak;
}
} // namespace reference
