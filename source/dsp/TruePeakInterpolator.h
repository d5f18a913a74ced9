#pragma once

#include <algorithm>
#include <array>
#include <cmath>

/** A true-peak interpolator for one channel: a short polyphase filter that reads the wave at fixed
    points between samples. Two filters are offered:
    - `Filter::bs1770`, the one ITU-R BS.1770-4 Annex 2 specifies: the standard's own 48 taps in four
      phases of 12, which read 1/8, 3/8, 5/8 and 7/8 of a sample after each sample. The meters use it.
    - `Filter::hannSinc`, a 49-tap Hann-windowed sinc that reads the samples and the points 1/4, 1/2
      and 3/4 between them: the design libebur128 and the tools built on it use, which reads some
      peaks near the top of the band higher than the standard's filter.
    Both run four phases below 96 kHz and half as many (2×) below 192 kHz; above, the reading is the
    sample peak, as the standard asks. Fed one sample at a time, so its readings do not depend on how a
    stream is cut into blocks. */
class TruePeakInterpolator
{
public:
    enum class Filter
    {
        bs1770,
        hannSinc
    };

    /** Designs the phases for the rate and clears the history; allocates nothing. */
    void prepare (double sampleRate, Filter filter = Filter::bs1770) noexcept;
    void reset() noexcept;

    /** Samples between an input sample and the stretch that push() reports for it: the reading for
        x[n] covers the wave from x[n − delay()] up to the sample after it. */
    int delay() const noexcept { return centre; }

    /** Samples either side of an interpolated point that its value depends on. */
    int span() const noexcept { return tapsPerPhase / 2 + 1; }

    /** No reading exceeds this many times the largest magnitude of the samples it is made of (the
        largest sum of magnitudes of any phase's taps). */
    float gainBound() const noexcept { return bound; }

    /** The largest magnitude among the samples the next readings will still be made of. */
    float recentPeak() const noexcept
    {
        float peak = 0.0f;
        for (int i = 0; i < historyLength; ++i)
            peak = std::max (peak, std::abs (history[static_cast<size_t> (i)]));
        return peak;
    }

    /** Takes samples without reading between them, for stretches known to stay under a level
        (gainBound() × their largest magnitude). */
    void skip (const float* samples, int numSamples) noexcept
    {
        for (int i = std::max (0, numSamples - historyLength); i < numSamples; ++i)
        {
            history[static_cast<size_t> (write)] = samples[i];
            history[static_cast<size_t> (write + historyLength)] = samples[i];
            write = write + 1 < historyLength ? write + 1 : 0;
        }
    }

    /** Takes the next sample x[n] and returns the largest magnitude read between x[n − delay()] and the
        sample after it. */
    float push (float x) noexcept
    {
        history[static_cast<size_t> (write)] = x;
        history[static_cast<size_t> (write + historyLength)] = x;
        const float* newestFirst = history.data() + write + historyLength;
        write = write + 1 < historyLength ? write + 1 : 0;
        return readAt (newestFirst);
    }

    /** push() for each of `numSamples` samples, writing what each would return to `peaks`: the same
        sums in the same order, worked eight samples at a time so that they vectorise. */
    void pushBlock (const float* samples, int numSamples, float* peaks) noexcept;

    static constexpr int bs1770TapsPerPhase = 12;

    /** The standard's coefficients, phase by phase (Table 1 of BS.1770-4 Annex 2). */
    static const std::array<std::array<float, bs1770TapsPerPhase>, 4> bs1770Phases;

private:
    static constexpr int maxTapsPerPhase = 24;
    static constexpr int stretchLength = 64;
    static constexpr int historyLength = 32; // at least the longest phase

    /** The largest magnitude read with `newest` the newest sample and its history before it. */
    float readAt (const float* newest) const noexcept
    {
        float peak = readsSample ? std::abs (newest[-centre]) : 0.0f;
        for (int p = 0; p < phaseCount; ++p)
        {
            const auto& h = phases[static_cast<size_t> (p)];
            float y = 0.0f;
            for (int k = 0; k < tapsPerPhase; ++k)
                y += h[static_cast<size_t> (k)] * newest[-k];
            peak = std::max (peak, std::abs (y));
        }
        return peak;
    }

    /** pushBlock()'s readings for the stretch at x, eight samples at a time; returns how many it read. */
    template <int lanePhases>
    int readEightAtATime (const float* x, int count, float* peak) const noexcept;

    int phaseCount = 4;
    int tapsPerPhase = bs1770TapsPerPhase;
    int centre = 6;
    bool readsSample = false; // whether the sample itself is one of the points read
    float bound = 1.0f;
    std::array<std::array<float, maxTapsPerPhase>, 4> phases {};
    std::array<float, 2 * historyLength> history {};
    int write = 0;
};
