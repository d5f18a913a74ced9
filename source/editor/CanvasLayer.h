#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A transparent sheet the size of the canvas. The window's parts are stacked as layers, so each
    control keeps its canvas coordinates and what lies over what is the order of the layers. A
    layer takes no clicks of its own and may draw past the canvas edge, as the window always has. */
class CanvasLayer : public juce::Component
{
public:
    CanvasLayer()
    {
        setInterceptsMouseClicks (false, true);
        setPaintingIsUnclipped (true);
    }

protected:
    /** Redraws an area of the canvas, whether this layer shows or not, with two window pixels
        around it so that anti-aliased edges are redrawn whole. */
    void repaintCanvasArea (juce::Rectangle<int> area)
    {
        auto* canvas = getParentComponent();
        auto* window = canvas != nullptr ? canvas->getParentComponent() : nullptr;
        if (window != nullptr)
            window->repaint (
                area.toFloat().transformedBy (canvas->getTransform()).getSmallestIntegerContainer().expanded (2));
    }
};
