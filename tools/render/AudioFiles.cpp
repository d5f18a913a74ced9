/*
 * Reads and writes the render tool's audio files. openReader parses a WAV header itself with
 * inspectWav, then picks a reader: DoubleWavReader for 64-bit float WAV, the FLAC reader with its
 * damage report, or the shared format manager for anything else. It then limits a WAV's length to
 * the bytes the file holds and gathers every shortfall into one line. Writing goes first to a
 * hidden temporary file beside the target, through CheckedFileStream, whose StreamRecord keeps
 * write failures and the size written. settle syncs and checks that file, and moveIntoPlace
 * renames it over the target; PendingFile and AtomicAudioFileWriter both keep that order.
 */
#include "render/AudioFiles.h"

#include "render/FlacFileReader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace audiofiles
{
namespace
{
// Returns one manager for the whole process; the lambda runs once, registering WAV as the default
// format and then AIFF and FLAC, which openReader and the writer look up by extension.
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
    // The record is held by reference and must outlive this stream; the writer destroys the stream
    // when it is reset, and finish() reads the record after that.
    CheckedFileStream (const juce::File& file, AtomicAudioFileWriter::StreamRecord& r) : inner (file), record (r) {}
    // Flushing here sends the final flush through noteFailure, so a failure when the file closes
    // still reaches the record.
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
        // Size is the furthest position reached, not a sum of writes, so a writer that seeks back
        // to patch its header does not count those bytes twice: 1000 bytes written, a seek to 4
        // and 4 more bytes still leave 1000.
        record.size = std::max (record.size, inner.getPosition());
        return noteFailure (! ok);
    }

private:
    /** Records a failure; returns whether the call went well. */
    bool noteFailure (bool failed)
    {
        // Once a failure is set it stays set, and the inner stream's status is checked as well, so
        // an error that shows up on a later call is still caught.
        record.failed = record.failed || failed || inner.getStatus().failed();
        return ! failed;
    }

    juce::FileOutputStream inner;
    AtomicAudioFileWriter::StreamRecord& record;
};

/** Where a WAV file's samples start, how they are stored, and how many bytes of them the header
    declares and the file really holds. */
struct WavLayout
{
    bool found = false;
    int format = 0; // 1 integer PCM, 3 IEEE float
    int channels = 0, bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::int64 dataStart = 0, declaredBytes = 0, presentBytes = 0;

    // Stereo 24-bit gives 2 * 24 / 8 = 6 bytes per frame; the result is zero when no fmt chunk was
    // seen, and callers check for that before dividing.
    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
};

