#pragma once

#include "editor/CanvasLayer.h"
#include "editor/ControlBinder.h"
#include "editor/EditorView.h"

#include <array>
#include <functional>

/** The buttons along the top: SHOW ADVANCED, the five page buttons, UPDATES and the guide's "?".
    The bar behind them is drawn by the canvas, beneath the guide's veil. */
class HeaderBar : public CanvasLayer
{
public:
    HeaderBar (juce::AudioProcessorValueTreeState&, juce::LookAndFeel& sliderLook);

    std::function<void (bool advanced)> onAdvancedChanged;
    std::function<void (FocusModule)> onPageClicked;
    std::function<void (bool guide, bool changelog)> onGuideChanged;

    void show (const ViewState&);
    void resized() override;

private:
    juce::TextButton showAdvancedButton;
    std::array<juce::TextButton, 5> pageButtons; // ENGINE, OUTPUT, EQ, REVERB, CONTROL
    juce::TextButton infoButton, updatesButton;
    ControlBinder binder;
};
