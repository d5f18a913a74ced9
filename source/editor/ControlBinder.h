#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Makes a part's controls: styles each, names it (its parameter id, or "button." / "label." and
    its text), shows it on the part and binds it to its parameter. The part owns the controls; the
    binder owns their attachments. */
class ControlBinder
{
public:
    ControlBinder (juce::Component& owner, juce::AudioProcessorValueTreeState& parameters,
                   juce::LookAndFeel& sliderLook);

    void knob (juce::Slider&, bool big, const juce::String& parameterId);
    /** A horizontal slider with its value box on the right; the component id defaults to the parameter's. */
    void linear (juce::Slider&, const juce::String& parameterId, int boxWidth = 76, int boxHeight = 22,
                 const juce::String& componentId = {});
    /** A slider whose look and range come from itself and its attachment only. */
    void plainSlider (juce::Slider&, const juce::String& parameterId);
    void toggle (juce::ToggleButton&, const juce::String& text, const juce::String& parameterId);
    /** A combo box bound to a choice parameter, listing its choices. */
    void combo (juce::ComboBox&, const juce::String& parameterId);
    void button (juce::TextButton&, const juce::String& text, juce::Colour onColour, juce::Colour offTextColour);
    void label (juce::Label&, const juce::String& text, bool header);
    void add (juce::Component&, const juce::String& componentId);

    /** A hidden control takes no alpha and a disabled one is dimmed. */
    void fadeByState() const;

    /** Ends every attachment: a binder that outlives its controls (a base class's, whose derived class
        owns the controls) calls this in the derived destructor, before the controls go. */
    void detachAll() noexcept;

private:
    void attach (juce::Slider&, const juce::String& parameterId);

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& parameters;
    juce::LookAndFeel& sliderLook;
    std::vector<juce::Component*> controls;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
};

/** The window's combo-box colours. */
void styleCombo (juce::ComboBox&);
