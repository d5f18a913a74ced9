#pragma once

#include "editor/EditorSliders.h"
#include "editor/pages/ModulePage.h"
#include "processor/WindowModel.h"

#include <functional>

/** OUTPUT: the user profiles (slot, save, load, name), input gain, auto gain with MATCH, output
    gain, pad, listening simulation and the true-peak ceiling. */
class OutputPage : public ModulePage
{
public:
    OutputPage (juce::AudioProcessorValueTreeState&, ProfileSlots&, SessionAids&, juce::LookAndFeel& sliderLook);
    ~OutputPage() override { binder.detachAll(); } // the attachments go before the controls

    std::function<void (const juce::String&)> onStatus;

    void show (const ViewState&) override;
    /** Follows the profiles' names, never overwriting what the user is typing. */
    void tick() override;
    void resized() override;

    /** The profile slot the combo shows, 0..4. */
    int selectedProfileSlot() const;

private:
    void setUpProfileControls();
    void renameSelectedProfile();

    ProfileSlots& profiles;
    SessionAids& sessionAids;
    juce::ComboBox profileCombo;
    juce::TextButton saveButton, loadButton, renameButton;
    juce::TextEditor presetNameBox;
    DecibelSlider inputGain, outputGain, limiterCeiling;
    juce::ToggleButton autoGainToggle, matchToggle;
    juce::ComboBox padCombo, listeningCombo;
};
