/*
 * Shows two identical columns of seven sliders, one per reverb bus, with most parameter ids built
 * from the bus name. resized lays the columns side by side so each row has one shared label, and
 * paintContent draws the two column headers above them.
 */
#include "editor/pages/ReverbPage.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"

namespace
{
// This order must match Column::rows(), because resized pairs row names and sliders by index.
constexpr std::array<const char*, 7> rowNames { "LEVEL", "DECAY", "COLOR", "LOW-CUT", "HI-CUT", "WIDTH", "DUCK" };
constexpr std::array<const char*, 2> columnNames { "LIVE REVERB", "FLAVOUR REVERB" };
// The Flavour column's controls start at 494 + 254 = 748; with a width of 230 this leaves a
// 24-pixel gap between the columns.
constexpr int columnPitch = 254;
} // namespace

ReverbPage::ReverbPage (juce::AudioProcessorValueTreeState& parameterTree, juce::LookAndFeel& sliderLook)
    : ModulePage (parameterTree, sliderLook, "REVERB - FINE CONTROL")
{
    setUpColumn (liveColumn, "live");
    setUpColumn (flavourColumn, "flavour");
    // The duck sliders are bound here because their ids do not follow the "rev" + bus + suffix
    // pattern.
    binder.linear (liveColumn.duck, "revducklive");
    binder.linear (flavourColumn.duck, "revduckflavour");
}

void ReverbPage::setUpColumn (Column& column, const juce::String& bus)
{
    // With bus "live" this binds "revlivedecay"; with "flavour", "revflavourdecay".
    binder.linear (column.decay, "rev" + bus + "decay");
    binder.linear (column.colour, "rev" + bus + "damping");
    binder.linear (column.lowCut, "rev" + bus + "lowcut");
    binder.linear (column.hiCut, "rev" + bus + "hicut");
    binder.linear (column.level, bus, 76, 22, "reverb." + bus);
    binder.linear (column.width, "rev" + bus + "width");
}

void ReverbPage::show (const ViewState& state)
{
    // All fourteen sliders follow the reverb module's on state; fading comes afterwards.
    for (auto* column : { &liveColumn, &flavourColumn })
        for (auto* slider : column->rows())
            slider->setEnabled (state.moduleOn[revModule]);
    binder.fadeByState();
}

void ReverbPage::resized()
{
    clearRowLabels();
    // The labels sit at x 386 to 490, just left of the controls at 494, leaving room for the
    // second column at the right.
    constexpr Columns columns { 386, 104, 494, 230 };
    auto rows = rowsFrom (94);
    // The header strip takes y 94 to 128, so the first slider row is at 128 and the seventh at
    // 356.
    const auto headerRow = rows.removeFromTop (34);
    for (size_t c = 0; c < columnHeaders.size(); ++c)
        columnHeaders[c] = { columns.controlX + columnPitch * static_cast<int> (c), headerRow.getY(),
                             columns.controlWidth, 22 };

    const auto liveRows = liveColumn.rows(), flavourRows = flavourColumn.rows();
    for (size_t i = 0; i < rowNames.size(); ++i)
    {
        const auto row = cutRow (rows, 38, rowNames[i], 28, columns);
        liveRows[i]->setBounds (row);
        // The Flavour slider reuses the Live row shifted by columnPitch; cutRow adds only the one
        // label per row.
        flavourRows[i]->setBounds (row.translated (columnPitch, 0));
    }
}

void ReverbPage::paintContent (juce::Graphics& g)
{
    // The headers are placed in resized and drawn after the row labels.
    for (size_t c = 0; c < columnHeaders.size(); ++c)
        drawText (g, columnNames[c], columnHeaders[c], makeHeadlineFont (13.0f), palette::mutedText);
}