// Walks the RIFF chunks by hand so that a data size larger than the file can be spotted; found
// stays false unless the file starts with RIFF and WAVE and holds a data chunk.
WavLayout inspectWav (const juce::File& file)
{
    WavLayout layout;
    juce::FileInputStream in (file);
    char id[4] {};
    const auto idIs = [&id] (const char* name) { return std::memcmp (id, name, 4) == 0; };
    if (! in.openedOk() || in.read (id, 4) != 4 || ! idIs ("RIFF"))
        return layout;
    // Skips the RIFF size field, which is not used.
    in.skipNextBytes (4);
    if (in.read (id, 4) != 4 || ! idIs ("WAVE"))
        return layout;

    while (in.read (id, 4) == 4)
    {
        // Reading the size as unsigned 32-bit keeps a size above 2^31 from turning negative.
        const auto size = static_cast<juce::int64> (static_cast<juce::uint32> (in.readInt()));
        const auto start = in.getPosition();
        if (idIs ("fmt "))
        {
            layout.format = static_cast<juce::uint16> (in.readShort());
            layout.channels = in.readShort();
            layout.sampleRate = in.readInt();
            // Skips the byte rate (four bytes) and the block align (two bytes).
            in.skipNextBytes (6);
            layout.bitsPerSample = in.readShort();
            if (layout.format == 0xfffe && size >= 40) // extensible: the sub-format's first two bytes
            {
                // Skips the extension size, valid bits and channel mask to reach the sub-format.
                in.skipNextBytes (8);
                layout.format = static_cast<juce::uint16> (in.readShort());
            }
        }
        else if (idIs ("data"))
        {
            layout.found = true;
            layout.dataStart = start;
            layout.declaredBytes = size;
            // The data chunk ends the walk, and presentBytes is the smaller of the declared size
            // and what follows its start: a header claiming 1,000,000 bytes at offset 44 in a
            // 500,044-byte file gives 500,000.
            layout.presentBytes = juce::jmin (size, file.getSize() - start);
            return layout;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        in.setPosition (start + size + (size & 1));
    }
    return layout;
}

/** 64-bit float WAV samples, which the framework's reader does not read. */
class DoubleWavReader : public juce::AudioFormatReader
{
public:
    // Reports 32-bit float because samples are narrowed to float on read; the length comes from
    // the bytes present, so a truncated file is read to its real end.
    DoubleWavReader (std::unique_ptr<juce::FileInputStream> stream, const WavLayout& layout)
        : AudioFormatReader (stream.release(), "WAV"), dataStart (layout.dataStart)
    {
        sampleRate = layout.sampleRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = static_cast<unsigned int> (layout.channels);
        lengthInSamples = layout.presentBytes / layout.bytesPerFrame();
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes the part of the request past lengthInSamples; the loop below still covers the
        // full count, with short reads filled with zeros.
        clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        const int channels = static_cast<int> (numChannels);
        // Each frame is channels times eight bytes, so frame n starts at dataStart + n * channels
        // * 8.
        input->setPosition (dataStart + startSampleInFile * channels * 8);
        std::array<char, 8 * 1024> bytes;
        while (numSamples > 0)
        {
            // Frames per pass are limited by the 8 KiB buffer: stereo gives 8192 / 16 = 512
            // frames.
            const int frames = juce::jmin (numSamples, static_cast<int> (bytes.size()) / (8 * channels));
            const int wanted = frames * channels * 8;
            const int got = juce::jmax (0, input->read (bytes.data(), wanted));
            // Bytes that a short read did not deliver become zeros, which decode as 0.0, so
            // reading past the data gives silence.
            std::fill (bytes.begin() + got, bytes.begin() + wanted, 0);
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (destSamples[ch] == nullptr)
                    continue;
                auto* dest = reinterpret_cast<float*> (destSamples[ch]) + startOffsetInDestBuffer;
                // Destination channels beyond the file's count repeat its last channel, so a mono
                // file fills both sides of a stereo buffer.
                const int source = juce::jmin (ch, channels - 1);
                for (int i = 0; i < frames; ++i)
                {
                    juce::uint64 bits;
                    std::memcpy (&bits, bytes.data() + (i * channels + source) * 8, 8);
                    // WAV stores samples little-endian; going through an integer with memcpy
                    // avoids reading the byte buffer as a double in place.
                    bits = juce::ByteOrder::swapIfBigEndian (bits);
                    double value;
                    std::memcpy (&value, &bits, 8);
                    dest[i] = static_cast<float> (value);
                }
            }
            startOffsetInDestBuffer += frames;
            numSamples -= frames;
        }
        return true;
    }

private:
    juce::int64 dataStart;
};

// Formats a frame count as seconds to two decimals: 96000 frames at 48000 Hz gives "2.00 s".
juce::String seconds (juce::int64 frames, double sampleRate)
{
    return juce::String (static_cast<double> (frames) / sampleRate, 2) + " s";
}

juce::String cutShort (juce::int64 claimed, juce::int64 held, double sampleRate)
{
    return "is cut short: its header claims " + seconds (claimed, sampleRate) + ", the file holds "
           + seconds (held, sampleRate);
}

