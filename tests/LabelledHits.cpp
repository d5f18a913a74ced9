/*
 * Builds labelled mono test audio for hit detection and scores an engine's per-sample class
 * reports against those labels. Recordings are read from disk, mixed to mono, resampled and cached
 * by path and rounded rate. arrange and pattern then place them into a Sequence whose hits record
 * each onset sample and class, optionally adding room noise and pressure pops. reportedClasses
 * runs an AdaptiveHitEngine block by block and spreads each block's class over its samples. score
 * turns that vector into a confusion table, false hits, settle counts and show delays, and
 * agreement compares the per-hit results of several scores.
 */
#include "LabelledHits.h"

#include "demo/DemoTake.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <iomanip>
#include <map>
#include <sstream>

namespace labelled
{
namespace
{
// kitFile joins a kit folder name and a file name onto this root.
const char* const kitRoot = "/usr/share/hydrogen/data/drumkits";
// instrumentNames is indexed by hitClass - 1 and layerNames by layer 0 to 4; class 2 at layer 3,
// for example, names the file Snare-Hard.wav.
const char* const instrumentNames[] = { "Kick", "Snare", "HatClosed" };
const char* const layerNames[] = { "Softest", "Soft", "Med", "Hard", "Hardest" };

// arrange keeps at most this much of each recording, fades its last fadeSeconds linearly, and pads
// both ends of a sequence with leadInSeconds of silence; pattern uses the same fade and lead but a
// longer cut.
constexpr double recordingSeconds = 0.3;
constexpr double fadeSeconds = 0.03;
constexpr double leadInSeconds = 0.5;

struct Recording
{
    juce::AudioBuffer<float> audio;
    double sampleRate;
};

// Averages every channel into one at weight 1 / channels. An unreadable file records a non-fatal
// failure and yields an empty buffer, so the test goes on with nothing placed for it.
Recording readMono (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName()
                      << " (scripts/install-deps.sh installs hydrogen-data; with \"hits\", hydrogen-drumkits)";
        return { {}, 44100.0 };
    }
    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> both (static_cast<int> (reader->numChannels), length);
    reader->read (&both, 0, length, 0, true, true);
    juce::AudioBuffer<float> mono (1, length);
    mono.clear();
    for (int ch = 0; ch < both.getNumChannels(); ++ch)
        mono.addFrom (0, 0, both, ch, 0, length, 1.0f / static_cast<float> (both.getNumChannels()));
    return { mono, reader->sampleRate };
}

// ratio = fromRate / toRate and the output holds in / ratio samples, truncated: 10000 samples at
// 44100 Hz become 10884 at 48000 Hz. Only channel 0 is read, and equal rates or an empty buffer
// return the input unchanged.
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& in, double fromRate, double toRate)
{
    if (fromRate == toRate || in.getNumSamples() == 0)
        return in;
    const double ratio = fromRate / toRate;
    // The zeros after the copy keep the interpolator's read-ahead inside the vector, and it reads
    // them as silence.
    const int padding = 512; // the interpolator reads ahead of the sample it produces
    std::vector<float> padded (static_cast<size_t> (in.getNumSamples() + padding), 0.0f);
    std::copy (in.getReadPointer (0), in.getReadPointer (0) + in.getNumSamples(), padded.begin());
    const auto length = static_cast<int> (in.getNumSamples() / ratio);
    juce::AudioBuffer<float> out (1, length);
    // A fresh interpolator per call, so no history carries over from another recording.
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, padded.data(), out.getWritePointer (0), length);
    return out;
}

// The static map keeps each buffer in place, so returned references stay valid while more entries
// are added. A failed read is cached as an empty buffer, so its failure is reported once per path
// and rate.
const juce::AudioBuffer<float>& recording (const std::string& path, double sampleRate)
{
    static std::map<std::pair<std::string, int>, juce::AudioBuffer<float>> cache;
    const auto key = std::make_pair (path, juce::roundToInt (sampleRate));
    if (auto found = cache.find (key); found != cache.end())
        return found->second;

    const auto read = readMono (juce::File (path));
    return cache[key] = resampled (read.audio, read.sampleRate, sampleRate);
}

