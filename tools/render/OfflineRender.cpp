#include "render/OfflineRender.h"

#include "engines/LoudnessAnalyzer.h"
#include "processor/PluginProcessor.h"
#include "render/AudioFiles.h"
#include "render/BlockQueue.h"
#include "render/KeptSignal.h"
#include "render/SavedSettings.h"
#include "render/TargetSearch.h"

#include <optional>

namespace
{
constexpr double analysisSeconds = 5.0;

juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

juce::String setLayout (QuorinProcessor& processor, int inputChannels, int outputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (inputChannels));
    layout.outputBuses.add (channelSet (outputChannels));
    if (! processor.setBusesLayout (layout))
        return "the processor refused " + juce::String (inputChannels) + " input and " + juce::String (outputChannels)
               + " output channels";
    return {};
}

/** The factory preset, then the saved state, then the --set writes, in order. */
juce::String applySettings (QuorinProcessor& processor, const RenderOptions& options)
{
    if (options.preset.isNotEmpty() && ! loadFactoryPreset (processor, options.preset))
        return "unknown preset '" + options.preset + "'";

    if (juce::String error; options.state != juce::File() && ! applyStateFile (processor, options.state, error))
        return error;
    for (const auto& setting : options.settings)
        applyParameterSetting (processor.parameters, setting);
    return {};
}

void copyState (QuorinProcessor& from, QuorinProcessor& to)
{
    juce::MemoryBlock state;
    from.getStateInformation (state);
    to.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

/** Reads the next block of the file into input and the processing buffer (zeros past the end);
    returns how many samples came from the file. */
int readBlock (juce::AudioFormatReader& reader, juce::int64 position, juce::AudioBuffer<float>& input,
               juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    const int count =
        static_cast<int> (std::clamp<juce::int64> (reader.lengthInSamples - position, 0, buffer.getNumSamples()));
    if (count > 0)
    {
        reader.read (&input, 0, count, position, true, true);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, count);
    }
    return count;
}

std::vector<float> parameterValues (QuorinProcessor& processor)
{
    std::vector<float> values;
    for (int i = 0; i < numParameters; ++i)
        values.push_back (processor.parameters.getRawParameterValue (parameterId (static_cast<Param> (i)))->load());
    return values;
}

std::vector<ParameterChange> changedParameters (QuorinProcessor& processor, const std::vector<float>& before,
                                                const std::vector<float>& after)
{
    std::vector<ParameterChange> changes;
    for (int i = 0; i < numParameters; ++i)
    {
        const auto from = before[static_cast<size_t> (i)], to = after[static_cast<size_t> (i)];
        if (from == to)
            continue;
        const auto* id = parameterId (static_cast<Param> (i));
        const auto& parameter = *processor.parameters.getParameter (id);
        changes.push_back (
            { id, describeParameterValue (parameter, from), describeParameterValue (parameter, to), from, to });
    }
    return changes;
}

/** Runs an ANALYZE capture over the opening of the input, as the editor's button would, on a copy of
    the configured processor (so that the render starts from untouched chain state), then gives the
    processor what the capture set. */
juce::String analyzeOpening (QuorinProcessor& processor, juce::AudioFormatReader& reader, const RenderOptions& options,
                             AnalysisReport& report)
{
    const int inChannels = static_cast<int> (reader.numChannels);
    QuorinProcessor scratch;
    if (const auto error = setLayout (scratch, inChannels, options.outputChannels); error.isNotEmpty())
        return error;
    copyState (processor, scratch);
    scratch.setNonRealtime (true);
    scratch.prepareToPlay (reader.sampleRate, options.blockSize);
    scratch.requestAnalysis();

    juce::AudioBuffer<float> input (inChannels, options.blockSize);
    juce::AudioBuffer<float> buffer (juce::jmax (inChannels, options.outputChannels), options.blockSize);
    juce::MidiBuffer midi;
    const auto captureLength = static_cast<juce::int64> (analysisSeconds * reader.sampleRate);
    for (juce::int64 position = 0; ! scratch.readings().analysis.done && position <= captureLength;
         position += options.blockSize)
    {
        readBlock (reader, position, input, buffer);
        scratch.processBlock (buffer, midi);
    }

    report.ran = true;
    report.heardInput = ! scratch.readings().analysis.heardNothing;
    report.rmsDb = scratch.readings().analysis.rmsDb;
    report.peakDb = scratch.readings().analysis.peakDb;
    report.lufsEstimate = scratch.readings().analysis.lufsEstimate;
    report.ceilingDb = scratch.readings().analysis.ceilingDb;
    report.attack = scratch.readings().analysis.attack;
    report.sustain = scratch.readings().analysis.sustain;
    report.changes = changedParameters (processor, parameterValues (processor), parameterValues (scratch));
    copyState (scratch, processor);
    return {};
}

