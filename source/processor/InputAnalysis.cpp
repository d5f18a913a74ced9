/*
 * Runs timed captures of the chain's input on the audio thread: a 4 s calibration and a 5 s
 * analysis. Requests arrive as atomic flags that are consumed at the start of a block. A running
 * capture is then advanced through the block and its progress is published. On the block that ends
 * a capture, settings are derived from its measurements and written as parameters between the
 * session-editing notifications, and the published readings and done flag are stored. A capture
 * that heard no signal writes no parameters.
 */
#include "processor/InputAnalysis.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr double calibrationSeconds = 4.0;
constexpr double analysisSeconds = 5.0;

/** 20·log10(level), or -100 when the level is below 1e-6 or the result is not above -100. */
float decibelsFloored (double level) noexcept
{
    // Returns the floor directly for tiny levels (about -120 dB and below), which also keeps log10
    // away from zero.
    if (level < 1.0e-6)
        return -100.0f;
    const auto db = static_cast<float> (20.0 * std::log10 (level));
    return db > -100.0f ? db : -100.0f;
}

struct TransientSettings
{
    float attack, sustain;
};

/** Attack and sustain from the crest factor and how far the take is above -14 LUFS. */
TransientSettings transientSettingsFor (bool mixMaster, float crest, float over) noexcept
{
    // Mix/master mode uses narrower ranges. Example: crest 14 dB and 2 dB over -14 LUFS gives
    // attack 0.34 − 0.054 − 0.044 = 0.242 and sustain 0.74 − 0.024 = 0.716.
    if (mixMaster)
        return { juce::jlimit (0.14f, 0.44f, 0.34f - 0.018f * (crest - 11.0f) - 0.022f * over),
                 juce::jlimit (0.58f, 0.88f, 0.74f - 0.012f * over) };
    return { juce::jlimit (0.16f, 0.7f, 0.62f - 0.024f * (crest - 11.0f) - 0.035f * over),
             juce::jlimit (0.38f, 0.84f, 0.66f - 0.018f * over) };
}
} // namespace

void SignalPresence::start (double sampleRate) noexcept
{
    // 100 ms pieces, for example 4800 samples at 48 kHz, with at least 1 sample per piece.
    pieceLength = juce::jmax (1, juce::roundToInt (0.1 * sampleRate));
    inPiece = 0;
    pieceEnergy = 0.0;
    recentPieces.fill (0.0);
    nextPiece = 0;
    heardSomething = false;
}

void SignalPresence::add (const float* left, const float* right, int count) noexcept
{
    // -70 LUFS as the mean of L² + R² over 400 ms: 10^((-70 + 0.691) / 10).
    constexpr double floorPower = 1.1724e-7;
    for (int i = 0; i < count; ++i)
    {
        const double l = left[i], r = right[i];
        pieceEnergy += l * l + r * r;
        if (++inPiece < pieceLength)
            continue;
        recentPieces[nextPiece] = pieceEnergy;
        // Four slots in a ring, so the sum below always covers the last 400 ms. Slots not yet
        // written still hold zero.
        nextPiece = (nextPiece + 1) % recentPieces.size();
        const double windowEnergy = recentPieces[0] + recentPieces[1] + recentPieces[2] + recentPieces[3];
        // The threshold is the mean-power floor times the window's sample count. Once exceeded,
        // the result latches until the next start.
        heardSomething = heardSomething || windowEnergy > floorPower * 4.0 * pieceLength;
        inPiece = 0;
        pieceEnergy = 0.0;
    }
}