std::string kitFile (const char* kit, const std::string& name)
{
    return std::string (kitRoot) + "/" + kit + "/" + name;
}

// hitClass must be 1 to 3 and layer 0 to 4, since both index the name tables directly.
const juce::AudioBuffer<float>& recording (int hitClass, int layer, double sampleRate)
{
    return recording (
        kitFile ("GMRockKit", std::string (instrumentNames[hitClass - 1]) + "-" + layerNames[layer] + ".wav"),
        sampleRate);
}

/** The first sample at a tenth of the peak: where the attack starts. */
int attackStart (const juce::AudioBuffer<float>& b, float peak)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) >= 0.1f * peak)
            return i;
    // Reached only when no sample gets to a tenth of the peak, as with an empty buffer.
    return 0;
}

/** xorshift32: the same noise on every machine. */
class Noise
{
public:
    // A zero seed becomes 1, because a xorshift state of zero would stay zero forever.
    explicit Noise (std::uint32_t seed = 0x2545f491u) : state (seed != 0 ? seed : 1u) {}

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to roughly -1 to 1 by dividing by 2^31 and subtracting one.
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    }

    /** Uniform in [0, 1). */
    double uniform() noexcept { return 0.5 * (double (next()) + 1.0); }
    // The min keeps the result below n even if uniform rounds up to 1; with n = 3 the result is 0,
    // 1 or 2.
    int below (int n) noexcept { return std::min (n - 1, static_cast<int> (uniform() * n)); }

private:
    std::uint32_t state;
};

// Low-passes white noise with one pole at 400 Hz (k is about 0.051 at 48 kHz), then scales it so
// the whole buffer's RMS is -60 dBFS, or 0.001. The noise starts from the default seed on every
// call, so each sequence gets the same rumble.
void addRoomNoise (juce::AudioBuffer<float>& b, double sampleRate)
{
    Noise noise;
    const auto k = static_cast<float> (1.0 - std::exp (-2.0 * 3.141592653589793 * 400.0 / sampleRate));
    std::vector<float> rumble (static_cast<size_t> (b.getNumSamples()));
    float state = 0.0f;
    double energy = 0.0;
    for (auto& v : rumble)
    {
        state += (noise.next() - state) * k;
        v = state;
        energy += double (v) * v;
    }
    const auto gain = static_cast<float> (std::pow (10.0, -60.0 / 20.0) / std::sqrt (energy / double (rumble.size())));
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.addSample (0, i, gain * rumble[static_cast<size_t> (i)]);
}

// Counts reported samples per class within [from, to), clipped to the vector. It returns the shown
// class with the most samples, the lower class on a tie, and ignores class 0, so 100 samples of
// nothing and 3 of kick give kick.
int dominantClass (const std::vector<int>& reported, int from, int to)
{
    std::array<int, 5> samples {};
    for (int i = std::max (0, from); i < std::min (static_cast<int> (reported.size()), to); ++i)
        ++samples[static_cast<size_t> (reported[static_cast<size_t> (i)])];
    int best = 0, longest = 0; // nothing, unless some class is shown
    for (int c = 1; c < 5; ++c)
        if (samples[size_t (c)] > longest)
        {
            best = c;
            longest = samples[size_t (c)];
        }
    return best;
}

// Pads n with leading zeros to digits places, so prefix bd_, n = 3 and digits = 2 give bd_03.
std::vector<std::string> numbered (const char* kit, const std::string& prefix, int first, int last,
                                   const std::string& suffix, int digits = 1)
{
    std::vector<std::string> files;
    for (int n = first; n <= last; ++n)
        files.push_back (kitFile (kit, prefix + juce::String (n).paddedLeft ('0', digits).toStdString() + suffix));
    return files;
}

std::vector<std::string> named (const char* kit, std::initializer_list<const char*> names)
{
    std::vector<std::string> files;
    for (const auto* n : names)
        files.push_back (kitFile (kit, n));
    return files;
}