/** Sets the processor up as the command asks, once for the whole render: the preset, the state file,
    the --set writes and an ANALYZE of the opening. */
juce::String configure (QuorinProcessor& processor, const RenderOptions& options, juce::AudioFormatReader& reader,
                        AnalysisReport& analysis)
{
    auto error = setLayout (processor, static_cast<int> (reader.numChannels), options.outputChannels);
    if (error.isEmpty())
        error = applySettings (processor, options);
    if (error.isEmpty() && options.analyze)
        error = analyzeOpening (processor, reader, options, analysis);
    return error;
}

/** Decides which part of each processed block goes to the file: the first `latency` samples are
    dropped, so that the output lines up with the input, and nothing past the total length. */
class OutputAlignment
{
public:
    explicit OutputAlignment (juce::int64 total) : remaining (total) {}

    void setLatency (int samples) { toSkip = samples; }
    bool done() const { return remaining <= 0; }
    juce::int64 samplesLeft() const { return remaining; }

    struct Slice
    {
        int start = 0, count = 0;
    };

    /** The part of a block of this length that is written. */
    Slice next (int blockLength)
    {
        const int skip = static_cast<int> (std::min<juce::int64> (toSkip, blockLength));
        toSkip -= skip;
        const int count = static_cast<int> (std::min<juce::int64> (remaining, blockLength - skip));
        if (count <= 0)
            return {};
        remaining -= count;
        return { skip, count };
    }

private:
    juce::int64 remaining;
    juce::int64 toSkip = 0;
};

/** What one pass of a render runs, measures, writes and keeps. */
struct PassPlan
{
    enum class Source
    {
        file,       // the input through the whole chain
        keptInput,  // what an earlier pass handed the output steps, through the output steps alone
        keptOutput, // the output an earlier pass kept, as it is
    };
    Source source = Source::file;
    KeptSignal* from = nullptr; // the kept blocks, for the kept sources
    bool measureInput = false;
    ReferenceMeter::Scope outputScope = ReferenceMeter::Scope::report;
    audiofiles::AtomicAudioFileWriter* writer = nullptr; // where the output goes; null: nowhere
    KeptSignal* keepInput = nullptr;                     // keeps what each block hands the output steps
    KeptSignal* keepOutput = nullptr;                    // keeps each processed block
};

/** What a pass measures and writes, run on the queue's second thread in the order of the blocks. */
class MeasuredStreams
{
public:
    enum Stream
    {
        input,
        output
    };

    MeasuredStreams (const PassPlan& plan, int inChannels, int outChannels, double sampleRate)
        : writer (plan.writer), outputMeter (outChannels, sampleRate, plan.outputScope)
    {
        if (plan.measureInput)
            inputMeter.emplace (inChannels, sampleRate);
    }

    void consume (int stream, const juce::AudioBuffer<float>& samples)
    {
        const int n = samples.getNumSamples();
        if (stream == input)
            return inputMeter->add (samples, 0, n);

        outputMeter.add (samples, 0, n);
        if (writer != nullptr && ! writer->write (samples, 0, n))
            writeFailed = true;
    }

    // Read once the queue is drained.
    bool failed() const { return writeFailed.load(); }
    LoudnessReading inputReading() const { return inputMeter.has_value() ? inputMeter->reading() : LoudnessReading {}; }
    LoudnessReading outputReading() const { return outputMeter.reading(); }

private:
    audiofiles::AtomicAudioFileWriter* writer;
    std::optional<ReferenceMeter> inputMeter;
    ReferenceMeter outputMeter;
    std::atomic<bool> writeFailed { false };
};

/** A render in progress: the input, the processor configured for it and what every pass shares. */
struct Render
{
    const RenderOptions& options;
    juce::AudioFormatReader& reader;
    QuorinProcessor& processor;
    const std::function<void (double)>& progress;
    const std::atomic<bool>& cancel;

    int inChannels() const { return static_cast<int> (reader.numChannels); }
    int channels() const { return juce::jmax (inChannels(), options.outputChannels); }
    juce::int64 totalLength() const
    {
        return reader.lengthInSamples
               + static_cast<juce::int64> (std::llround (options.tailSeconds * reader.sampleRate));
    }
};

struct PassOutcome
{
    juce::String error;
    LoudnessReading input, output;
    VantoraReading vantora;
    juce::MemoryBlock usedState; // the processor's state as the pass started
    bool keptEveryBlock = false; // every block ran the chain, and the pass kept what it handed the output steps
    double seconds = 0.0;
};

