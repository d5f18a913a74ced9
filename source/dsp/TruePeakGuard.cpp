#include "dsp/TruePeakGuard.h"
#include "engines/VectorClones.h"

namespace
{
// A reduction aims this far under the ceiling, so that the gain's own slope across the filters' span
// cannot lift the reconstructed peak back over it.
constexpr float reductionMargin = 0.9977f; // -0.02 dB
// The reconstruction's readings are raised by its largest error against the same filter worked at 32×
// in double precision (under 0.01 dB), so that an error cannot let a peak through.
constexpr float reconstructionAllowance = 1.0012f; // +0.01 dB
// Samples either side of a point that hold its reduction. The long filter's taps beyond them sum to
// 0.27 (of 3.2), and the gain there is already on its ramp toward the reduction, so what they add is
// small: signals pushed 24 dB into the ceiling come out less than 0.005 dB over it.
constexpr int reconstructionHold = 16;
constexpr double rampSeconds = 0.001;
constexpr double releaseSeconds = 0.02;
constexpr float unitySnap = 1.0e-6f;

/** Adds value to a window ring at write, keeping the count of entries below 1 in step. */
void replaceInWindow (std::vector<float>& window, int& write, int& belowUnity, float value) noexcept
{
    auto& slot = window[static_cast<size_t> (write)];
    belowUnity += (value < 1.0f ? 1 : 0) - (slot < 1.0f ? 1 : 0);
    slot = value;
    write = write + 1 < static_cast<int> (window.size()) ? write + 1 : 0;
}
} // namespace

void TruePeakGuard::prepare (double sampleRate)
{
    int meterSpan = 0;
    for (const auto filter : { TruePeakInterpolator::Filter::bs1770, TruePeakInterpolator::Filter::hannSinc })
    {
        auto& reader = meterReaders[filter == TruePeakInterpolator::Filter::bs1770 ? 0 : 1];
        for (auto& channel : reader.channels)
            channel.prepare (sampleRate, filter);
        reader.lag = ReconstructionDetector::delay() - reader.channels[0].delay();
        meterSpan = juce::jmax (meterSpan, reader.channels[0].span());
    }

    // The gain reaching a sample is the mean of `ramp` released gains, each the least required gain of
    // the points within `hold` of any sample that mean covers; so every sample within `hold` of a
    // point gets at most that point's required gain. A reading spans up to a sample either side of the
    // sample it is reported for.
    ramp = juce::jmax (8, juce::roundToInt (rampSeconds * sampleRate));
    const int hold = juce::jmax (reconstructionHold, meterSpan) + 1;
    lookAhead = ReconstructionDetector::delay() + ramp - 1 + hold;
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate)));

    required.prepare (ramp + 2 * hold);
    released.assign (static_cast<size_t> (ramp), 1.0f);
    inverseRamp = 1.0 / ramp;
    for (auto& line : lines)
        line.assign (static_cast<size_t> (lookAhead + segmentLength), 0.0f);
    reset();
}

void TruePeakGuard::reset() noexcept
{
    for (auto& detector : reconstruction)
        detector.reset();
    for (auto& reader : meterReaders)
        for (auto& channel : reader.channels)
            channel.reset();
    required.reset();
    std::fill (released.begin(), released.end(), 1.0f);
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    releasedWrite = releasedBelowUnity = 0;
    releasedSum = static_cast<double> (ramp);
    release = 1.0f;
}

void TruePeakGuard::SlidingMinimum::prepare (int windowLength)
{
    length = juce::jmax (1, windowLength);
    entries.assign (static_cast<size_t> (length), {});
    reset();
}

void TruePeakGuard::SlidingMinimum::reset() noexcept
{
    head = size = 0;
    pushed = 0;
}

float TruePeakGuard::SlidingMinimum::push (float value) noexcept
{
    const auto wrapped = [this] (int index) { return index < length ? index : index - length; };
    // The oldest entry leaves the window as the new value enters it.
    if (size > 0 && entries[static_cast<size_t> (head)].position <= pushed - length)
    {
        head = wrapped (head + 1);
        --size;
    }
    // A value no smaller than the new one can never be the least again.
    while (size > 0 && entries[static_cast<size_t> (wrapped (head + size - 1))].value >= value)
        --size;
    entries[static_cast<size_t> (wrapped (head + size))] = { pushed, value };
    ++size;
    ++pushed;
    return entries[static_cast<size_t> (head)].value;
}

void TruePeakGuard::SlidingMinimum::pushUnity (int count) noexcept
{
    head = 0;
    size = 1;
    pushed += count;
    entries[0] = { pushed - 1, 1.0f };
}

VANTORA_VECTOR_CLONES float TruePeakGuard::nextGain (float requiredGain) noexcept
{
    const float least = required.push (requiredGain);

    release = juce::jmin (least, release + (1.0f - release) * releaseCoefficient);
    if (release > 1.0f - unitySnap)
        release = 1.0f;

    releasedSum += release - released[static_cast<size_t> (releasedWrite)];
    replaceInWindow (released, releasedWrite, releasedBelowUnity, release);
    if (releasedBelowUnity == 0)
    {
        releasedSum = static_cast<double> (ramp); // no rounding left over from the last reduction
        return 1.0f;
    }
    return static_cast<float> (releasedSum * inverseRamp);
}

void TruePeakGuard::skipUnityGains (int count) noexcept
{
    // What nextGain (1) does to windows that hold only 1s: it writes 1s over 1s and returns 1.
    required.pushUnity (count);
    releasedWrite = (releasedWrite + count) % static_cast<int> (released.size());
}

