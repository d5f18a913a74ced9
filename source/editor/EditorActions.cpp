// The editor over time: the click handlers of the action buttons with their status messages, and
// the 60 Hz timer that mirrors the processor's meters, captures and percussion learning.

#include "editor/EditorTexts.h"
#include "editor/PluginEditor.h"

namespace
{
// Fraction of the gap to the output level that the wave's level closes each tick: after a jump
// from 0 to 1 it reads 0.17, then 0.311, then about 0.428.
constexpr float visualFollow = 0.17f;
constexpr float lampDecay = 0.86f;
// A hit lights its lamp only when the processor's confidence is above this; exactly 0.24 does not.
constexpr float lampConfidence = 0.24f;
} // namespace

void QuorinProcessorEditor::setUpTooltips()
{
    // Only direct children of the editor are searched; an entry whose id matches none, or whose
    // child takes no tooltip, is skipped.
    for (const auto& tooltip : controlTooltips)
        if (auto* control = dynamic_cast<juce::SettableTooltipClient*> (findChildWithID (tooltip.componentId)))
            control->setTooltip (juce::String::fromUTF8 (tooltip.text));
}

//==============================================================================
void QuorinProcessorEditor::wireActionButtons()
{
    // These clicks only raise atomic request flags or call into the processor; the button states
    // that follow are read back from the processor in updateCaptureButtons().
    calibrateButton.onClick = [this] { audioProcessor.calibrateRequested.exchange (true); };
    analyzeButton.onClick = [this] { audioProcessor.analyzeRequested.exchange (true); };
    // Button i asks to learn class i + 1: 1 kick, 2 snare, 3 hi-hat.
    for (size_t i = 0; i < learnButtons.size(); ++i)
        learnButtons[i].onClick = [this, hitClass = static_cast<int> (i) + 1]
        { audioProcessor.requestAdaptiveHitLearn (hitClass); };
    clearLearnedButton.onClick = [this] { audioProcessor.clearAdaptiveHitLearnedModel(); };

    mixMasterButton.onClick = [this]
    {
        audioProcessor.loadMixCleanPreset();
        showStatus ("Loaded Mix Clean preset");
    };
    factoryPresetCombo.onChange = [this] { loadFactoryPresetFromCombo(); };
    liveTightButton.onClick = [this]
    {
        audioProcessor.loadBeatboxTightPreset();
        showStatus ("Loaded factory preset: Beatbox Tight");
    };
    wireProfileControls();
}

void QuorinProcessorEditor::wireProfileControls()
{
    saveButton.onClick = [this]
    {
        const auto slot = selectedProfileSlot();
        audioProcessor.saveUserProfile (slot);
        showStatus ("Saved to " + audioProcessor.getUserProfileName (slot));
    };
    loadButton.onClick = [this]
    {
        const auto slot = selectedProfileSlot();
        const auto name = audioProcessor.getUserProfileName (slot);
        // The name is read before loading; loadUserProfile's result picks the message, and an
        // empty slot gives "<name> is empty".
        showStatus (audioProcessor.loadUserProfile (slot) ? "Loaded " + name : name + " is empty");
    };
    renameButton.onClick = [this] { renameSelectedProfile(); };
    // Return, losing focus and the RENAME button all rename, so leaving the box commits what was
    // typed.
    presetNameBox.onReturnKey = [this] { renameSelectedProfile(); };
    presetNameBox.onFocusLost = [this] { renameSelectedProfile(); };
    // Picking another slot replaces the box text with that slot's name; passing false sends no
    // change message.
    profileCombo.onChange = [this]
    { presetNameBox.setText (audioProcessor.getUserProfileName (selectedProfileSlot()), false); };
}

void QuorinProcessorEditor::loadFactoryPresetFromCombo()
{
    // Ids 2 to 4 pick their presets; id 1, no selection (id 0) and any other id load Mix Clean.
    switch (factoryPresetCombo.getSelectedId())
    {
        case 2:
            audioProcessor.loadMixYouTubePunchPreset();
            break;
        case 3:
            audioProcessor.loadMixStreamingSafePreset();
            break;
        case 4:
            audioProcessor.loadMixMinimalPreset();
            break;
        default:
            audioProcessor.loadMixCleanPreset();
            break;
    }
    showStatus ("Loaded " + factoryPresetCombo.getText());
}

