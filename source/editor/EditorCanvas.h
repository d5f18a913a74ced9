#pragma once

#include "editor/CalibrationPanel.h"
#include "editor/EditorView.h"
#include "editor/Footer.h"
#include "editor/GuidePanel.h"
#include "editor/HeaderBar.h"
#include "editor/KnobDeck.h"
#include "editor/SessionBar.h"
#include "editor/StatusToast.h"
#include "editor/TitleAndMeter.h"
#include "editor/pages/ControlPage.h"
#include "editor/pages/EnginePage.h"
#include "editor/pages/EqPage.h"
#include "editor/pages/OutputPage.h"
#include "editor/pages/ReverbPage.h"

#include "processor/WindowModel.h"

/** The fixed-size canvas the window scales as one: the header bar behind everything, then its
    parts as layers, bottom to top in the order they are declared here. */
class EditorCanvas : public juce::Component
{
public:
    EditorCanvas (const WindowModel&, juce::LookAndFeel& sliderLook);

    /** Lays every part out for the view and shows what it shows. */
    void show (const ViewState&);
    /** One timer step: each part follows the processor and redraws what changed. */
    void tick();
    void paint (juce::Graphics&) override;

    /** The control with this component id anywhere on the canvas, or nullptr. */
    juce::Component* findControl (const juce::String& componentId) const;

    TitleAndMeter titleAndMeter;
    CalibrationPanel calibrationPanel;
    SessionBar sessionBar;
    GuidePanel guide;
    StatusToast toast;
    KnobDeck knobDeck;
    EnginePage enginePage;
    OutputPage outputPage;
    EqPage eqPage;
    ReverbPage reverbPage;
    ControlPage controlPage;
    Footer footer;
    HeaderBar header;

private:
    std::array<std::pair<FocusModule, ModulePage*>, 5> pages() noexcept;
};