/** The true peak as the plug-in's meter shows it (the same BS.1770-4 meter, floored at -100 dBTP). */
float meterDbtp (const LoudnessReading& reading)
{
    return static_cast<float> (std::max (-100.0, reading.truePeakDbtp));
}

/** The buffers of a pass in progress. */
struct PassBuffers
{
    juce::AudioBuffer<float> input;
    juce::AudioBuffer<float> processed;
    QuorinProcessor::OutputStepsInput handedOver; // what the block handed the output steps, when kept
    juce::MidiBuffer midi;
    juce::int64 readPosition = 0;
};

/** Makes the pass's next processed block; returns false, with the reason in outcome, when a kept
    block cannot be read or kept. */
bool processNext (const Render& render, const PassPlan& plan, PassBuffers& buffers, BlockQueue& queue,
                  PassOutcome& outcome)
{
    if (plan.source != PassPlan::Source::file)
    {
        float assistDb = 0.0f;
        if (! plan.from->readNext (buffers.processed, assistDb))
        {
            outcome.error = plan.from->error();
            return false;
        }
        if (plan.source == PassPlan::Source::keptInput)
            render.processor.runOutputSteps (buffers.processed, assistDb);
        return true;
    }

    const int fromFile = readBlock (render.reader, buffers.readPosition, buffers.input, buffers.processed);
    if (fromFile > 0 && plan.measureInput)
        queue.push (MeasuredStreams::input, buffers.input, render.inChannels(), 0, fromFile);
    buffers.readPosition += fromFile;

    auto& handedOver = buffers.handedOver;
    handedOver.kept = false;
    render.processor.processBlock (buffers.processed, buffers.midi);
    outcome.keptEveryBlock = outcome.keptEveryBlock && handedOver.kept;
    if (outcome.keptEveryBlock && ! plan.keepInput->append (handedOver.samples, handedOver.assistDb))
    {
        outcome.error = plan.keepInput->error();
        return false;
    }
    return true;
}

/** One run over the input: through the whole chain from the file or through the output steps alone
    from what an earlier pass kept (either with the processor prepared afresh), or an earlier pass's
    output as it was. */
PassOutcome runPass (const Render& render, const PassPlan& plan)
{
    PassOutcome outcome;
    auto& processor = render.processor;
    const auto& options = render.options;
    const double rate = render.reader.sampleRate;
    const int outChannels = options.outputChannels, block = options.blockSize;
    const auto totalLength = render.totalLength();

    if (plan.source != PassPlan::Source::keptOutput)
    {
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, block);
    }
    processor.getStateInformation (outcome.usedState);

    MeasuredStreams streams (plan, render.inChannels(), outChannels, rate);
    BlockQueue queue (render.channels(), block, 64,
                      [&streams] (int stream, const juce::AudioBuffer<float>& samples)
                      { streams.consume (stream, samples); });
    OutputAlignment output (totalLength);

    PassBuffers buffers;
    buffers.input.setSize (render.inChannels(), block);
    buffers.processed.setSize (render.channels(), block);
    if (plan.from != nullptr)
        plan.from->rewind();
    if (plan.keepOutput != nullptr)
        plan.keepOutput->clear();
    if (plan.keepInput != nullptr)
        processor.keepOutputStepsInput (&buffers.handedOver);
    outcome.keptEveryBlock = plan.keepInput != nullptr;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    bool latencyKnown = false;

    while (! output.done() && ! render.cancel.load() && ! streams.failed())
    {
        if (! processNext (render, plan, buffers, queue, outcome))
            break;
        const auto& samples = buffers.processed;
        if (plan.keepOutput != nullptr && ! plan.keepOutput->append (samples, 0.0f))
        {
            outcome.error = plan.keepOutput->error();
            break;
        }

        if (! latencyKnown)
        {
            output.setLatency (processor.getLatencySamples());
            latencyKnown = true;
        }

        if (const auto slice = output.next (samples.getNumSamples()); slice.count > 0)
            queue.push (MeasuredStreams::output, samples, outChannels, slice.start, slice.count);

        if (render.progress)
            render.progress (1.0 - static_cast<double> (output.samplesLeft()) / static_cast<double> (totalLength));
    }
    processor.keepOutputStepsInput (nullptr);
    queue.drain();

    if (render.cancel.load())
        outcome.error = "interrupted; no output written";
    else if (streams.failed())
        outcome.error = "cannot write '" + options.output.getFullPathName() + "'";
    if (outcome.error.isNotEmpty())
    {
        if (plan.writer != nullptr)
            plan.writer->discard();
        return outcome;
    }

    outcome.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    outcome.input = streams.inputReading();
    outcome.output = streams.outputReading();
    outcome.vantora = { processor.readings().output.loudnessLufs, meterDbtp (outcome.output) };
    return outcome;
}