// One file per layer, in layerNames order from softest to hardest.
std::vector<std::string> layered (const char* kit, const std::string& instrument)
{
    std::vector<std::string> files;
    for (const auto* layer : layerNames)
        files.push_back (kitFile (kit, instrument + "-" + layer + ".wav"));
    return files;
}

struct Syllables
{
    std::initializer_list<const char*> kick, snare, hat;
};

// Each file is dir/class-syllable-voice.wav. The kick, snare and hat groups keep class order,
// because pattern picks a group by hitClass - 1.
Source voiceSource (const std::string& voice, bool heldOut, const Syllables& syllables)
{
    const std::string dir = VANTORA_VOICE_HITS_DIR;
    const auto files = [&] (const char* cls, std::initializer_list<const char*> spoken)
    {
        std::vector<std::string> f;
        for (const auto* s : spoken)
            f.push_back (dir + "/" + cls + "-" + s + "-" + voice + ".wav");
        return f;
    };
    return { "voice " + voice,
             true,
             heldOut,
             { files ("kick", syllables.kick), files ("snare", syllables.snare), files ("hat", syllables.hat) } };
}

// The syllables of tests/data/voice-hits/make-voice-hits.sh.
const Syllables tunedSyllables { { "bU", "b@", "bm" }, { "pf", "pS", "kh" }, { "t", "ts", "tss" } };
// A different set of syllables from tunedSyllables, used by the held1 and held2 voices.
const Syllables heldOutSyllables { { "bu", "bO", "bUm" }, { "pff", "pSS", "k" }, { "tS", "tst", "tsss" } };

/** A close microphone's pressure pop: a one-sided push of about 8 ms that the capsule's 30 Hz
    roll-off turns into a slow, small undershoot. */
void addPressurePop (juce::AudioBuffer<float>& b, int start, float amplitude, double sampleRate)
{
    // The push is half a sine lasting 8 ms (384 samples at 48 kHz). The high-pass coefficient
    // exp(-2π·30/rate), about 0.9961 at 48 kHz, drives a one-pole high-pass that pulls the push
    // back below zero over the following 150 ms, or until the buffer ends.
    const int push = static_cast<int> (0.008 * sampleRate);
    const auto highPass = static_cast<float> (std::exp (-2.0 * 3.141592653589793 * 30.0 / sampleRate));
    float previousIn = 0.0f, out = 0.0f;
    for (int i = 0; start + i < b.getNumSamples() && i < static_cast<int> (0.15 * sampleRate); ++i)
    {
        const float in = i < push ? amplitude * static_cast<float> (std::sin (3.141592653589793 * i / push)) : 0.0f;
        out = highPass * (out + in - previousIn);
        previousIn = in;
        b.addSample (0, start + i, out);
    }
}
} // namespace

// Places hits at fixed spacing after the lead-in and scales each recording so that its peak lands
// at peakDb: -6 dB gives a gain of 0.501 / peak. A silent recording is skipped and gets no label,
// but its slot stays empty because start depends on n. Each label sits at the recording's attack
// start, not its first sample.
Sequence arrange (double sampleRate, const std::vector<Placement>& placements, Background background)
{
    const auto step = static_cast<int> (hitSpacingSeconds * sampleRate);
    const auto leadIn = static_cast<int> (leadInSeconds * sampleRate);
    const auto total = leadIn + step * static_cast<int> (placements.size()) + leadIn;

    Sequence s { juce::AudioBuffer<float> (1, total), {}, sampleRate };
    s.audio.clear();
    const auto cut = static_cast<int> (recordingSeconds * sampleRate);
    const auto fade = static_cast<int> (fadeSeconds * sampleRate);

    for (size_t n = 0; n < placements.size(); ++n)
    {
        const auto& p = placements[n];
        const auto& r = recording (p.hitClass, p.layer, sampleRate);
        const float peak = r.getMagnitude (0, 0, r.getNumSamples());
        if (peak <= 0.0f)
            continue;
        const float gain = juce::Decibels::decibelsToGain (p.peakDb) / peak;
        const int start = leadIn + step * static_cast<int> (n);
        const int length = std::min (cut, r.getNumSamples());
        for (int i = 0; i < length; ++i)
        {
            // The gain is 1 until the last fade samples, then falls linearly; with a 1440-sample
            // fade at 48 kHz, the sample 720 from the end is halved.
            const float envelope = std::min (1.0f, static_cast<float> (length - i) / static_cast<float> (fade));
            s.audio.addSample (0, start + i, gain * envelope * r.getSample (0, i));
        }
        s.hits.push_back ({ start + attackStart (r, peak), p.hitClass });
    }

    if (background == Background::roomNoise)
        addRoomNoise (s.audio, sampleRate);
    return s;
}

