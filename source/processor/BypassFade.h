#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The crossfade between the chain's output and the bypassed input when the bypass switches, so that
    switching never steps the output: a straight line over `fadeSeconds` (the gentlest slope for its
    length). Leaving bypass, the chain's first `latency` samples still carry what it held when it was
    bypassed, so the bypassed input alone is heard until they have passed, and the fade follows.
    Before the first block after prepare() there is nothing to fade from: the bypass starts as asked. */
class BypassFade
{
public:
    static constexpr double fadeSeconds = 0.02;

    /** Allocates the dry copy for blocks of up to maxBlock samples. */
    void prepare (double sampleRate, int maxBlock);
    void release();

    /** True when the bypass stands as asked and no fade is under way: one path alone runs. */
    bool settledOn (bool bypassed) noexcept;

    /** A copy of the block's input, to be delayed as the bypassed input is while the chain runs. */
    juce::AudioBuffer<float>& dryCopyOf (const juce::AudioBuffer<float>& input);

    /** Moves the fade toward `bypassed` over the block, mixing `dry` into the chain's output `wet`. */
    void mix (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry, bool bypassed, int latency) noexcept;

private:
    juce::AudioBuffer<float> dryScratch;
    double step = 1.0;
    double bypassPosition = 0.0; // 0 the chain, 1 the input; above 1 while the chain's first samples pass unheard
    bool target = false;
    bool started = false; // a block has come since prepare()
};