bool isFlac (const juce::File& file) { return file.hasFileExtension ("flac"); }
bool isWav (const juce::File& file) { return file.hasFileExtension ("wav;wave"); }

juce::String resolved (const juce::File& f)
{
    // The file may not exist yet: resolve its folder, then add the name.
    const auto parent = f.getParentDirectory();
    // With a null buffer realpath allocates the result with malloc, hence the free below.
    if (char* real = ::realpath (parent.getFullPathName().toRawUTF8(), nullptr))
    {
        juce::String path = juce::String::fromUTF8 (real);
        std::free (real);
        auto full = juce::File (path).getChildFile (f.getFileName());
        if (full.isSymbolicLink())
            full = full.getLinkedTarget();
        return full.getFullPathName();
    }
    // When the folder cannot be resolved, for example because it does not exist, the path is
    // compared as given.
    return f.getFullPathName();
}
} // namespace

// The WAV header is inspected before any reader is chosen, so both its 64-bit float case and its
// truncation check apply. The shortfall line is written before the final checks, so a caller can
// get both a shortfall and an error.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& error,
                                                     juce::String* shortfall)
{
    if (! file.existsAsFile())
    {
        error = "cannot read input '" + file.getFullPathName()
                + "': " + (file.isDirectory() ? "it is a folder, not a file" : "no such file");
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::StringArray missing; // what the file lacks, in one line
    const auto wav = inspectWav (file);
    // Only 64-bit float WAV takes the local reader; every other WAV layout goes to the format
    // manager below.
    if (wav.found && wav.format == 3 && wav.bitsPerSample == 64 && wav.channels > 0)
        reader = std::make_unique<DoubleWavReader> (std::make_unique<juce::FileInputStream> (file), wav);
    else if (FlacDamage damage; isFlac (file) && (reader = openFlacReader (file, damage)) != nullptr)
    {
        // A FLAC header length above the decoded length means the stream ends early.
        if (damage.declaredLength > reader->lengthInSamples)
            missing.add (cutShort (damage.declaredLength, reader->lengthInSamples, reader->sampleRate));
        const auto at = seconds (damage.firstDamage, reader->sampleRate);
        if (damage.undecodedSamples > 0)
            missing.add ("is damaged: " + seconds (damage.undecodedSamples, reader->sampleRate) + " of audio from " + at
                         + " on could not be decoded (silence in its place)");
        else if (damage.skippedData)
            missing.add ("is damaged: data that is not audio was skipped at " + at);
        else if (damage.checksumFails)
            missing.add ("is damaged: its audio does not match the check sum it was written with");
    }
    else
        reader.reset (formats().createReaderFor (file));

    // Runs for any reader of a WAV with a data chunk. DoubleWavReader's length already equals
    // present, so in practice only a generic reader is cut. A header of 480000 frames with 240000
    // frames' bytes left cuts the length to 240000 and reports 10.00 s against 5.00 s at 48 kHz.
    if (wav.found && wav.bytesPerFrame() > 0 && reader != nullptr)
    {
        // Trust the file's real size, not a header that claims more: read what is there, and say so.
        const auto present = wav.presentBytes / wav.bytesPerFrame();
        if (reader->lengthInSamples > present)
        {
            missing.add (cutShort (reader->lengthInSamples, present, reader->sampleRate));
            reader->lengthInSamples = present;
        }
    }
    if (shortfall != nullptr && ! missing.isEmpty())
        *shortfall = "'" + file.getFileName() + "' " + missing.joinIntoString ("; it ");
    // Refuses a reader with no frames, no rate or no channels, which also covers a file no reader
    // could open.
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

// Compares resolved path strings only, so two hard links to the same data count as different
// files.
bool sameFile (const juce::File& a, const juce::File& b) { return resolved (a) == resolved (b); }

// Empty means the output can be written; FLAC takes only integer samples, so it is refused when
// float is asked for.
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
    // The process id in the name keeps two processes writing the same target apart, and the
    // leading dot hides the file from listings.
    return target.getSiblingFile ("." + target.getFileName() + ".part-" + juce::String (static_cast<int> (::getpid())));
}

// Checks run in order: a recorded write failure, then fsync, then the size. Each failure deletes
// the temporary file, so nothing is left behind.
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
    // A file that cannot be opened counts as not synced.
    const bool synced = fd >= 0 && ::fsync (fd) == 0;
    if (fd >= 0)
        ::close (fd);
    if (! synced)
        return failure ("the data could not be flushed to the disk");
    // After a clean sync, a size other than the expected one means not all the data reached the
    // file; for the writer, the expected size is the furthest position its stream reached.
    if (temp.getSize() != expectedSize)
        return failure ("the file came out shorter than what was written (is the disk full?)");
    return {};
}

