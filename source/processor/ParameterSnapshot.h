#pragma once

#include "chain/StageParams.h"
#include "processor/ParameterLayout.h"

#include <array>

/** The raw parameter values of one block, read once before any stage runs. Choices are already
    rounded to their index and clamped to their list. */
struct ParameterSnapshot
{
    std::array<float, numParameters> values {};

    float operator[] (Param p) const noexcept { return values[static_cast<size_t> (p)]; }
    bool on (Param p) const noexcept { return (*this)[p] > 0.5f; }
    int index (Param p) const noexcept { return static_cast<int> ((*this)[p]); }
    float proportion (Param p) const noexcept { return juce::jlimit (0.0f, 1.0f, (*this)[p]); }
};

/** Each stage's parameters, read from the block's snapshot. */
StageParams stageParamsFrom (const ParameterSnapshot& params) noexcept;
