#pragma once

#include "editor/CanvasLayer.h"
#include "editor/EditorView.h"
#include "processor/WindowModel.h"

#include <functional>

/** The title block of the home view and, in Mix with the meter on, the LUFS meter beside it; a click
    on the meter starts its integrated loudness and true-peak hold again. */
class TitleAndMeter : public CanvasLayer
{
public:
    TitleAndMeter (juce::AudioProcessorValueTreeState&, const ReadingsSource&, SessionAids&);

    void show (const ViewState&);
    /** Redraws the meter's readings. */
    void tick();
    void paint (juce::Graphics&) override;

private:
    void paintMeter (juce::Graphics&) const;
    bool isOn (const char* parameterId) const;
    bool meterShows() const;

    /** The meter's face as a button of its own. */
    struct ResetArea : juce::Component, juce::SettableTooltipClient
    {
        std::function<void()> onClick;
        void mouseUp (const juce::MouseEvent& e) override
        {
            if (onClick && contains (e.getPosition()))
                onClick();
        }
    };

    juce::AudioProcessorValueTreeState& parameters;
    const ReadingsSource& readingsSource;
    SessionAids& sessionAids;
    ViewState view;
    ResetArea meterReset;
};
