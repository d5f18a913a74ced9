#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace audiofiles
{
/** Opens a FLAC file with libFLAC directly, decoding it once to learn what it really holds. Each frame
    is placed at the sample its header names, so a lost or damaged frame leaves silence in its own
    place and never shifts what follows, and the length is what the file holds, not what its header
    claims. Returns null when the file is not FLAC audio. */
struct FlacDamage
{
    juce::int64 declaredLength = 0;   // what the header claims (0: not said)
    juce::int64 undecodedSamples = 0; // inside the file's length, now silence
    bool skippedData = false;         // bytes between frames that were not audio
    bool checksumFails = false;       // the decoded audio is not what was encoded
    juce::int64 firstDamage = 0;      // the sample where the first of these was met
};
std::unique_ptr<juce::AudioFormatReader> openFlacReader (const juce::File& file, FlacDamage& damage);
} // namespace audiofiles
