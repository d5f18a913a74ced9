/*
 * Turns the readings of a render, a measurement or a batch into printed output: either one
 * indented JSON object or aligned text columns, chosen by each public function's json flag. The
 * helpers come in pairs for each part of a result (file readings, Vantora's own meters, the
 * analysis pass, the loudness target and the compliance section): one builds a
 * juce::DynamicObject, the other writes text lines. Every number bound for JSON passes through
 * number, and every text cell through cell. Both compliance helpers call judge for each entry of
 * platformTargets, so JSON and text list the same verdicts in the same order.
 */
#include "render/Report.h"

namespace
{
// JSON has no infinity: silence reads as null.
juce::var number (double v) { return std::isfinite (v) ? juce::var (std::round (v * 1000.0) / 1000.0) : juce::var(); }

// Sample rate and channel count skip number, so they appear unrounded. Max momentary and
// short-term loudness are left out here and added only by the compliance object.
juce::var readingObject (const LoudnessReading& r)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("integrated_lufs", number (r.integratedLufs));
    object->setProperty ("loudness_range_lu", number (r.loudnessRangeLu));
    object->setProperty ("true_peak_dbtp", number (r.truePeakDbtp));
    object->setProperty ("true_peak_libebur128_dbtp", number (r.libebur128TruePeakDbtp));
    object->setProperty ("sample_peak_dbfs", number (r.samplePeakDbfs));
    object->setProperty ("duration_s", number (r.durationSeconds));
    object->setProperty ("sample_rate", r.sampleRate);
    object->setProperty ("channels", r.channels);
    return juce::var (object);
}

// Expects reading to hold a DynamicObject, as readingObject's result does. The two keys are set on
// that object and the same var is handed back.
juce::var withVantoraMeters (juce::var reading, const VantoraReading& v)
{
    reading.getDynamicObject()->setProperty ("vantora_lufs", number (v.lufs));
    reading.getDynamicObject()->setProperty ("vantora_true_peak_dbtp", number (v.truePeakDbtp));
    return reading;
}

juce::String vantoraLines (const VantoraReading& v)
{
    // Both meters print with one decimal, so -13.96 LUFS shows as -14.0.
    return "Vantora meters: " + juce::String (v.lufs, 1) + " LUFS integrated (400 ms blocks, last 240 s), "
           + juce::String (v.truePeakDbtp, 1) + " dBTP true peak\n";
}

juce::String cell (double v, int width = 10)
{
    // Rounded first, so that a value a hair under zero does not show as "-0.0".
    const double shown = std::round (v * 10.0) / 10.0 + 0.0;
    // The finiteness test is made on v itself, so any infinity or NaN, of either sign, prints as
    // -inf.
    return (std::isfinite (v) ? juce::String (shown, 1) : juce::String ("-inf")).paddedLeft (' ', width);
}

juce::String shape (const LoudnessReading& r)
{
    // For example, 3.5 s at 44100.0 Hz in stereo gives "3.50 s, 44100 Hz, 2 channels". Only
    // exactly one channel takes the singular.
    return juce::String (r.durationSeconds, 2) + " s, " + juce::String (juce::roundToInt (r.sampleRate)) + " Hz, "
           + juce::String (r.channels) + (r.channels == 1 ? " channel" : " channels");
}

// Builds one object per change, in the vector's order. from and to are rounded by number, and the
// text form is kept only for the target value. An empty vector gives an empty JSON array.
juce::var changeList (const std::vector<ParameterChange>& changes)
{
    juce::Array<juce::var> list;
    for (const auto& c : changes)
    {
        auto* change = new juce::DynamicObject();
        change->setProperty ("id", c.id);
        change->setProperty ("from", number (c.from));
        change->setProperty ("to", number (c.to));
        change->setProperty ("to_text", c.toText);
        list.add (juce::var (change));
    }
    return list;
}

// Writes one indented line per change, using the text forms of both values. No changes gives an
// empty string.
juce::String changeLines (const std::vector<ParameterChange>& changes)
{
    juce::String text;
    for (const auto& c : changes)
        text << "  set " << c.id << ": " << c.fromText << " -> " << c.toText << "\n";
    return text;
}

