/*
 * The CONTROL page binds mode switches, percussion-learning buttons, transient-shaper rows, path
 * amounts and per-module switches with blend sliders to parameters through the inherited binder.
 * The constructor runs the setUp functions, then wires the learn buttons to HitTeaching. show()
 * enables controls from the view state, mostly behind colourModulesEnabled, and then lets the
 * binder fade disabled ones. tick() rewrites the learn-button captions from the learning run. When
 * a run ends with zero hits, tick() reports that through onStatus. resized() stacks rows downward
 * from y 146. The title bar is painted after the children, so it lies over them.
 */
#include "editor/pages/ControlPage.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorTexts.h"

namespace
{
using Rect = juce::Rectangle<int>;

// Each pair is a caption and a parameter id, in the same order as modeToggles.
constexpr std::array<std::pair<const char*, const char*>, 4> modeSwitches { {
    { "BYPASS", "bypass" },
    { "VOICE MODE", "voicemode" },
    { "WILDCARD", "wildcardmode" },
    { "WILDCARD HYBRID FX", "wildcardhybridfx" },
} };
// Index i labels the button for hit class i + 1: kick is 1, snare 2 and hi-hat 3.
constexpr std::array<const char*, 3> learnButtonTexts { "LEARN KICK", "LEARN SNARE", "LEARN HI-HAT" };
constexpr std::array<const char*, 6> transientRowNames { "ATTACK", "SUSTAIN", "BAND", "SNAP", "CEIL", "SMOOTH" };
// These arrays run parallel to pathRowNames and pathSliders. Index 3 is the adaptive mix, which
// show() gates on adaptiveHitOn.
constexpr std::array<const char*, 4> pathIds { "antipoppct", "makeuppct", "subharmpct", "adaptmix" };
constexpr std::array<const char*, 4> pathRowNames { "ANTI-POP", "MAKEUP", "SUB HARM", "ADAPT" };
// These three arrays are indexed by module number, so their order must match the satModule and
// widthModule indices used in show().
constexpr std::array<const char*, numModules> moduleSwitchIds { "eqon",     "dynamicson", "saturationon",
                                                                "reverbon", "widthon",    "limiteron" };
constexpr std::array<const char*, numModules> moduleSwitchTexts { "EQ", "DYN", "SAT", "REV", "WIDTH", "LIM" };
constexpr std::array<const char*, numModules> chainBlendIds {
    "eqpct", "dynpct", "satpct", "revpct", "widpct", "limpct"
};

// The page's left edge, and where its rows' sliders begin after their 72-wide names.
constexpr int left = 94, sliderX = 174, sliderWidth = 962, gap = 8;

/** Lays `controls` out left to right across `row`, each `width` wide with the page's gap between. */
template <typename Controls>
void layOutAcross (Rect row, int width, const Controls& controls)
{
    // Each control takes `width`, then a gap of 8 is skipped. Four 272-wide toggles land at x 94,
    // 374, 654 and 934.
    for (auto* control : controls)
    {
        control->setBounds (row.removeFromLeft (width));
        row.removeFromLeft (gap);
    }
}
} // namespace

ControlPage::ControlPage (juce::AudioProcessorValueTreeState& parameterTree, HitTeaching& hitTeaching,
                          juce::LookAndFeel& sliderLook)
    : ModulePage (parameterTree, sliderLook, "CONTROL - MODULE TOGGLES"), hits (hitTeaching)
{
    // The switches are bound before the transient switch, which is bound separately because its
    // bounds overlay the transient header.
    setUpSwitches();
    setUpPathBlock();
    setUpTransientBlock();
    setUpChainBlendBlock();
    // Over the transient header, whose row it switches.
    binder.toggle (transientOnSwitch, "ON", "punchknobon");
    // The hit class is captured by value as i + 1, so each button asks to learn its own class.
    for (size_t i = 0; i < learnButtons.size(); ++i)
        learnButtons[i].onClick = [this, hitClass = static_cast<int> (i) + 1]
        { hits.requestAdaptiveHitLearn (hitClass); };
    clearLearnedButton.onClick = [this] { hits.clearAdaptiveHitLearnedModel(); };
}

void ControlPage::setUpSwitches()
{
    const juce::Colour orange (palette::orange), plain (palette::brightText);
    // modeToggles[i] takes its caption and parameter id from modeSwitches[i].
    for (size_t i = 0; i < modeToggles.size(); ++i)
        binder.toggle (modeToggles[i], modeSwitches[i].first, modeSwitches[i].second);
    binder.toggle (cuppedToggle, "CUPPED MIC", "cupped");
    binder.toggle (popFilterToggle, "POP FILTER", "popfilter");
    binder.toggle (learnPercussionToggle, "LEARN PERCUSSION", "adaptivehit");
    for (size_t i = 0; i < learnButtons.size(); ++i)
        binder.button (learnButtons[i], learnButtonTexts[i], orange, plain);
    binder.button (clearLearnedButton, "CLEAR", orange, plain);
    for (size_t m = 0; m < moduleSwitches.size(); ++m)
        binder.toggle (moduleSwitches[m], moduleSwitchTexts[m], moduleSwitchIds[m]);
}