// Built once on first call. Each source lists its kick, snare and hat files in that order, so a
// group's index is hitClass - 1.
const std::vector<Source>& sources()
{
    static const std::vector<Source> all {
        // Tuned on.
        { "GMRockKit",
          false,
          false,
          { layered ("GMRockKit", "Kick"), layered ("GMRockKit", "Snare"), layered ("GMRockKit", "HatClosed") } },
        { "TR808EmulationKit",
          false,
          false,
          { named ("TR808EmulationKit", { "808_Kick_Long.flac", "808_Kick_Short.flac" }),
            named ("TR808EmulationKit", { "808_Snare_1.flac", "808_Snare_2.flac" }),
            named ("TR808EmulationKit", { "808_Hat_Closed.flac" }) } },
        { "ForzeeStereo",
          false,
          false,
          { numbered ("ForzeeStereo", "Kick-", 0, 4, ".wav"), numbered ("ForzeeStereo", "Snare-", 0, 4, ".wav"),
            numbered ("ForzeeStereo", "HiHatClosed-", 0, 4, ".wav") } },
        { "ElectricEmpireKit",
          false,
          false,
          { named ("ElectricEmpireKit",
                   { "EE_Kick_Lite_1.flac", "EE_Kick_Lite_2.flac", "EE_Kick_Low_1.flac", "EE_Kick_Low_2.flac",
                     "EE_Kick_Nz.flac", "EE_Kick_Old.flac", "EE_Kick_Power.flac", "EE_Kick_Ring.flac",
                     "EE_Kick_Stomp.flac", "EE_Kick_Dist.flac", "EE_Kick_Hard_1.flac", "EE_Kick_Hard_2.flac" }),
            named ("ElectricEmpireKit",
                   { "EE_Snare_1.flac", "EE_Snare_2.flac", "EE_Snare_3.flac", "EE_Snare_Low.flac" }),
            named ("ElectricEmpireKit", { "EE_Hat_Cl_Bs.flac", "EE_Hat_Cl_Dirty.flac" }) } },
        { "Millo_MultiLayered2",
          false,
          false,
          { numbered ("Millo_MultiLayered2", "bd_", 1, 5, ".flac", 2),
            numbered ("Millo_MultiLayered2", "rsnare_", 1, 5, ".flac", 2),
            numbered ("Millo_MultiLayered2", "hhclosed_", 1, 5, ".flac", 2) } },
        voiceSource ("tune1", false, tunedSyllables),
        voiceSource ("tune2", false, tunedSyllables),
        // Held out.
        { "BJA_Pacific",
          false,
          true,
          { numbered ("BJA_Pacific", "BD_0", 1, 8, ".aiff"), numbered ("BJA_Pacific", "SN_0", 1, 8, ".aiff"),
            numbered ("BJA_Pacific", "HH_0", 1, 8, ".aiff") } },
        { "VariBreaks",
          false,
          true,
          { named ("VariBreaks", { "VP Kick 1.flac", "VP Kick 2.flac", "VP Kick 3.flac" }),
            named ("VariBreaks", { "VP Snare 1.flac", "VP Snare 2.flac", "VP Snare 3.flac" }),
            named ("VariBreaks", { "VP Hat 1 Cl.flac", "VP Hat 2 Cl.flac", "VP Hat 3 Cl.flac" }) } },
        { "ColomboAcousticDrumkit",
          false,
          true,
          { named ("ColomboAcousticDrumkit",
                   { "bassdrum-4mics-br-stereo-soft2.flac", "bassdrum-4mics-br-stereo-soft4.flac",
                     "bassdrum-4mics-br-stereo-normal3.flac" }),
            named ("ColomboAcousticDrumkit",
                   { "snare-opaque-2mics_normal-shot1.flac", "snare-opaque-normal-mic-normal_shot2.flac",
                     "snare-opaque-normal-mic-normal_shot3.flac", "snare-opaque-normal-mic-rimshot2.flac" }),
            named ("ColomboAcousticDrumkit",
                   { "hihat-closed-1.flac", "hihat-closed-4.flac", "hihat-closed-6.flac" }) } },
        { "HardElectro1",
          false,
          true,
          { named ("HardElectro1", { "HardHse_K_02.flac", "HardHse_K_03_B.flac", "PowR_BD_1.flac" }),
            named ("HardElectro1", { "PowR_SN_1.flac" }),
            named ("HardElectro1", { "CHH_1.flac", "Hard_CHH_01.flac", "Hard_CHH_02.flac" }) } },
        { "rumpf_kit_z01_h2",
          false,
          true,
          { named ("rumpf_kit_z01_h2",
                   { "beats_06-38.flac", "beats_06-46.flac", "beats_07-18.flac", "beats_07-20.flac" }),
            named ("rumpf_kit_z01_h2", { "beats_01-21.flac", "beats_06-25.flac" }),
            named ("rumpf_kit_z01_h2", { "beats_09-10.flac" }) } },
        voiceSource ("held1", true, heldOutSyllables),
        voiceSource ("held2", true, heldOutSyllables),
    };
    return all;
}