VANTORA_VECTOR_CLONES void TruePeakGuard::findStretchesUnder (float* const* channels, int numChannels, Segment& segment,
                                                              float ceiling) const noexcept
{
    // A stretch is under when no reading that covers it can pass the ceiling: every sample either
    // reader weighs (the stretch and up to the long filter's length before it) times the larger
    // reader's gain bound stays under. The meters' filters read samples the reconstruction has taken.
    const float bound = juce::jmax (ReconstructionDetector::gainBound() * reconstructionAllowance,
                                    meterReaders[0].channels[0].gainBound(), meterReaders[1].channels[0].gainBound());
    constexpr int stretchesBack = (2 * ReconstructionDetector::longHalf + stretch - 1) / stretch;
    float before = 0.0f; // what the readers still hold from earlier segments
    for (int ch = 0; ch < numChannels; ++ch)
        before = juce::jmax (before, reconstruction[static_cast<size_t> (ch)].recentPeak());

    std::array<float, stretchesPerSegment> stretchPeaks {};
    const int stretches = (segment.count + stretch - 1) / stretch;
    for (int j = 0; j < stretches; ++j)
    {
        const int first = segment.start + j * stretch;
        const int count = juce::jmin (stretch, segment.start + segment.count - first);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[ch] + first, count);
            stretchPeaks[static_cast<size_t> (j)] =
                juce::jmax (stretchPeaks[static_cast<size_t> (j)], -range.getStart(), range.getEnd());
        }
        float recent = j < stretchesBack ? before : 0.0f;
        for (int back = juce::jmax (0, j - stretchesBack); back <= j; ++back)
            recent = juce::jmax (recent, stretchPeaks[static_cast<size_t> (back)]);
        segment.under[static_cast<size_t> (j)] = bound * recent <= ceiling;
    }
}

VANTORA_VECTOR_CLONES void TruePeakGuard::readPeaks (int numChannels, Segment& segment, float ceiling) noexcept
{
    std::fill_n (segment.peaks.begin(), segment.count, 0.0f);
    const float reconstructionCeiling = ceiling / reconstructionAllowance;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* taken = lines[static_cast<size_t> (ch)].data() + lookAhead; // the segment's samples
        auto& detector = reconstruction[static_cast<size_t> (ch)];

        // Runs of stretches alike, read (or only taken) at once.
        for (int first = 0; first < segment.count;)
        {
            const bool under = segment.under[static_cast<size_t> (first / stretch)];
            int last = first + stretch;
            while (last < segment.count && segment.under[static_cast<size_t> (last / stretch)] == under)
                last += stretch;
            const int count = juce::jmin (last, segment.count) - first;
            if (under)
            {
                detector.skip (taken + first, count);
                for (auto& reader : meterReaders)
                    reader.channels[static_cast<size_t> (ch)].skip (taken + first - reader.lag, count);
            }
            else
            {
                std::array<float, segmentLength> reconstructed, metered;
                detector.pushBlock (taken + first, count, reconstructed.data(), reconstructionCeiling);
                for (int i = 0; i < count; ++i)
                {
                    auto& peak = segment.peaks[static_cast<size_t> (first + i)];
                    peak = juce::jmax (peak, reconstructed[static_cast<size_t> (i)] * reconstructionAllowance);
                }
                for (auto& reader : meterReaders)
                {
                    reader.channels[static_cast<size_t> (ch)].pushBlock (taken + first - reader.lag, count,
                                                                         metered.data());
                    for (int i = 0; i < count; ++i)
                    {
                        auto& peak = segment.peaks[static_cast<size_t> (first + i)];
                        peak = juce::jmax (peak, metered[static_cast<size_t> (i)]);
                    }
                }
            }
            first += count;
        }
    }
}

VANTORA_VECTOR_CLONES void TruePeakGuard::turnDown (float* const* channels, int numChannels, const Segment& segment,
                                                    float ceiling) noexcept
{
    for (int first = 0; first < segment.count; first += stretch)
    {
        const int count = juce::jmin (stretch, segment.count - first);
        // With no reduction in either window, a stretch that stays under only moves the windows on.
        if (segment.under[static_cast<size_t> (first / stretch)] && required.holdsOnlyUnity()
            && releasedBelowUnity == 0)
        {
            skipUnityGains (count);
            std::fill_n (gains.begin() + first, count, 1.0f);
            continue;
        }
        for (int i = first; i < first + count; ++i)
        {
            const float peak = segment.peaks[static_cast<size_t> (i)];
            gains[static_cast<size_t> (i)] = nextGain (peak > ceiling ? ceiling * reductionMargin / peak : 1.0f);
        }
    }

    // The samples taken lookAhead earlier leave now, times their gain (1 leaves them as they were).
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& line = lines[static_cast<size_t> (ch)];
        juce::FloatVectorOperations::multiply (channels[ch] + segment.start, line.data(), gains.data(), segment.count);
        std::copy (line.begin() + segment.count, line.begin() + segment.count + lookAhead, line.begin());
    }
}

VANTORA_VECTOR_CLONES void TruePeakGuard::process (juce::AudioBuffer<float>& buffer, float ceiling) noexcept
{
    if (released.empty())
        return;

    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    float* const* channels = buffer.getArrayOfWritePointers();
    for (int start = 0; start < buffer.getNumSamples(); start += segmentLength)
    {
        Segment segment;
        segment.start = start;
        segment.count = juce::jmin (segmentLength, buffer.getNumSamples() - start);
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (channels[ch] + start, segment.count, lines[static_cast<size_t> (ch)].data() + lookAhead);

        findStretchesUnder (channels, numChannels, segment, ceiling);
        readPeaks (numChannels, segment, ceiling);
        turnDown (channels, numChannels, segment, ceiling);
    }
}
