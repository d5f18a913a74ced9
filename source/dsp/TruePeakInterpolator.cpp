/*
 * Builds the polyphase coefficients for the chosen filter and rate, and reads a block's true peaks
 * in stretches of 64 samples. prepare() picks the oversampling factor, fills the phases, derives
 * the gain bound and clears the history. pushBlock() joins the 32-sample history to each stretch
 * so every tap can reach back across block edges. It reads eight outputs at a time while it can,
 * reads the rest one by one, and keeps the stretch's newest samples as the history.
 */
#include "dsp/TruePeakInterpolator.h"
#include "engines/FloatLanes.h"
#include "engines/VectorClones.h"

// clang-format off
const std::array<std::array<float, TruePeakInterpolator::bs1770TapsPerPhase>, 4> TruePeakInterpolator::bs1770Phases { {
    { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f, 0.1373291015625f,
      0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f },
    { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f, 0.4650878906250f,
      0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f },
    { -0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f, 0.7797851562500f,
      0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f, 0.0292968750000f, -0.0291748046875f },
    { -0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f, 0.9721679687500f,
      0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f, 0.0109863281250f, 0.0017089843750f },
} };
// clang-format on

namespace
{
/** The 49-tap Hann-windowed sinc oversampling by `factor`: tap j of output phase r (j ≡ r mod factor)
    weighs x[n − j / factor]. Phase 0 is the sample itself, delayed (the sinc is 0 at every other
    multiple of the factor), so only the phases between samples are written. */
template <size_t maxTaps>
void designHannSinc (int factor, std::array<std::array<float, maxTaps>, 4>& phases)
{
    constexpr int taps = 49;
    constexpr double pi = 3.14159265358979323846;
    for (int j = 0; j < taps; ++j)
    {
        const int phase = j % factor;
        if (phase == 0)
            continue;
        // Tap 24 is the centre, and 24 is a multiple of both 2 and 4, so a tap outside phase 0
        // never has m = 0 and the division by x never meets zero.
        const double m = j - (taps - 1) / 2.0;
        const double x = m * pi / factor;
        const double window = 0.5 * (1.0 - std::cos (2.0 * pi * j / (taps - 1)));
        // At 4× tap j = 5 goes to phases[0][1], and each phase gets 12 taps; at 2× the odd taps
        // fill phases[0] with 24, matching tapsPerPhase = 48 / factor.
        phases[static_cast<size_t> (phase - 1)][static_cast<size_t> (j / factor)] =
            static_cast<float> (std::sin (x) / x * window);
    }
}
} // namespace

void TruePeakInterpolator::prepare (double sampleRate, Filter filter) noexcept
{
    // Under 96 kHz four points are read per sample, under 192 kHz two, and from 192 kHz up none
    // between samples.
    const int factor = sampleRate < 96000.0 ? 4 : (sampleRate < 192000.0 ? 2 : 1);
    // The bound below sums all four arrays in full, so a design with fewer or shorter phases must
    // not inherit the last design's coefficients.
    for (auto& phase : phases)
        phase.fill (0.0f);

    if (factor == 1)
    {
        // With no phases and centre 0, readAt() returns the magnitude of the newest sample: the
        // sample peak, with no delay.
        phaseCount = tapsPerPhase = centre = 0;
        readsSample = true;
    }
    else if (filter == Filter::bs1770)
    {
        // At 2×, phases 0 and 2: points half a sample apart.
        phaseCount = factor;
        tapsPerPhase = bs1770TapsPerPhase;
        centre = 6; // the 48 taps are symmetric about 23.5, that is 5.875 input samples
        readsSample = false;
        // At 4× p runs 0 to 3 and copies every table phase; at 2× p * 4 / factor picks table
        // phases 0 and 2.
        for (int p = 0; p < phaseCount; ++p)
            std::copy (bs1770Phases[static_cast<size_t> (p * 4 / factor)].begin(),
                       bs1770Phases[static_cast<size_t> (p * 4 / factor)].end(),
                       phases[static_cast<size_t> (p)].begin());
    }
    else
    {
        // At 4× this gives three phases of 12 taps and a centre of 6; at 2× one phase of 24 taps
        // and a centre of 12, with the sample itself read as the remaining point.
        phaseCount = factor - 1;
        tapsPerPhase = 48 / factor;
        centre = 24 / factor;
        readsSample = true;
        designHannSinc (factor, phases);
    }

    // Starting at 1 covers the sample itself, which may be read unscaled; cleared phases add
    // nothing to the sums.
    bound = 1.0f;
    for (const auto& phase : phases)
    {
        float sum = 0.0f;
        for (const auto h : phase)
            sum += std::abs (h);
        bound = std::max (bound, sum);
    }
    reset();
}

