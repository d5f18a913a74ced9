#pragma once

#include "engines/InlineBiquad.h"
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <optional>

/** The K-weighting of BS.1770 (a high-pass, then a high shelf) of two channels, side by side in
    vector lanes. */
class KWeightingFilters
{
public:
    /** Designs the filters at the rate; the only place that allocates. */
    void prepare (double sampleRate);
    /** The filters at rest. */
    void reset() noexcept;

    /** Weights consecutive samples with the filters' state in registers; `finish` hands it back. */
    class Run
    {
    public:
        explicit Run (KWeightingFilters& f) noexcept
            : filters (f), highPass (InlineBiquad::startLanes (f.highPass)), shelf (InlineBiquad::startLanes (f.shelf))
        {
        }
        /** The weighted left and right in lanes 0 and 1. */
        FloatLanes process (float left, float right) noexcept
        {
            return shelf.process (highPass.process (FloatLanes { left, right, 0.0f, 0.0f }));
        }
        void finish() noexcept
        {
            InlineBiquad::finishLanes (highPass, filters.highPass);
            InlineBiquad::finishLanes (shelf, filters.shelf);
        }

    private:
        KWeightingFilters& filters;
        InlineBiquad::Lanes highPass, shelf;
    };

private:
    std::array<InlineBiquad, 2> highPass, shelf;
};

/** Gated loudness (LUFS) of the output over a sliding window of the last 240 seconds: K-weighted
    400 ms blocks, absolute gate at -70 LUFS, relative gate at -10 LU. */
class LoudnessAnalyzer
{
public:
    LoudnessAnalyzer() = default;

    static constexpr int historySize = 600; // 600 blocks of 400 ms

    /** Starts a new measurement at the rate; the only place that allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Starts a new measurement: empty history, filters at rest. */
    void reset() noexcept;

    /** Consumes channel 0 and channel 1 (channel 0 on both sides for a one-channel buffer). Returns
        the integrated loudness as of the last 400 ms block that this buffer completed, or nothing
        when it completed none. */
    std::optional<float> process (const juce::AudioBuffer<float>& buffer) noexcept;

private:
    struct GatedMean
    {
        int count = 0;
        float lufs = -70.0f;
    };

    float completeBlock() noexcept;
    float integratedLoudness() const noexcept;
    /** Mean loudness of the history entries that pass the absolute gate and lie at or above floorLufs. */
    GatedMean gatedMean (float floorLufs) const noexcept;

    double sampleRate = 44100.0;
    int blockLength = 17640;
    double energySum = 0.0;
    int sampleCount = 0;

    std::array<float, historySize> history {};
    int historyWrite = 0;
    int historyCount = 0;

    KWeightingFilters kWeighting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessAnalyzer)
};