void QuorinProcessorEditor::renameSelectedProfile()
{
    const auto slot = selectedProfileSlot();
    // The name is read back after setting, so the box and the message show what the processor
    // stored rather than the raw typed text.
    audioProcessor.setUserProfileName (slot, presetNameBox.getText());
    const auto name = audioProcessor.getUserProfileName (slot);
    presetNameBox.setText (name, false);
    showStatus ("Renamed slot to " + name);
}

// Combo item ids are slot + 1: id 3 is slot 2, and with nothing selected id 0 gives -1, clamped to
// slot 0.
int QuorinProcessorEditor::selectedProfileSlot() const { return juce::jmax (0, profileCombo.getSelectedId() - 1); }

void QuorinProcessorEditor::showStatus (const juce::String& message)
{
    statusMessage = message;
    // The message then lasts statusLifetimeTicks timer ticks; timerCallback counts them down.
    statusTicks = statusLifetimeTicks;
    repaint();
}

float QuorinProcessorEditor::getHitLamp (int hitClass) const
{
    // Same class numbering as the learn buttons; any other class reads dark.
    switch (hitClass)
    {
        case 1:
            return kickFlash;
        case 2:
            return snareFlash;
        case 3:
            return hatFlash;
        default:
            return 0.0f;
    }
}

//==============================================================================
void QuorinProcessorEditor::timerCallback()
{
    // Every value that drives drawing and button texts is refreshed first, so the relayout or
    // repaint below shows this tick's values.
    advanceVisualizer();
    syncMicrophoneCombo();
    syncProfileControls();
    if (statusTicks > 0)
        --statusTicks;
    updateLearnButtons();
    updateHitLamps();
    updateCaptureButtons();
    // A relayout moves and repaints every control; only a changed view needs one. Otherwise only
    // the drawn areas that follow the processor are redrawn.
    if (readViewState() != laidOutView)
        updateControlVisibility();
    else
        repaintChangingAreas();
}

void QuorinProcessorEditor::repaintChangingAreas()
{
    // The wave's band: baseline 205 with amplitude and ripple up to 32, plus the stroke.
    const auto waveTop = juce::roundToInt (static_cast<float> (uiOffsetY) + 169.0f * uiScale) - 2;
    // With uiScale 1 and uiOffsetY 20 the band runs from row 187 to row 263, across the editor's
    // full width.
    const auto waveBottom = juce::roundToInt (static_cast<float> (uiOffsetY) + 241.0f * uiScale) + 2;
    repaint (0, waveTop, getWidth(), waveBottom - waveTop);

    const auto& view = laidOutView;
    // Each area is redrawn only in the views where it shows, judged by the laid-out view rather
    // than a fresh read.
    if (view.home && view.mix)
        repaintCanvasArea ({ 892, 78, 326, 54 }); // loudness meter
    if (view.advanced && view.page == FocusModule::None)
        repaintCanvasArea ({ 872, 742, 322, 24 }); // status toast
    if (view.page == FocusModule::Engine)
        repaintCanvasArea ({ 56, 500, 1128, 68 }); // ANALYZE report
    repaintCanvasArea ({ 34, 662, 346, 94 });      // calibration panel, which a capture shows in any view
}

void QuorinProcessorEditor::repaintCanvasArea (juce::Rectangle<int> canvasArea)
{
    // canvasArea is in canvas coordinates; the transform takes it to editor pixels, rounded
    // outward and grown by 2 so anti-aliased edges are included.
    repaint (canvasArea.toFloat().transformedBy (canvasTransform()).getSmallestIntegerContainer().expanded (2));
}

