#pragma once

// Compiled into the framework's VST3 wrapper (see cmake/Vst3HostGuard.cmake), after its VST3 headers.

#include <algorithm>

namespace vantora::vst3
{
/** VST3 forbids audio before the host has activated the plug-in, and a block longer than the maximum
    it set up; but a host that breaks these rules would have its own buffers passed back unwritten
    (NaN passes through), or make the wrapper copy the block into scratch buffers sized to that
    maximum. Such a block is answered with silence in the host's output buffers. Returns true when
    the block was refused. (A block of no samples while inactive is a parameter flush, and passes.) */
inline bool refuseBlock (Steinberg::Vst::ProcessData& data, Steinberg::int32 maxSamplesPerBlock, bool active) noexcept
{
    const bool inRange = data.numSamples >= 0 && data.numSamples <= maxSamplesPerBlock;
    if (inRange && (active || data.numSamples == 0))
        return false;

    const auto samples = static_cast<size_t> (std::max (data.numSamples, Steinberg::int32 { 0 }));
    for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
    {
        auto& out = data.outputs[bus];
        for (Steinberg::int32 ch = 0; ch < out.numChannels; ++ch)
        {
            if (data.symbolicSampleSize == Steinberg::Vst::kSample64)
            {
                if (out.channelBuffers64 != nullptr && out.channelBuffers64[ch] != nullptr)
                    std::fill_n (out.channelBuffers64[ch], samples, 0.0);
            }
            else if (out.channelBuffers32 != nullptr && out.channelBuffers32[ch] != nullptr)
                std::fill_n (out.channelBuffers32[ch], samples, 0.0f);
        }
        out.silenceFlags = ~Steinberg::uint64 { 0 };
    }
    return true;
}
} // namespace vantora::vst3
