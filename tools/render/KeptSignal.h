#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

/** Blocks of samples that one pass of a render keeps for the passes after it, each with one value
    beside it: in memory up to a limit, in a temporary file beyond it. A loudness search keeps what
    each block hands the chain's output steps (with the loudness assist's gain), so that later passes
    run the output steps alone, and the output of its latest pass, so that the pass it lands on need
    not run again. Blocks are read back in the order they were kept. */
class KeptSignal
{
public:
    /** For blocks of `numChannels` × `blockSize` samples; about `expectedBlocks` of them will come
        (those past them, as those past the limit, go to the file). */
    KeptSignal (int numChannels, int blockSize, int expectedBlocks, size_t memoryLimitBytes);

    /** Keeps the next block; false, with the reason in error(), when the temporary file fails. */
    bool append (const juce::AudioBuffer<float>& block, float value);

    /** Forgets every block, to keep another pass's. */
    void clear();

    /** Starts reading from the first block again. */
    void rewind();

    /** Reads the next block into `block` (its size and its cleared mark as kept) and its value; false,
        with the reason in error(), when the temporary file cannot be read back. */
    bool readNext (juce::AudioBuffer<float>& block, float& value);

    juce::String error() const { return failure; }

private:
    size_t floatsPerBlock() const noexcept { return static_cast<size_t> (channels) * static_cast<size_t> (blockSize); }
    bool spill (const juce::AudioBuffer<float>& block);
    bool readSpilled (juce::AudioBuffer<float>& block);
    bool fail (const juce::String& what);

    struct FreeMemory
    {
        void operator() (float* p) const noexcept;
    };

    int channels, blockSize;
    size_t blocksInMemory = 0;
    std::unique_ptr<float[], FreeMemory> memory; // channel after channel, block after block
    std::vector<float> values;
    std::vector<bool> cleared;
    std::optional<juce::TemporaryFile> spillFile;
    std::unique_ptr<juce::FileOutputStream> spillWriter; // both closed before the file is deleted
    std::unique_ptr<juce::InputStream> spillReader;
    int nextToRead = 0;
    juce::String failure;
};
