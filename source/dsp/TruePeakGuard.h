#pragma once

#include "dsp/ReconstructionDetector.h"
#include "dsp/TruePeakInterpolator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A look-ahead gain stage that keeps the true peak of channels 0 and 1 at or under a ceiling, as three
    readers see it: the reconstruction of a long filter, close to what a converter or a codec rebuilds
    (ReconstructionDetector), and the two short filters meters use (BS.1770-4's own and libebur128's),
    which read some peaks near the top of the band higher. It turns both channels down by the same gain
    only around the points that any of them would read over the ceiling, and leaves every other sample
    exactly as it was, only delayed by latency(). */
class TruePeakGuard
{
public:
    /** Sizes the delay and the gain history for the rate: the only call that allocates. */
    void prepare (double sampleRate);
    void reset() noexcept;

    /** Samples the guard delays the signal by. */
    int latency() const noexcept { return lookAhead; }

    /** Delays the block by latency() and applies the gain that holds its true peak at `ceiling`. */
    void process (juce::AudioBuffer<float>& buffer, float ceiling) noexcept;

private:
    /** The least of the last `length` values pushed, in constant time per value: a queue of the
        values that can still become the least, each with the count it was pushed at. */
    class SlidingMinimum
    {
    public:
        void prepare (int windowLength);
        void reset() noexcept;
        /** Pushes a value and returns the least of the window (values before the first count as 1). */
        float push (float value) noexcept;
        bool holdsOnlyUnity() const noexcept { return size == 0 || entries[static_cast<size_t> (head)].value >= 1.0f; }
        /** What pushing `count` 1s does to a window that holds only 1s. */
        void pushUnity (int count) noexcept;

    private:
        struct Entry
        {
            juce::int64 position;
            float value;
        };
        std::vector<Entry> entries;
        int length = 1, head = 0, size = 0;
        juce::int64 pushed = 0;
    };

    static constexpr int segmentLength = 256; // samples read and turned down together
    static constexpr int stretch = 16;        // samples the guard decides at once whether to read between
    static constexpr int stretchesPerSegment = segmentLength / stretch;

    struct Segment
    {
        int start = 0, count = 0;
        std::array<bool, stretchesPerSegment> under {}; // no point between its samples can reach the ceiling
        std::array<float, segmentLength> peaks {};      // what the readers read, over the ceiling or not
    };

    void findStretchesUnder (float* const* channels, int numChannels, Segment& segment, float ceiling) const noexcept;
    void readPeaks (int numChannels, Segment& segment, float ceiling) noexcept;
    void turnDown (float* const* channels, int numChannels, const Segment& segment, float ceiling) noexcept;
    float nextGain (float requiredGain) noexcept;
    void skipUnityGains (int count) noexcept;

    /** One of the short filters, for both channels, fed `lag` samples late so that its readings come in
        step with the reconstruction's. */
    struct MeterReader
    {
        std::array<TruePeakInterpolator, 2> channels;
        int lag = 0;
    };

    std::array<ReconstructionDetector, 2> reconstruction;
    std::array<MeterReader, 2> meterReaders;

    int ramp = 1;      // samples the gain takes to reach a reduction
    int lookAhead = 0; // the reconstruction's delay, the ramp and the hold
    float releaseCoefficient = 0.0f;
    double inverseRamp = 1.0;

    // Required gains of the window that decides one sample's reduction.
    SlidingMinimum required;
    // The released gains the ramp averages, their sum and how many are below 1.
    std::vector<float> released;
    int releasedWrite = 0, releasedBelowUnity = 0;
    double releasedSum = 0.0;
    float release = 1.0f;
    std::array<float, segmentLength> gains {};

    // Per channel: the last lookAhead samples taken, then the segment being processed.
    std::array<std::vector<float>, 2> lines;
};