// An unknown name records a failure and returns the first source, so the caller can still run.
const Source& source (const std::string& name)
{
    for (const auto& s : sources())
        if (s.name == name)
            return s;
    ADD_FAILURE() << "no source " << name;
    return sources().front();
}

// True only if every file of every group exists; a source with no files counts as available.
bool available (const Source& s)
{
    for (const auto& files : s.files)
        for (const auto& f : files)
            if (! juce::File (f).existsAsFile())
                return false;
    return true;
}

// For each hit it draws a class (unless onlyClass is set), a file, a peak level between quietestDb
// and loudestDb, an optional pop and a gap, in that order. The pop draws happen only when
// pressurePops is set, so switching it on changes every later draw for the same seed.
Sequence pattern (const Source& source, double sampleRate, const PatternSpec& spec)
{
    Noise random (spec.seed * 2654435761u + 1u);
    struct Placed
    {
        const juce::AudioBuffer<float>* audio;
        int start, hitClass;
        float gain, pop;
    };
    std::vector<Placed> placed;
    int at = static_cast<int> (leadInSeconds * sampleRate);
    for (int n = 0; n < spec.hits; ++n)
    {
        const int hitClass = spec.onlyClass != 0 ? spec.onlyClass : 1 + random.below (3);
        const auto& files = source.files[size_t (hitClass - 1)];
        const auto& r = recording (files[size_t (random.below (int (files.size())))], sampleRate);
        const double peakDb = spec.quietestDb + (spec.loudestDb - spec.quietestDb) * random.uniform();
        const float peak = r.getMagnitude (0, 0, r.getNumSamples());
        // Half the hits get a pop scaled between 0.5 and 1 of the hit's own scaled peak.
        const float pop = spec.pressurePops && random.uniform() < 0.5 ? float (0.5 + 0.5 * random.uniform()) : 0.0f;
        const double gap = spec.shortestGap + (spec.longestGap - spec.shortestGap) * random.uniform();
        // A silent recording is dropped, but its gap still advances at, so later onsets keep their
        // times.
        if (peak > 0.0f)
            placed.push_back ({ &r, at, hitClass, juce::Decibels::decibelsToGain (float (peakDb)) / peak, pop });
        at += static_cast<int> (gap * sampleRate);
    }

    // The buffer length is the position after the last gap, plus one cut and a lead-in.
    const int cut = static_cast<int> (0.6 * sampleRate), fade = static_cast<int> (fadeSeconds * sampleRate);
    Sequence s { juce::AudioBuffer<float> (1, at + cut + static_cast<int> (leadInSeconds * sampleRate)),
                 {},
                 sampleRate };
    s.audio.clear();
    for (const auto& p : placed)
    {
        const auto& r = *p.audio;
        const int attack = attackStart (r, r.getMagnitude (0, 0, r.getNumSamples()));
        // Each recording starts at its placement less its own lead, so that the onsets keep the spacing.
        const int start = std::max (0, p.start - attack);
        const int length = std::min (cut, r.getNumSamples());
        for (int i = 0; i < length; ++i)
        {
            const float envelope = std::min (1.0f, static_cast<float> (length - i) / static_cast<float> (fade));
            s.audio.addSample (0, start + i, p.gain * envelope * r.getSample (0, i));
        }
        if (p.pop > 0.0f)
            addPressurePop (s.audio, start + attack, p.pop * p.gain * r.getMagnitude (0, 0, r.getNumSamples()),
                            sampleRate);
        s.hits.push_back ({ start + attack, p.hitClass });
    }
    if (spec.background == Background::roomNoise)
        addRoomNoise (s.audio, sampleRate);
    return s;
}

