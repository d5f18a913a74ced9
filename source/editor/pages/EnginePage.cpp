/*
 * The ENGINE page binds the limiter, response, target, chain, mode and venue combos, the
 * feedback-notch sliders and the adaptive mix through the binder. The microphone combo is kept in
 * step by hand, because its menu order differs from the parameter's choice order. tick() copies
 * the parameter back into the combo and repaints the ANALYZE report. The report is drawn from a
 * readings snapshot and shows one of three states: running with a progress bar, the last finished
 * pass, or an idle explanation. resized() stacks labelled rows through cutRow and records where
 * the footnote goes.
 */
#include "editor/pages/EnginePage.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorTexts.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The region that tick repaints and paintAnalyzeReport fills.
const Rect reportArea { 56, 500, 1128, 68 };

// The microphone menu is ordered by brand; each item's id minus one is the parameter's choice index.
struct MicrophoneItem
{
    const char* name;
    int id;
};
// The item order is the menu order, not the id order. An item with id 4 selects choice index 3.
constexpr std::array<MicrophoneItem, 15> microphoneMenu { {
    { "Flat", 1 },
    { "Shure SM7B", 2 },
    { "Shure SM58", 4 },
    { "Shure PGA58", 5 },
    { "Shure Beta 58", 10 },
    { "Shure KSM 9", 12 },
    { "AKG D5", 3 },
    { "AKG D7", 15 },
    { "Sennheiser e835", 6 },
    { "Sennheiser e945", 13 },
    { "DPA 2028", 7 },
    { "DPA d:facto", 8 },
    { "Audix OM7", 11 },
    { "sE V7", 9 },
    { "Mackie EM-89D", 14 },
} };
} // namespace

EnginePage::EnginePage (juce::AudioProcessorValueTreeState& parameterTree, const ReadingsSource& source,
                        juce::LookAndFeel& sliderLook)
    : ModulePage (parameterTree, sliderLook, "ENGINE - FINE CONTROL"), readingsSource (source)
{
    binder.linear (adaptMix, "adaptmix");
    binder.combo (limiterSpeedCombo, "lookahead");
    binder.combo (responseCombo, "responseprofile");
    binder.combo (outputTargetCombo, "outputtarget");
    binder.combo (chainModeCombo, "chainmode");
    binder.combo (beastModeCombo, "mixmode");
    binder.combo (venueCombo, "venue");
    setUpMicrophoneCombo();
    for (size_t i = 0; i < notchSliders.size(); ++i)
        binder.plainSlider (notchSliders[i], "fbfreq" + juce::String (i + 1));
}

Rect EnginePage::analyzeButtonArea() { return { standardColumns.controlX, 492, standardColumns.controlWidth, 28 }; }

void EnginePage::setUpMicrophoneCombo()
{
    for (const auto& item : microphoneMenu)
        microphoneCombo.addItem (item.name, item.id);
    styleCombo (microphoneCombo);
    // The combo is registered with the binder, but its selection is read and written by
    // syncMicrophoneCombo and onChange below.
    binder.add (microphoneCombo, "mic");
    // Shows the current parameter choice before the first tick.
    syncMicrophoneCombo();
    microphoneCombo.onChange = [this]
    {
        const auto id = microphoneCombo.getSelectedId();
        // An id of 0 means nothing is selected, so no parameter write happens.
        if (id <= 0)
            return;
        auto* mic = parameters.getParameter ("mic");
        // The begin/end gesture wraps the change, so the host sees a single user edit.
        mic->beginChangeGesture();
        // The choice index, id − 1, is converted to the parameter's normalised 0 to 1 range before
        // it is sent.
        mic->setValueNotifyingHost (mic->convertTo0to1 (static_cast<float> (id - 1)));
        mic->endChangeGesture();
    };
}

void EnginePage::syncMicrophoneCombo()
{
    const auto index = juce::roundToInt (parameters.getRawParameterValue ("mic")->load());
    // The index is clamped into the 15 ids. For example, −1 selects id 1, 3 selects id 4, and 20
    // selects id 15.
    microphoneCombo.setSelectedId (index < 0 ? 1 : index < 15 ? index + 1 : 15, juce::dontSendNotification);
}

void EnginePage::show (const ViewState& state)
{
    for (auto* control :
         std::initializer_list<juce::Component*> { &adaptMix, &notchSliders[0], &notchSliders[1], &notchSliders[2] })
        control->setEnabled (state.colourModulesEnabled);
    binder.fadeByState();
}