// The parameters the analysis changed go under "set", built by the same helper the target report
// uses.
juce::var analysisObject (const AnalysisReport& a)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("heard_input", a.heardInput);
    object->setProperty ("rms_dbfs", number (a.rmsDb));
    object->setProperty ("peak_dbfs", number (a.peakDb));
    object->setProperty ("lufs_estimate", number (a.lufsEstimate));
    object->setProperty ("ceiling_db", number (a.ceilingDb));
    object->setProperty ("attack", number (a.attack));
    object->setProperty ("sustain", number (a.sustain));
    object->setProperty ("set", changeList (a.changes));
    return juce::var (object);
}

// The measurement line always comes first. With no input heard, the change list is never printed,
// even if it holds entries. An empty list gets its own line so the section never ends silently.
juce::String analysisLines (const AnalysisReport& a)
{
    juce::String text;
    text << "analysis of the first 5 s: rms " << juce::String (a.rmsDb, 1) << " dBFS, peak "
         << juce::String (a.peakDb, 1) << " dBFS, loudness estimate " << juce::String (a.lufsEstimate, 1) << " LUFS\n";
    if (! a.heardInput)
        return text << "  no input heard - nothing changed\n";
    if (a.changes.empty())
        return text << "  it set nothing new\n";
    return text << changeLines (a.changes);
}

// Each column pairs a header label with a reading whose pointer is dereferenced for every row, so
// none may be null. Labels take 22 characters and each value 10, which keeps the header and the
// cells aligned.
juce::String readingRows (const std::vector<std::pair<juce::String, const LoudnessReading*>>& columns)
{
    juce::String header = juce::String().paddedRight (' ', 22);
    for (auto& c : columns)
        header << c.first.paddedLeft (' ', 10);

    // The pointer to member selects which double of each reading fills the row, so every row is
    // built the same way for any number of columns.
    const auto row = [&] (const char* label, double LoudnessReading::*field)
    {
        juce::String line = juce::String (label).paddedRight (' ', 22);
        for (auto& c : columns)
            line << cell (c.second->*field);
        return line;
    };

    return header + "\n" + row ("integrated (LUFS)", &LoudnessReading::integratedLufs) + "\n"
           + row ("loudness range (LU)", &LoudnessReading::loudnessRangeLu) + "\n"
           + row ("true peak (dBTP)", &LoudnessReading::truePeakDbtp) + "\n"
           + row ("  libebur128's reading", &LoudnessReading::libebur128TruePeakDbtp) + "\n"
           + row ("sample peak (dBFS)", &LoudnessReading::samplePeakDbfs) + "\n";
}

// Peak-to-loudness ratio in LU. For example, a true peak of -1.0 dBTP over -14.0 LUFS gives 13.0.
double plr (const LoudnessReading& r) { return r.truePeakDbtp - r.integratedLufs; }

// Shared by the JSON "reference" key and the text compliance heading, so both name the same
// method.
const char* const referenceNote =
    "ITU-R BS.1770-4 loudness (as libebur128 works it out) and true peak (the standard's filter), EBU Tech 3342 "
    "range";

const char* const readingsNote = "(loudness as libebur128 works it out, true peak with the ITU-R BS.1770-4 Annex 2 "
                                 "filter and with libebur128's)\n";

// target_lufs and the platform's limit are written unrounded. The measured values and the gain
// judge computes go through number.
juce::var complianceObject (const LoudnessReading& r)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("reference", referenceNote);
    object->setProperty ("integrated_lufs", number (r.integratedLufs));
    object->setProperty ("loudness_range_lu", number (r.loudnessRangeLu));
    object->setProperty ("max_momentary_lufs", number (r.maxMomentaryLufs));
    object->setProperty ("max_short_term_lufs", number (r.maxShortTermLufs));
    object->setProperty ("true_peak_dbtp", number (r.truePeakDbtp));
    object->setProperty ("true_peak_libebur128_dbtp", number (r.libebur128TruePeakDbtp));
    object->setProperty ("sample_peak_dbfs", number (r.samplePeakDbfs));
    object->setProperty ("plr_lu", number (plr (r)));

    // One row per platform target, each carrying judge's gain, true peak after the gain, pass flag
    // and reason.
    juce::Array<juce::var> platforms;
    for (const auto& p : platformTargets())
    {
        const auto v = judge (p, r);
        auto* row = new juce::DynamicObject();
        row->setProperty ("name", p.name);
        row->setProperty ("target_lufs", p.lufs);
        row->setProperty ("true_peak_limit_dbtp", v.truePeakLimitDbtp);
        row->setProperty ("gain_db", number (v.gainDb));
        row->setProperty ("true_peak_after_dbtp", number (v.truePeakAfterDbtp));
        row->setProperty ("pass", v.passes);
        row->setProperty ("verdict", v.reason);
        platforms.add (juce::var (row));
    }
    object->setProperty ("platforms", platforms);
    return juce::var (object);
}

