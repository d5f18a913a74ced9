/*
 * Thin wrappers that set a colour, and a font for text, on the Graphics context before one fill,
 * outline or text call, so callers pass palette values; the colour and font stay set on the
 * context afterward.
 */
#include "editor/EditorDrawing.h"

void fillRounded (juce::Graphics& g, juce::Rectangle<int> area, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (area.toFloat(), radius);
}

void outlineRounded (juce::Graphics& g, juce::Rectangle<int> area, float radius, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (area.toFloat(), radius, thickness);
}

void drawText (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, const juce::Font& font,
               juce::uint32 colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (juce::Colour (colour));
    // The final true lets text too wide for the area end in an ellipsis.
    g.drawText (s, area, justification, true);
}

void drawFittedText (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, const juce::Font& font,
                     juce::uint32 colour, juce::Justification justification, int maxLines)
{
    g.setFont (font);
    g.setColour (juce::Colour (colour));
    // maxLines caps how many lines the text may wrap into before it is squeezed to fit.
    g.drawFittedText (s, area, justification, maxLines);
}

void drawProgressBar (juce::Graphics& g, juce::Rectangle<int> trackArea, float progress, int minimumFill)
{
    fillRounded (g, trackArea, 3.0f, juce::Colour (palette::track));
    // Fill is progress times the track width, truncated, but never below minimumFill: on a
    // 200-pixel track progress 0.004 gives 0, lifted to minimumFill; progress 0 with minimumFill 0
    // draws the track alone.
    const auto fill = juce::jmax (minimumFill, static_cast<int> (progress * static_cast<float> (trackArea.getWidth())));
    if (fill > 0)
        fillRounded (g, trackArea.withWidth (fill), 3.0f, juce::Colour (palette::orange));
}
