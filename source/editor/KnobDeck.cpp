/*
 * Places, enables and captions the macro knobs for each view. Fixed tables pair each knob index
 * with its parameter, its on-switch and its module. Per-view row tables give each shown knob an x
 * position, and a RowStyle supplies the shared y, size and caption colours. show copies the view
 * state, sets visibility and enablement per knob, lays out the two rows and fades the controls.
 * paint draws captions from that copy, so it reflects only the state of the last show.
 */
#include "editor/KnobDeck.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The constructor binds knobs[k] to entry k, so these ids must follow the same order as the knobs
// array.
constexpr std::array<const char*, numKnobs> knobParameterIds { "gate", "smack",   "loudness", "width", "air",   "smart",
                                                               "live", "flavour", "beast",    "sub",   "detail" };
// This list is in the same order, binding onSwitches[k] to knob k's switch parameter.
constexpr std::array<const char*, numKnobs> knobSwitchIds { "gateknobon",  "smackknobon",   "loudknobon",
                                                            "widthknobon", "airknobon",     "smartknobon",
                                                            "liveknobon",  "flavourknobon", "beastknobon",
                                                            "subknobon",   "detailknobon" };

// The module each macro knob belongs to: the knob greys out with it.
constexpr std::array<Module, numKnobs> knobModule { dynModule, dynModule, dynModule, widthModule, eqModule, dynModule,
                                                    revModule, revModule, satModule, satModule,   dynModule };

// These are the text box colours for a knob that is live and for one greyed out by its switch or
// module.
constexpr juce::uint32 enabledKnobText = 0xffeceff5;
constexpr juce::uint32 disabledKnobText = 0xff6c7480;

/** A knob's place in a row and the caption over it. */
struct KnobSpot
{
    Knob knob;
    int x;
    const char* caption;
    bool captionFollowsTransient = false; // Live's compact SMACK caption shows the transient shaper's switch
};
using SmallRow = std::array<KnobSpot, 8>;
using BigRow = std::array<KnobSpot, 3>;

// Left to right, per view; a spot with no caption ends a shorter row.
constexpr SmallRow compactMixSmall {
    { { gateKnob, 320, "GATE" }, { smackKnob, 480, "SMACK" }, { loudKnob, 640, "LOUD" }, { flavourKnob, 800, "ROOM" } }
};
constexpr SmallRow compactLiveSmall { { { gateKnob, 320, "GATE" },
                                        { smackKnob, 480, "SMACK", true },
                                        { loudKnob, 640, "LOUD" },
                                        { smartKnob, 800, "SMART" } } };
// Advanced rows fit seven or eight small knobs, 148 or 128 pixels apart, against 160 pixels in the
// compact rows.
constexpr SmallRow advancedMixSmall { { { gateKnob, 116, "GATE" },
                                        { smackKnob, 264, "SMACK" },
                                        { loudKnob, 412, "LOUD" },
                                        { widthKnob, 560, "WIDTH" },
                                        { airKnob, 708, "AIR" },
                                        { liveKnob, 856, "LIVE" },
                                        { flavourKnob, 1004, "FLAVOUR" } } };
constexpr SmallRow advancedLiveSmall { { { gateKnob, 112, "GATE" },
                                         { smackKnob, 240, "SMACK" },
                                         { loudKnob, 368, "LOUD" },
                                         { widthKnob, 496, "WIDTH" },
                                         { airKnob, 624, "AIR" },
                                         { smartKnob, 752, "SMART" },
                                         { liveKnob, 880, "LIVE" },
                                         { flavourKnob, 1008, "ROOM" } } };
// mixBig serves both the compact and the advanced Mix views; only Live has separate big rows for
// each.
constexpr BigRow mixBig { { { subKnob, 375, "SUB" }, { detailKnob, 665, "DETAIL" } } };
constexpr BigRow compactLiveBig { { { beastKnob, 375, "BEAST" }, { detailKnob, 665, "DETAIL" } } };
constexpr BigRow advancedLiveBig {
    { { beastKnob, 230, "BEAST" }, { subKnob, 520, "SUB" }, { detailKnob, 810, "DETAIL" } }
};

/** A row's knob size and where its knobs, switches and captions sit. */
struct RowStyle
{
    // These are the y positions and sizes shared by every knob in a row; only x varies per spot.
    int knobY, knobWidth, knobHeight, switchY, captionY, captionHeight;
    float captionFont;
    juce::uint32 captionOn, captionOff;

    Rect knob (int x) const { return { x, knobY, knobWidth, knobHeight }; }
    // The 52-wide switch is centred under its knob; for a small knob at x 320 it starts at 320 +
    // (120 - 52) / 2 = 354.
    Rect onSwitch (int x) const { return { x + (knobWidth - 52) / 2, switchY, 52, 22 }; }
    Rect caption (int x) const { return { x, captionY, knobWidth, captionHeight }; }
};
// Small knobs sit at y 348, with captions above at 316 and switches below at 478; the big row sits
// lower, at 574.
constexpr RowStyle smallRow { 348, 120, 128, 478, 316, 24, 17.0f, 0xff838b96, 0xff4f5866 };
constexpr RowStyle bigRow { 574, 200, 212, 788, 540, 30, 22.0f, 0xfff15a00, 0xff6a5a48 };

