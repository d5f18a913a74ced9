#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's palette and the few drawing steps every part of it shares. Coordinates are the
// canvas's (1240 x 840).

namespace palette
{
constexpr juce::uint32 background = 0xff020304;
constexpr juce::uint32 orange = 0xfff15a00;
constexpr juce::uint32 blue = 0xff37c4ff;
constexpr juce::uint32 amber = 0xfff6b05c;
constexpr juce::uint32 panel = 0xff0c0e12;
constexpr juce::uint32 reportBox = 0xff12161d;
constexpr juce::uint32 track = 0xff20242c;
constexpr juce::uint32 brightText = 0xffd7dde7;
constexpr juce::uint32 mutedText = 0xff9ea7b4;
constexpr juce::uint32 softText = 0xffb8c0cb;
constexpr juce::uint32 dimText = 0xff7d8694;
constexpr juce::uint32 divider = 0xff262b33;
constexpr juce::uint32 controlFill = 0xff1b2128;
constexpr juce::uint32 controlOutline = 0xff37414d;
} // namespace palette

void fillRounded (juce::Graphics&, juce::Rectangle<int> area, float radius, juce::Colour);
void outlineRounded (juce::Graphics&, juce::Rectangle<int> area, float radius, float thickness, juce::Colour);
void drawText (juce::Graphics&, const juce::String&, juce::Rectangle<int> area, const juce::Font&, juce::uint32 colour,
               juce::Justification = juce::Justification::centredLeft);
void drawFittedText (juce::Graphics&, const juce::String&, juce::Rectangle<int> area, const juce::Font&,
                     juce::uint32 colour, juce::Justification, int maxLines);
/** A progress track with its fill; the fill is at least minimumFill wide. */
void drawProgressBar (juce::Graphics&, juce::Rectangle<int> trackArea, float progress, int minimumFill);
