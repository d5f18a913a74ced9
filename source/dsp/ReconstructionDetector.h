#pragma once

#include <array>

/** Reads the peaks of the wave between samples as a long reconstruction filter would rebuild it: a
    Kaiser-windowed sinc (β = 10) reaching 64 samples either side, flat to 0.475 of the rate and
    -6 dB at half the rate, which is stricter than a converter's filter (flat to about 0.45). A
    half-band stage with that filter doubles the rate, two short half-band stages double it twice more,
    and where an eighth-sample point comes near a level of interest a parabola through it and its
    neighbours finds the crest between them. The same at every rate: content near the top of the band
    reconstructs between samples whatever the rate. For one channel; allocates nothing. */
class ReconstructionDetector
{
public:
    ReconstructionDetector() noexcept { reset(); }

    void reset() noexcept;

    /** The reading for x[n] covers the wave from 5/8 of a sample before x[n − delay()] to 1/4 after it. */
    static constexpr int delay() noexcept { return longHalf + shortStagesDelay; }

    /** No reading exceeds this many times the largest magnitude of the samples it is made of. */
    static float gainBound() noexcept;

    /** The largest magnitude among the samples the next readings will still be made of. */
    float recentPeak() const noexcept;

    /** Takes samples without reading between them, for stretches known to stay under a level
        (gainBound() × their largest magnitude). */
    void skip (const float* samples, int numSamples) noexcept;

    /** Takes the next `numSamples` samples and writes each one's reading to `peaks`: the largest
        magnitude of the eighth-sample points of its stretch, or, in every run of up to 64 samples
        where a reading could pass `refineAbove` once refined, the largest crest of the parabolas
        through each point and its neighbours. So every reading over refineAbove is refined. */
    void pushBlock (const float* samples, int numSamples, float* peaks, float refineAbove) noexcept;

    static constexpr int longHalf = 64; // samples either side that a reconstructed point weighs

private:
    static constexpr int shortStagesDelay = 2;
    static constexpr int longTaps = 2 * longHalf; // of the half-sample phase, symmetric
    static constexpr int xHistory = longTaps - 1;
    static constexpr int zHistory = 7;    // the 2× stage's taps less one
    static constexpr int vHistory = 3;    // the 4× stage's
    static constexpr int eHistory = 2;    // the parabola's neighbours
    static constexpr int primeLength = 8; // samples re-run after a skip to refill the short stages
    static constexpr int stretchLength = 64;
    static constexpr int lineCapacity = xHistory + primeLength + 16 * stretchLength;
    static constexpr int chunkLength = 16;                                    // samples per entry of chunkPeaks
    static constexpr int chunksHeld = (xHistory + chunkLength) / chunkLength; // cover the history

    /** The eighth-sample points of `count` new samples at x (whose history precedes them in the line),
        after the two points the last call ended with. */
    void upsample (const float* x, int count, float* points) noexcept;
    void append (const float* samples, int numSamples) noexcept;
    void notePeaks (const float* samples, int numSamples) noexcept;

    std::array<float, lineCapacity> line {}; // the input, oldest first; lineEnd is one past the newest
    int lineEnd = xHistory + primeLength;
    bool primed = true; // whether the short stages' histories follow on from the newest samples
    std::array<float, zHistory> zTail {};
    std::array<float, vHistory> vTail {};
    std::array<float, eHistory> eTail {};

    // The largest magnitude of each of the last whole chunks of input, and of the chunk being filled.
    std::array<float, chunksHeld> chunkPeaks {};
    int chunkWrite = 0, partialCount = 0;
    float partialPeak = 0.0f;
};
