// vantora-hit-eval: the adaptive hit engine over every labelled source it can find (drum kits of
// hydrogen-data and hydrogen-drumkits, spoken plosives), tuned-on and held-out material apart.
// Prints, per source, detection, class, false hits, how often the first 20 ms already show the
// final class and how long a hit takes to show; then teaching: the hits a learning run counts, the
// class accuracy before and after teaching, and where the taught kick matches.
//
//   vantora-hit-eval [--source NAME]...
#include "LabelledHits.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace
{
using Engine = AdaptiveHitEngine;

// Each source is run through a fresh engine at every one of these block sizes, and at each rate
// and background below, so one source's totals pool 3 × 2 × 2 = 12 scores.
constexpr int blockSizes[] = { 64, 256, 1024 };
constexpr double rates[] = { 44100.0, 48000.0 };
constexpr labelled::Background backgrounds[] = { labelled::Background::silence, labelled::Background::roomNoise };

// Running sums over scores, and over other totals, for one printed row. Both add overloads sum the
// counts and the confusion cells and append the delays. Only add (Totals) also appends agreements;
// evaluate pushes one agreement per passage itself.
struct Totals
{
    int hits = 0, detected = 0, right = 0, falseHits = 0, settled = 0;
    // Indexed [true class][shown class] over the five classes that printConfusion names, none,
    // kick, snare, hat and inK, as indices 0 to 4.
    std::array<std::array<int, 5>, 5> confusion {};
    std::vector<double> delays;
    // One value per passage, each comparing that passage's three block-size runs. printRow
    // averages them.
    std::vector<double> agreements;

    void add (const labelled::Score& s)
    {
        hits += static_cast<int> (s.perHit.size());
        detected += s.detected();
        right += s.right();
        falseHits += s.falseHits;
        settled += s.settledFirst;
        for (size_t a = 0; a < 5; ++a)
            for (size_t b = 0; b < 5; ++b)
                confusion[a][b] += s.confusion[a][b];
        delays.insert (delays.end(), s.showDelaysMs.begin(), s.showDelaysMs.end());
    }

    void add (const Totals& t)
    {
        hits += t.hits;
        detected += t.detected;
        right += t.right;
        falseHits += t.falseHits;
        settled += t.settled;
        for (size_t a = 0; a < 5; ++a)
            for (size_t b = 0; b < 5; ++b)
                confusion[a][b] += t.confusion[a][b];
        delays.insert (delays.end(), t.delays.begin(), t.delays.end());
        agreements.insert (agreements.end(), t.agreements.begin(), t.agreements.end());
    }
};

// An empty whole gives 0 rather than a division by zero. A source with nothing detected prints a
// class% of 0.0.
double percent (int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// Takes the vector by value, so sorting leaves the caller's delays in their order. The index is
// floor(q × size), clamped to the last element. With 20 delays, q = 0.5 picks index 10 (the upper
// middle), q = 0.95 picks 19, and q = 1.0 gives 20, clamped to 19, the maximum. An empty list
// gives 0.
double quantile (std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, static_cast<size_t> (q * double (v.size())))];
}

void printHeader()
{
    // Column widths and order must match the format in printRow, or the numbers drift under the
    // wrong headings.
    std::printf ("%-24s %6s %8s %8s %6s %9s %8s %8s %8s %6s\n", "source", "hits", "found%", "class%", "false",
                 "settled%", "delay50", "delay95", "delayMax", "agree%");
}

void printRow (const std::string& name, const Totals& t)
{
    // The mean of the per-passage agreements, times 100 to print as a percentage. With no passages
    // it prints 0.
    const double agreement =
        t.agreements.empty()
            ? 0.0
            : 100.0 * std::accumulate (t.agreements.begin(), t.agreements.end(), 0.0) / double (t.agreements.size());
    // class% divides the right hits by the detected ones, not by all hits, so a missed hit lowers
    // found% but not class%.
    std::printf ("%-24s %6d %8.1f %8.1f %6d %9.1f %8.1f %8.1f %8.1f %6.1f\n", name.c_str(), t.hits,
                 percent (t.detected, t.hits), percent (t.right, t.detected), t.falseHits, percent (t.settled, t.hits),
                 quantile (t.delays, 0.5), quantile (t.delays, 0.95), quantile (t.delays, 1.0), agreement);
}