void ControlPage::setUpPathBlock()
{
    binder.label (pathHeader, "PATH", true);
    for (size_t k = 0; k < pathSliders.size(); ++k)
    {
        binder.label (pathRowLabels[k], pathRowNames[k], false);
        // The adapt row is the second control on "adaptmix"; the Engine page holds the first.
        binder.linear (pathSliders[k], pathIds[k], 56, 24, k == 3 ? "path.adaptmix" : pathIds[k]);
    }
}

void ControlPage::setUpTransientBlock()
{
    binder.label (transientHeader, "TRANSIENT SHAPER", true);
    const std::array<std::pair<juce::Slider*, const char*>, 6> rows { {
        { &transientAttack, "transientattack" },
        { &transientSustain, "transientsustain" },
        { &transientBand, "transientband" },
        { &transientSnap, "transientsnap" },
        { &transientCeiling, "transientceiling" },
        { &transientSmooth, "transientsmooth" },
    } };
    // The suffix is set before binding, and only the Band row is given 64 and 22 instead of 56 and
    // 24 in binder.linear.
    transientBand.setTextValueSuffix (" Hz");
    for (size_t i = 0; i < rows.size(); ++i)
    {
        binder.label (transientRowLabels[i], transientRowNames[i], false);
        // The Band row is found by comparing addresses, not by its position in the list.
        const bool isBand = rows[i].first == &transientBand;
        binder.linear (*rows[i].first, rows[i].second, isBand ? 64 : 56, isBand ? 22 : 24);
    }
}

void ControlPage::setUpChainBlendBlock()
{
    binder.label (chainBlendHeader, "CHAIN BLEND (%)", true);
    for (size_t k = 0; k < chainBlendSliders.size(); ++k)
    {
        binder.label (chainBlendRowLabels[k], moduleSwitchTexts[k], false);
        // Gives each blend label an id of the form "label.blend.EQ", one per module caption.
        chainBlendRowLabels[k].setComponentID ("label.blend." + juce::String (moduleSwitchTexts[k]));
        binder.linear (chainBlendSliders[k], chainBlendIds[k], 56, 24);
    }
}

void ControlPage::show (const ViewState& state)
{
    const bool colour = state.colourModulesEnabled;
    for (size_t m = 0; m < chainBlendSliders.size(); ++m)
    {
        // Blend sliders follow their own module's on state, while their labels and the header
        // follow only the colour flag.
        chainBlendSliders[m].setEnabled (state.moduleOn[m]);
        chainBlendRowLabels[m].setEnabled (colour);
    }
    chainBlendHeader.setEnabled (colour);

    for (auto* slider : std::initializer_list<juce::Slider*> { &transientAttack, &transientSustain, &transientBand,
                                                               &transientSnap, &transientCeiling, &transientSmooth })
        slider->setEnabled (colour && state.transientOn);
    // The adapt path slider needs both the colour flag and percussion learning switched on.
    pathSliders[3].setEnabled (colour && state.adaptiveHitOn);

    // These controls depend on the colour flag alone. The mode toggles, the makeup slider and the
    // EQ, DYN, REV and LIM switches are not touched here.
    for (auto* control : std::initializer_list<juce::Component*> {
             &transientOnSwitch, &pathSliders[0], &pathSliders[2], &moduleSwitches[satModule],
             &moduleSwitches[widthModule], &learnPercussionToggle, &learnButtons[0], &learnButtons[1], &learnButtons[2],
             &clearLearnedButton, &cuppedToggle, &popFilterToggle })
        control->setEnabled (colour);
    // Runs after every enabled state is set, so the fading matches the final state.
    binder.fadeByState();
}

void ControlPage::tick()
{
    // The learning class, progress and mask are read once per tick, so all three buttons are
    // captioned from one consistent snapshot.
    const auto learningClass = hits.getAdaptiveHitLearningClass();
    const auto progress = hits.getAdaptiveHitLearningProgress();
    const auto mask = hits.getAdaptiveHitLearnedMask();
    for (size_t i = 0; i < learnButtons.size(); ++i)
        learnButtons[i].setButtonText (learnButtonText (static_cast<int> (i) + 1, learningClass, progress, mask));
    // The CLEAR caption is rewritten every tick alongside the learn buttons.
    clearLearnedButton.setButtonText ("CLEAR");

    // A run that ended without hearing a single hit installed nothing: say so rather than look done.
    if (learningClassShown != 0 && learningClass == 0 && hits.getAdaptiveHitLearningHits() == 0)
        onStatus ("No hits heard - nothing learned");
    // Storing the class makes the message fire only on a change from a running class to 0, once
    // per finished run and not on each idle tick.
    learningClassShown = learningClass;
}