const SmallRow& smallRowFor (const ViewState& view)
{
    // The choice is by advancedChosen, not advanced, so the rows keep the user's chosen layout
    // while the guide masks the advanced view.
    return view.advancedChosen ? (view.mix ? advancedMixSmall : advancedLiveSmall)
                               : (view.mix ? compactMixSmall : compactLiveSmall);
}

const BigRow& bigRowFor (const ViewState& view)
{
    // Only advanced Live gets three big knobs; Mix uses mixBig whether compact or advanced, and
    // compact Live uses compactLiveBig.
    return view.advancedChosen && ! view.mix ? advancedLiveBig : view.mix ? mixBig : compactLiveBig;
}

template <typename Row, typename Visit>
void forEachSpot (const Row& row, Visit visit)
{
    // Trailing spots left out of a row's initialiser are value-initialised with a null caption and
    // skipped here, so only listed knobs are placed or captioned.
    for (const auto& spot : row)
        if (spot.caption != nullptr)
            visit (spot);
}

bool isKnobVisible (Knob knob, const ViewState& state)
{
    // The advanced view has a macro knob area only when no page is open.
    const bool advancedKnobArea = state.advanced && state.page == FocusModule::None;
    switch (knob)
    {
        case gateKnob:
        case smackKnob:
        case loudKnob:
        case detailKnob:
            return state.home;
        case smartKnob:
        case beastKnob:
            return state.home && ! state.mix;
        case widthKnob:
        case airKnob:
        case liveKnob:
            return advancedKnobArea;
        case flavourKnob:
        case subKnob:
            // FLAVOUR and SUB also show in compact Mix while the guide is closed, as
            // compactMixSmall's ROOM and mixBig's SUB.
            return advancedKnobArea || (! state.advancedChosen && ! state.guide && state.mix);
        // numKnobs is a count rather than a knob, so it falls through to false.
        case numKnobs:
            break;
    }
    return false;
}
} // namespace

KnobDeck::KnobDeck (juce::AudioProcessorValueTreeState& parameters, juce::LookAndFeel& sliderLook)
    : binder (*this, parameters, sliderLook)
{
    for (size_t k = 0; k < knobs.size(); ++k)
        binder.knob (knobs[k], k >= beastKnob, knobParameterIds[k]);
    for (size_t k = 0; k < onSwitches.size(); ++k)
        binder.toggle (onSwitches[k], "ON", knobSwitchIds[k]);
}

void KnobDeck::show (const ViewState& state)
{
    view = state;
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const bool visible = isKnobVisible (static_cast<Knob> (k), state);
        knobs[k].setVisible (visible);
        // The switch follows its knob's visibility, so a hidden knob leaves no stray switch.
        onSwitches[k].setVisible (visible);

        // A knob is live only when both its own switch and its module are on. moduleOn already
        // reads false for every module while colour modules are disabled.
        const bool enabled = state.knobOn[k] && state.moduleOn[static_cast<size_t> (knobModule[k])];
        knobs[k].setEnabled (enabled);
        knobs[k].setColour (juce::Slider::textBoxTextColourId,
                            juce::Colour (enabled ? enabledKnobText : disabledKnobText));
    }
    // Layout runs after visibility and positions every spot in the chosen rows; knobs not in those
    // rows keep their last bounds.
    layOut (state);
    binder.fadeByState();
}

void KnobDeck::layOut (const ViewState& state)
{
    // place turns a RowStyle into a per-spot visitor, capturing the style by reference to the
    // namespace constant smallRow or bigRow.
    const auto place = [this] (const RowStyle& style)
    {
        return [this, &style] (const KnobSpot& spot)
        {
            knobs[static_cast<size_t> (spot.knob)].setBounds (style.knob (spot.x));
            onSwitches[static_cast<size_t> (spot.knob)].setBounds (style.onSwitch (spot.x));
        };
    };
    forEachSpot (smallRowFor (state), place (smallRow));
    forEachSpot (bigRowFor (state), place (bigRow));
}

void KnobDeck::paint (juce::Graphics& g)
{
    // No captions are drawn while the guide is open or an advanced page covers the knob area.
    if (view.guide || (view.advanced && view.page != FocusModule::None))
        return;

    const auto caption = [this, &g] (const RowStyle& style)
    {
        return [this, &g, &style] (const KnobSpot& spot)
        {
            // A captionFollowsTransient spot reads transientOn only outside the advanced view;
            // otherwise each caption lights with its own knob switch.
            const bool on = spot.captionFollowsTransient && ! view.advanced
                                ? view.transientOn
                                : view.knobOn[static_cast<size_t> (spot.knob)];
            drawText (g, spot.caption, style.caption (spot.x), makeHeadlineFont (style.captionFont),
                      on ? style.captionOn : style.captionOff, juce::Justification::centred);
        };
    };
    forEachSpot (smallRowFor (view), caption (smallRow));
    g.setColour (juce::Colour (palette::divider));
    // The divider between the rows spans 1100 pixels in the advanced view and 640 in the compact
    // one.
    g.fillRect (view.advanced ? Rect (70, 520, 1100, 1) : Rect (300, 520, 640, 1));
    forEachSpot (bigRowFor (view), caption (bigRow));
}