void printConfusion (const Totals& t)
{
    const char* const names[] = { "none", "kick", "snare", "hat", "inK" };
    std::printf ("    true\\shown  none  kick snare   hat   inK\n");
    // Only the rows for true kick, snare and hat (1 to 3) are printed. Each row shows all five
    // shown classes, so hits shown as none or inK stay visible.
    for (size_t c = 1; c < 4; ++c)
    {
        std::printf ("    %-10s", names[c]);
        for (int n : t.confusion[c])
            std::printf ("%6d", n);
        std::printf ("\n");
    }
}

// The variant gives each rate and background pair its own seed (11 to 14 across the four
// passages), so the passages differ. Pressure pops are mixed in only for voice sources.
labelled::PatternSpec evaluationSpec (const labelled::Source& s, labelled::Background background, int variant)
{
    labelled::PatternSpec spec;
    spec.hits = 90;
    spec.seed = 11u + static_cast<std::uint32_t> (variant);
    spec.background = background;
    spec.pressurePops = s.voice;
    return spec;
}

Totals evaluate (const labelled::Source& s)
{
    Totals totals;
    int variant = 0;
    for (double rate : rates)
        for (auto background : backgrounds)
        {
            // One passage is played at all three block sizes, so the agreement below compares runs
            // that differ only in how the audio was cut into blocks.
            const auto sequence = labelled::pattern (s, rate, evaluationSpec (s, background, variant++));
            std::vector<labelled::Score> scores;
            for (int blockSize : blockSizes)
            {
                // A new engine for each block size, so nothing adapted in one run carries into the
                // next.
                Engine engine;
                engine.prepare ({ rate, 512, 2 });
                scores.push_back (labelled::score (sequence, labelled::reportedClasses (engine, sequence, blockSize)));
                totals.add (scores.back());
            }
            // One agreement per passage, taken over its three scores in the order 64, 256, 1024.
            totals.agreements.push_back (labelled::agreement (scores));
        }
    return totals;
}

//==============================================================================
constexpr double teachRate = 48000.0;
constexpr int teachBlock = 256;
// The peak level of every taught hit. The kick-match check in evaluateTeaching also centres its
// ±12 dB levels on it.
constexpr float taughtPeakDb = -18.0f;

struct RunReport
{
    // Read from learningHits after the whole passage has been fed.
    int counted = 0;    // what the engine says it heard
    int played = 0;     // real hits whose onset came before the run ended
    bool ended = false; // the run ended by itself within the passage
};

/** One learning run over six hits of the class, played as a player would after pressing LEARN. */
RunReport teach (Engine& engine, const labelled::Source& s, int hitClass)
{
    // Six hits of one class only, all at the same peak, 0.3 to 0.6 s apart over room noise. The
    // seed depends on the class, so kick, snare and hat passages differ.
    labelled::PatternSpec spec;
    spec.hits = 6;
    spec.seed = 100u + static_cast<std::uint32_t> (hitClass);
    spec.onlyClass = hitClass;
    spec.quietestDb = spec.loudestDb = taughtPeakDb;
    spec.shortestGap = 0.3;
    spec.longestGap = 0.6;
    spec.background = labelled::Background::roomNoise;
    spec.pressurePops = s.voice;
    const auto passage = labelled::pattern (s, teachRate, spec);

    // Set before the first block. The run is taken as ended the first time learningClass reads 0
    // again after a later block.
    engine.learnRequest.store (hitClass);
    RunReport report;
    const auto& audio = passage.audio;
    // The passage goes through in blocks of 256. The last block is shorter when the length is not
    // a multiple of 256.
    for (int start = 0; start < audio.getNumSamples(); start += teachBlock)
    {
        const int n = std::min (teachBlock, audio.getNumSamples() - start);
        // This JUCE constructor refers to the passage's own samples from start for n samples, on
        // channel 0 only, without copying them. The const_cast is needed because that constructor
        // takes non-const channel pointers.
        juce::AudioBuffer<float> view (const_cast<float* const*> (audio.getArrayOfReadPointers()), 1, start, n);
        engine.process (view);
        // The check is skipped after the first block. Only later blocks can mark the end, and only
        // the first end found is recorded.
        if (start > 0 && engine.learningClass.load() == 0 && ! report.ended)
        {
            report.ended = true;
            // Counts the hits whose onset lies before the end of the block where the end was seen.
            // For example, with the end seen in the block starting at 48128, hits starting before
            // 48384 count as played.
            for (const auto& hit : passage.hits)
                report.played += hit.start < start + n ? 1 : 0;
        }
    }
    // A run that never ended counts every hit as played, and its count is printed with a "+".
    if (! report.ended)
        report.played = static_cast<int> (passage.hits.size());
    report.counted = engine.learningHits.load();
    return report;
}

