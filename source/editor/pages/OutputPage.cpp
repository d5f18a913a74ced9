/*
 * Binds the output parameters and runs the user profile slots. The combo picks a slot (item id =
 * slot + 1), the name box edits that slot's name, and SAVE, LOAD and RENAME act on the selected
 * slot and report through onStatus. tick pulls the slot names back from ProfileSlots, and show
 * sets which controls are enabled.
 */
#include "editor/pages/OutputPage.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "processor/SessionEditing.h"

namespace
{
// Applied to the load button when the selected slot has nothing stored.
constexpr float emptySlotAlpha = 0.45f;
}

OutputPage::OutputPage (juce::AudioProcessorValueTreeState& parameterTree, ProfileSlots& profileSlots,
                        SessionAids& aids, juce::LookAndFeel& sliderLook)
    : ModulePage (parameterTree, sliderLook, "OUTPUT - FINE CONTROL"), profiles (profileSlots), sessionAids (aids)
{
    binder.linear (inputGain, "inputgain");
    binder.linear (outputGain, "outputgain");
    binder.linear (limiterCeiling, "limiterceiling");
    binder.toggle (autoGainToggle, "AUTO GAIN", "autogain");
    binder.toggle (matchToggle, "MATCH", "loudnessmatch");
    binder.combo (listeningCombo, "speaker");
    binder.combo (padCombo, "output");
    setUpProfileControls();
}

void OutputPage::setUpProfileControls()
{
    const juce::Colour orange (palette::orange), plain (palette::brightText), amber (palette::amber);
    binder.button (saveButton, "SAVE", orange, plain);
    binder.button (loadButton, "LOAD", orange, plain);

    presetNameBox.setMultiLine (false);
    presetNameBox.setReturnKeyStartsNewLine (false);
    presetNameBox.setScrollToShowCursor (false);
    presetNameBox.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff5c6570));
    presetNameBox.setFont (makeUiFont (12.0f, false));
    presetNameBox.setIndents (8, 0);
    presetNameBox.setJustification (juce::Justification::centredLeft);
    presetNameBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::reportBox));
    presetNameBox.setColour (juce::TextEditor::textColourId, plain);
    presetNameBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (palette::controlOutline));
    presetNameBox.setColour (juce::TextEditor::focusedOutlineColourId, orange);
    binder.add (presetNameBox, "presetname");

    binder.button (renameButton, "RENAME", amber, plain);
    styleCombo (profileCombo);
    binder.add (profileCombo, "profile");

    // Item ids are offset by one because a JUCE ComboBox id of 0 means nothing is selected: slot 0
    // is id 1, slot 4 is id 5.
    for (int slot = 0; slot < ProfileSlots::numUserProfiles; ++slot)
        profileCombo.addItem (profiles.getUserProfileName (slot), slot + 1);
    // Selects slot 0 without firing onChange, so the next line fills the name box directly.
    profileCombo.setSelectedId (1, juce::dontSendNotification);
    presetNameBox.setText (profiles.getUserProfileName (0), false);

    saveButton.onClick = [this]
    {
        const auto slot = selectedProfileSlot();
        profiles.saveUserProfile (slot);
        onStatus ("Saved to " + profiles.getUserProfileName (slot));
    };
    loadButton.onClick = [this]
    {
        const auto slot = selectedProfileSlot();
        const auto name = profiles.getUserProfileName (slot);
        bool loaded = false;
        // loaded starts false, so the status reports the slot empty unless the lambda ran and
        // loadUserProfile returned true.
        sessionAids.session().recordAsOneStep ([&] { loaded = profiles.loadUserProfile (slot); });
        onStatus (loaded ? "Loaded " + name : name + " is empty");
    };
    renameButton.onClick = [this] { renameSelectedProfile(); };
    // Return and focus loss also commit the name, so a typed name is kept without pressing RENAME.
    presetNameBox.onReturnKey = [this] { renameSelectedProfile(); };
    presetNameBox.onFocusLost = [this] { renameSelectedProfile(); };
    // Choosing another slot replaces the box's text with that slot's name, dropping anything typed
    // but not committed.
    profileCombo.onChange = [this]
    { presetNameBox.setText (profiles.getUserProfileName (selectedProfileSlot()), false); };
}