void CalibrationMeasure::add (const float* left, const float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // Only the louder channel at each sample feeds the peak, the power and the floor trackers.
        const float x = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        peak = juce::jmax (peak, x);
        sumSquares += static_cast<double> (x) * x;

        // The fast tracker falls quickly and rises slowly; the floor follows it more slowly still.
        if (floorFast < 0.0f)
            floorFast = juce::jmax (1.0e-6f, x);
        else
            floorFast += (x - floorFast) * (x < floorFast ? 0.035f : 0.0012f);

        // A floor of 1 or above means the tracker has not started, so it copies the fast tracker
        // once. After that it falls quickly (18% per sample) toward a lower fast value and rises
        // very slowly (0.02% per sample).
        if (floor >= 1.0f)
            floor = floorFast;
        else if (floor > floorFast)
            floor = 0.82f * floor + 0.18f * floorFast;
        else
            floor += (floorFast - floor) * 0.0002f;
    }
}

void AnalysisMeasure::add (const float* left, const float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double l = left[i], r = right[i];
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
        // When the right pointer aliases the left (a one-channel buffer), the mid is that channel
        // itself rather than an average.
        const double mid = right == left ? l : (l + r) * 0.5;
        sumSquares += mid * mid;
        channelPowerSum += l * l + r * r;
    }
}

//==============================================================================
void QuorinProcessor::runInputCaptures (const juce::AudioBuffer<float>& buffer)
{
    // Starts come first, so a capture requested now is measured from this very block.
    startRequestedCaptures();

    // Returns true only on the block that ended a running capture. Progress is published on every
    // block the capture runs.
    const auto advance = [&buffer] (auto& capture, std::atomic<float>& progress) noexcept
    {
        if (! capture.isRunning())
            return false;
        const bool ended = capture.advance (buffer);
        progress.store (capture.progress());
        return ended;
    };
    if (advance (calibration, published.calibration.progress))
        completeCalibration();
    if (advance (analysis, published.analysis.progress))
        completeAnalysis();
}

void QuorinProcessor::startRequestedCaptures()
{
    // A new request restarts a running capture of the same kind.
    if (calibrateRequested.exchange (false))
    {
        // exchange clears the flag, so each request starts a capture exactly once. Restarting also
        // clears the previous measurements.
        calibration.start (calibrationSeconds, currentSampleRate);
        published.calibration.running.store (true);
        published.calibration.progress.store (0.0f);
    }

    if (analyzeRequested.exchange (false))
    {
        analysis.start (analysisSeconds, currentSampleRate);
        published.analysis.done.store (false);
        published.analysis.running.store (true);
        published.analysis.progress.store (0.0f);
    }
}

void QuorinProcessor::completeCalibration()
{
    published.calibration.heardNothing.store (! calibration.heardSignal());
    // With no signal heard, the capture is marked finished without writing any parameter.
    if (published.calibration.heardNothing.load())
        return finishCalibration();

    const auto& measured = calibration.measured();
    // The jmax keeps the divisor at least 1 when no samples were measured.
    const double rms = std::sqrt (measured.sumSquares / juce::jmax (calibration.samplesMeasured(), 1));
    const float peak = juce::jmax (measured.peak, 1.0e-4f);
    float floor = measured.floor;

    float gate = 0.0f;
    // A floor below 1e-5 is treated as silence and gets the minimum gate. Otherwise the gate is
    // 3.2 times the floor: a floor of 0.01 gives a gate of 0.032.
    if (floor < 1.0e-5f)
    {
        floor = 1.0e-5f;
        gate = 0.02f;
    }
    else
        gate = juce::jlimit (0.02f, 0.25f, 3.2f * floor);

    // The setting falls as RMS rises: RMS 0.13 gives 0.26, and RMS 0.05 gives 0.376, clamped to
    // 0.08–0.48.
    const float loudness = juce::jlimit (0.08f, 0.48f, (0.13f - static_cast<float> (rms)) * 1.45f + 0.26f);
    const float headroom = peak / floor;
    // Grows with the peak-to-floor ratio in decades: a ratio of 1000 gives 0.4 + 0.42 = 0.82.
    const float smart = headroom < 1.0f ? 0.4f : juce::jlimit (0.35f, 0.85f, 0.4f + 0.14f * std::log10 (headroom));

    writeCaptureResults ({ { Param::gate, gate }, { Param::loudness, loudness }, { Param::smart, smart } });
    published.calibration.gate.store (gate);
    published.calibration.loudness.store (loudness);
    published.calibration.smart.store (smart);
    published.calibration.noiseFloorDb.store (decibelsFloored (floor));
    published.calibration.peakDb.store (decibelsFloored (peak));
    finishCalibration();
}