labelled::Score scoreOn (Engine& engine, const labelled::Sequence& sequence)
{
    // Only prepare is repeated here; scoring then runs at the teaching block size of 256.
    engine.prepare ({ sequence.sampleRate, 512, 2 }); // the taught model stays
    return labelled::score (sequence, labelled::reportedClasses (engine, sequence, teachBlock));
}

/** How many hits of the sequence get a kick match above 0 within 60 ms of their onset. */
int kickMatches (Engine& engine, const labelled::Sequence& s)
{
    // Each block's kickMatch is written over all of that block's samples, so the match is known
    // only at block resolution. The 60 ms window at 48 kHz is 2880 samples, about 11 blocks of
    // 256, and it is cut short at the end of the sequence.
    engine.prepare ({ s.sampleRate, 512, 2 });
    std::vector<float> perSample (size_t (s.audio.getNumSamples()), 0.0f);
    for (int start = 0; start < s.audio.getNumSamples(); start += teachBlock)
    {
        const int n = std::min (teachBlock, s.audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (const_cast<float* const*> (s.audio.getArrayOfReadPointers()), 1, start, n);
        std::fill_n (perSample.begin() + start, n, engine.process (view).kickMatch);
    }
    int matched = 0;
    const int window = static_cast<int> (0.06 * s.sampleRate);
    for (const auto& hit : s.hits)
        matched += *std::max_element (perSample.begin() + hit.start,
                                      perSample.begin() + std::min (hit.start + window, int (perSample.size())))
                           > 0.0f
                       ? 1
                       : 0;
    return matched;
}

void evaluateTeaching (const labelled::Source& s)
{
    labelled::PatternSpec spec;
    // The same 150-hit sequence is scored before and after teaching, so the two class accuracies
    // compare like with like.
    spec.hits = 150;
    spec.seed = 77u;
    spec.background = labelled::Background::roomNoise;
    spec.pressurePops = s.voice;
    const auto sequence = labelled::pattern (s, teachRate, spec);

    Engine engine;
    engine.prepare ({ teachRate, 512, 2 });
    const auto before = scoreOn (engine, sequence);

    std::array<RunReport, 3> runs;
    // Kick, snare and hat are taught in that order on the one engine, with a prepare before each
    // run.
    for (int c = 1; c <= 3; ++c)
    {
        engine.prepare ({ teachRate, 512, 2 });
        runs[size_t (c - 1)] = teach (engine, s, c);
    }
    const auto after = scoreOn (engine, sequence);

    std::printf ("%-24s", s.name.c_str());
    for (const auto& r : runs)
        std::printf (" %d/%d%s", r.counted, r.played, r.ended ? "" : "+");
    std::printf (
        "   class %5.1f%% -> %5.1f%%  (kick %d->%d snare %d->%d hat %d->%d of %d/%d/%d)  false %d->%d  found %d->%d\n",
        percent (before.right(), before.detected()), percent (after.right(), after.detected()), before.rightOf (1),
        after.rightOf (1), before.rightOf (2), after.rightOf (2), before.rightOf (3), after.rightOf (3),
        before.hitsOf (1), before.hitsOf (2), before.hitsOf (3), before.falseHits, after.falseHits, before.detected(),
        after.detected());

    // Kick match of the kick-taught engine alone, at the taught level and 12 dB either side.
    Engine kickTaught;
    // A separate engine taught only the kick, so the kick match is not shaped by snare or hat
    // teaching.
    kickTaught.prepare ({ teachRate, 512, 2 });
    teach (kickTaught, s, 1);
    std::printf ("%-24s kick match:", "");
    // Kicks at -30, -18 and -6 dB peak, each passage 40 hits with the same seed.
    for (float offset : { -12.0f, 0.0f, 12.0f })
    {
        labelled::PatternSpec kicks;
        kicks.hits = 40;
        kicks.seed = 300u;
        kicks.onlyClass = 1;
        kicks.quietestDb = kicks.loudestDb = taughtPeakDb + offset;
        kicks.background = labelled::Background::roomNoise;
        kicks.pressurePops = s.voice;
        std::printf (" %+.0f dB %d/40", double (offset),
                     kickMatches (kickTaught, labelled::pattern (s, teachRate, kicks)));
    }
    int others = 0, otherMatches = 0;
    // Snares and hats spread over the full ±12 dB range around the taught level, 40 each, so
    // others ends at 80. Any match here is a kick match on a hit that is not a kick.
    for (int c = 2; c <= 3; ++c)
    {
        labelled::PatternSpec o;
        o.hits = 40;
        o.seed = 400u + static_cast<std::uint32_t> (c);
        o.onlyClass = c;
        o.quietestDb = taughtPeakDb - 12.0f;
        o.loudestDb = taughtPeakDb + 12.0f;
        o.background = labelled::Background::roomNoise;
        o.pressurePops = s.voice;
        otherMatches += kickMatches (kickTaught, labelled::pattern (s, teachRate, o));
        others += o.hits;
    }
    std::printf ("; snares and hats %d/%d\n", otherMatches, others);
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> only;
    // Arguments are read in pairs, and only a "--source NAME" pair is kept. Any other flag is
    // skipped together with the argument after it, and an unpaired last argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string (argv[i]) == "--source")
            only.push_back (argv[i + 1]);

    std::vector<const labelled::Source*> chosen;
    for (const auto& s : labelled::sources())
    {
        // An empty list chooses every source; otherwise only the sources named on the command line
        // are chosen.
        if (! only.empty() && std::find (only.begin(), only.end(), s.name) == only.end())
            continue;
        // A source that is not installed is announced and skipped, even when it was named with
        // --source.
        if (! labelled::available (s))
        {
            std::printf ("(%s is not installed: scripts/install-deps.sh hits)\n", s.name.c_str());
            continue;
        }
        chosen.push_back (&s);
    }

    std::printf ("Each source: 90 hits at 44.1 and 48 kHz, over silence and room noise, in blocks of 64, 256 "
                 "and 1024 samples.\nsettled: the first 20 ms show the final class only; delay: onset to the "
                 "hit's class shown, ms\n");
    // Four groups in turn: tuned-on drum kits, tuned-on voices, held-out drum kits, held-out
    // voices. Each group prints one row per source, then an "all" row and the confusion table for
    // the pooled totals.
    for (bool heldOut : { false, true })
        for (bool voice : { false, true })
        {
            std::printf ("\n== %s, %s\n", heldOut ? "held out" : "tuned on", voice ? "voices" : "drum kits");
            printHeader();
            Totals group;
            for (const auto* s : chosen)
                if (s->heldOut == heldOut && s->voice == voice)
                {
                    const auto t = evaluate (*s);
                    printRow (s->name, t);
                    // add (Totals) also pools the agreements, so the "all" row averages over every
                    // passage in the group.
                    group.add (t);
                }
            printRow ("all", group);
            printConfusion (group);
        }

    std::printf ("\n== teaching (48 kHz, room noise, blocks of 256): each class taught by one run over 6 hits at "
                 "%.0f dBFS peak\n   counted/played per run (kick, snare, hat; + when the run had not ended), "
                 "then the class accuracy over 150 hits before and after\n",
                 double (taughtPeakDb));
    // Teaching runs for every chosen source, whatever its group.
    for (const auto* s : chosen)
        evaluateTeaching (*s);
    return 0;
}