// With nothing selected getSelectedId gives 0, which jmax maps to slot 0; id 3 gives slot 2.
int OutputPage::selectedProfileSlot() const { return juce::jmax (0, profileCombo.getSelectedId() - 1); }

void OutputPage::renameSelectedProfile()
{
    const auto slot = selectedProfileSlot();
    profiles.setUserProfileName (slot, presetNameBox.getText());
    // The name is read back rather than taken from the box, so the box and the status show what
    // ProfileSlots kept.
    const auto name = profiles.getUserProfileName (slot);
    presetNameBox.setText (name, false);
    onStatus ("Renamed slot to " + name);
}

void OutputPage::show (const ViewState& state)
{
    // MATCH assists toward the output target, which only the mix chain has.
    matchToggle.setVisible (state.mix);
    // Input gain, auto gain and MATCH are enabled only while colourModulesEnabled is set.
    for (auto* control : std::initializer_list<juce::Component*> { &inputGain, &autoGainToggle, &matchToggle })
        control->setEnabled (state.colourModulesEnabled);
    loadButton.setEnabled (state.profileSlotStored);
    binder.fadeByState();
    // An empty slot has nothing to load: greyed a little less than a switched-off module.
    if (! loadButton.isEnabled())
        loadButton.setAlpha (emptySlotAlpha);
}

void OutputPage::tick()
{
    // The combo shows its selection by text, so a renamed selected item is selected again.
    const auto selectedId = profileCombo.getSelectedId();
    for (int slot = 0; slot < ProfileSlots::numUserProfiles; ++slot)
    {
        const auto name = profiles.getUserProfileName (slot);
        // getItemText takes the index (slot), while changeItemText takes the item id (slot + 1).
        if (profileCombo.getItemText (slot) != name)
            profileCombo.changeItemText (slot + 1, name);
    }
    profileCombo.setSelectedId (selectedId, juce::dontSendNotification);
    // hasKeyboardFocus(true) also counts focus held by child components, so the box is left alone
    // while the user types in it.
    if (! presetNameBox.hasKeyboardFocus (true))
        presetNameBox.setText (profiles.getUserProfileName (selectedProfileSlot()), false);
}

void OutputPage::resized()
{
    clearRowLabels();
    auto rows = rowsFrom (118);

    // The rows fall at y 118, 156, 194, 232, 270, 308, 346 and 384. In this one the combo spans x
    // 494 to 654, SAVE 660 to 718 and LOAD 722 to 780.
    auto profileRow = cutRow (rows, 38, "PROFILE", 30);
    profileCombo.setBounds (profileRow.removeFromLeft (160));
    saveButton.setBounds (profileRow.withTrimmedLeft (6).removeFromLeft (58));
    loadButton.setBounds (profileRow.withTrimmedLeft (68).removeFromLeft (58));

    auto nameRow = cutRow (rows, 38, "PRESET NAME", 28);
    // The name box spans x 494 to 780, ending with the LOAD button; RENAME starts at 786.
    presetNameBox.setBounds (nameRow.removeFromLeft (286));
    renameButton.setBounds (nameRow.withTrimmedLeft (6).removeFromLeft (68));

    inputGain.setBounds (cutRow (rows, 38, "INPUT GAIN", 28));

    // AUTO GAIN and MATCH share a row, MATCH's label standing between the two columns.
    const auto gainRow = cutRow (rows, 38, "AUTO GAIN", 28);
    autoGainToggle.setBounds (gainRow.withWidth (172));
    matchToggle.setBounds (gainRow.withTrimmedLeft (180));
    // The MATCH label at x 330 falls between the label column's end (208) and the control column
    // (494).
    addRowLabel ("MATCH", { 330, gainRow.getY(), standardColumns.labelWidth, labelHeight });

    outputGain.setBounds (cutRow (rows, 38, "OUT GAIN", 28));
    padCombo.setBounds (cutRow (rows, 38, "PAD", 28));
    listeningCombo.setBounds (cutRow (rows, 38, "LISTEN", 28));
    limiterCeiling.setBounds (cutRow (rows, 38, "LIMIT TP", 28));
}
