/*
 * Builds the bottom strip of controls on the fixed canvas and wires them to captures, presets and
 * status messages. The constructor creates each control through the binder and fixes most of their
 * positions. show() is then called with each new ViewState to decide which controls are visible:
 * calibrate, info and LIVE TIGHT in the Live home, the presets combo in the Mix home, and ANALYZE
 * in the Mix home or on the Engine page. tick() polls the processor's readings to update the
 * button texts and toggles. It also remembers the previous running flags, so it can report a
 * capture that ended without hearing input exactly once.
 */
#include "editor/Footer.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorTexts.h"
#include "editor/pages/EnginePage.h"
#include "processor/SessionEditing.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The left slot holds ANALYZE in Mix and CALIBRATE in Live; beside it the presets or the "i".
const Rect leftSlot { 34, 764, 150, 34 };
// This slot runs from x 1090 to 1240, so its right edge sits on the canvas edge.
const Rect rightSlot { 1090, 764, 150, 34 };
} // namespace

Footer::Footer (const WindowModel& model, juce::LookAndFeel& sliderLook)
    : readingsSource (model.readings), captures (model.captures), sessionAids (model.sessionAids),
      presets (model.presets), binder (*this, model.parameters, sliderLook)
{
    const juce::Colour orange (palette::orange), blue (palette::blue), plain (palette::brightText),
        amber (palette::amber);
    binder.button (calibrateButton, "CALIBRATE", orange, orange);
    binder.button (analyzeButton, "ANALYZE", orange, amber);
    binder.button (calibrationInfoButton, "i", orange, plain);
    // Set after binder.button, so this dark fill is the last one applied to the info button.
    calibrationInfoButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff111419));
    // With toggling enabled, the click handler can read the new state and pass it straight on as
    // the panel choice.
    calibrationInfoButton.setClickingTogglesState (true);
    binder.button (mixMasterButton, "MIX MASTER", blue, blue);
    // Item ids start at 1, so ids 1 to 4 follow the four names. loadFactoryPresetFromCombo relies
    // on this order.
    factoryPresetCombo.addItemList ({ "Mix Clean", "YT Punch", "Streaming Safe", "Minimal" }, 1);
    // Sending no notification means that building the footer does not load a preset.
    factoryPresetCombo.setSelectedId (1, juce::dontSendNotification);
    binder.add (factoryPresetCombo, "factorypreset");
    binder.button (liveTightButton, "LIVE TIGHT", orange, amber);

    calibrateButton.setBounds (leftSlot);
    // The info button and the combo share the spot 6 px right of the left slot. show() never makes
    // both visible at once: the info button appears only in the Live home and the combo only in
    // the Mix home.
    calibrationInfoButton.setBounds (leftSlot.getRight() + 6, leftSlot.getY(), 34, 34);
    factoryPresetCombo.setBounds (leftSlot.getRight() + 6, leftSlot.getY(), 220, 34);
    mixMasterButton.setBounds (rightSlot);
    // This sits 42 px above MIX MASTER, at y 722 to 756, leaving an 8 px gap.
    liveTightButton.setBounds (rightSlot.translated (0, -42));

    // These handlers only request a capture; tick() then mirrors its running state and progress.
    calibrateButton.onClick = [this] { captures.requestCalibration(); };
    analyzeButton.onClick = [this] { captures.requestAnalysis(); };
    calibrationInfoButton.onClick = [this] { onCalibrationPanelChanged (calibrationInfoButton.getToggleState()); };
    mixMasterButton.onClick = [this]
    {
        // This loads the same preset as combo entry 1 but leaves the combo's selection unchanged.
        loadPreset (&FactoryPresetLoader::loadMixCleanPreset);
        onStatus ("Loaded Mix Clean preset");
    };
    factoryPresetCombo.onChange = [this] { loadFactoryPresetFromCombo(); };
    liveTightButton.onClick = [this]
    {
        loadPreset (&FactoryPresetLoader::loadBeatboxTightPreset);
        onStatus ("Loaded factory preset: Beatbox Tight");
    };
}

void Footer::loadPreset (void (FactoryPresetLoader::*preset)())
{
    // Calls the chosen loader on presets inside the session's recordAsOneStep.
    sessionAids.session().recordAsOneStep ([this, preset] { (presets.*preset)(); });
}

void Footer::loadFactoryPresetFromCombo()
{
    switch (factoryPresetCombo.getSelectedId())
    {
        case 2:
            loadPreset (&FactoryPresetLoader::loadMixYouTubePunchPreset);
            break;
        case 3:
            loadPreset (&FactoryPresetLoader::loadMixStreamingSafePreset);
            break;
        case 4:
            loadPreset (&FactoryPresetLoader::loadMixMinimalPreset);
            break;
        // Covers id 1 and also 0, which the combo reports when nothing is selected.
        default:
            loadPreset (&FactoryPresetLoader::loadMixCleanPreset);
            break;
    }
    // getText returns the selected item's name, so the status message names the preset that was
    // loaded.
    onStatus ("Loaded " + factoryPresetCombo.getText());
}

void Footer::show (const ViewState& state)
{
    const bool liveHome = state.home && ! state.mix;
    for (auto* control :
         std::initializer_list<juce::Component*> { &calibrateButton, &calibrationInfoButton, &liveTightButton })
        control->setVisible (liveHome);
    // ANALYZE also shows on the Engine page outside the home view, and it moves into that page's
    // area there.
    const bool analyzeOnPage = state.page == FocusModule::Engine;
    analyzeButton.setVisible ((state.home && state.mix) || analyzeOnPage);
    analyzeButton.setBounds (analyzeOnPage ? EnginePage::analyzeButtonArea() : leftSlot);
    factoryPresetCombo.setVisible (state.home && state.mix);
    mixMasterButton.setVisible (state.home);
    binder.fadeByState();
}

void Footer::tick()
{
    const auto readings = readingsSource.readings();
    const auto calibrating = readings.calibration.running;
    const auto analyzing = readings.analysis.running;
    // This fires only on the tick where a run changes from running to stopped, so a silent capture
    // produces one message rather than one per tick. It depends on the two flags being updated
    // after the check.
    if ((wasCalibrating && ! calibrating && readings.calibration.heardNothing)
        || (wasAnalyzing && ! analyzing && readings.analysis.heardNothing))
        onStatus (nothingHeardText);
    wasCalibrating = calibrating;
    wasAnalyzing = analyzing;

    // Sending no notification lets the button mirror the processor's state without notifying
    // listeners.
    calibrateButton.setToggleState (calibrating, juce::dontSendNotification);
    calibrateButton.setButtonText ("CALIBRATE");
    analyzeButton.setToggleState (analyzing, juce::dontSendNotification);
    // Shows the progress percentage while a capture runs, for example "ANALYZE 50%".
    analyzeButton.setButtonText (analyzeButtonText (analyzing, readings.analysis.progress));
}
