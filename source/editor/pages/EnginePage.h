#pragma once

#include "editor/EditorSliders.h"
#include "editor/pages/ModulePage.h"
#include "processor/WindowModel.h"

#include <array>

/** ENGINE: limiter speed, response, output target with the chain mode beside it, Beast mode,
    venue, the microphone preset, the feedback notches, the adaptive mix and the ANALYZE report
    (its button is the footer's, moved here while the page is open). */
class EnginePage : public ModulePage
{
public:
    EnginePage (juce::AudioProcessorValueTreeState&, const ReadingsSource&, juce::LookAndFeel& sliderLook);
    ~EnginePage() override { binder.detachAll(); } // the attachments go before the controls

    /** Where the footer's ANALYZE button sits while this page is open. */
    static juce::Rectangle<int> analyzeButtonArea();

    void show (const ViewState&) override;
    void tick() override;
    void resized() override;

private:
    void setUpMicrophoneCombo();
    void syncMicrophoneCombo();
    void paintContent (juce::Graphics&) override;
    void paintAnalyzeReport (juce::Graphics&) const;

    const ReadingsSource& readingsSource;
    juce::ComboBox limiterSpeedCombo, responseCombo, outputTargetCombo, chainModeCombo, beastModeCombo, venueCombo,
        microphoneCombo;
    std::array<FeedbackNotchSlider, 3> notchSliders;
    PercentSlider adaptMix;
    juce::Rectangle<int> noteArea;
};
