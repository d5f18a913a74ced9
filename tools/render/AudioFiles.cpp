#include "render/AudioFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace audiofiles
{
namespace
{
juce::AudioFormatManager& formats()
{
    // Built once, under the guard of a static's initialisation: batch workers share it.
    static juce::AudioFormatManager manager;
    static const bool registered = []
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new juce::FlacAudioFormat(), false);
        return true;
    }();
    juce::ignoreUnused (registered);
    return manager;
}

/** A file stream that records any failed write or flush, the last one included (which a plain stream
    meets in its destructor, where nobody hears of it), and the size it has written. */
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, AtomicAudioFileWriter::StreamRecord& r) : inner (file), record (r) {}
    ~CheckedFileStream() override { flush(); }

    bool openedOk() const { return inner.openedOk(); }
    juce::Result getStatus() const { return inner.getStatus(); }

    void flush() override
    {
        inner.flush();
        noteFailure (inner.getStatus().failed());
    }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool setPosition (juce::int64 position) override { return noteFailure (! inner.setPosition (position)); }
    bool write (const void* data, size_t numBytes) override
    {
        const bool ok = inner.write (data, numBytes);
        record.size = std::max (record.size, inner.getPosition());
        return noteFailure (! ok);
    }

private:
    /** Records a failure; returns whether the call went well. */
    bool noteFailure (bool failed)
    {
        record.failed = record.failed || failed || inner.getStatus().failed();
        return ! failed;
    }

    juce::FileOutputStream inner;
    AtomicAudioFileWriter::StreamRecord& record;
};

bool isFlac (const juce::File& file) { return file.hasFileExtension ("flac"); }
bool isWav (const juce::File& file) { return file.hasFileExtension ("wav;wave"); }

juce::String resolved (const juce::File& f)
{
    // The file may not exist yet: resolve its folder, then add the name.
    const auto parent = f.getParentDirectory();
    if (char* real = ::realpath (parent.getFullPathName().toRawUTF8(), nullptr))
    {
        juce::String path = juce::String::fromUTF8 (real);
        std::free (real);
        auto full = juce::File (path).getChildFile (f.getFileName());
        if (full.isSymbolicLink())
            full = full.getLinkedTarget();
        return full.getFullPathName();
    }
    return f.getFullPathName();
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read input '" + file.getFullPathName()
                + "': " + (file.isDirectory() ? "it is a folder, not a file" : "no such file");
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0 || reader->numChannels < 1)
    {
        error = "cannot read input '" + file.getFullPathName()
                + "': not a readable WAV, AIFF or FLAC file with audio in it";
        return nullptr;
    }

    if (reader->numChannels > 2)
    {
        error = "cannot read input '" + file.getFullPathName() + "': " + juce::String (reader->numChannels)
                + " channels (mono or stereo expected)";
        return nullptr;
    }
    return reader;
}

bool sameFile (const juce::File& a, const juce::File& b) { return resolved (a) == resolved (b); }

juce::String checkOutputFormat (const juce::File& file, bool asFloat)
{
    if (isWav (file))
        return {};
    if (isFlac (file))
        return asFloat ? "FLAC cannot hold 32-bit float samples; write a .wav file with --float" : juce::String();
    return "cannot write '" + file.getFileName() + "': the output must end in .wav or .flac";
}

juce::File temporaryFileFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".part-" + juce::String (static_cast<int> (::getpid())));
}

juce::String settle (const juce::File& temp, juce::int64 expectedSize, bool writeFailed, const juce::File& target)
{
    const auto failure = [&] (const juce::String& why)
    {
        temp.deleteFile();
        return "cannot write '" + target.getFullPathName() + "': " + why;
    };
    if (writeFailed)
        return failure ("a write failed (is the disk full?)");
    // The data must be on the disk before the rename makes it the target.
    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_RDONLY);
    const bool synced = fd >= 0 && ::fsync (fd) == 0;
    if (fd >= 0)
        ::close (fd);
    if (! synced)
        return failure ("the data could not be flushed to the disk");
    if (temp.getSize() != expectedSize)
        return failure ("the file came out shorter than what was written (is the disk full?)");
    return {};
}

juce::String moveIntoPlace (const juce::File& temp, const juce::File& target)
{
    // rename() replaces an existing target in one step: readers see the old file or the new one.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return "cannot move the finished file into place at '" + target.getFullPathName() + "'";
    }
    return {};
}

PendingFile::PendingFile (const juce::File& targetFile, const juce::MemoryBlock& data)
    : target (targetFile), temp (temporaryFileFor (targetFile))
{
    AtomicAudioFileWriter::StreamRecord record;
    {
        CheckedFileStream stream (temp, record);
        if (! stream.openedOk())
        {
            writeError = "cannot write '" + target.getFullPathName() + "': " + stream.getStatus().getErrorMessage();
            return;
        }
        stream.write (data.getData(), data.getSize());
    }
    writeError = settle (temp, static_cast<juce::int64> (data.getSize()), record.failed, target);
}

PendingFile::~PendingFile() { temp.deleteFile(); }

juce::String PendingFile::moveIntoPlace()
{
    if (writeError.isNotEmpty())
        return writeError;
    return audiofiles::moveIntoPlace (temp, target);
}

AtomicAudioFileWriter::AtomicAudioFileWriter (const juce::File& targetFile, double sampleRate, int numChannels,
                                              bool asFloat)
    : target (targetFile), temp (temporaryFileFor (targetFile))
{
    if (const auto formatError = checkOutputFormat (target, asFloat); formatError.isNotEmpty())
    {
        openError = formatError;
        return;
    }

    auto stream = std::make_unique<CheckedFileStream> (temp, record);
    if (! stream->openedOk())
    {
        openError = "cannot write '" + target.getFullPathName() + "': " + stream->getStatus().getErrorMessage();
        return;
    }

    juce::AudioFormat* format = isFlac (target)
                                    ? static_cast<juce::AudioFormat*> (formats().findFormatForFileExtension ("flac"))
                                    : formats().findFormatForFileExtension ("wav");
    const int bits = asFloat ? 32 : 24;
    writer.reset (
        format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bits, {}, 0));
    if (writer == nullptr)
    {
        openError = "cannot write '" + target.getFullPathName() + "' at this rate and channel count";
        stream.reset();
        temp.deleteFile();
        return;
    }
    stream.release(); // the writer owns it now
}

AtomicAudioFileWriter::~AtomicAudioFileWriter() { discard(); }

bool AtomicAudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples);
}

juce::String AtomicAudioFileWriter::finish()
{
    if (writer == nullptr)
        return finished ? juce::String() : (openError.isNotEmpty() ? openError : juce::String ("nothing to write"));
    writer.reset(); // writes the header and closes the stream, which checks its last flush
    finished = true;
    return settle (temp, record.size, record.failed, target);
}

juce::String AtomicAudioFileWriter::commit()
{
    if (auto error = finish(); error.isNotEmpty())
        return error;
    return moveIntoPlace (temp, target);
}

void AtomicAudioFileWriter::discard()
{
    writer.reset();
    temp.deleteFile();
}

juce::String writeWholeFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, double sampleRate,
                             bool asFloat)
{
    AtomicAudioFileWriter writer (target, sampleRate, buffer.getNumChannels(), asFloat);
    if (writer.error().isNotEmpty())
        return writer.error();
    if (! writer.write (buffer, 0, buffer.getNumSamples()))
        return "cannot write '" + target.getFullPathName() + "'";
    return writer.commit();
}
} // namespace audiofiles
