#include "render/KeptSignal.h"

namespace
{
constexpr int streamBufferBytes = 1 << 20;

size_t channelBytes (int blockSize) { return sizeof (float) * static_cast<size_t> (blockSize); }
} // namespace

KeptSignal::KeptSignal (int numChannels, int size, int expectedBlocks, size_t memoryLimitBytes)
    : channels (numChannels), blockSize (size), blocksInMemory (memoryLimitBytes / (channelBytes (size) * numChannels))
{
    memory.reserve (std::min (blocksInMemory, static_cast<size_t> (juce::jmax (0, expectedBlocks))) * floatsPerBlock());
}

bool KeptSignal::append (const QuorinProcessor::OutputStepsInput& block)
{
    const auto& samples = block.samples;
    jassert (samples.getNumChannels() == channels && samples.getNumSamples() == blockSize);
    if (assistDbs.size() < blocksInMemory)
    {
        for (int ch = 0; ch < channels; ++ch)
            memory.insert (memory.end(), samples.getReadPointer (ch), samples.getReadPointer (ch) + blockSize);
    }
    else if (! spill (samples))
        return false;

    assistDbs.push_back (block.assistDb);
    cleared.push_back (samples.hasBeenCleared());
    return true;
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
    spillReader.reset();
}

bool KeptSignal::readNext (QuorinProcessor::OutputStepsInput& block)
{
    const auto index = static_cast<size_t> (nextToRead);
    if (index >= assistDbs.size())
        return fail ("read");
    ++nextToRead;

    auto& samples = block.samples;
    samples.setSize (channels, blockSize, false, false, true);
    if (index < blocksInMemory)
    {
        const auto* kept = memory.data() + index * floatsPerBlock();
        for (int ch = 0; ch < channels; ++ch)
            samples.copyFrom (ch, 0, kept + static_cast<size_t> (ch * blockSize), blockSize);
    }
    else if (! readSpilled (samples))
        return false;

    if (cleared[index])
        samples.clear(); // the chain skips some work on a block marked silent
    block.assistDb = assistDbs[index];
    block.kept = true;
    return true;
}

bool KeptSignal::readSpilled (juce::AudioBuffer<float>& samples)
{
    if (spillReader == nullptr)
    {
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