juce::String moveIntoPlace (const juce::File& temp, const juce::File& target)
{
    // rename() replaces an existing target in one step: readers see the old file or the new one.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // After a failed rename, the temporary file is removed and the target keeps its old
        // content.
        temp.deleteFile();
        return "cannot move the finished file into place at '" + target.getFullPathName() + "'";
    }
    return {};
}

// Writes and settles in the constructor; the inner block destroys the stream, and with it the last
// flush, before settle reads the record.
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

// Deletes the temporary file in every case; after a successful move nothing is left under that
// name.
PendingFile::~PendingFile() { temp.deleteFile(); }

juce::String PendingFile::moveIntoPlace()
{
    if (writeError.isNotEmpty())
        return writeError;
    // Qualified so it reaches the free function and not this member of the same name.
    return audiofiles::moveIntoPlace (temp, target);
}

// Any failure sets openError and leaves writer null, which write() and finish() check.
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
    // Integer output is 24-bit; asFloat asks for 32 bits, which checkOutputFormat allows only for
    // WAV.
    const int bits = asFloat ? 32 : 24;
    writer.reset (
        format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bits, {}, 0));
    if (writer == nullptr)
    {
        openError = "cannot write '" + target.getFullPathName() + "' at this rate and channel count";
        // The stream is still owned here when creation fails, so it is destroyed before the
        // temporary file is deleted.
        stream.reset();
        temp.deleteFile();
        return;
    }
    stream.release(); // the writer owns it now
}

AtomicAudioFileWriter::~AtomicAudioFileWriter() { discard(); }

bool AtomicAudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // False after a failed open or once the file is finished, and whenever the writer reports a
    // failed write.
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples);
}

juce::String AtomicAudioFileWriter::finish()
{
    if (writer == nullptr)
        return finished ? juce::String() : (openError.isNotEmpty() ? openError : juce::String ("nothing to write"));
    writer.reset(); // writes the header and closes the stream, which checks its last flush
    finished = true;
    // Settle compares the file against the furthest position the stream reached, the size the
    // writer produced.
    return settle (temp, record.size, record.failed, target);
}

juce::String AtomicAudioFileWriter::commit()
{
    if (auto error = finish(); error.isNotEmpty())
        return error;
    // Renames only once finish() reports the temporary file whole.
    return moveIntoPlace (temp, target);
}

void AtomicAudioFileWriter::discard()
{
    // Closes the writer's stream before the file is deleted; after a commit the temporary name no
    // longer exists, so the delete removes nothing.
    writer.reset();
    temp.deleteFile();
}

juce::String writeWholeFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, double sampleRate,
                             bool asFloat)
{
    // The channel count comes from the buffer.
    AtomicAudioFileWriter writer (target, sampleRate, buffer.getNumChannels(), asFloat);
    if (writer.error().isNotEmpty())
        return writer.error();
    if (! writer.write (buffer, 0, buffer.getNumSamples()))
        return "cannot write '" + target.getFullPathName() + "'";
    // On any early return, the writer's destructor calls discard(), which removes the temporary
    // file.
    return writer.commit();
}
} // namespace audiofiles
