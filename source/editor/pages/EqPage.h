#pragma once

#include "editor/EditorSliders.h"
#include "editor/pages/ModulePage.h"

#include <array>

/** EQ: the three bands and, in Live, the linear-phase switch. */
class EqPage : public ModulePage
{
public:
    EqPage (juce::AudioProcessorValueTreeState&, juce::LookAndFeel& sliderLook);
    ~EqPage() override { binder.detachAll(); } // the attachments go before the controls

    void show (const ViewState&) override;
    void resized() override;

private:
    std::array<DecibelSlider, 3> bands; // low, mid, high
    juce::ToggleButton linearPhaseToggle;
};
