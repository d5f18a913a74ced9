#pragma once

#include <atomic>

/** What the processor shows the window and the render tool, copied out in one call. */
struct Readings
{
    struct Output
    {
        float peakLeft = 0.0f, peakRight = 0.0f;
        float loudnessLufs = -70.0f;    // integrated, of what leaves the plug-in
        float blockLoudnessDb = -70.0f; // the displayed short-term term
        float truePeakDb = -90.0f;      // held, falling
        float targetLufs = -14.0f;
        float processedOverDryDb = 0.0f; // short-term, what the dry comparison makes up
    } output;

    struct Hit
    {
        int hitClass = 0; // 0 none, 1 kick, 2 snare, 3 hi-hat
        float confidence = 0.0f;
    } hit;

    struct Calibration
    {
        bool running = false;
        float progress = 0.0f;
        bool done = false;
        bool heardNothing = false; // the last pass heard no input and set nothing
        float gate = 0.0f, loudness = 0.0f, smart = 0.0f;
        float noiseFloorDb = -90.0f, peakDb = 0.0f;
    } calibration;

    struct Analysis
    {
        bool running = false;
        float progress = 0.0f;
        bool done = false;
        bool heardNothing = false; // the last pass heard no input and set nothing
        float rmsDb = -90.0f, peakDb = -90.0f, lufsEstimate = -70.0f;
        float ceilingDb = -1.0f, attack = 0.42f, sustain = 0.52f;
    } analysis;
};

/** The readings as the audio thread writes them, each value on its own so that neither side waits. */
struct PublishedReadings
{
    struct Output
    {
        std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
        std::atomic<float> loudnessLufs { -70.0f }, blockLoudnessDb { -70.0f }, truePeakDb { -90.0f };
        std::atomic<float> targetLufs { -14.0f };
        std::atomic<float> processedOverDryDb { 0.0f };
    } output;

    struct Hit
    {
        std::atomic<int> hitClass { 0 };
        std::atomic<float> confidence { 0.0f };
    } hit;

    struct Calibration
    {
        std::atomic<bool> running { false };
        std::atomic<float> progress { 0.0f };
        std::atomic<bool> done { false }, heardNothing { false };
        std::atomic<float> gate { 0.0f }, loudness { 0.0f }, smart { 0.0f };
        std::atomic<float> noiseFloorDb { -90.0f }, peakDb { 0.0f };
    } calibration;

    struct Analysis
    {
        std::atomic<bool> running { false };
        std::atomic<float> progress { 0.0f };
        std::atomic<bool> done { false }, heardNothing { false };
        std::atomic<float> rmsDb { -90.0f }, peakDb { -90.0f }, lufsEstimate { -70.0f };
        std::atomic<float> ceilingDb { -1.0f }, attack { 0.42f }, sustain { 0.52f };
    } analysis;

    Readings load() const noexcept
    {
        Readings r;
        r.output = { output.peakLeft,   output.peakRight,  output.loudnessLufs,      output.blockLoudnessDb,
                     output.truePeakDb, output.targetLufs, output.processedOverDryDb };
        r.hit = { hit.hitClass, hit.confidence };
        r.calibration = { calibration.running,      calibration.progress,     calibration.done,
                          calibration.heardNothing, calibration.gate,         calibration.loudness,
                          calibration.smart,        calibration.noiseFloorDb, calibration.peakDb };
        r.analysis = { analysis.running, analysis.progress, analysis.done,         analysis.heardNothing,
                       analysis.rmsDb,   analysis.peakDb,   analysis.lufsEstimate, analysis.ceilingDb,
                       analysis.attack,  analysis.sustain };
        return r;
    }
};