void QuorinProcessorEditor::advanceVisualizer()
{
    // The wave follows the mean of the two channel peaks.
    const auto level = (audioProcessor.outputPeakLeft.load() + audioProcessor.outputPeakRight.load()) * 0.5f;
    visualLevel += (level - visualLevel) * visualFollow;
    // Phase moves 0.036 rad per tick in silence plus 0.18 times the smoothed level; one
    // subtraction brings it back under two pi.
    visualPhase += 0.18f * visualLevel + 0.036f;
    if (visualPhase > juce::MathConstants<float>::twoPi)
        visualPhase -= juce::MathConstants<float>::twoPi;
}

void QuorinProcessorEditor::syncProfileControls()
{
    // The combo shows its selection by text, so a renamed selected item is selected again.
    const auto selectedId = profileCombo.getSelectedId();
    // getItemText takes an index while changeItemText takes an item id, hence slot against slot +
    // 1.
    for (int slot = 0; slot < QuorinProcessor::numUserProfiles; ++slot)
    {
        const auto name = audioProcessor.getUserProfileName (slot);
        if (profileCombo.getItemText (slot) != name)
            profileCombo.changeItemText (slot + 1, name);
    }
    profileCombo.setSelectedId (selectedId, juce::dontSendNotification);
    // Never overwrite what the user is typing.
    if (! presetNameBox.hasKeyboardFocus (true))
        presetNameBox.setText (audioProcessor.getUserProfileName (selectedProfileSlot()), false);
}

void QuorinProcessorEditor::updateLearnButtons()
{
    const auto learningClass = audioProcessor.getAdaptiveHitLearningClass();
    const auto progress = audioProcessor.getAdaptiveHitLearningProgress();
    const auto mask = audioProcessor.getAdaptiveHitLearnedMask();
    for (size_t i = 0; i < learnButtons.size(); ++i)
        learnButtons[i].setButtonText (learnButtonText (static_cast<int> (i) + 1, learningClass, progress, mask));
    clearLearnedButton.setButtonText ("CLEAR");

    // A run that ended without hearing a single hit installed nothing: say so rather than look done.
    if (learningClassShown != 0 && learningClass == 0 && audioProcessor.getAdaptiveHitLearningHits() == 0)
        showStatus ("No hits heard - nothing learned");
    learningClassShown = learningClass;
}

void QuorinProcessorEditor::updateHitLamps()
{
    const auto hitClass =
        lampHitClass (audioProcessor.getAdaptiveHitLearningClass(), audioProcessor.getAdaptiveHitLabel());
    // Decay first, then relight, so a lamp lit this tick reads exactly 1.
    for (auto* lamp : { &kickFlash, &snareFlash, &hatFlash })
        *lamp = juce::jmax (0.0f, *lamp * lampDecay);
    if (audioProcessor.adaptiveHitConfidence.load() > lampConfidence)
    {
        if (hitClass == 1)
            kickFlash = 1.0f;
        else if (hitClass == 2)
            snareFlash = 1.0f;
        else if (hitClass == 3)
            hatFlash = 1.0f;
    }
    learnStatusText = learnStatusLine (audioProcessor.calibrating.load(), hitClass);
}

void QuorinProcessorEditor::updateCaptureButtons()
{
    // A capture that ends having heard nothing says so where the user looks next.
    const auto calibrating = audioProcessor.calibrating.load();
    const auto analyzing = audioProcessor.analyzing.load();
    // The message shows once, on the tick a capture goes from running to stopped, and only if the
    // processor flagged that it heard nothing.
    if ((wasCalibrating && ! calibrating && audioProcessor.calibrationHeardNothing.load())
        || (wasAnalyzing && ! analyzing && audioProcessor.analysisHeardNothing.load()))
        showStatus (nothingHeardText);
    wasCalibrating = calibrating;
    wasAnalyzing = analyzing;

    // The toggle states mirror the processor without notification, so no click handler runs.
    calibrateButton.setToggleState (calibrating, juce::dontSendNotification);
    calibrateButton.setButtonText ("CALIBRATE");
    analyzeButton.setToggleState (analyzing, juce::dontSendNotification);
    analyzeButton.setButtonText (analyzeButtonText (analyzing, audioProcessor.analyzeProgress.load()));
}
