#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

/** What each block of a render handed the chain's output steps, kept from a loudness search's first
    pass so that the passes after it run the output steps alone: in memory up to a limit, in a
    temporary file beyond it. Blocks are read back in the order they were kept. */
class KeptSignal
{
public:
    /** For blocks of `numChannels` × `blockSize` samples; about `expectedBlocks` of them will come. */
    KeptSignal (int numChannels, int blockSize, int expectedBlocks, size_t memoryLimitBytes);

    /** Keeps the next block; false, with the reason in error(), when the temporary file fails. */
    bool append (const QuorinProcessor::OutputStepsInput& block);

    int size() const noexcept { return static_cast<int> (assistDbs.size()); }
    bool spilled() const noexcept { return spillFile.has_value(); }

    /** Starts reading from the first block again. */
    void rewind();

    /** Reads the next block into `block` (its size and its cleared mark as kept); false, with the
        reason in error(), when the temporary file cannot be read back. */
    bool readNext (QuorinProcessor::OutputStepsInput& block);

    juce::String error() const { return failure; }

private:
    size_t floatsPerBlock() const noexcept { return static_cast<size_t> (channels) * static_cast<size_t> (blockSize); }
    bool spill (const juce::AudioBuffer<float>& samples);
    bool readSpilled (juce::AudioBuffer<float>& samples);
    bool fail (const juce::String& what);

    int channels, blockSize;
    size_t blocksInMemory;
    std::vector<float> memory; // channel after channel, block after block
    std::vector<float> assistDbs;
    std::vector<bool> cleared;
    std::optional<juce::TemporaryFile> spillFile;
    std::unique_ptr<juce::FileOutputStream> spillWriter; // both closed before the file is deleted
    std::unique_ptr<juce::InputStream> spillReader;
    int nextToRead = 0;
    juce::String failure;
};