void EnginePage::tick()
{
    // This runs every tick so parameter changes from elsewhere show. dontSendNotification keeps
    // onChange from writing the value back.
    syncMicrophoneCombo();
    // Only repaints the report while the page is visible.
    if (isVisible())
        repaintCanvasArea (reportArea);
}

void EnginePage::resized()
{
    clearRowLabels();
    auto rows = rowsFrom (118);
    limiterSpeedCombo.setBounds (cutRow (rows, 38, "LIMITER SPEED", 30));
    responseCombo.setBounds (cutRow (rows, 38, "RESPONSE", 30));
    const auto targetRow = cutRow (rows, 38, "TARGET", 30);
    outputTargetCombo.setBounds (targetRow);
    // Beside the TARGET row rather than on top of the output-target combo, so both stay reachable.
    chainModeCombo.setBounds (targetRow.withX (targetRow.getRight() + 20).withWidth (300));
    beastModeCombo.setBounds (cutRow (rows, 38, "BEAST MODE", 30));
    venueCombo.setBounds (cutRow (rows, 38, "VENUE", 30));
    microphoneCombo.setBounds (cutRow (rows, 34, "MIC PRESET", 30));
    constexpr std::array<const char*, 3> notchNames { "FB NOTCH 1", "FB NOTCH 2", "FB NOTCH 3" };
    for (size_t i = 0; i < notchSliders.size(); ++i)
        notchSliders[i].setBounds (cutRow (rows, i + 1 < notchSliders.size() ? 30 : 32, notchNames[i], 30));
    adaptMix.setBounds (cutRow (rows, 24, "ADAPT MIX", 22));
    // The footnote box is kept for paintContent: 18 tall and 520 wide at the label column.
    noteArea = rows.removeFromTop (18).withX (standardColumns.labelX).withWidth (520);
}

void EnginePage::paintContent (juce::Graphics& g)
{
    drawText (g, "Anti-feedback notches are always active (stage-safe).", noteArea, makeUiFont (10.5f, false),
              palette::dimText);
    paintAnalyzeReport (g);
}

void EnginePage::paintAnalyzeReport (juce::Graphics& g) const
{
    // A snapshot taken once, so every line of one paint uses the same readings.
    const auto analysis = readingsSource.readings().analysis;
    fillRounded (g, reportArea, 6.0f, juce::Colour (palette::reportBox));
    const auto line = [] (int y, int height)
    { return Rect (reportArea.getX() + 12, y, reportArea.getWidth() - 24, height); };

    // A running pass takes priority over a finished one; the idle text shows only when neither is
    // set.
    if (analysis.running)
    {
        const auto progress = analysis.progress;
        drawText (g, "ANALYZE: measuring input (5 seconds)", line (508, 18), makeHeadlineFont (12.6f), palette::orange);
        drawText (g, "Perform normally; RMS and peak are tracked at the plugin input.", line (528, 34),
                  makeUiFont (11.5f, false), palette::softText);
        drawProgressBar (g, line (556, 6), progress, 4);
        drawText (g, wholePercent (progress), line (554, 14), makeUiFont (11.0f, false), palette::mutedText,
                  juce::Justification::centredRight);
    }
    else if (analysis.done)
    {
        drawText (g, "ANALYZE: last pass", line (508, 18), makeHeadlineFont (12.6f), palette::orange);
        const auto font = makeUiFont (11.4f, false);
        drawText (g, analysisLevelsLine (analysis.lufsEstimate, analysis.rmsDb, analysis.peakDb), line (528, 18), font,
                  palette::brightText);
        const bool heardNothing = analysis.heardNothing;
        drawText (g, analysisOutcomeLine (heardNothing), line (544, 14), font,
                  heardNothing ? palette::orange : palette::mutedText);
        // The settings line is drawn only when the pass heard something; otherwise the outcome
        // line stands alone in orange.
        if (! heardNothing)
            drawText (g, analysisSettingsLine (analysis.ceilingDb, analysis.attack, analysis.sustain), line (558, 16),
                      font, palette::mutedText);
    }
    else
    {
        drawText (g, "ANALYZE", line (508, 16), makeHeadlineFont (12.4f), palette::dimText);
        drawText (g,
                  "Captures 5 seconds of input level (RMS + peak), then sets limiter ceiling and transient "
                  "Attack/Sustain toward a stable -14 LUFS-style balance.",
                  line (526, 46), makeUiFont (11.2f, false), palette::softText);
    }
}
