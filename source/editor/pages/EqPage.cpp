/*
 * Binds the three EQ band sliders and the linear-phase switch to their parameters, enables them
 * from the view state and lays them out as labelled rows under the panel's title.
 */
#include "editor/pages/EqPage.h"

namespace
{
constexpr std::array<const char*, 3> bandIds { "eqlow", "eqmid", "eqhigh" };
constexpr std::array<const char*, 3> bandNames { "LOW", "MID", "HIGH" };
} // namespace

EqPage::EqPage (juce::AudioProcessorValueTreeState& parameterTree, juce::LookAndFeel& sliderLook)
    : ModulePage (parameterTree, sliderLook, "EQ - FINE CONTROL")
{
    // bands, bandIds and bandNames share one index order, so band i binds to bandIds[i] here and
    // is labelled bandNames[i] in resized.
    for (size_t i = 0; i < bands.size(); ++i)
        binder.linear (bands[i], bandIds[i]);
    binder.toggle (linearPhaseToggle, "LINEAR PHASE", "lineareq");
}

void EqPage::show (const ViewState& state)
{
    const bool eqOn = state.moduleOn[eqModule];
    for (auto& band : bands)
        band.setEnabled (eqOn);
    // The switch is enabled only while the EQ module is on and the view is not the mix chain.
    linearPhaseToggle.setEnabled (eqOn && ! state.mix);
    binder.fadeByState();
}

void EqPage::resized()
{
    // Labels are cleared first because each cutRow adds one; without this every resize would stack
    // duplicates.
    clearRowLabels();
    auto rows = rowsFrom (118);
    // The switch takes the right half of the control column.
    linearPhaseToggle.setBounds (cutRow (rows, 40, "LINEAR PHASE", 24).withTrimmedLeft (180));
    // The switch's 40-pixel row starts at 118, so the bands land at y 158, 196 and 234.
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i].setBounds (cutRow (rows, 38, bandNames[i], 28));
}
