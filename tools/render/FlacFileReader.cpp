#include "render/FlacFileReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <vector>

namespace audiofiles
{
namespace
{
class FlacFileReader : public juce::AudioFormatReader
{
public:
    explicit FlacFileReader (const juce::File& f) : AudioFormatReader (nullptr, "FLAC"), file (f)
    {
        // A first pass with the check sum on learns what the file holds; reading uses a fresh decoder.
        if (openDecoder (true))
            survey();
        opened = openDecoder (false);
    }

    ~FlacFileReader() override { closeDecoder(); }

    bool holdsAudio() const { return opened && sampleRate > 0.0 && numChannels > 0 && lengthInSamples > 0; }

    const FlacDamage& damage() const { return found; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const int channels = std::min (numDestChannels, static_cast<int> (numChannels));
        const auto put = [&] (const int* const* source, int count)
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (auto* dest = destSamples[ch]; dest != nullptr)
                {
                    if (source != nullptr && ch < channels)
                        std::copy_n (source[ch], count, dest + startOffsetInDestBuffer);
                    else
                        std::fill_n (dest + startOffsetInDestBuffer, count, 0);
                }
            startOffsetInDestBuffer += count;
            startSampleInFile += count;
            numSamples -= count;
        };

        // Only a read before the last frame's predecessor ended goes back to the start: a read in the
        // gap a lost frame left is silence up to the frame already decoded.
        if (startSampleInFile < previousFrameEnd)
            rewind();
        while (numSamples > 0)
        {
            const auto frameEnd = frameStart + frameLength;
            if (startSampleInFile >= frameStart && startSampleInFile < frameEnd)
            {
                const auto offset = static_cast<int> (startSampleInFile - frameStart);
                std::array<const int*, 8> from {};
                for (int ch = 0; ch < channels; ++ch)
                    from[static_cast<size_t> (ch)] = frame[static_cast<size_t> (ch)].data() + offset;
                put (from.data(), static_cast<int> (std::min<juce::int64> (numSamples, frameEnd - startSampleInFile)));
            }
            else if (startSampleInFile < frameStart) // a frame that was lost: silence in its place
                put (nullptr, static_cast<int> (std::min<juce::int64> (numSamples, frameStart - startSampleInFile)));
            else if (! decodeNextFrame())
                put (nullptr, numSamples);
        }
        return true;
    }

private:
    bool openDecoder (bool checkSum)
    {
        closeDecoder();
        decoder = FLAC__stream_decoder_new();
        return decoder != nullptr && FLAC__stream_decoder_set_md5_checking (decoder, checkSum)
               && FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), writeCallback,
                                                  metadataCallback, errorCallback, this)
                      == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    }

    void closeDecoder()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
        decoder = nullptr;
    }

    /** Decodes the whole file once: its real length, the samples no frame delivered whole, data
        skipped, and whether the audio matches the check sum it was written with. */
    void survey()
    {
        surveying = true;
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
        const bool checksumHolds = FLAC__stream_decoder_finish (decoder) != 0;
        surveying = false;
        lengthInSamples = decodedEnd;
        // A file cut short fails its check sum too; that is said already.
        if (! checksumHolds && ! isDamaged() && found.declaredLength <= decodedEnd)
            noteDamage (0, 0, &FlacDamage::checksumFails);
    }

    bool isDamaged() const { return found.undecodedSamples > 0 || found.skippedData || found.checksumFails; }

    void rewind()
    {
        FLAC__stream_decoder_reset (decoder);
        frameStart = frameLength = 0;
        previousFrameEnd = 0;
    }

    /** False at the end of the stream (or where the decoder cannot go on). */
    bool decodeNextFrame()
    {
        const auto before = framesDelivered;
        while (framesDelivered == before)
        {
            const auto state = FLAC__stream_decoder_get_state (decoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED
                || ! FLAC__stream_decoder_process_single (decoder))
                return false;
        }
        return true;
    }

    void useFrame (const FLAC__Frame& header, const FLAC__int32* const buffer[])
    {
        const auto start = static_cast<juce::int64> (header.header.number.sample_number);
        const auto length = static_cast<int> (header.header.blocksize);
        ++framesDelivered;
        if (surveying)
        {
            if (start > decodedEnd) // a gap the decoder left
                noteDamage (decodedEnd, start - decodedEnd);
            // The decoder sends a frame whose check sum fails, and the frames it lost after losing
            // sync, as silence in their place.
            const bool lost =
                corruptFrameNext || ((skippedBeforeNextFrame || fillingLoss) && isSilence (buffer, length));
            if (lost)
                noteDamage (start, length);
            else if (skippedBeforeNextFrame)
                noteDamage (decodedEnd, 0, &FlacDamage::skippedData);
            fillingLoss = lost;
            corruptFrameNext = skippedBeforeNextFrame = false;
            decodedEnd = std::max (decodedEnd, start + length);
            return;
        }

        previousFrameEnd = frameStart + frameLength;
        frameStart = start;
        frameLength = length;
        const int shift = 32 - static_cast<int> (bitsPerSample); // left-aligned, as 32-bit integers are read
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto& samples = frame[ch];
            samples.resize (static_cast<size_t> (length));
            for (int i = 0; i < length; ++i)
                samples[static_cast<size_t> (i)] =
                    static_cast<int> (static_cast<juce::uint32> (buffer[ch][i]) << shift);
        }
    }

    bool isSilence (const FLAC__int32* const buffer[], int length) const
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            if (std::any_of (buffer[ch], buffer[ch] + length, [] (FLAC__int32 x) { return x != 0; }))
                return false;
        return true;
    }

    void noteDamage (juce::int64 start, juce::int64 undecoded, bool FlacDamage::*kind = nullptr)
    {
        if (! isDamaged())
            found.firstDamage = start;
        found.undecodedSamples += undecoded;
        if (kind != nullptr)
            found.*kind = true;
    }

    void useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
    {
        if (! surveying)
            return;
        sampleRate = info.sample_rate;
        bitsPerSample = info.bits_per_sample;
        numChannels = std::min (info.channels, static_cast<unsigned int> (frame.size()));
        found.declaredLength = static_cast<juce::int64> (info.total_samples);
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* self)
    {
        auto& reader = *static_cast<FlacFileReader*> (self);
        if (frame->header.channels != reader.numChannels || frame->header.bits_per_sample != reader.bitsPerSample)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT; // a stream that changes its shape is not read on
        reader.useFrame (*frame, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<FlacFileReader*> (self)->useStreamInfo (metadata->data.stream_info);
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        auto& reader = *static_cast<FlacFileReader*> (self);
        if (! reader.surveying)
            return;
        // A frame whose check sum fails comes next, as silence; bytes that are not a frame are skipped.
        // (at the end of a file cut short, the skipped bytes are the cut frame: no frame follows).
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
            reader.corruptFrameNext = true;
        else
            reader.skippedBeforeNextFrame = true;
    }

    const juce::File file;
    FLAC__StreamDecoder* decoder = nullptr;
    bool opened = false, surveying = false, corruptFrameNext = false, skippedBeforeNextFrame = false;
    bool fillingLoss = false; // the last frame was one the decoder lost
    FlacDamage found;
    juce::int64 decodedEnd = 0;
    juce::int64 framesDelivered = 0, frameStart = 0, previousFrameEnd = 0;
    int frameLength = 0;
    std::array<std::vector<int>, 8> frame; // FLAC holds at most eight channels
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openFlacReader (const juce::File& file, FlacDamage& damage)
{
    auto reader = std::make_unique<FlacFileReader> (file);
    if (! reader->holdsAudio())
        return nullptr;
    damage = reader->damage();
    return reader;
}
} // namespace audiofiles
