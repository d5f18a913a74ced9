#pragma once

#include "editor/CanvasLayer.h"
#include "editor/EditorView.h"

class QuorinProcessor;

/** The title block of the home view and, in Mix with the meter on, the LUFS meter beside it. */
class TitleAndMeter : public CanvasLayer
{
public:
    explicit TitleAndMeter (const QuorinProcessor&);

    void show (const ViewState&);
    /** Redraws the meter's readings. */
    void tick();
    void paint (juce::Graphics&) override;

private:
    void paintMeter (juce::Graphics&) const;
    bool isOn (const char* parameterId) const;

    const QuorinProcessor& processor;
    ViewState view;
};
