#pragma once

#include "editor/CanvasLayer.h"
#include "editor/ControlBinder.h"
#include "editor/EditorSliders.h"
#include "editor/EditorView.h"

#include <array>

/** The macro knobs with their on-switches and captions: a row of small knobs over a row of big
    ones, arranged for each view and chain mode. */
class KnobDeck : public CanvasLayer
{
public:
    KnobDeck (juce::AudioProcessorValueTreeState&, juce::LookAndFeel& sliderLook);

    void show (const ViewState&);
    void paint (juce::Graphics&) override;

private:
    void layOut (const ViewState&);

    std::array<PercentSlider, numKnobs> knobs;
    std::array<juce::ToggleButton, numKnobs> onSwitches;
    ViewState view;
    ControlBinder binder;
};
