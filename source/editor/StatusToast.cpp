/*
 * A fading one-line message. showMessage stores the text and restarts a countdown of
 * lifetimeTicks, and each tick() lowers it. paint draws only in the advanced view with no page
 * open, and the panel's alpha shrinks as the count runs out.
 */
#include "editor/StatusToast.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"

namespace
{
const juce::Rectangle<int> toastArea { 872, 742, 322, 24 };
}

void StatusToast::showMessage (const juce::String& newMessage)
{
    message = newMessage;
    ticksLeft = lifetimeTicks;
    repaintCanvasArea (toastArea);
}

void StatusToast::show (const ViewState& state) { view = state; }

void StatusToast::tick()
{
    if (ticksLeft > 0)
        --ticksLeft;
    if (isShown())
        repaintCanvasArea (toastArea);
}

void StatusToast::paint (juce::Graphics& g)
{
    if (! isShown() || ticksLeft <= 0 || message.isEmpty())
        return;
    // For example, 70 of 140 ticks left gives a fade of 0.5, so the panel alpha is 0.95 × 0.5 =
    // 0.475.
    const auto fade = juce::jlimit (0.0f, 1.0f, static_cast<float> (ticksLeft) / lifetimeTicks);
    fillRounded (g, toastArea, 6.0f, juce::Colour (palette::panel).withAlpha (0.95f * fade));
    drawText (g, message, toastArea.reduced (10, 2), makeUiFont (12.0f, true), palette::mutedText);
}
