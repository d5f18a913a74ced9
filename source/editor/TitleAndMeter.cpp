/*
 * Draws the title block and, when enabled, a LUFS meter panel. A transparent child covering the
 * meter turns a click into SessionAids::resetMeters. show() stores the view. meterShows() combines
 * that view with the "loudnessmeter" parameter, and the same test drives both whether the click
 * area is visible and whether the meter is painted. tick() re-runs the visibility test and
 * repaints the meter while the home Mix view is up.
 */
#include "editor/TitleAndMeter.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorTexts.h"

namespace
{
// The same rectangle sets the click area's bounds and the painted panel, so clicks land exactly on
// the drawn face.
const juce::Rectangle<int> meterArea { 892, 78, 326, 54 };
}

TitleAndMeter::TitleAndMeter (juce::AudioProcessorValueTreeState& parameterTree, const ReadingsSource& source,
                              SessionAids& aids)
    : parameters (parameterTree), readingsSource (source), sessionAids (aids)
{
    meterReset.setComponentID ("button.LUFS METER");
    meterReset.setTooltip ("Click to reset the integrated loudness and the true-peak hold");
    meterReset.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    meterReset.onClick = [this] { sessionAids.resetMeters(); };
    meterReset.setBounds (meterArea);
    // Added hidden; only show() and tick() make it visible.
    addChildComponent (meterReset);
}

void TitleAndMeter::show (const ViewState& state)
{
    view = state;
    meterReset.setVisible (meterShows() && ! view.guide);
}

bool TitleAndMeter::meterShows() const
{
    // The meter appears in Mix with its parameter on, unless an advanced page has been chosen.
    return ! (view.advancedChosen && view.chosenPage != FocusModule::None) && view.mix && isOn ("loudnessmeter");
}

bool TitleAndMeter::isOn (const char* parameterId) const
{
    // A raw value above 0.5 counts as on, which treats a 0/1 switch parameter as a boolean.
    return parameters.getRawParameterValue (parameterId)->load() > 0.5f;
}

void TitleAndMeter::tick()
{
    // Re-checked every tick because the parameter can change without show() being called.
    meterReset.setVisible (meterShows() && ! view.guide);
    if (view.home && view.mix)
        repaintCanvasArea (meterArea);
}

void TitleAndMeter::paint (juce::Graphics& g)
{
    // The same chosen-page test as in meterShows also drops the titles.
    if (view.advancedChosen && view.chosenPage != FocusModule::None)
        return;
    drawText (g, "VANTORA V3", { 0, 58, canvas::width, 64 }, makeDisplayFont (52.0f), 0xfff3f4f8,
              juce::Justification::centred);
    drawText (g, "MIX & MASTER FOR RECORDED BEATBOX", { 0, 124, canvas::width, 32 }, makeHeadlineFont (28.0f),
              palette::orange, juce::Justification::centred);
    if (meterShows())
        paintMeter (g);
}

void TitleAndMeter::paintMeter (juce::Graphics& g) const
{
    const auto meter = readingsSource.readings().output;
    fillRounded (g, meterArea, 8.0f, juce::Colour (palette::panel).withAlpha (0.94f));
    outlineRounded (g, meterArea, 8.0f, 1.0f, juce::Colour (palette::blue).withAlpha (0.55f));
    // Text rows are inset from the panel: x 902 is 892 + 10, and a width of 316 is 326 − 10.
    const auto line = [] (int y, int height) { return juce::Rectangle<int> (902, y, 316, height); };
    drawText (g, "LUFS METER", line (82, 14), makeHeadlineFont (11.5f), palette::blue);

    const auto integrated = meter.loudnessLufs;
    drawText (g, meterReadingLine (integrated, meter.blockLoudnessDb, meter.truePeakDb), line (96, 16),
              makeUiFont (11.0f, false), palette::brightText);
    drawText (g, meterTargetLine (integrated, meter.targetLufs, isOn ("loudnessmatch")), line (112, 16),
              makeUiFont (11.0f, false), palette::mutedText);
}