// Three rounds of 15 placements. Because 7 and 15 share no factor, (7n + 5·round) mod 15 visits
// all 15 picks in each round, so every class-layer pair appears once per round, 45 hits in all.
// For round 0, n = 1: pick 7 is a snare at layer 2 (Med), peaking at -24 dB.
Sequence kitSequence (double sampleRate, Background background)
{
    const float peaks[] = { -30.0f, -24.0f, -18.0f, -12.0f, -6.0f };
    std::vector<Placement> placements;
    for (int round = 0; round < 3; ++round)
        for (int n = 0; n < 15; ++n)
        {
            const int pick = (n * 7 + round * 5) % 15; // kicks, snares and hats interleaved
            placements.push_back ({ pick / 5 + 1, pick % 5, peaks[(n + round * 2) % 5] });
        }
    return arrange (sampleRate, placements, background);
}

Sequence demoSequence (double sampleRate, double seconds)
{
    // Each onset's kind is cast straight to a hit class.
    auto take = demo::makeLabelledDemoTake (sampleRate, seconds);
    Sequence s { std::move (take.audio), {}, sampleRate };
    for (const auto& onset : take.onsets)
        s.hits.push_back ({ onset.sample, static_cast<int> (onset.kind) });
    return s;
}

// Each block's reported class fills every sample of that block, so timing is only as fine as
// blockSize: 512 samples are about 10.7 ms at 48 kHz.
std::vector<int> reportedClasses (AdaptiveHitEngine& engine, const Sequence& sequence, int blockSize)
{
    const auto& audio = sequence.audio;
    std::vector<int> reported (static_cast<size_t> (audio.getNumSamples()), 0);
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        // The view wraps the sequence's channel 0 at an offset, without copying; the const_cast
        // only satisfies the constructor's signature.
        juce::AudioBuffer<float> view (const_cast<float* const*> (audio.getArrayOfReadPointers()), 1, start, n);
        const int hitClass = engine.process (view).hitClass;
        std::fill_n (reported.begin() + start, n, hitClass);
    }
    return reported;
}

