/*
 * Builds and binds a part's controls: each entry point sets a control's look, then add() gives it
 * a component id, makes it a visible child of the owner and records it, and an attachment of the
 * matching kind ties it to its parameter. The recorded controls are what fadeByState() walks, and
 * the three attachment vectors are what detachAll() clears, which must happen while the controls
 * still exist.
 */
#include "editor/ControlBinder.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorSliders.h"

namespace
{
// Alpha of a visible but disabled control in fadeByState(); hidden controls get 0 and enabled ones
// 1.
constexpr float disabledAlpha = 0.38f;
}

ControlBinder::ControlBinder (juce::Component& ownerToUse, juce::AudioProcessorValueTreeState& parametersToUse,
                              juce::LookAndFeel& sliderLookToUse)
    : owner (ownerToUse), parameters (parametersToUse), sliderLook (sliderLookToUse)
{
}

void ControlBinder::add (juce::Component& control, const juce::String& componentId)
{
    // The id is set before the control joins the owner, so a lookup by component id finds it as
    // soon as it is shown.
    control.setComponentID (componentId);
    owner.addAndMakeVisible (control);
    controls.push_back (&control);
}

void ControlBinder::attach (juce::Slider& slider, const juce::String& parameterId)
{
    // The attachment stays here until detachAll() or the binder's destruction; it sets the
    // slider's range and value from the parameter and keeps the two in step both ways.
    sliderAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, slider));
}

void ControlBinder::knob (juce::Slider& knob, bool big, const juce::String& parameterId)
{
    // Styling comes first and the attachment last, so the slider has its look before the parameter
    // fills in its range and value.
    styleKnob (knob, sliderLook, big);
    add (knob, parameterId);
    attach (knob, parameterId);
}

void ControlBinder::linear (juce::Slider& slider, const juce::String& parameterId, int boxWidth, int boxHeight,
                            const juce::String& componentId)
{
    slider.setLookAndFeel (&sliderLook);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, boxHeight);
    // An empty componentId falls back to the parameter id; a non-empty one lets two sliders bound
    // to one parameter keep distinct ids.
    add (slider, componentId.isEmpty() ? parameterId : componentId);
    attach (slider, parameterId);
}

void ControlBinder::plainSlider (juce::Slider& slider, const juce::String& parameterId)
{
    slider.setLookAndFeel (&sliderLook);
    add (slider, parameterId);
    attach (slider, parameterId);
}

void ControlBinder::toggle (juce::ToggleButton& toggle, const juce::String& text, const juce::String& parameterId)
{
    toggle.setButtonText (text);
    add (toggle, parameterId);
    buttonAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, parameterId, toggle));
}

// The parameter must be an AudioParameterChoice: the reference dynamic_cast throws std::bad_cast
// for any other kind.
void ControlBinder::combo (juce::ComboBox& combo, const juce::String& parameterId)
{
    // The items are the parameter's own choices, in its order.
    const auto& choices = dynamic_cast<juce::AudioParameterChoice&> (*parameters.getParameter (parameterId)).choices;
    // Item ids start at 1 because a combo box treats id 0 as no selection, so choice index i is
    // item i + 1 (the third choice is id 3); the items exist before the attachment is made, so it
    // can select the parameter's current value.
    for (int i = 0; i < choices.size(); ++i)
        combo.addItem (choices[i], i + 1);
    styleCombo (combo);
    add (combo, parameterId);
    comboAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, parameterId, combo));
}

void ControlBinder::button (juce::TextButton& button, const juce::String& text, juce::Colour onColour,
                            juce::Colour offTextColour)
{
    button.setButtonText (text);
    // Off, the button is filled with the control colour; on, onColour fills it and the text turns
    // to the background colour.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::controlFill));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (palette::background));
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOffId, offTextColour);
    // The id is "button." plus the text, so two buttons with the same text share one id.
    add (button, "button." + text);
}

void ControlBinder::label (juce::Label& label, const juce::String& text, bool header)
{
    label.setText (text, juce::dontSendNotification);
    // Headers are 13.8 pt, left-aligned and grey-blue; other labels are 13 pt, right-aligned, in
    // bright text.
    label.setFont (makeUiFont (header ? 13.8f : 13.0f, true));
    label.setColour (juce::Label::textColourId, juce::Colour (header ? 0xffaab6c8 : palette::brightText));
    label.setJustificationType (header ? juce::Justification::centredLeft : juce::Justification::centredRight);
    add (label, "label." + text);
}

void ControlBinder::detachAll() noexcept
{
    // Only the attachments go; the controls stay children of the owner and stay in the list
    // fadeByState() walks.
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();
}

void ControlBinder::fadeByState() const
{
    for (auto* control : controls)
        control->setAlpha (! control->isVisible() ? 0.0f : control->isEnabled() ? 1.0f : disabledAlpha);
}

void styleCombo (juce::ComboBox& combo)
{
    combo.setColour (juce::ComboBox::backgroundColourId, juce::Colour (palette::controlFill));
    combo.setColour (juce::ComboBox::textColourId, juce::Colour (palette::brightText));
    combo.setColour (juce::ComboBox::outlineColourId, juce::Colour (palette::controlOutline));
    // The arrow is a lighter blue than the focused outline's palette::blue.
    combo.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff7fa6c9));
    combo.setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (palette::blue));
}
