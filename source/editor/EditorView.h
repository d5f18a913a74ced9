#pragma once

#include <array>

/** The module page open in the advanced view; None shows the knob deck. */
enum class FocusModule
{
    None = 0,
    Engine = 1,
    Output = 2,
    Eq = 3,
    Reverb = 4,
    Control = 5
};

/** Macro knobs, in the order the knob table and the on-switches use. */
enum Knob
{
    gateKnob,
    smackKnob,
    loudKnob,
    widthKnob,
    airKnob,
    smartKnob,
    liveKnob,
    flavourKnob,
    beastKnob,
    subKnob,
    detailKnob,
    numKnobs
};

/** The switchable modules, in the order of their switches: EQ, DYN, SAT, REV, WIDTH, LIM. */
enum Module
{
    eqModule,
    dynModule,
    satModule,
    revModule,
    widthModule,
    limModule,
    numModules
};

/** The view and the parameters that decide what shows and what is live, read once per pass and
    handed to every part of the window. */
struct ViewState
{
    bool guide = false, advanced = false, home = false, mix = true;
    FocusModule page = FocusModule::None;
    bool colourModulesEnabled = true, transientOn = false, adaptiveHitOn = false;
    std::array<bool, numModules> moduleOn {};
    std::array<bool, numKnobs> knobOn {};
    bool advancedChosen = false, changelog = false, profileSlotStored = false;
    FocusModule chosenPage = FocusModule::None; // kept while the guide covers it
    bool calibrationPanelChosen = false;

    bool operator== (const ViewState& other) const
    {
        return guide == other.guide && advanced == other.advanced && home == other.home && mix == other.mix
               && page == other.page && colourModulesEnabled == other.colourModulesEnabled
               && transientOn == other.transientOn && adaptiveHitOn == other.adaptiveHitOn && moduleOn == other.moduleOn
               && knobOn == other.knobOn && advancedChosen == other.advancedChosen && changelog == other.changelog
               && profileSlotStored == other.profileSlotStored && chosenPage == other.chosenPage
               && calibrationPanelChosen == other.calibrationPanelChosen;
    }
    bool operator!= (const ViewState& other) const { return ! (*this == other); }
};

/** The fixed canvas every part of the window is laid out on, scaled uniformly to the window. */
namespace canvas
{
constexpr int width = 1240;
constexpr int height = 840;
} // namespace canvas