// The class shown for a hit is decided over 5 ms before to 60 ms after its onset (240 and 2880
// samples at 48 kHz). A false hit is a change to a non-zero class outside every window from 25 ms
// before to 80 ms after an onset.
Score score (const Sequence& sequence, const std::vector<int>& reported)
{
    const auto ms = [&] (double m) { return static_cast<int> (m * 0.001 * sequence.sampleRate); };
    Score result;
    std::vector<bool> nearOnset (reported.size(), false);
    for (const auto& hit : sequence.hits)
    {
        const int shown = dominantClass (reported, hit.start - ms (5), hit.start + ms (60));
        ++result.confusion[size_t (hit.hitClass)][size_t (shown)];
        result.perHit.push_back (shown);
        for (int i = std::max (0, hit.start - ms (25)); i < std::min (int (reported.size()), hit.start + ms (80)); ++i)
            nearOnset[size_t (i)] = true;
    }
    for (size_t i = 1; i < reported.size(); ++i)
        if (reported[i] != 0 && reported[i] != reported[i - 1] && ! nearOnset[i])
            ++result.falseHits;

    const int length = static_cast<int> (reported.size());
    for (size_t h = 0; h < sequence.hits.size(); ++h)
    {
        const int onset = sequence.hits[h].start;
        const int next = h + 1 < sequence.hits.size() ? sequence.hits[h + 1].start : length;
        // The window after each onset ends at 80 ms, the next onset or the end, whichever comes
        // first; finalClass is its last non-zero report.
        const int end = std::min ({ onset + ms (80), next, length });
        int finalClass = 0;
        for (int i = onset; i < end; ++i)
            finalClass = reported[size_t (i)] != 0 ? reported[size_t (i)] : finalClass;
        bool onlyFinal = finalClass != 0, shown = false;
        // settledFirst counts hits that showed something in the first 20 ms and showed only their
        // final class there.
        for (int i = onset; i < std::min (onset + ms (20), end); ++i)
        {
            const int c = reported[size_t (i)];
            shown = shown || c != 0;
            onlyFinal = onlyFinal && (c == 0 || c == finalClass);
        }
        result.settledFirst += onlyFinal && shown ? 1 : 0;

        // The delay is told only where the hit's class is not already showing from the hit before.
        const int before = onset > 0 ? reported[size_t (onset - 1)] : 0;
        // The delay is measured to the first sample that shows the final class.
        if (finalClass != 0 && before != finalClass)
            for (int i = onset; i < end; ++i)
                if (reported[size_t (i)] == finalClass)
                {
                    result.showDelaysMs.push_back ((i - onset) * 1000.0 / sequence.sampleRate);
                    break;
                }
    }
    return result;
}

// A row sum covers every hit of that true class, whether it was shown or not.
int Score::hitsOf (int hitClass) const
{
    int n = 0;
    for (int shown : confusion[size_t (hitClass)])
        n += shown;
    return n;
}

// Column 0 holds the hits for which nothing was shown.
int Score::detectedOf (int hitClass) const { return hitsOf (hitClass) - confusion[size_t (hitClass)][0]; }

int Score::detected() const
{
    int n = 0;
    for (int c = 1; c < 5; ++c)
        n += detectedOf (c);
    return n;
}

int Score::right() const
{
    int n = 0;
    for (int c = 1; c < 5; ++c)
        n += rightOf (c);
    return n;
}

// Classes with no hits are left out of the table. Columns follow the names order, with 0 meaning
// nothing shown.
std::string Score::table() const
{
    const char* const names[] = { "none", "kick", "snare", "hat", "inK" };
    std::ostringstream out;
    out << "  true\\shown  none  kick snare   hat   inK\n";
    for (int c = 1; c < 5; ++c)
    {
        if (hitsOf (c) == 0)
            continue;
        out << "  " << std::setw (10) << std::left << names[c] << std::right;
        for (int shown : confusion[size_t (c)])
            out << std::setw (6) << shown;
        out << "\n";
    }
    out << "  detected " << detected() << " of " << static_cast<int> (perHit.size()) << ", class right " << right()
        << " of " << detected() << ", false hits " << falseHits << ", settled in the first 20 ms " << settledFirst
        << "\n";
    return out.str();
}

// The share of hits for which every score shows the same class as the first; 7 agreeing hits out
// of 10 give 0.7. Every score needs at least as many per-hit entries as the first.
double agreement (const std::vector<Score>& scores)
{
    if (scores.empty() || scores.front().perHit.empty())
        return 0.0;
    int same = 0;
    const auto& first = scores.front().perHit;
    for (size_t h = 0; h < first.size(); ++h)
    {
        bool all = true;
        for (const auto& s : scores)
            all = all && s.perHit[h] == first[h];
        same += all ? 1 : 0;
    }
    return double (same) / double (first.size());
}
} // namespace labelled