void QuorinProcessor::finishCalibration() noexcept
{
    published.calibration.done.store (true);
    published.calibration.running.store (false);
    published.calibration.progress.store (1.0f);
}

void QuorinProcessor::completeAnalysis()
{
    const auto& measured = analysis.measured();
    const double samples = juce::jmax (analysis.samplesMeasured(), 1);
    // RMS and peak in dB, both floored at -100.
    const float rmsDb = decibelsFloored (std::sqrt (measured.sumSquares / samples));
    const float peakDb = decibelsFloored (measured.peak);

    // Loudness with the channel powers summed, as the output meter measures it (a one-channel
    // buffer counts its channel twice): a take played on both sides reads 3 dB above its mid RMS.
    const float lufs = decibelsFloored (std::sqrt (measured.channelPowerSum / samples)) - 0.691f;
    const float crest = juce::jmax (0.0f, peakDb - rmsDb);
    const float over = juce::jmax (0.0f, lufs + 14.0f);
    // At or below -14 LUFS the ceiling is -1.1 dB. Four dB over gives −1.1 − 2.2 = −3.3 dB, kept
    // within -5.5 to -0.8.
    const float ceiling = over > 0.0f ? juce::jlimit (-5.5f, -0.8f, -1.1f - 0.55f * over) : -1.1f;

    // A chain-mode value below 0.5 selects mix/master.
    const bool mixMaster = rawParameterValues[static_cast<size_t> (Param::chainmode)]->load() < 0.5f;
    const auto transient = transientSettingsFor (mixMaster, crest, over);
    // Picks output target index 3 instead of 2 for mix/master takes louder than -15.5 LUFS.
    const bool streamingSafe = mixMaster && lufs > -15.5f;

    published.analysis.rmsDb.store (rmsDb);
    published.analysis.peakDb.store (peakDb);
    published.analysis.lufsEstimate.store (lufs);
    published.analysis.heardNothing.store (! analysis.heardSignal());
    // The readings above are published even when nothing was heard; only the parameter writes are
    // skipped.
    if (published.analysis.heardNothing.load())
        return finishAnalysis();

    writeCaptureResults ({ { Param::limiterceiling, ceiling },
                           { Param::transientattack, transient.attack },
                           { Param::transientsustain, transient.sustain },
                           { Param::punchknobon, 1.0f },
                           { Param::limiteron, 1.0f },
                           { Param::loudnessmatch, 1.0f },
                           { Param::outputtarget, streamingSafe ? 3.0f : 2.0f } });
    published.analysis.ceilingDb.store (ceiling);
    published.analysis.attack.store (transient.attack);
    published.analysis.sustain.store (transient.sustain);
    finishAnalysis();
}

void QuorinProcessor::writeCaptureResults (ParameterValues values)
{
    // The parameter writes are bracketed by these two notifications.
    sessionEditing.captureWillWrite();
    writeParameters (values);
    sessionEditing.captureWrote();
}

void QuorinProcessor::finishAnalysis() noexcept
{
    published.analysis.done.store (true);
    published.analysis.running.store (false);
    published.analysis.progress.store (1.0f);
}

void QuorinProcessor::prepareInputCaptures()
{
    // Stops both captures and clears their published state. Release, below, stops only the
    // analysis.
    calibration.stop();
    analysis.stop();
    published.calibration.running.store (false);
    published.calibration.progress.store (0.0f);
    published.analysis.running.store (false);
    published.analysis.progress.store (0.0f);
    published.analysis.done.store (false);
}

void QuorinProcessor::releaseInputCaptures()
{
    analysis.stop();
    published.analysis.running.store (false);
    published.analysis.progress.store (0.0f);
}
