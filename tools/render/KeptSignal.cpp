/*
 * Keeps fixed-size blocks, each with one float and a silent mark, for replay in the order they
 * came. The first blocksInMemory blocks go into one aligned allocation, channel after channel
 * within each block; later ones are appended to a temporary file made on the first overflow.
 * readNext() walks an index from the start that rewind() resets, copying from memory or reading
 * the file sequentially. Every file failure leaves a message through fail() and returns false.
 */
#include "render/KeptSignal.h"

#include <cstdlib>
#include <sys/mman.h>

namespace
{
constexpr int streamBufferBytes = 1 << 20;
constexpr size_t hugePage = size_t { 2 } << 20;

size_t channelBytes (int blockSize) { return sizeof (float) * static_cast<size_t> (blockSize); }
} // namespace

void KeptSignal::FreeMemory::operator() (float* p) const noexcept { std::free (p); }

KeptSignal::KeptSignal (int numChannels, int size, int expectedBlocks, size_t memoryLimitBytes)
    : channels (numChannels), blockSize (size)
{
    const auto blockBytes = channelBytes (size) * static_cast<size_t> (numChannels);
    // No more blocks than expected: 2 channels of 512 samples take 4096 bytes a block, so a 64 MiB
    // limit holds at most 16384.
    blocksInMemory = std::min (memoryLimitBytes / blockBytes, static_cast<size_t> (juce::jmax (0, expectedBlocks)));
    if (blocksInMemory == 0)
        return;

    // One allocation, in huge pages where the system gives them: touching tens of megabytes a page of
    // 4 KiB at a time cost more than copying into them.
    const auto bytes = (blocksInMemory * blockBytes + hugePage - 1) / hugePage * hugePage;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 1000
    // such blocks, 4096000 bytes, take 4194304.
    memory.reset (static_cast<float*> (std::aligned_alloc (hugePage, bytes)));
    // With no memory every block goes to the file.
    if (memory == nullptr)
        blocksInMemory = 0;
    else
        madvise (memory.get(), bytes, MADV_HUGEPAGE);
}

bool KeptSignal::append (const juce::AudioBuffer<float>& block, float value)
{
    jassert (block.getNumChannels() == channels && block.getNumSamples() == blockSize);
    if (values.size() < blocksInMemory)
    {
        auto* kept = memory.get() + values.size() * floatsPerBlock();
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (block.getReadPointer (ch), blockSize, kept + static_cast<size_t> (ch * blockSize));
    }
    else if (! spill (block))
        return false;

    // Recorded only once the samples are kept, so values.size() counts kept blocks and places the
    // next one.
    values.push_back (value);
    cleared.push_back (block.hasBeenCleared());
    return true;
}

void KeptSignal::clear()
{
    values.clear();
    cleared.clear();
    // Streams close before the temporary file is reset, which deletes it; the memory stays for the
    // next pass.
    spillReader.reset();
    spillWriter.reset();
    spillFile.reset();
    nextToRead = 0;
}

bool KeptSignal::spill (const juce::AudioBuffer<float>& samples)
{
    if (! spillFile.has_value())
    {
        spillFile.emplace (".raw");
        spillWriter = std::make_unique<juce::FileOutputStream> (spillFile->getFile(), streamBufferBytes);
        if (! spillWriter->openedOk())
            return fail ("write");
    }
    for (int ch = 0; ch < channels; ++ch)
        if (! spillWriter->write (samples.getReadPointer (ch), channelBytes (blockSize)))
            return fail ("write");
    return true;
}

void KeptSignal::rewind()
{
    nextToRead = 0;
    // The next spilled read then reopens the file at its start.
    spillReader.reset();
}

bool KeptSignal::readNext (juce::AudioBuffer<float>& samples, float& value)
{
    const auto index = static_cast<size_t> (nextToRead);
    if (index >= values.size())
        return fail ("read");
    ++nextToRead;

    samples.setSize (channels, blockSize, false, false, true);
    // Blocks past the memory were written to the file in order, so reading in order takes them off
    // the stream in turn.
    if (index < blocksInMemory)
    {
        const auto* kept = memory.get() + index * floatsPerBlock();
        for (int ch = 0; ch < channels; ++ch)
            samples.copyFrom (ch, 0, kept + static_cast<size_t> (ch * blockSize), blockSize);
    }
    else if (! readSpilled (samples))
        return false;

    if (cleared[index])
        samples.clear(); // the chain skips some work on a block marked silent
    value = values[index];
    return true;
}

bool KeptSignal::readSpilled (juce::AudioBuffer<float>& samples)
{
    if (spillReader == nullptr)
    {
        // The writer stays open; flushing puts its buffered blocks on disk before they are read.
        spillWriter->flush();
        if (spillWriter->getStatus().failed())
            return fail ("write");
        auto file = std::make_unique<juce::FileInputStream> (spillFile->getFile());
        if (! file->openedOk())
            return fail ("read");
        spillReader = std::make_unique<juce::BufferedInputStream> (file.release(), streamBufferBytes, true);
    }
    const auto bytes = static_cast<int> (channelBytes (blockSize));
    for (int ch = 0; ch < channels; ++ch)
        if (spillReader->read (samples.getWritePointer (ch), bytes) != bytes)
            return fail ("read");
    return true;
}

bool KeptSignal::fail (const juce::String& what)
{
    failure = "cannot " + what + " the temporary file '"
              + (spillFile.has_value() ? spillFile->getFile().getFullPathName() : juce::String()) + "' that keeps the "
              + "render between passes";
    return false;
}