/** Puts the output and the state file in place, or neither: both are written and on the disk beside
    their targets before either is moved. Returns an error or an empty string. */
juce::String commit (audiofiles::AtomicAudioFileWriter& writer, const RenderOptions& options,
                     const juce::MemoryBlock& usedState)
{
    if (auto error = writer.finish(); error.isNotEmpty())
        return error;
    std::optional<audiofiles::PendingFile> state;
    if (options.saveState != juce::File())
        if (auto error = state.emplace (options.saveState, usedState).error(); error.isNotEmpty())
            return error;
    if (auto error = writer.commit(); error.isNotEmpty())
        return error;
    return state.has_value() ? state->moveIntoPlace() : juce::String();
}

juce::String checkPaths (const RenderOptions& options)
{
    if (audiofiles::sameFile (options.input, options.output))
        return "the output path is the input file; choose another output";
    for (const auto& other : { options.input, options.output })
        if (options.saveState != juce::File() && audiofiles::sameFile (options.saveState, other))
            return "the state file path is the input or the output; choose another";
    return {};
}

/** Opens the input and configures the processor for it; null, with the error in result, on failure. */
std::unique_ptr<juce::AudioFormatReader> open (const RenderOptions& options, QuorinProcessor& processor,
                                               RenderResult& result)
{
    if (result.error = checkPaths (options); result.error.isNotEmpty())
        return nullptr;
    auto reader = audiofiles::openReader (options.input, result.error, &result.inputShortfall);
    if (reader != nullptr)
        result.error = configure (processor, options, *reader, result.analysis);
    return result.error.isEmpty() ? std::move (reader) : nullptr;
}

/** A render's output file, its last pass's readings and its realtime factor, committed with its state. */
void finish (RenderResult& result, const PassOutcome& pass, audiofiles::AtomicAudioFileWriter& writer,
             const RenderOptions& options, double totalSeconds)
{
    result.output = pass.output;
    result.vantora = pass.vantora;
    result.realtimeFactor = result.output.durationSeconds / juce::jmax (totalSeconds, 1.0e-6);
    result.error = commit (writer, options, pass.usedState);
}

/** A level in hundredths of a dB, as the report prints it: the render uses the figure it reports. */
float inHundredths (double db) { return static_cast<float> (std::round (db * 100.0) / 100.0); }

/** What the tool sets over the configured chain to reach a target: the output gain alone decides
    the level (the loudness assist on "Custom"), under a ceiling at the target's true-peak limit. */
std::vector<ParameterSetting> targetSettings (const LoudnessTarget& target, double gainDb)
{
    return { { Param::outputtarget, 0.0f }, // "Custom"
             { Param::limiteron, 1.0f },
             { Param::limiterceiling, inHundredths (target.truePeakLimitDbtp) },
             { Param::outputgain, inHundredths (gainDb) } };
}

/** Why a landed render is not kept: the reference reads a true peak over the limit that the
    ceiling's guard holds by its own meter. Empty otherwise. */
juce::String overTheLimit (const LoudnessReading& output, const LoudnessTarget& target)
{
    if (output.truePeakDbtp > target.truePeakLimitDbtp)
        return "the true peak reads " + juce::String (output.truePeakDbtp, 2) + " dBTP, over the "
               + juce::String (target.truePeakLimitDbtp, 1) + " dBTP limit the ceiling holds";
    return {};
}

RenderResult& unreachable (RenderResult& result, const juce::String& why)
{
    result.error = why;
    result.unreachable = true;
    return result;
}

std::unique_ptr<audiofiles::AtomicAudioFileWriter> openWriter (const Render& render, juce::String& error)
{
    auto writer = std::make_unique<audiofiles::AtomicAudioFileWriter> (
        render.options.output, render.reader.sampleRate, render.options.outputChannels, render.options.asFloat);
    error = writer->error();
    return error.isEmpty() ? std::move (writer) : nullptr;
}
} // namespace

