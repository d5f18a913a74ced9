/*
 * Base for the module pages: a subclass cuts labelled rows from its area in resized, and paint
 * draws the panel, then the collected row labels, then the subclass's own content, so later layers
 * sit over earlier ones.
 */
#include "editor/pages/ModulePage.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"

ModulePage::ModulePage (juce::AudioProcessorValueTreeState& parametersToUse, juce::LookAndFeel& sliderLook,
                        const char* pageTitle)
    : title (pageTitle), parameters (parametersToUse), binder (*this, parametersToUse, sliderLook)
{
    // A page starts hidden.
    setVisible (false);
}

juce::Rectangle<int> ModulePage::cutRow (juce::Rectangle<int>& rows, int pitch, const char* label, int controlHeight,
                                         const Columns& columns)
{
    // Rows stack downward because each call removes its pitch from rows; the control gets
    // controlHeight at the row's top. With rows at y 118 and pitch 38, the label is at (82, 118,
    // 126, 28), the control at (494, 118, 360, 28), and rows then starts at 156.
    const auto row = rows.removeFromTop (pitch);
    // A null label still uses up the row but adds no label.
    if (label != nullptr)
        addRowLabel (label, { columns.labelX, row.getY(), columns.labelWidth, labelHeight });
    return { columns.controlX, row.getY(), columns.controlWidth, controlHeight };
}

void ModulePage::addRowLabel (const char* label, juce::Rectangle<int> area) { rowLabels.push_back ({ label, area }); }

void ModulePage::paint (juce::Graphics& g)
{
    paintPanel (g);
    for (const auto& row : rowLabels)
        drawText (g, row.text, row.area, makeHeadlineFont (13.0f), palette::mutedText);
    paintContent (g);
}

void ModulePage::paintPanel (juce::Graphics& g)
{
    fillRounded (g, { 34, 78, 1172, 498 }, 10.0f, juce::Colour (palette::panel));
    drawText (g, title, { 48, 84, 1158, 24 }, makeHeadlineFont (18.0f), palette::orange);
    // The hint's box starts at 34 with width 1158, so its right-justified text ends at x 1192, the
    // same right edge as the title's box.
    drawText (g, hint, { 34, 86, 1158, 22 }, makeUiFont (12.8f, false), palette::mutedText,
              juce::Justification::centredRight);
}
