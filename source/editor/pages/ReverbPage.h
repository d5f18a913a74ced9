#pragma once

#include "editor/EditorSliders.h"
#include "editor/pages/ModulePage.h"

#include <array>

/** REVERB: the Live and Flavour buses side by side, seven rows each. */
class ReverbPage : public ModulePage
{
public:
    ReverbPage (juce::AudioProcessorValueTreeState&, juce::LookAndFeel& sliderLook);
    ~ReverbPage() override { binder.detachAll(); } // the attachments go before the controls

    void show (const ViewState&) override;
    void resized() override;

private:
    /** The seven sliders of one bus, top to bottom. */
    struct Column
    {
        PercentSlider level;
        juce::Slider decay, colour, lowCut, hiCut;
        PercentSlider width, duck;

        std::array<juce::Slider*, 7> rows() { return { &level, &decay, &colour, &lowCut, &hiCut, &width, &duck }; }
    };

    void setUpColumn (Column&, const juce::String& bus);
    void paintContent (juce::Graphics&) override;

    Column liveColumn, flavourColumn;
    std::array<juce::Rectangle<int>, 2> columnHeaders;
};
