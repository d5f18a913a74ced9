#pragma once

#include "editor/EditorSliders.h"
#include "editor/pages/ModulePage.h"
#include "processor/WindowModel.h"

#include <array>
#include <functional>

/** CONTROL: the mode switches, percussion learning, the transient shaper's rows, the path amounts
    and each module's switch with its chain blend. */
class ControlPage : public ModulePage
{
public:
    ControlPage (juce::AudioProcessorValueTreeState&, HitTeaching&, juce::LookAndFeel& sliderLook);
    ~ControlPage() override { binder.detachAll(); } // the attachments go before the controls

    std::function<void (const juce::String&)> onStatus;

    void show (const ViewState&) override;
    /** Shows the learning run's progress on the learn buttons. */
    void tick() override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

private:
    void setUpSwitches();
    void setUpTransientBlock();
    void setUpPathBlock();
    void setUpChainBlendBlock();
    void paintPanel (juce::Graphics&) override;

    HitTeaching& hits;
    std::array<juce::ToggleButton, 4> modeToggles; // bypass, voice mode, wildcard, wildcard hybrid
    juce::ToggleButton cuppedToggle, popFilterToggle, learnPercussionToggle;
    std::array<juce::TextButton, 3> learnButtons; // kick, snare, hi-hat
    juce::TextButton clearLearnedButton;

    juce::Label transientHeader;
    juce::ToggleButton transientOnSwitch;
    PercentSlider transientAttack, transientSustain;
    juce::Slider transientBand;
    PercentSlider transientSnap, transientCeiling, transientSmooth;
    std::array<juce::Label, 6> transientRowLabels;

    juce::Label pathHeader;
    std::array<juce::Label, 4> pathRowLabels;
    std::array<PercentSlider, 4> pathSliders; // anti-pop, makeup, sub harmonics, adapt

    juce::Label chainBlendHeader;
    std::array<juce::ToggleButton, numModules> moduleSwitches;
    std::array<juce::Label, numModules> chainBlendRowLabels;
    std::array<PercentSlider, numModules> chainBlendSliders;

    int learningClassShown = 0; // the learning run the buttons showed at the last tick
};
