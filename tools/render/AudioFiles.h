#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace audiofiles
{
/** Opens WAV (integer, 32- or 64-bit float), AIFF or FLAC; on failure returns null and says why in
    error. A file whose header claims more audio than it holds is read to its real end, a FLAC frame
    that cannot be decoded is silence in its own place, and `shortfall` (when given) says in one line
    what is missing. */
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& error,
                                                     juce::String* shortfall = nullptr);

/** True when both names lead to the same file (links and relative paths resolved). */
bool sameFile (const juce::File& a, const juce::File& b);

/** Checks that the output's extension names a format we write (.wav, .flac). */
juce::String checkOutputFormat (const juce::File& file, bool asFloat);

/** The temporary file a write to `target` goes to first: beside it, hidden, named after this process. */
juce::File temporaryFileFor (const juce::File& target);

/** Closes a finished temporary file for good: its data on the disk (fsync) and its size what was
    written. Returns an error naming `target`, or an empty string. */
juce::String settle (const juce::File& temp, juce::int64 expectedSize, bool writeFailed, const juce::File& target);

/** Moves a settled temporary file over its target in one step (readers see the old file or the new one). */
juce::String moveIntoPlace (const juce::File& temp, const juce::File& target);

/** Data written to a temporary file beside the target and settled there; nothing touches the target
    until moveIntoPlace(), and a file that is neither moved nor kept is deleted. */
class PendingFile
{
public:
    PendingFile (const juce::File& target, const juce::MemoryBlock& data);
    ~PendingFile();

    /** Empty when the data is safely in the temporary file, else what went wrong. */
    juce::String error() const { return writeError; }
    juce::String moveIntoPlace();

private:
    juce::File target, temp;
    juce::String writeError;
};

/** Writes into a temporary file beside the target and renames it over the target only on commit,
    so that a failed or interrupted write never leaves a half-written file or touches an existing one.
    Every write and the final flush are checked, and the data is on the disk before the rename. */
class AtomicAudioFileWriter
{
public:
    AtomicAudioFileWriter (const juce::File& target, double sampleRate, int numChannels, bool asFloat);
    ~AtomicAudioFileWriter();

    /** Empty when the writer is ready, else what went wrong. */
    juce::String error() const { return openError; }

    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    /** Finishes the file and checks it is whole on the disk, without touching the target. */
    juce::String finish();
    /** finish(), then the rename over the target. */
    juce::String commit();
    void discard();

    /** The temporary file of the writer in progress (for interrupt handlers). */
    const juce::File& temporaryFile() const { return temp; }

    struct StreamRecord
    {
        bool failed = false;
        juce::int64 size = 0;
    };

private:
    juce::File target, temp;
    StreamRecord record; // what the writer's stream saw, to check once it is closed (outlives the writer)
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool finished = false;
    juce::String openError;
};

/** Writes a whole buffer through an AtomicAudioFileWriter; returns an error or an empty string. */
juce::String writeWholeFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, double sampleRate,
                             bool asFloat);
} // namespace audiofiles