// The summary lines use a 22-character label and a 7-wide value. In the platform table the name
// takes 16, the target 9 and the other cells 10, matching the hand-spaced header string.
juce::String complianceLines (const LoudnessReading& r)
{
    const auto line = [] (const char* label, double v, const char* unit)
    { return juce::String (label).paddedRight (' ', 22) + cell (v, 7) + " " + unit + "\n"; };
    juce::String text;
    text << "compliance (" << referenceNote << ")\n"
         << line ("integrated", r.integratedLufs, "LUFS") << line ("loudness range", r.loudnessRangeLu, "LU")
         << line ("max momentary", r.maxMomentaryLufs, "LUFS") << line ("max short-term", r.maxShortTermLufs, "LUFS")
         << line ("true peak", r.truePeakDbtp, "dBTP")
         << line ("  libebur128's reading", r.libebur128TruePeakDbtp, "dBTP")
         << line ("sample peak", r.samplePeakDbfs, "dBFS") << line ("PLR", plr (r), "LU") << "\n"
         << juce::String ("platform").paddedRight (' ', 16) << "   target  TP limit      gain  TP after  verdict\n";
    for (const auto& p : platformTargets())
    {
        const auto v = judge (p, r);
        text << juce::String (p.name).paddedRight (' ', 16) << cell (p.lufs, 9) << cell (v.truePeakLimitDbtp)
             << cell (v.gainDb) << cell (v.truePeakAfterDbtp) << "  " << v.reason << "\n";
    }
    return text;
}

// An empty target name becomes null rather than an empty string.
juce::var targetObject (const TargetReport& t)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", t.target.name.isNotEmpty() ? juce::var (t.target.name) : juce::var());
    object->setProperty ("lufs", t.target.lufs);
    object->setProperty ("true_peak_limit_dbtp", t.target.truePeakLimitDbtp);
    object->setProperty ("passes", t.passes);
    object->setProperty ("output_gain_db", number (t.outputGainDb));
    object->setProperty ("limiting_db", number (t.limitingDb));
    object->setProperty ("set", changeList (t.changes));
    return juce::var (object);
}

juce::String targetLines (const TargetReport& t)
{
    // The trailing space on a present name keeps a single space before the number when the name is
    // absent.
    const auto name = t.target.name.isNotEmpty() ? t.target.name + " " : juce::String();
    return "target  " + name + juce::String (t.target.lufs, 1) + " LUFS, true peak at most "
           + juce::String (t.target.truePeakLimitDbtp, 1) + " dBTP: " + juce::String (t.passes)
           + " passes, output gain " + juce::String (t.outputGainDb, 2) + " dB, the ceiling takes "
           + juce::String (t.limitingDb, 1) + " dB\n"
           + "the tool set (the loudness assist stays out of the way, the ceiling holds the limit):\n"
           + changeLines (t.changes);
}
} // namespace

// In JSON, the analysis, target and compliance keys appear only when that stage ran or compliance
// was asked for. The output reading also carries Vantora's own meters.
juce::String renderReport (const RenderOptions& options, const RenderResult& result, bool json, bool compliance)
{
    if (json)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("input", readingObject (result.input));
        object->setProperty ("output", withVantoraMeters (readingObject (result.output), result.vantora));
        object->setProperty ("realtime_factor", number (result.realtimeFactor));
        if (result.analysis.ran)
            object->setProperty ("analysis", analysisObject (result.analysis));
        if (result.target.ran)
            object->setProperty ("target", targetObject (result.target));
        if (compliance)
            object->setProperty ("compliance", complianceObject (result.output));
        return juce::JSON::toString (juce::var (object), true) + "\n";
    }

    juce::String text;
    // The text follows this order: file lines, speed, target, analysis, the input/output table,
    // then Vantora's meters and optional compliance. A blank line separates the sections.
    text << "input   " << options.input.getFullPathName() << " (" << shape (result.input) << ")\n"
         << "output  " << options.output.getFullPathName() << " (" << shape (result.output) << ")\n"
         << "speed   " << juce::String (result.realtimeFactor, 1) << " x real time\n"
         << (result.target.ran ? targetLines (result.target) : juce::String()) << "\n"
         << (result.analysis.ran ? analysisLines (result.analysis) + "\n" : juce::String())
         << readingRows ({ { "input", &result.input }, { "output", &result.output } }) << readingsNote << "output "
         << vantoraLines (result.vantora) << (compliance ? "\n" + complianceLines (result.output) : juce::String());
    return text;
}

