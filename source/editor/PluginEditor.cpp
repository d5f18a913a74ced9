/*
 * Runs the plug-in window. It scales a fixed-size canvas into the resizable window and turns the
 * user's view choices, together with a set of parameters, into a ViewState. It also draws a moving
 * wave driven by the output level behind the canvas. View choices arrive through callbacks on the
 * canvas header and footer, parameter changes are posted to the message thread, and both end in
 * applyView, which reads a fresh ViewState and shows it. A 60 Hz timer advances the wave and the
 * canvas, reapplying the view only when the state read differs from the one last shown and
 * otherwise repainting just the wave's band.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorTexts.h"

namespace
{
// Parameters whose changes alter which controls are live; the editor re-runs its view pass on them.
constexpr std::array<const char*, 20> kInteractWatchIds {
    "wildcardmode", "wildcardhybridfx", "eqon",        "dynamicson", "saturationon", "reverbon",   "widthon",
    "gateknobon",   "smackknobon",      "punchknobon", "loudknobon", "widthknobon",  "airknobon",  "smartknobon",
    "liveknobon",   "flavourknobon",    "beastknobon", "subknobon",  "detailknobon", "adaptivehit"
};

// readViewState fills moduleOn and knobOn by position, so these arrays must follow the module and
// knob orders those arrays use.
constexpr std::array<Param, numModules> moduleParams { Param::eqon,     Param::dynamicson, Param::saturationon,
                                                       Param::reverbon, Param::widthon,    Param::limiteron };
constexpr std::array<Param, numKnobs> knobSwitches { Param::gateknobon,  Param::smackknobon,   Param::loudknobon,
                                                     Param::widthknobon, Param::airknobon,     Param::smartknobon,
                                                     Param::liveknobon,  Param::flavourknobon, Param::beastknobon,
                                                     Param::subknobon,   Param::detailknobon };

// This is the fraction of the gap to the new level closed each tick; after 13 ticks a step in
// level is about 91% reached, since 0.83^13 is about 0.09.
constexpr float visualFollow = 0.17f;
} // namespace

QuorinProcessorEditor::QuorinProcessorEditor (QuorinProcessor& p) : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    setLookAndFeel (&uiLookAndFeel);
    // The size the user left the window at (the default when none is kept), read before anything
    // here resizes the window.
    using Size = QuorinProcessor::EditorSize;
    const int keptWidth = audioProcessor.editorSize.width.load(), keptHeight = audioProcessor.editorSize.height.load();
    setResizable (true, true);
    setResizeLimits (Size::minWidth, Size::minHeight, Size::maxWidth, Size::maxHeight);

    addAndMakeVisible (canvas);
    // The canvas keeps its fixed size; updateCanvasTransform scales it to the window instead of
    // resizing it.
    canvas.setBounds (0, 0, canvas::width, canvas::height);
    wireViewChoices();
    setUpTooltips();

    // Listeners are added here and removed in the destructor from the same list, so the two stay
    // in step.
    for (auto* id : kInteractWatchIds)
        audioProcessor.parameters.addParameterListener (id, this);

    // The canvas gets a first view before the timer starts, so the first tick compares against a
    // real laidOutView.
    applyView();
    setWantsKeyboardFocus (true); // for undo and redo from the keyboard
    startTimerHz (60);
    // setSize triggers resized, which sets the canvas transform and stores the size again.
    setSize (keptWidth > 0 ? keptWidth : Size::defaultWidth, keptHeight > 0 ? keptHeight : Size::defaultHeight);
}

bool QuorinProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Key codes are upper-cased so that z and Z compare the same.
    const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (! modifiers.isCommandDown())
        return false;
    // Command+Z without Shift undoes, while Command+Shift+Z or Command+Y redoes; any other key, or
    // no command modifier, returns false so the key passes on.
    if (letter == 'Z' && ! modifiers.isShiftDown())
        canvas.sessionBar.undo();
    else if (letter == 'Z' || letter == 'Y')
        canvas.sessionBar.redo();
    else
        return false;
    return true;
}

QuorinProcessorEditor::~QuorinProcessorEditor()
{
    // Listeners are removed first so this editor posts no further parameterChanged calls; calls
    // already posted find safeThis null once the editor is gone.
    for (auto* id : kInteractWatchIds)
        audioProcessor.parameters.removeParameterListener (id, this);
    stopTimer();
    // The look and feel is a member, so it is detached here before the members are destroyed.
    setLookAndFeel (nullptr);
}

void QuorinProcessorEditor::setUpTooltips()
{
    // A tooltip whose id matches no control, or whose control takes no tooltip, is skipped.
    for (const auto& tooltip : controlTooltips)
        if (auto* control = dynamic_cast<juce::SettableTooltipClient*> (findControl (tooltip.componentId)))
            control->setTooltip (juce::String::fromUTF8 (tooltip.text));
}

//==============================================================================
ViewState QuorinProcessorEditor::readViewState() const
{
    // A switch parameter counts as on above 0.5.
    const auto isOn = [this] (Param parameter)
    { return audioProcessor.parameters.getRawParameterValue (parameterId (parameter))->load() > 0.5f; };

    ViewState state;
    state.guide = showGuide;
    // The guide masks the advanced view and any page; home is true only when the guide is closed
    // and either the compact view or the advanced knob area is showing.
    state.advanced = advancedView && ! showGuide;
    state.page = state.advanced ? focusModule : FocusModule::None;
    state.home = ! showGuide && (! advancedView || state.page == FocusModule::None);
    // A chainmode below 0.5 means Mix; anything else means Live.
    state.mix = audioProcessor.parameters.getRawParameterValue ("chainmode")->load() < 0.5f;
    // Colour modules are disabled only when wildcard mode is on and its hybrid FX are off;
    // moduleOn then reads false for every module.
    state.colourModulesEnabled = ! (isOn (Param::wildcardmode) && ! isOn (Param::wildcardhybridfx));
    state.transientOn = isOn (Param::punchknobon);
    state.adaptiveHitOn = isOn (Param::adaptivehit);
    for (size_t m = 0; m < moduleParams.size(); ++m)
        state.moduleOn[m] = isOn (moduleParams[m]) && state.colourModulesEnabled;
    for (size_t k = 0; k < knobSwitches.size(); ++k)
        state.knobOn[k] = isOn (knobSwitches[k]);
    // advancedChosen and chosenPage keep the user's choices even while the guide masks advanced
    // and page.
    state.advancedChosen = advancedView;
    state.changelog = showChangelog;
    state.profileSlotStored = audioProcessor.hasUserProfile (canvas.outputPage.selectedProfileSlot());
    state.chosenPage = focusModule;
    state.calibrationPanelChosen = showCalibrationPanel;
    return state;
}

void QuorinProcessorEditor::applyView()
{
    // The state is stored before being shown, so the timer's next comparison treats it as already
    // laid out.
    laidOutView = readViewState();
    canvas.show (laidOutView);
    repaint();
}

void QuorinProcessorEditor::wireViewChoices()
{
    canvas.header.onAdvancedChanged = [this] (bool advanced)
    {
        // The change is applied on a later message-loop pass; safeThis is null there if the editor
        // has been deleted in between.
        juce::MessageManager::callAsync (
            [editor = safeThis, advanced]
            {
                if (editor == nullptr)
                    return;
                editor->advancedView = advanced;
                // Switching views always closes any open page.
                editor->focusModule = FocusModule::None;
                editor->applyView();
            });
    };
    canvas.header.onPageClicked = [this] (FocusModule page) { setFocusModule (page); };
    canvas.header.onGuideChanged = [this] (bool guide, bool changelog)
    {
        showGuide = guide;
        showChangelog = changelog;
        applyView();
    };
    canvas.footer.onCalibrationPanelChanged = [this] (bool shown)
    {
        showCalibrationPanel = shown;
        applyView();
    };
}

void QuorinProcessorEditor::setFocusModule (FocusModule module)
{
    // Clicking the open page again, or passing None, closes it; with EQ open, clicking EQ gives
    // None and clicking REVERB gives Reverb.
    focusModule = (module == FocusModule::None || focusModule == module) ? FocusModule::None : module;
    applyView();
}

void QuorinProcessorEditor::parameterChanged (const juce::String&, float)
{
    // May run on the audio thread (a capture writing its results): only post the view pass.
    juce::MessageManager::callAsync (
        [editor = safeThis]
        {
            // The posted call does nothing if the editor was deleted before the message ran.
            if (editor != nullptr)
                editor->applyView();
        });
}

void QuorinProcessorEditor::parentHierarchyChanged()
{
    // Only the standalone application's DocumentWindow gets retitled; inside a host nothing
    // changes.
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString);
}

//==============================================================================
void QuorinProcessorEditor::resized()
{
    updateCanvasTransform();
    // Each size is stored on the processor, and the constructor reads it back when the window
    // opens again.
    audioProcessor.editorSize.remember (getWidth(), getHeight());
}

void QuorinProcessorEditor::updateCanvasTransform()
{
    const auto w = getWidth(), h = getHeight();
    // The tighter axis sets one scale for both, keeping proportions; a 1240 by 600 window gives
    // min(1.0, 600 / 840) ≈ 0.714. The 0.1 floor keeps a tiny or zero-size window from producing a
    // zero scale.
    auto scale = juce::jmin (static_cast<float> (w) / canvas::width, static_cast<float> (h) / canvas::height);
    if (scale <= 0.1f)
        scale = 0.1f;

    uiScale = scale;
    // The leftover space is split evenly to centre the canvas; in that example, uiOffsetX = (1240
    // - 886) / 2 = 177 and uiOffsetY = 0.
    uiOffsetX = (w - juce::roundToInt (canvas::width * scale)) / 2;
    uiOffsetY = (h - juce::roundToInt (canvas::height * scale)) / 2;
    // Scaling happens before translating, so the offsets are in window pixels rather than canvas
    // units.
    canvas.setTransform (juce::AffineTransform::scale (uiScale).translated (static_cast<float> (uiOffsetX),
                                                                            static_cast<float> (uiOffsetY)));
}

//==============================================================================
void QuorinProcessorEditor::timerCallback()
{
    // The wave and the canvas advance before the view check, so each tick's repaint shows their
    // new state.
    advanceVisualizer();
    canvas.tick();
    // A changed view lays the canvas out again and redraws the window; otherwise only the parts
    // that follow the processor have asked to be redrawn.
    if (readViewState() != laidOutView)
        applyView();
    else
        repaintVisualizerBand();
}

void QuorinProcessorEditor::advanceVisualizer()
{
    const auto output = audioProcessor.readings().output;
    const auto level = (output.peakLeft + output.peakRight) * 0.5f;
    // One-pole smoothing moves the shown level toward the mean of both output peaks.
    visualLevel += (level - visualLevel) * visualFollow;
    // The wave moves faster when louder: 0.036 radians per tick at silence, 0.216 at level 1.
    visualPhase += 0.18f * visualLevel + 0.036f;
    // Wrapping keeps the phase small, so it does not lose float precision over long runs.
    if (visualPhase > juce::MathConstants<float>::twoPi)
        visualPhase -= juce::MathConstants<float>::twoPi;
}

void QuorinProcessorEditor::repaintVisualizerBand()
{
    // The wave's band: baseline 205 with amplitude and ripple up to 32, plus the stroke.
    const auto waveTop = juce::roundToInt (static_cast<float> (uiOffsetY) + 169.0f * uiScale) - 2;
    // This repaints canvas y 169 to 241: the 32 units of the existing comment plus a 4-unit margin
    // on each side of the baseline, then 2 window pixels more each way.
    const auto waveBottom = juce::roundToInt (static_cast<float> (uiOffsetY) + 241.0f * uiScale) + 2;
    repaint (0, waveTop, getWidth(), waveBottom - waveTop);
}

void QuorinProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    paintVisualizer (g);
}

void QuorinProcessorEditor::paintVisualizer (juce::Graphics& g) const
{
    // Width is at least 1, so the division by width below never divides by zero.
    const auto width = juce::jmax (1, getWidth());
    const auto s = uiScale;
    const auto t = visualPhase;
    const auto level = 1.2f * visualLevel;
    const auto baseline = static_cast<float> (uiOffsetY) + 205.0f * s;
    // Level is boosted by 1.2 and clamped; amplitude runs from 10 at silence to 28 once
    // visualLevel reaches about 0.83, in canvas units times the scale.
    const auto amplitude = (level < 0.0f ? 10.0f : level > 1.0f ? 28.0f : 10.0f + 18.0f * level) * s;
    const auto ripple = 4.0f * s;

    juce::Path wave;
    // Points are placed every 4 window pixels. u makes one full turn across the window, so the two
    // sines show 2.2 and 5 cycles.
    for (int x = 0; x <= width; x += 4)
    {
        const auto u = juce::MathConstants<float>::twoPi * static_cast<float> (x) / static_cast<float> (width);
        const auto y = baseline + amplitude * std::sin (2.2f * u + t) + ripple * std::sin (5.0f * u - 0.6f * t);
        if (x == 0)
            wave.startNewSubPath (0.0f, y);
        else
            wave.lineTo (static_cast<float> (x), y);
    }
    g.setColour (juce::Colour (palette::orange).withAlpha (0.48f));
    // The stroke scales with the canvas but never drops below 1 pixel.
    g.strokePath (wave, juce::PathStrokeType (juce::jmax (2.0f * s, 1.0f)));
}
