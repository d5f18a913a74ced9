#pragma once

// Labelled hit sequences for the adaptive hit engine: real drum recordings (the kits of the
// hydrogen-data and hydrogen-drumkits packages) and spoken plosives (tests/data/voice-hits) placed at
// known onsets over silence or room noise, inside each other's tails, and the scoring of what the
// engine reports against those onsets.

#include "engines/AdaptiveHitEngine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace labelled
{
struct Hit
{
    int start;    // first sample of the attack
    int hitClass; // 1 kick, 2 snare, 3 hi-hat, 4 inward K
};

struct Sequence
{
    juce::AudioBuffer<float> audio; // mono
    std::vector<Hit> hits;          // in time order
    double sampleRate = 48000.0;
};

enum class Background
{
    silence,
    roomNoise // low-passed noise at -60 dBFS RMS, as a quiet room through a stage microphone
};

/** One placed recording: class 1..3, velocity layer 0 (softest) .. 4 (hardest), peak in dBFS. */
struct Placement
{
    int hitClass;
    int layer;
    float peakDb;
};

constexpr double hitSpacingSeconds = 0.4;

/** The recordings placed one every 0.4 s after a 0.5 s lead-in, each cut to 0.3 s with a short fade. */
Sequence arrange (double sampleRate, const std::vector<Placement>& placements, Background background);

/** All fifteen kick, snare and hi-hat recordings three times, at peaks from -30 to -6 dBFS. */
Sequence kitSequence (double sampleRate, Background background);

/** The demo take with its generator's onsets. */
Sequence demoSequence (double sampleRate, double seconds);

/** Where a set of sounds comes from: a drum kit's recordings or one voice's spoken plosives. */
struct Source
{
    std::string name;
    bool voice;                                    // spoken plosives rather than a drum kit
    bool heldOut;                                  // kept out of the engine's tuning
    std::array<std::vector<std::string>, 3> files; // kick, snare, hi-hat: absolute paths, softest first
};

/** Every source the evaluation knows, tuned-on ones first. The hydrogen-data kits (GMRockKit,
    TR808EmulationKit) and the voices are always there; the others need hydrogen-drumkits. */
const std::vector<Source>& sources();
const Source& source (const std::string& name);
bool available (const Source& s);

/** What a pattern is made of. */
struct PatternSpec
{
    int hits = 90;
    std::uint32_t seed = 1;
    Background background = Background::silence;
    int onlyClass = 0;                            // 0: kicks, snares and hi-hats at random; else this class only
    float quietestDb = -30.0f, loudestDb = -6.0f; // peak of each hit, drawn between these
    double shortestGap = 0.1, longestGap = 0.45;  // onset to onset, seconds
    bool pressurePops = false;                    // half of the hits start with a close microphone's pressure pop
};

/** Hits of the source at random from its recordings, each played out to 0.6 s so that the next one
    often lands in its tail, after a 0.5 s lead-in. Deterministic for a seed. */
Sequence pattern (const Source& s, double sampleRate, const PatternSpec& spec);

/** The class the engine reports for every sample, running the sequence through it in host blocks
    of the given size (the block's result stands for all its samples, as the hit lamp shows it). */
std::vector<int> reportedClasses (AdaptiveHitEngine& engine, const Sequence& sequence, int blockSize);

struct Score
{
    std::array<std::array<int, 5>, 5> confusion {}; // [true class][reported class], 0 = nothing
    std::vector<int> perHit;                        // reported class of each hit
    int falseHits = 0;                              // hits that start away from every onset
    int settledFirst = 0;                           // hits whose first 20 ms show their final class and no other
    std::vector<double> showDelaysMs;               // onset to the first sample showing the hit, where it is told apart

    int hitsOf (int hitClass) const;
    int detectedOf (int hitClass) const;
    int detected() const;
    int rightOf (int hitClass) const { return confusion[size_t (hitClass)][size_t (hitClass)]; }
    int right() const;
    std::string table() const;
};

/** A hit counts as detected when some class is reported within 60 ms of its onset, and its reported
    class is the one shown longest in that window. A reported hit that starts more than 25 ms before
    or 80 ms after every onset is a false hit. A hit has settled first when every class shown in its
    first 20 ms is its final class (the last shown before 80 ms or the next onset) and one is shown. */
Score score (const Sequence& sequence, const std::vector<int>& reported);

/** The share of hits that every one of the scores reports as the same class. */
double agreement (const std::vector<Score>& scores);
} // namespace labelled