void TruePeakInterpolator::reset() noexcept
{
    history.fill (0.0f);
    write = 0;
}

template <int lanePhases>
int TruePeakInterpolator::readEightAtATime (const float* x, int count, float* peak) const noexcept
{
    // Every phase's sum in its own lanes, tap by tap as readAt() adds them.
    int n = 0;
    // Only whole groups of eight are read here; pushBlock() reads the remainder with readAt().
    for (; n + 8 <= count; n += 8)
    {
        std::array<EightLanes, lanePhases> sums {};
        for (int k = 0; k < tapsPerPhase; ++k)
        {
            // Lane i holds x[n + i − k], so tap k reaches up to tapsPerPhase − 1 samples before x,
            // into the history pushBlock() places there. Adding in ascending k keeps each sum in
            // readAt()'s order, so both paths give the same floats.
            const auto delayed = loadEight (x + n - k);
#pragma GCC unroll 4
            for (int p = 0; p < lanePhases; ++p)
                sums[static_cast<size_t> (p)] += phases[static_cast<size_t> (p)][static_cast<size_t> (k)] * delayed;
        }
        EightLanes largest = readsSample ? absEight (loadEight (x + n - centre)) : EightLanes {};
        for (int p = 0; p < lanePhases; ++p)
            largest = maxEight (largest, absEight (sums[static_cast<size_t> (p)]));
        storeEight (peak + n, largest);
    }
    return n;
}

VANTORA_VECTOR_CLONES void TruePeakInterpolator::pushBlock (const float* samples, int numSamples, float* peaks) noexcept
{
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int count = std::min (stretchLength, numSamples - start);
        // Oldest to newest: the history, then the stretch.
        std::array<float, historyLength + stretchLength> line;
        // Because the ring holds two copies, history + write starts the 32 kept samples oldest
        // first in one contiguous run.
        std::copy_n (history.data() + write, historyLength, line.data());
        std::copy_n (samples + start, count, line.data() + historyLength);
        const float* x = line.data() + historyLength;
        float* peak = peaks + start;

        int n = 0;
        // With phaseCount 0, the sample-peak case, no vector path runs and every reading goes
        // through readAt().
        switch (phaseCount)
        {
            case 4:
                n = readEightAtATime<4> (x, count, peak);
                break;
            case 3:
                n = readEightAtATime<3> (x, count, peak);
                break;
            case 2:
                n = readEightAtATime<2> (x, count, peak);
                break;
            case 1:
                n = readEightAtATime<1> (x, count, peak);
                break;
            default:
                break;
        }
        for (; n < count; ++n)
            peak[n] = readAt (x + n);

        // The newest samples become the history, oldest first from the start of the ring.
        std::copy_n (line.data() + count, historyLength, history.data());
        // line.data() + count is where the last 32 of the 32 + count samples begin, also for a
        // short final stretch. Writing both halves and resetting write to 0 leaves the doubled
        // ring as push() and skip() expect it.
        std::copy_n (line.data() + count, historyLength, history.data() + historyLength);
        write = 0;
    }
}