RenderResult renderFile (const RenderOptions& options, const std::function<void (double)>& progress,
                         const std::atomic<bool>& cancel)
{
    RenderResult result;
    QuorinProcessor processor;
    const auto reader = open (options, processor, result);
    if (reader == nullptr)
        return result;

    const Render render { options, *reader, processor, progress, cancel };
    const auto writer = openWriter (render, result.error);
    if (writer == nullptr)
        return result;

    PassPlan plan;
    plan.measureInput = true;
    plan.writer = writer.get();
    const auto pass = runPass (render, plan);
    if (result.error = pass.error; result.error.isEmpty())
    {
        result.input = pass.input;
        finish (result, pass, *writer, options, pass.seconds);
    }
    return result;
}

RenderResult renderToTarget (const RenderOptions& options, const LoudnessTarget& target,
                             const std::function<void (double)>& progress, const std::atomic<bool>& cancel)
{
    RenderResult result;
    QuorinProcessor processor;
    const auto reader = open (options, processor, result);
    if (reader == nullptr)
        return result;

    const Render render { options, *reader, processor, progress, cancel };
    TargetSearch search (target.lufs, {});
    double gainDb = search.firstGainDb();
    const auto configured = parameterValues (processor);
    for (const auto& setting : targetSettings (target, gainDb))
        applyParameterSetting (processor.parameters, setting);

    const auto blocks = static_cast<int> (render.totalLength() / options.blockSize) + 16;
    const auto keptSignal = [&]
    { return KeptSignal (render.channels(), options.blockSize, blocks, options.keptSignalMemoryBytes); };
    auto handedOver = keptSignal(), latestOutput = keptSignal();

    PassPlan first;
    first.measureInput = true;
    first.outputScope = ReferenceMeter::Scope::search;
    first.keepInput = &handedOver;
    auto pass = runPass (render, first);
    result.input = pass.input;
    // Nothing before the output steps depends on the gain, unless a block did not run the chain.
    const bool outputStepsAlone = pass.keptEveryBlock;
    double totalSeconds = pass.seconds;

    PassPlan next;
    next.source = outputStepsAlone ? PassPlan::Source::keptInput : PassPlan::Source::file;
    next.from = outputStepsAlone ? &handedOver : nullptr;
    next.outputScope = ReferenceMeter::Scope::search;
    next.keepOutput = &latestOutput;
    for (;;)
    {
        if (result.error = pass.error; result.error.isNotEmpty())
            return result;

        const auto step = search.next (gainDb, pass.output.integratedLufs);
        if (step.kind == TargetSearch::Step::Kind::unreachable)
            return unreachable (result, step.reason);
        if (step.kind == TargetSearch::Step::Kind::done)
            break;

        gainDb = step.gainDb;
        applyParameterSetting (processor.parameters, { Param::outputgain, inHundredths (gainDb) });
        pass = runPass (render, next);
        totalSeconds += pass.seconds;
    }

    // The output of the pass that landed, measured for the report and written.
    const auto writer = openWriter (render, result.error);
    if (writer == nullptr)
        return result;
    PassPlan landing;
    landing.source = PassPlan::Source::keptOutput;
    landing.from = &latestOutput;
    landing.writer = writer.get();
    const auto landed = runPass (render, landing);
    if (result.error = landed.error; result.error.isNotEmpty())
        return result;
    if (const auto why = overTheLimit (landed.output, target); why.isNotEmpty())
    {
        writer->discard();
        return unreachable (result, why);
    }

    result.target = { true,
                      target,
                      search.passes(),
                      outputStepsAlone ? search.passes() - 1 : 0,
                      gainDb,
                      std::max (0.0, search.limitingDb (gainDb, landed.output.integratedLufs)),
                      changedParameters (processor, configured, parameterValues (processor)) };
    finish (result, landed, *writer, options, totalSeconds + landed.seconds);
    return result;
}

RenderResult measureFile (const juce::File& file)
{
    RenderResult result;
    auto reader = audiofiles::openReader (file, result.error, &result.inputShortfall);
    if (reader == nullptr)
        return result;

    const int channels = static_cast<int> (reader->numChannels);
    ReferenceMeter meter (channels, reader->sampleRate);
    constexpr int chunk = 65536;

    LoudnessAnalyzer analyzer;
    analyzer.prepare ({ reader->sampleRate, 512, 2 });
    float lufs = -70.0f;

    juce::AudioBuffer<float> buffer (channels, chunk);
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += chunk)
    {
        const int count = static_cast<int> (std::min<juce::int64> (chunk, reader->lengthInSamples - position));
        reader->read (&buffer, 0, count, position, true, true);
        meter.add (buffer, 0, count);

        const juce::AudioBuffer<float> samples (buffer.getArrayOfWritePointers(), channels, count);
        lufs = analyzer.process (samples).value_or (lufs);
    }

    result.output = meter.reading();
    result.vantora = { lufs, meterDbtp (result.output) };
    return result;
}