// A measured file's readings live in result.output. In JSON the reading object is the top-level
// value itself, with compliance nested inside it.
juce::String measureReport (const juce::File& file, const RenderResult& result, bool json, bool compliance)
{
    if (json)
    {
        auto reading = withVantoraMeters (readingObject (result.output), result.vantora);
        if (compliance)
            reading.getDynamicObject()->setProperty ("compliance", complianceObject (result.output));
        return juce::JSON::toString (reading, true) + "\n";
    }

    return file.getFullPathName() + " (" + shape (result.output) + ")\n\n"
           + readingRows ({ { "file", &result.output } }) + readingsNote + vantoraLines (result.vantora)
           + (compliance ? "\n" + complianceLines (result.output) : juce::String());
}

// finished and count are printed as given, e.g. "[3/10] take.wav -> /out/take.wav: -14.0 LUFS,
// -1.0 dBTP". The passes count follows only when a target ran.
juce::String batchProgressLine (const BatchItem& item, int finished, int count)
{
    const auto prefix = "[" + juce::String (finished) + "/" + juce::String (count) + "] " + item.input.getFileName();
    const auto& r = item.result;
    if (r.error.isNotEmpty())
        return prefix + ": failed: " + r.error;
    return prefix + " -> " + item.output.getFullPathName() + ": " + juce::String (r.output.integratedLufs, 1)
           + " LUFS, " + juce::String (r.output.truePeakDbtp, 1) + " dBTP"
           + (r.target.ran ? ", " + juce::String (r.target.passes) + " passes" : juce::String());
}

// Only files that rendered add their output duration to the audio total. Failures add to the
// failed count instead.
juce::String batchSummary (const std::vector<BatchItem>& items, double seconds, bool json)
{
    double audioSeconds = 0.0;
    int failed = 0;
    for (const auto& item : items)
    {
        const bool ok = item.result.error.isEmpty();
        audioSeconds += ok ? item.result.output.durationSeconds : 0.0;
        failed += ok ? 0 : 1;
    }
    // The elapsed time is floored at one microsecond so zero never divides. For example, 120 s of
    // audio in 4 s gives 30.0 x real time.
    const double speed = audioSeconds / juce::jmax (seconds, 1.0e-6);

    if (json)
    {
        juce::Array<juce::var> files;
        for (const auto& item : items)
        {
            const auto& r = item.result;
            auto* row = new juce::DynamicObject();
            row->setProperty ("input", item.input.getFullPathName());
            row->setProperty ("output", item.output.getFullPathName());
            row->setProperty ("ok", r.error.isEmpty());
            row->setProperty ("error", r.error.isEmpty() ? juce::var() : juce::var (r.error));
            // A failed file gets null readings, while passes is written for every file.
            row->setProperty ("integrated_lufs", r.error.isEmpty() ? number (r.output.integratedLufs) : juce::var());
            row->setProperty ("true_peak_dbtp", r.error.isEmpty() ? number (r.output.truePeakDbtp) : juce::var());
            row->setProperty ("passes", r.target.passes);
            files.add (juce::var (row));
        }
        auto* object = new juce::DynamicObject();
        object->setProperty ("files", files);
        object->setProperty ("failed", failed);
        object->setProperty ("realtime_factor", number (speed));
        return juce::JSON::toString (juce::var (object), true) + "\n";
    }

    juce::String text;
    text << juce::String ("file").paddedRight (' ', 28) << "    LUFS      dBTP  passes  result\n";
    for (const auto& item : items)
    {
        const auto& r = item.result;
        text << item.input.getFileName().paddedRight (' ', 28);
        if (r.error.isNotEmpty())
            text << "       -         -       -  failed: " << r.error << "\n";
        else
            text << cell (r.output.integratedLufs, 8) << cell (r.output.truePeakDbtp)
                 << juce::String (r.target.passes).paddedLeft (' ', 8) << "  ok\n";
    }
    // The rendered count is the number of items minus the failures, e.g. "9 of 10 files rendered".
    text << juce::String (static_cast<int> (items.size()) - failed) << " of "
         << juce::String (static_cast<int> (items.size())) << " files rendered, " << juce::String (speed, 1)
         << " x real time for the batch\n";
    return text;
}
