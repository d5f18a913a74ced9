#pragma once

#include "chain/TruePeakMeter.h"
#include "render/GatedLoudness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <array>
#include <memory>
#include <optional>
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

/** EBU R128 / ITU-R BS.1770 reference meter, fed block by block: libebur128 for loudness, range and
    sample peak, and for the true peak both the standard's own interpolator (BS.1770-4 Annex 2) and
    libebur128's reading, whose filter reads some peaks lower. libebur128 works that reading out one
    sample and one tap at a time, which cost a third of a render; the meter reads it with the same
    filter (the 49-tap Hann-windowed sinc, at the same points, with the sample peak beside it) worked
    eight samples at a time. */
class ReferenceMeter
{
public:
    /** What a meter reads: everything a report shows, or only what a loudness search needs (the
        integrated loudness, read by GatedLoudness as libebur128 reads it; the other readings are
        NaN), for a fraction of the work. */
    enum class Scope
    {
        report,
        search
    };

    ReferenceMeter (int numChannels, double sampleRate, Scope scope = Scope::report);
    ~ReferenceMeter();

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    LoudnessReading reading() const;

private:
    void addFrames (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void readWindows();
    double meanOfLatestEnergies (size_t count) const;

    struct StateDeleter
    {
        void operator() (ebur128_state* state) const;
    };

    Scope scope;
    std::unique_ptr<ebur128_state, StateDeleter> state; // the report's
    std::optional<GatedLoudness> searchLoudness;        // the search's
    TruePeakMeter truePeakMeter;
    float largestTruePeak = 0.0f;
    std::vector<TruePeakInterpolator> libebur128Filters; // one per channel
    float largestLibebur128Peak = 0.0f;
    std::array<float, 256> stretchPeaks {};
    std::vector<float> interleaved;
    int channels;
    double rate;
    long long frames = 0;
    long long framesPerReading;               // 100 ms, as libebur128 counts it
    bool readingsTileWindows;                 // a 100 ms window read is exactly one reading period (not at 11025 Hz)
    std::array<double, 30> recentEnergies {}; // the last 3 s of 100 ms energies, oldest at nextEnergy
    size_t nextEnergy = 0;
    double maxMomentary, maxShortTerm;
};