void ControlPage::resized()
{
    // Rows start at 146, below the title bar that spans y 84 to 140.
    auto rows = rowsFrom (146);
    layOutAcross (
        rows.removeFromTop (34).withX (left).withHeight (26), 272,
        std::array<juce::Component*, 4> { &modeToggles[0], &modeToggles[1], &modeToggles[2], &modeToggles[3] });
    layOutAcross (rows.removeFromTop (34).withX (left).withHeight (26), 552,
                  std::array<juce::Component*, 2> { &cuppedToggle, &popFilterToggle });
    // Five 216-wide controls with four gaps of 8 take 1112, ending at x 1206.
    layOutAcross (rows.removeFromTop (40).withX (left).withHeight (26), 216,
                  std::array<juce::Component*, 5> { &learnPercussionToggle, &learnButtons[0], &learnButtons[1],
                                                    &learnButtons[2], &clearLearnedButton });

    // Takes `pitch` rows of height from the stack and returns a header box `width` wide and 20
    // tall at its top.
    const auto header = [&rows] (int pitch, int width)
    { return rows.removeFromTop (pitch).withX (left).withSize (width, 20); };
    // Each slider row has a pitch of 29 and controls 28 tall. The name is 72 wide at x 94, and the
    // slider starts at 94 + 72 + 8 = 174.
    const auto sliderRow = [&rows] (juce::Label& name, juce::Slider& slider)
    {
        const auto row = rows.removeFromTop (29);
        name.setBounds (left, row.getY(), 72, 28);
        slider.setBounds (sliderX, row.getY(), sliderWidth, 28);
    };

    const auto transientHeaderArea = header (24, 560);
    transientHeader.setBounds (transientHeaderArea);
    // Placed 214 right of the header's start and 2 above it, so the switch sits on the header
    // line.
    transientOnSwitch.setBounds (transientHeaderArea.getX() + 214, transientHeaderArea.getY() - 2, 72, 26);
    const std::array<juce::Slider*, 6> transientRows { &transientAttack, &transientSustain, &transientBand,
                                                       &transientSnap,   &transientCeiling, &transientSmooth };
    for (size_t i = 0; i < transientRows.size(); ++i)
        sliderRow (transientRowLabels[i], *transientRows[i]);

    // Spacing: 1 below the transient rows, then 20 before the chain-blend block.
    rows.removeFromTop (1);
    pathHeader.setBounds (header (22, 440));
    for (size_t k = 0; k < pathSliders.size(); ++k)
        sliderRow (pathRowLabels[k], pathSliders[k]);

    rows.removeFromTop (20);
    chainBlendHeader.setBounds (header (24, 440));
    for (size_t k = 0; k < chainBlendSliders.size(); ++k)
    {
        // The module switches stand in the label column, so the row names take no room.
        const auto row = rows.removeFromTop (29);
        // A 70-wide switch sits where the name would be, and the slider is shifted 2 right and
        // narrowed by 2.
        moduleSwitches[k].setBounds (left, row.getY() + 2, 70, 24);
        chainBlendSliders[k].setBounds (sliderX + 2, row.getY(), sliderWidth - 2, 28);
        // Empty bounds give the labels no size, so they take no space even though they stay bound.
        chainBlendRowLabels[k].setBounds ({});
    }
}

void ControlPage::paintPanel (juce::Graphics& g)
{
    // The page runs past the canvas's foot; its title bar lies over its controls (paintOverChildren).
    fillRounded (g, { 34, 78, 1172, 820 }, 10.0f, juce::Colour (palette::panel));
}

void ControlPage::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, this bar at y 84 to 140 hides anything beneath it.
    fillRounded (g, { 42, 84, 1156, 56 }, 8.0f, juce::Colour (palette::panel));
    // The title is fitted to one line; the hint may wrap to two and sits right-aligned below it.
    drawFittedText (g, title, { 56, 92, 1128, 24 }, makeHeadlineFont (18.0f), palette::orange,
                    juce::Justification::centredLeft, 1);
    drawFittedText (g, hint, { 56, 116, 1128, 24 }, makeUiFont (12.6f, false), palette::mutedText,
                    juce::Justification::centredRight, 2);
}
