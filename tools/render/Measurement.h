#pragma once

#include "dsp/TruePeakMeter.h"
#include "render/GatedLoudness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** One measured signal: the reference meter's readings and the file's shape. */
struct LoudnessReading
{
    double integratedLufs = 0.0; // -inf for silence
    double loudnessRangeLu = 0.0;
    double maxMomentaryLufs = 0.0;       // the loudest 400 ms window, read every 100 ms; -inf for silence
    double maxShortTermLufs = 0.0;       // the loudest 3 s window, read every 100 ms; -inf for silence
    double truePeakDbtp = 0.0;           // BS.1770-4 Annex 2, with the standard's own filter; -inf for silence
    double libebur128TruePeakDbtp = 0.0; // libebur128's reading, with its own filter; -inf for silence
    double samplePeakDbfs = 0.0;         // -inf for silence
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int channels = 0;
};

/** EBU R128 / ITU-R BS.1770 reference meter, fed block by block: loudness, range, momentary and
    short-term loudness as libebur128 works them out (GatedLoudness), the sample peak, and for the
    true peak both the standard's own interpolator (BS.1770-4 Annex 2) and libebur128's reading, whose
    filter reads some peaks lower. libebur128 itself works these out one sample, one channel and one
    tap at a time, which cost most of a render's measuring; the meter works the same filters side by
    side and eight samples at a time. */
class ReferenceMeter
{
public:
    /** What a meter reads: everything a report shows, or only what a loudness search needs (the
        integrated loudness; the other readings are NaN), for a fraction of the work. */
    enum class Scope
    {
        report,
        search
    };

    ReferenceMeter (int numChannels, double sampleRate, Scope scope = Scope::report);

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    LoudnessReading reading() const;

private:
    void measurePeaks (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    Scope scope;
    GatedLoudness loudness;
    TruePeakMeter truePeakMeter;
    float largestTruePeak = 0.0f;
    std::vector<TruePeakInterpolator> libebur128Filters; // one per channel
    float largestLibebur128Peak = 0.0f;
    float samplePeak = 0.0f;
    std::array<float, 256> stretchPeaks {};
    int channels;
    double rate;
    long long frames = 0;
};
