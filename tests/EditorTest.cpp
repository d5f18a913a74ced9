/*
 * Tests the plugin editor end to end: its slider text conversions, the uniform scaling of its
 * fixed canvas and its window size limits, which controls each view shows and enables, its texts
 * and tooltips, its timed actions, and its lifetime beside a running audio thread. The EditorTest
 * fixture builds one processor, opens its editor the way a host does, finds controls by component
 * ID and drives them either through their parameters or through clicks. The editor often reacts
 * through the message loop, so each action whose effect a test checks is followed by one turn of
 * the loop, a timed run of it, or a direct call of the editor's timer tick. Tables of cases feed
 * parameterised suites for the bound controls, the views, the enablement rules and the two capture
 * buttons.
 */
#include "AllocationCounter.h"
#include "editor/DesktopScale.h"
#include "editor/EditorSliders.h"
#include "editor/EditorTexts.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

// Needed only when the automation test puts the editor on a real display: the framework looks
// these atoms up once a window appears, so they must exist before the editor is shown.
void createWindowManagerAtoms(); // tests/hosting/BareXServer.cpp

namespace juce
{
// The framework's own step of its message loop (the one its dispatch loop calls): runs one pending
// message, or returns false when none is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** One turn of the message loop: everything already posted runs, nothing is waited for. */
void runPendingMessages()
{
    // The cap of 1000 stops the turn if each message keeps posting another, so a test can never
    // spin here forever. The loop also ends at the first call that finds the queue empty, so an
    // idle queue costs one call.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Runs the message loop for a while, so that the editor's 60 Hz timer ticks a few times. */
void runMessagesFor (int milliseconds)
{
    // Polls rather than blocks: timer messages are posted while the loop runs, so the deadline is
    // checked between dispatches and the thread sleeps 1 ms whenever the queue is empty instead of
    // spinning. At 60 Hz, a 50 ms run lets the editor's timer tick about three times.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until the condition holds or half a second has passed. */
template <typename Condition>
bool runMessagesUntil (Condition condition)
{
    // The half-second deadline is fixed; a condition that never comes true costs each caller that
    // long.
    const auto end = juce::Time::getMillisecondCounter() + 500;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    // The condition is asked once more so the caller can EXPECT on the result: false means the
    // deadline passed before it held.
    return condition();
}

using Editor = QuorinProcessorEditor;

/** Closes the window as a host does: the processor hears of it before the editor goes. */
struct CloseAsHost
{
    // The processor is told first, so its record of the active editor is cleared while the editor
    // still exists; the reopening test later expects getActiveEditor() to be null after a reset.
    void operator() (Editor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};
using HostedEditor = std::unique_ptr<Editor, CloseAsHost>;

HostedEditor openEditor (QuorinProcessor& processor)
{
    // createEditorIfNeeded hands back the framework's editor type; the dynamic_cast yields null if
    // it is not this plugin's editor, and the HostedEditor then owns nothing.
    HostedEditor editor (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
    // Work the editor posts while it opens runs here, before any test looks at its controls.
    runPendingMessages();
    return editor;
}

// The fixture for most editor tests: one processor and its open editor, plus helpers that find
// controls by ID, set parameters in their own units and walk the window's component tree.
class EditorTest : public testing::Test
{
protected:
    QuorinProcessor processor;
    // Members are built in declaration order and destroyed in reverse, so the editor is opened
    // after the processor exists and closed, through CloseAsHost, before the processor goes.
    HostedEditor editor = openEditor (processor);

    // Tests that dereference the result at once rely on the ID naming a control in the window.
    juce::Component* find (const juce::String& id) const { return editor->findControl (id); }

    template <typename Control>
    Control& control (const juce::String& id) const
    {
        // Throwing rather than returning null makes a missing control, or one of another class,
        // fail the test with its ID in the message; googletest reports an exception thrown from a
        // test body as a failure.
        auto* found = dynamic_cast<Control*> (find (id));
        if (found == nullptr)
            throw std::runtime_error ("no control " + id.toStdString() + " of the expected class");
        return *found;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        // Dereferenced without a check, so every ID handed in must name one of the processor's
        // parameters.
        return *processor.parameters.getParameter (id);
    }

    void setParameter (const juce::String& id, float realValue) const
    {
        auto& p = parameter (id);
        // Takes the value in the parameter's own units and converts it to the 0..1 range a host
        // writes. For the fifteen-item mic choice, index 14 becomes 1.0 and index 0 becomes 0.0.
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    // Reads the raw value in the parameter's own units (an index for a choice, 0 or 1 for a
    // switch), unlike getValue(), which is normalised.
    float realValue (const juce::String& id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    void click (const juce::String& id) const
    {
        // A button's triggerClick is delivered through the message loop in this framework, so the
        // turn that follows is what runs the click's handler before the test looks again.
        control<juce::Button> (id).triggerClick();
        runPendingMessages();
    }

    std::set<juce::String> visibleControls() const
    {
        // The set of IDs of every control that is actually on show; the view tests compare it as a
        // whole against their tables, so an extra visible control fails as surely as a missing
        // one.
        std::set<juce::String> ids;
        forEachControl (
            [&ids, this] (juce::Component& control)
            {
                // A control counts only if it and all its ancestors up to the window are visible;
                // a visible knob on a hidden page is left out.
                if (isShownInWindow (control))
                    ids.insert (control.getComponentID());
            });
        return ids;
    }

    /** Every named control in the window, wherever it sits in the window's tree. */
    template <typename Visit>
    void forEachControl (Visit visit) const
    {
        // A std::function lets the lambda call itself; the walk descends into every child, named
        // or not, so controls nested inside unnamed containers are still reached.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                // Children with an empty ID are containers or decoration: they are not visited,
                // but the walk still goes through them.
                if (child->getComponentID().isNotEmpty())
                    visit (*child);
                walk (*child);
            }
        };
        walk (*editor);
    }

    /** Visible, and so is everything between it and the window. */
    bool isShownInWindow (const juce::Component& control) const
    {
        // Climbs from the control to the editor, stopping as soon as one component is hidden. The
        // editor's own visibility is not asked, so the result holds whether or not the window is
        // on screen.
        for (auto* c = &control; c != editor.get(); c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return true;
    }

    /** What draws a control into the window: every transform and offset between its parent and the window. */
    juce::AffineTransform transformIntoWindow (const juce::Component& control) const
    {
        // The control's own position is left out, so every control sitting in the same scaled
        // canvas gets the same transform; the canvas test compares exactly that.
        juce::AffineTransform t;
        for (auto* c = control.getParentComponent(); c != editor.get(); c = c->getParentComponent())
            t = t.translated (c->getPosition()).followedBy (c->getTransform());
        return t;
    }
};

//==============================================================================
// Slider text conversions, by hand-worked cases.
struct TextCase
{
    // The slider value given to, or expected back from, the conversion; text is the other side of
    // it.
    double value;
    const char* text;
};

// 0.125 shows 12% and 0.135 shows 14%: the halves 12.5 and 13.5 both go to the even whole percent.
// Values outside 0..1 show the nearer end, so 1.2 shows 100% and -0.5 shows 0%.
TEST (EditorSliders, PercentShowsWholePercentTiesToEven)
{
    PercentSlider slider;
    for (const auto& c : { TextCase { 0.004, "0%" }, TextCase { 0.006, "1%" }, TextCase { 0.125, "12%" },
                           TextCase { 0.135, "14%" }, TextCase { 1.2, "100%" }, TextCase { -0.5, "0%" } })
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
}

// The number before the percent sign is read and divided by 100, and the sign is optional; results
// are clamped to 0..1, so "150%" gives 1.0 and "-3%" gives 0.0, and a space before the sign is
// accepted, as in "12.5 %".
TEST (EditorSliders, PercentParsesUpToThePercentSign)
{
    PercentSlider slider;
    for (const auto& c : { TextCase { 0.55, "55%" }, TextCase { 0.55, "55" }, TextCase { 1.0, "150%" },
                           TextCase { 0.0, "-3%" }, TextCase { 0.125, "12.5 %" } })
        EXPECT_DOUBLE_EQ (slider.getValueFromText (c.text), c.value) << c.text;
}

// One decimal place; -0.04 and 0.049 both round to zero and show "0.0 dB", with no minus sign.
TEST (EditorSliders, DecibelShowsOneDecimal)
{
    DecibelSlider slider;
    for (const auto& c : { TextCase { -0.04, "0.0 dB" }, TextCase { 0.049, "0.0 dB" }, TextCase { -6.0, "-6.0 dB" },
                           TextCase { 3.5, "3.5 dB" }, TextCase { 12.0, "12.0 dB" } })
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
}

// The notch slider runs over whole positions 0 to 18, and a double click returns it to 0, which
// shows Off. Values past either end show the end's label, so 18.4 and 25 both show "8.0 kHz" and
// -2 shows Off.
TEST (EditorSliders, FeedbackNotchShowsItsLabels)
{
    FeedbackNotchSlider slider;
    for (const auto& c : { TextCase { 0.0, "Off" }, TextCase { 9.0, "1.0 kHz" }, TextCase { 18.4, "8.0 kHz" },
                           TextCase { 25.0, "8.0 kHz" }, TextCase { -2.0, "Off" }, TextCase { 1.5, "200 Hz" } })
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
    // The range, step and double-click value are checked here because the conversions above accept
    // values outside them.
    EXPECT_EQ (slider.getMaximum(), 18.0);
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.0);
}

// Text maps back to a whole position: "off" in any case, with spaces or as an empty string, and
// "0" give position 0; kHz units are read in any case; a plain number is read as hertz and lands
// on a position, so both 640 and 700 give 7, and 9000 Hz, past the top, gives 18.
TEST (EditorSliders, FeedbackNotchParsesLabelsOffAndHertz)
{
    FeedbackNotchSlider slider;
    for (const auto& c :
         { TextCase { 0, "OFF" }, TextCase { 0, "" }, TextCase { 0, "  off  " }, TextCase { 10, "1.25 KHZ" },
           TextCase { 7, "640" }, TextCase { 7, "700" }, TextCase { 1, "180" }, TextCase { 0, "0" },
           TextCase { 1, "2k" }, TextCase { 18, "9000 Hz" } })
        EXPECT_EQ (slider.getValueFromText (c.text), c.value) << '"' << c.text << '"';
}

//==============================================================================
// The canvas scale: uniform, centred, never below a tenth.
struct CanvasCase
{
    // The window's size, then what the canvas should get: its scale, its offset inside the window,
    // and the size it is drawn at.
    int width, height;
    float scale;
    int offsetX, offsetY, canvasWidth, canvasHeight;
};

TEST_F (EditorTest, CanvasIsScaledUniformlyAndLetterboxed)
{
    // With the canvas 1240 x 840, the scale is the smaller of the two ratios. For 720 x 500: min
    // (720/1240, 500/840) = 0.580645, the canvas is drawn 720 x 488 and is centred 6 px down, (500
    // - 488) / 2. For 2480 x 840 the height bounds the scale at 1, leaving (2480 - 1240) / 2 = 620
    // px each side. For 100 x 60 the ratio 0.071 is raised to the floor of 0.1, so the canvas is
    // 124 x 84 and its offsets are (100 - 124) / 2 = -12 and (60 - 84) / 2 = -12.
    const CanvasCase cases[] = {
        { 1240, 840, 1.0f, 0, 0, 1240, 840 },    { 2480, 840, 1.0f, 620, 0, 1240, 840 },
        { 720, 500, 0.580645f, 0, 6, 720, 488 }, { 1080, 732, 0.870968f, 0, 0, 1080, 732 },
        { 1240, 1680, 1.0f, 0, 420, 1240, 840 }, { 100, 60, 0.1f, -12, -12, 124, 84 },
    };
    for (const auto& c : cases)
    {
        // The checks that follow read the layout straight after setSize, with no message-loop
        // turn, so the editor must lay itself out within the call.
        editor->setSize (c.width, c.height);
        // Every control carries the same transform, whether it shows or not.
        for (auto* id : { "gate", "button.ENGINE", "eqlow" })
        {
            // The three IDs sit in different places (a compact-view knob, a page button, an EQ
            // page knob that stays hidden here), so a matching transform shows that the scale is
            // applied above them all.
            const auto t = transformIntoWindow (*find (id));
            EXPECT_NEAR (t.mat00, c.scale, 1.0e-5f) << c.width << " x " << c.height << " " << id;
            EXPECT_NEAR (t.mat11, c.scale, 1.0e-5f);
            // Offsets are compared exactly: each is a whole number of pixels.
            EXPECT_EQ (t.mat02, static_cast<float> (c.offsetX)) << c.width << " x " << c.height;
            EXPECT_EQ (t.mat12, static_cast<float> (c.offsetY)) << c.width << " x " << c.height;
            // The canvas size times the scale, rounded, must give the drawn size; for 1080 x 732
            // that is 840 x 0.870968 = 731.6, which rounds to 732.
            EXPECT_EQ (juce::roundToInt (Editor::canvasWidth * t.mat00), c.canvasWidth);
            EXPECT_EQ (juce::roundToInt (Editor::canvasHeight * t.mat11), c.canvasHeight);
        }
    }
}

TEST_F (EditorTest, OpensAt1080By732WithinItsResizeLimits)
{
    // The default opening size is 1080 x 732.
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 732);
    EXPECT_TRUE (editor->isResizable());

    // setBoundsConstrained clamps each side on its own to the limits: 300 x 200 becomes the
    // minimum of 720 x 500, and 9000 x 6000 becomes the maximum of 4000 x 2400.
    editor->setBoundsConstrained ({ 0, 0, 300, 200 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 720, 500));
    editor->setBoundsConstrained ({ 0, 0, 9000, 6000 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 4000, 2400));
}

// The window reopens at the size the user left it at, carried by the saved state into another
// instance; a state without a size (an older one) opens at the default.
TEST_F (EditorTest, ReopensAtTheSizeTheUserLeftItAtThroughTheState)
{
    // The size is taken before the state is read, so the state must carry it out.
    editor->setSize (1500, 960);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The first check reopens on the same processor; the second carries the saved state into a
    // fresh one.
    editor.reset();
    editor = openEditor (processor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1500, 960));

    QuorinProcessor restored;
    restored.setStateInformation (state.getData(), int (state.getSize()));
    EXPECT_EQ (openEditor (restored)->getBounds(), juce::Rectangle<int> (0, 0, 1500, 960));

    // An older state, without a size; and one whose size is outside the window's limits.
    for (const auto& [text, expected] :
         { std::pair<const char*, juce::Rectangle<int>> {
               R"(<VANTORAV3_STATE version="3"><PARAMS><PARAM id="smack" value="0.5"/></PARAMS></VANTORAV3_STATE>)",
               { 0, 0, 1080, 732 } },
           { R"(<VANTORAV3_STATE version="3" editorWidth="90000" editorHeight="20">)"
             R"(<PARAMS><PARAM id="smack" value="0.5"/></PARAMS></VANTORAV3_STATE>)",
             { 0, 0, 4000, 500 } } })
    {
        // Case two shows that each side of a stored size is clamped on its own: a width of 90000
        // comes back as 4000 and a height of 20 as 500.
        juce::MemoryBlock block;
        // copyXmlToBinary wraps the XML the same way the framework stores a plugin's state, so
        // setStateInformation reads it just as it would read a saved session.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (text)), block);
        restored.setStateInformation (block.getData(), int (block.getSize()));
        // The editor opened here is a temporary: it closes, host-style, at the end of the
        // statement, before the next case opens another.
        EXPECT_EQ (openEditor (restored)->getBounds(), expected) << text;
    }
}

// A host's scale (the VST3 content scale, LV2's ui:scaleFactor) reaches the window through the
// framework: at 2 the window takes twice the pixels, and its canvas keeps its layout.
TEST_F (EditorTest, AHostScaleOfTwoDoublesTheWindowOnScreen)
{
    // The scale factor changes how many pixels the window takes, not its logical size: local
    // bounds stay the same while the bounds in the parent double, so the canvas layout is
    // untouched.
    const auto logical = editor->getLocalBounds();
    editor->setScaleFactor (2.0f);
    runPendingMessages();
    EXPECT_EQ (editor->getLocalBounds(), logical);
    EXPECT_EQ (editor->getBoundsInParent(), logical * 2);
}

// The standalone's scale from the desktop: GDK_SCALE first, else Xft.dpi over 96; nonsense is ignored.
TEST (DesktopScale, GdkScaleFirstThenXftDpiOverNinetySix)
{
    // GDK_SCALE wins when it is a valid number: "2" gives 2 even when Xft.dpi says 144. Otherwise
    // Xft.dpi over 96 is used, wherever the line sits in the resources: 144 gives 1.5 and 192
    // gives 2. Text that is not a number ("two", "lots"), a zero scale and a dpi of 9600, which
    // would give 100, are passed over; with nothing usable the result is empty.
    const struct
    {
        const char* gdkScale;
        const char* resources;
        std::optional<float> expected;
    } cases[] {
        { "", "", std::nullopt },
        { "2", "", 2.0f },
        { "2", "Xft.dpi:\t144\n", 2.0f },
        { "", "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5f },
        { "", "Xft.dpi:\t192", 2.0f },
        { "", "Xft.dpi:\tlots", std::nullopt },
        { "two", "Xft.dpi:\t96", 1.0f },
        { "0", "", std::nullopt },
        { "", "Xft.dpi:\t9600", std::nullopt },
    };
    // askedScale takes the variable's value and the resource text as arguments, so no desktop or
    // environment is needed for these cases.
    for (const auto& c : cases)
        EXPECT_EQ (desktopscale::askedScale (c.gdkScale, c.resources), c.expected)
            << "'" << c.gdkScale << "' '" << c.resources << "'";
}

//==============================================================================
// Every control bound to a parameter: it exists with its class, follows the parameter, writes the//==============================================================================
// Every control bound to a parameter: it exists with its class, follows the parameter, writes the
// parameter the host sees, and converts text as its class should.
enum class Kind
{
    // Percent, decibel and notch rows expect a slider of the matching class; plain rows a slider
    // whose text comes from the parameter itself; toggle and combo rows the matching framework
    // control.
    percent,
    decibel,
    plain,
    notch,
    toggle,
    combo
};

struct BoundControl
{
    // Usually the same as the parameter ID; two controls on one parameter need different IDs, so
    // "reverb.live" and "live" share the "live" parameter, and "path.adaptmix" and "adaptmix"
    // share "adaptmix".
    const char* componentId;
    const char* parameterId;
    Kind kind;
    // Appended to the parameter's own text when a plain slider's display is checked; only
    // "transientband" uses one.
    const char* suffix = ""; // of plain sliders
};

// Each row becomes its own test instance, named after its component ID.
const BoundControl boundControls[] = {
    { "gate", "gate", Kind::percent },
    { "smack", "smack", Kind::percent },
    { "loudness", "loudness", Kind::percent },
    { "width", "width", Kind::percent },
    { "air", "air", Kind::percent },
    { "smart", "smart", Kind::percent },
    { "live", "live", Kind::percent },
    { "flavour", "flavour", Kind::percent },
    { "beast", "beast", Kind::percent },
    { "sub", "sub", Kind::percent },
    { "detail", "detail", Kind::percent },
    { "adaptmix", "adaptmix", Kind::percent },
    { "inputgain", "inputgain", Kind::decibel },
    { "eqlow", "eqlow", Kind::decibel },
    { "eqmid", "eqmid", Kind::decibel },
    { "eqhigh", "eqhigh", Kind::decibel },
    { "outputgain", "outputgain", Kind::decibel },
    { "limiterceiling", "limiterceiling", Kind::decibel },
    { "reverb.live", "live", Kind::percent },
    { "revlivedecay", "revlivedecay", Kind::plain },
    { "revlivedamping", "revlivedamping", Kind::plain },
    { "revlivelowcut", "revlivelowcut", Kind::plain },
    { "revlivehicut", "revlivehicut", Kind::plain },
    { "revlivewidth", "revlivewidth", Kind::percent },
    { "revducklive", "revducklive", Kind::percent },
    { "reverb.flavour", "flavour", Kind::percent },
    { "revflavourdecay", "revflavourdecay", Kind::plain },
    { "revflavourdamping", "revflavourdamping", Kind::plain },
    { "revflavourlowcut", "revflavourlowcut", Kind::plain },
    { "revflavourhicut", "revflavourhicut", Kind::plain },
    { "revflavourwidth", "revflavourwidth", Kind::percent },
    { "revduckflavour", "revduckflavour", Kind::percent },
    { "eqpct", "eqpct", Kind::percent },
    { "dynpct", "dynpct", Kind::percent },
    { "satpct", "satpct", Kind::percent },
    { "revpct", "revpct", Kind::percent },
    { "widpct", "widpct", Kind::percent },
    { "limpct", "limpct", Kind::percent },
    { "transientattack", "transientattack", Kind::percent },
    { "transientsustain", "transientsustain", Kind::percent },
    { "transientband", "transientband", Kind::plain, " Hz" },
    { "transientsnap", "transientsnap", Kind::percent },
    { "transientceiling", "transientceiling", Kind::percent },
    { "transientsmooth", "transientsmooth", Kind::percent },
    { "antipoppct", "antipoppct", Kind::percent },
    { "makeuppct", "makeuppct", Kind::percent },
    { "subharmpct", "subharmpct", Kind::percent },
    { "path.adaptmix", "adaptmix", Kind::percent },
    { "fbfreq1", "fbfreq1", Kind::notch },
    { "fbfreq2", "fbfreq2", Kind::notch },
    { "fbfreq3", "fbfreq3", Kind::notch },
    { "bypass", "bypass", Kind::toggle },
    { "voicemode", "voicemode", Kind::toggle },
    { "wildcardmode", "wildcardmode", Kind::toggle },
    { "wildcardhybridfx", "wildcardhybridfx", Kind::toggle },
    { "cupped", "cupped", Kind::toggle },
    { "popfilter", "popfilter", Kind::toggle },
    { "adaptivehit", "adaptivehit", Kind::toggle },
    { "autogain", "autogain", Kind::toggle },
    { "loudnessmatch", "loudnessmatch", Kind::toggle },
    { "eqon", "eqon", Kind::toggle },
    { "dynamicson", "dynamicson", Kind::toggle },
    { "saturationon", "saturationon", Kind::toggle },
    { "reverbon", "reverbon", Kind::toggle },
    { "widthon", "widthon", Kind::toggle },
    { "limiteron", "limiteron", Kind::toggle },
    { "lineareq", "lineareq", Kind::toggle },
    { "gateknobon", "gateknobon", Kind::toggle },
    { "smackknobon", "smackknobon", Kind::toggle },
    { "punchknobon", "punchknobon", Kind::toggle },
    { "loudknobon", "loudknobon", Kind::toggle },
    { "widthknobon", "widthknobon", Kind::toggle },
    { "airknobon", "airknobon", Kind::toggle },
    { "smartknobon", "smartknobon", Kind::toggle },
    { "liveknobon", "liveknobon", Kind::toggle },
    { "flavourknobon", "flavourknobon", Kind::toggle },
    { "beastknobon", "beastknobon", Kind::toggle },
    { "subknobon", "subknobon", Kind::toggle },
    { "detailknobon", "detailknobon", Kind::toggle },
    { "speaker", "speaker", Kind::combo },
    { "output", "output", Kind::combo },
    { "lookahead", "lookahead", Kind::combo },
    { "responseprofile", "responseprofile", Kind::combo },
    { "outputtarget", "outputtarget", Kind::combo },
    { "chainmode", "chainmode", Kind::combo },
    { "mixmode", "mixmode", Kind::combo },
    { "venue", "venue", Kind::combo },
};

// Runs the bound-control checks on the fixture's own processor and editor, once for each row of
// the table.
class BoundControlTest : public EditorTest, public testing::WithParamInterface<BoundControl>
{
protected:
    void checkSlider (juce::Slider& slider, const BoundControl& row)
    {
        auto& p = parameter (row.parameterId);
        // Parameter to control: a value a third of the way along the parameter's range.
        p.setValueNotifyingHost (0.3f);
        // No message-loop turn runs between the parameter write and this check, so the slider must
        // follow within the call.
        EXPECT_NEAR (slider.getValue(), realValue (row.parameterId), 1.0e-4);
        // The slider's range must be the parameter's range in real units, not 0..1.
        EXPECT_NEAR (slider.getMinimum(), p.getNormalisableRange().start, 1.0e-6);
        EXPECT_NEAR (slider.getMaximum(), p.getNormalisableRange().end, 1.0e-6);

        // Control to parameter.
        const auto target = static_cast<double> (p.convertFrom0to1 (0.7f));
        // sendNotificationSync makes the slider's listener write the parameter before the next
        // line reads it back.
        slider.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (realValue (row.parameterId), slider.getValue(), 1.0e-4);
        // The parameter snaps to its step, so the value 70% of the way along may move by up to one
        // interval; the slider must show the snapped value.
        EXPECT_NEAR (realValue (row.parameterId), target, p.getNormalisableRange().interval + 1.0e-4);

        switch (row.kind)
        {
            case Kind::percent:
                EXPECT_NE (dynamic_cast<PercentSlider*> (&slider), nullptr);
                // The same two conversions for every percent slider: 0.55 shows "55%" and "40%"
                // reads as 0.4.
                EXPECT_EQ (slider.getTextFromValue (0.55), "55%");
                EXPECT_DOUBLE_EQ (slider.getValueFromText ("40%"), 0.4);
                break;
            case Kind::decibel:
                EXPECT_NE (dynamic_cast<DecibelSlider*> (&slider), nullptr);
                // Every decibel slider, whatever its range, shows one decimal and reads its own
                // text back.
                EXPECT_EQ (slider.getTextFromValue (-6.0), "-6.0 dB");
                EXPECT_NEAR (slider.getValueFromText ("-4.5 dB"), -4.5, 1.0e-4);
                break;
            case Kind::notch:
                EXPECT_NE (dynamic_cast<FeedbackNotchSlider*> (&slider), nullptr);
                EXPECT_EQ (slider.getTextFromValue (9.0), "1.0 kHz");
                break;
            case Kind::plain:
            {
                // For plain sliders the display must be exactly the parameter's own text at the
                // current value plus the row's suffix.
                const auto value = slider.getValue();
                EXPECT_EQ (slider.getTextFromValue (value),
                           p.getText (p.convertTo0to1 (static_cast<float> (value)), 0) + row.suffix);
                // Text read back may land up to one interval away, since the parameter's text can
                // be rounded more coarsely than its step.
                EXPECT_NEAR (slider.getValueFromText (slider.getTextFromValue (value)), value,
                             p.getNormalisableRange().interval + 1.0e-3);
                break;
            }
            // Toggle and combo rows never reach checkSlider; they are listed so that the switch
            // names every Kind.
            case Kind::toggle:
            case Kind::combo:
                break;
        }
    }
};

TEST_P (BoundControlTest, FollowsAndWritesItsParameter)
{
    const auto& row = GetParam();
    auto* component = find (row.componentId);
    // ASSERT ends this instance at once; the lines below dereference the control.
    ASSERT_NE (component, nullptr) << row.componentId;
    auto& p = parameter (row.parameterId);

    // The control's class decides the branch, and the row's kind must agree with it, so a table
    // row that names the wrong kind fails here.
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (component))
    {
        ASSERT_EQ (row.kind, Kind::toggle);
        // On, off, then on again: both directions, and switching on again after off.
        for (const bool on : { true, false, true })
        {
            p.setValueNotifyingHost (on ? 1.0f : 0.0f);
            EXPECT_EQ (toggle->getToggleState(), on);
        }
        // Control to parameter: unticking writes 0 straight away.
        toggle->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (realValue (row.parameterId), 0.0f);
    }
    else if (auto* combo = dynamic_cast<juce::ComboBox*> (component))
    {
        ASSERT_EQ (row.kind, Kind::combo);
        // The reference dynamic_cast throws std::bad_cast if the parameter is not a choice;
        // googletest reports it as a failure of this instance.
        const auto choices = dynamic_cast<juce::AudioParameterChoice&> (p).choices;
        ASSERT_EQ (combo->getNumItems(), choices.size());
        for (int index = 0; index < choices.size(); ++index)
        {
            // Item IDs are the choice index plus one, since ID 0 means no selection in the
            // framework's combo box; index 2 must therefore show ID 3 and the third choice's text.
            setParameter (row.parameterId, static_cast<float> (index));
            EXPECT_EQ (combo->getText(), choices[index]);
            EXPECT_EQ (combo->getSelectedId(), index + 1);
        }
        // Selecting ID 1 must write index 0 back to the parameter.
        combo->setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (realValue (row.parameterId), 0.0f);
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (component))
    {
        checkSlider (*slider, row);
    }
    else
    {
        // A row whose control belongs to none of the three classes fails here.
        ADD_FAILURE() << row.componentId << " is neither a slider, a toggle nor a combo box";
    }
}

// googletest allows only letters, digits and underscores in test names, hence the dot replaced by
// an underscore, as in "reverb_live".
INSTANTIATE_TEST_SUITE_P (EveryBoundControl, BoundControlTest, testing::ValuesIn (boundControls),
                          [] (const auto& row)
                          { return juce::String (row.param.componentId).replaceCharacter ('.', '_').toStdString(); });

TEST_F (EditorTest, UnboundControlsCarryTheirTexts)
{
    // Unbound buttons take the ID "button." plus their text; INFO is the one exception and shows
    // "?".
    const char* buttons[] = { "SHOW ADVANCED", "ENGINE",       "OUTPUT",  "EQ",         "REVERB",
                              "CONTROL",       "CALIBRATE",    "ANALYZE", "i",          "LEARN KICK",
                              "LEARN SNARE",   "LEARN HI-HAT", "CLEAR",   "MIX MASTER", "LIVE TIGHT",
                              "SAVE",          "LOAD",         "RENAME",  "UPDATES" };
    for (auto* text : buttons)
        EXPECT_EQ (control<juce::TextButton> (juce::String ("button.") + text).getButtonText(), text);
    EXPECT_EQ (control<juce::TextButton> ("button.INFO").getButtonText(), "?");

    // Labels take the ID "label." plus their text, and the blend labels take "label.blend." plus
    // their text.
    const char* labels[] = {
        "TRANSIENT SHAPER", "PATH",     "CHAIN BLEND (%)", "ATTACK",   "SUSTAIN", "BAND", "SNAP", "CEIL",
        "SMOOTH",           "ANTI-POP", "MAKEUP",          "SUB HARM", "ADAPT"
    };
    for (auto* text : labels)
        EXPECT_EQ (control<juce::Label> (juce::String ("label.") + text).getText(), text);
    for (auto* text : { "EQ", "DYN", "SAT", "REV", "WIDTH", "LIM" })
        EXPECT_EQ (control<juce::Label> (juce::String ("label.blend.") + text).getText(), text);

    // The factory preset menu holds the four Mix presets and opens on Mix Clean.
    auto& presets = control<juce::ComboBox> ("factorypreset");
    EXPECT_EQ (presets.getNumItems(), 4);
    EXPECT_EQ (presets.getText(), "Mix Clean");
    auto& profiles = control<juce::ComboBox> ("profile");
    // Five profile slots, each named by the processor; slot 0 is selected on opening, as ID 1, and
    // the name field shows its name.
    ASSERT_EQ (profiles.getNumItems(), 5);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ (profiles.getItemText (slot), processor.getUserProfileName (slot));
    EXPECT_EQ (profiles.getSelectedId(), 1);
    EXPECT_EQ (control<juce::TextEditor> ("presetname").getText(), processor.getUserProfileName (0));
}

TEST_F (EditorTest, MicrophoneMenuIsOrderedByBrandAndWritesTheChoiceIndex)
{
    auto& mic = control<juce::ComboBox> ("mic");
    // The menu's order differs from the parameter's choice order, so each item's ID, less one,
    // must point at the choice with the same text.
    ASSERT_EQ (mic.getNumItems(), 15);
    EXPECT_EQ (mic.getItemText (2), "Shure SM58");
    EXPECT_EQ (mic.getItemText (6), "AKG D5");

    const auto choices = dynamic_cast<juce::AudioParameterChoice&> (parameter ("mic")).choices;
    for (int i = 0; i < mic.getNumItems(); ++i)
        EXPECT_EQ (choices[mic.getItemId (i) - 1], mic.getItemText (i)) << "item " << i;

    // Selecting by ID: item ID 2 writes choice index 1.
    mic.setSelectedId (2, juce::sendNotificationSync); // Shure SM7B
    EXPECT_EQ (realValue ("mic"), 1.0f);
    // Selecting by text finds the item and writes its choice index, 3 here.
    mic.setText ("Shure SM58", juce::sendNotificationSync);
    EXPECT_EQ (realValue ("mic"), 3.0f);

    // Reopened, the menu shows the parameter's item.
    setParameter ("mic", 14.0f);
    editor.reset();
    editor = openEditor (processor);
    EXPECT_EQ (control<juce::ComboBox> ("mic").getText(), "AKG D7");
}

TEST_F (EditorTest, PadComboShowsMinus3DbForTheLayoutDefault)
{
    auto& pad = parameter ("output");
    // The default is written as a normalised value, which is what getDefaultValue returns.
    pad.setValueNotifyingHost (pad.getDefaultValue());
    EXPECT_EQ (control<juce::ComboBox> ("output").getText(), "-3 dB");
}

//==============================================================================
// Which controls show in each view.
// The guide covers all but the header's own buttons.
const std::set<juce::String> guideHeader { "button.SHOW ADVANCED", "button.INFO", "button.UPDATES" };
// The nine buttons of the header show in every view except under the guide, which leaves only the
// three of guideHeader.
const std::set<juce::String> header {
    "button.SHOW ADVANCED", "button.INFO", "button.UPDATES", "button.UNDO", "button.REDO", "button.A", "button.B",
    "button.A>B",           "button.DRY"
};
// The page buttons show only in the advanced view.
const std::set<juce::String> pageButtons { "button.ENGINE", "button.OUTPUT", "button.EQ", "button.REVERB",
                                           "button.CONTROL" };
// With the LUFS meter of the Mix home view (on in Mix Clean), which a click resets.
const std::set<juce::String> mixFooter { "button.ANALYZE", "factorypreset", "button.MIX MASTER", "button.LUFS METER" };
// The Live footer, used in place of mixFooter when the chain mode is Live.
const std::set<juce::String> liveFooter { "button.CALIBRATE", "button.i", "button.LIVE TIGHT", "button.MIX MASTER" };

// Each knob goes in with its on switch. The map has no entry for "punchknobon", and "loudness"
// maps to "loudknobon"; at() throws std::out_of_range for any knob not in the map, so a mistyped
// name fails the table as it is built.
std::set<juce::String> knobsWithSwitches (std::initializer_list<const char*> knobs)
{
    const std::map<juce::String, juce::String> switches {
        { "gate", "gateknobon" },   { "smack", "smackknobon" },     { "loudness", "loudknobon" },
        { "width", "widthknobon" }, { "air", "airknobon" },         { "smart", "smartknobon" },
        { "live", "liveknobon" },   { "flavour", "flavourknobon" }, { "beast", "beastknobon" },
        { "sub", "subknobon" },     { "detail", "detailknobon" },
    };
    std::set<juce::String> ids;
    for (auto* knob : knobs)
        ids.insert ({ knob, switches.at (knob) });
    return ids;
}

// The union of the parts; an ID found in two parts, such as "button.ANALYZE" in both mixFooter and
// enginePage, is counted once.
std::set<juce::String> unite (std::initializer_list<std::set<juce::String>> parts)
{
    std::set<juce::String> all;
    for (const auto& part : parts)
        all.insert (part.begin(), part.end());
    return all;
}

// "button.ANALYZE" moves onto this page; see the test that checks its bounds there.
const std::set<juce::String> enginePage { "lookahead", "responseprofile", "outputtarget", "chainmode",
                                          "mixmode",   "venue",           "mic",          "adaptmix",
                                          "fbfreq1",   "fbfreq2",         "fbfreq3",      "button.ANALYZE" };
// Named for Live because the Mix output page adds "loudnessmatch" to it.
const std::set<juce::String> outputPageLive { "profile",       "button.SAVE", "button.LOAD",   "presetname",
                                              "button.RENAME", "inputgain",   "autogain",      "outputgain",
                                              "output",        "speaker",     "limiterceiling" };
const std::set<juce::String> eqPage { "eqlow", "eqmid", "eqhigh", "lineareq" };
const std::set<juce::String> reverbPage { "reverb.live",     "revlivedecay",      "revlivedamping",   "revlivelowcut",
                                          "revlivehicut",    "revlivewidth",      "revducklive",      "reverb.flavour",
                                          "revflavourdecay", "revflavourdamping", "revflavourlowcut", "revflavourhicut",
                                          "revflavourwidth", "revduckflavour" };
// Every control and label of the CONTROL page, bound or not.
const std::set<juce::String> controlPage { "bypass",
                                           "voicemode",
                                           "wildcardmode",
                                           "wildcardhybridfx",
                                           "cupped",
                                           "popfilter",
                                           "adaptivehit",
                                           "button.LEARN KICK",
                                           "button.LEARN SNARE",
                                           "button.LEARN HI-HAT",
                                           "button.CLEAR",
                                           "eqon",
                                           "dynamicson",
                                           "saturationon",
                                           "reverbon",
                                           "widthon",
                                           "limiteron",
                                           "punchknobon",
                                           "label.TRANSIENT SHAPER",
                                           "label.PATH",
                                           "label.CHAIN BLEND (%)",
                                           "label.ATTACK",
                                           "label.SUSTAIN",
                                           "label.BAND",
                                           "label.SNAP",
                                           "label.CEIL",
                                           "label.SMOOTH",
                                           "label.ANTI-POP",
                                           "label.MAKEUP",
                                           "label.SUB HARM",
                                           "label.ADAPT",
                                           "label.blend.EQ",
                                           "label.blend.DYN",
                                           "label.blend.SAT",
                                           "label.blend.REV",
                                           "label.blend.WIDTH",
                                           "label.blend.LIM",
                                           "eqpct",
                                           "dynpct",
                                           "satpct",
                                           "revpct",
                                           "widpct",
                                           "limpct",
                                           "transientattack",
                                           "transientsustain",
                                           "transientband",
                                           "transientsnap",
                                           "transientceiling",
                                           "transientsmooth",
                                           "antipoppct",
                                           "makeuppct",
                                           "subharmpct",
                                           "path.adaptmix" };

// A view is reached by setting the chain mode (live is 1, Mix is 0) and then clicking the listed
// header and page buttons in order; visible is the exact set of IDs it must show.
struct ViewCase
{
    const char* name;
    bool live;
    std::vector<const char*> clicks;
    std::set<juce::String> visible;
};

class ViewTest : public EditorTest, public testing::WithParamInterface<ViewCase>
{
};

// Each ViewCase runs on a freshly opened editor of a fresh processor, so no clicks carry over from
// another case.
TEST_P (ViewTest, ShowsExactlyItsControls)
{
    const auto& view = GetParam();
    setParameter ("chainmode", view.live ? 1.0f : 0.0f);
    runMessagesFor (50); // the chain mode is not watched: the timer's pass picks it up
    // Clicks are applied in order, and each one gets its own message-loop turn inside click().
    for (auto* button : view.clicks)
        click (juce::String ("button.") + button);
    // Set equality: a control visible beyond the table fails as surely as one missing from it.
    EXPECT_EQ (visibleControls(), view.visible);
}

// The compact Mix view shows flavour and sub where the compact Live view shows smart and beast; a
// second click on the open page closes it; hiding the advanced view forgets the page, so showing
// it again starts with no page; UPDATES opens the same guide as INFO, and clicking either again
// closes it.
const ViewCase viewCases[] = {
    { "CompactMix",
      false,
      {},
      unite ({ header, mixFooter, knobsWithSwitches ({ "gate", "smack", "loudness", "flavour", "sub", "detail" }) }) },
    { "CompactLive",
      true,
      {},
      unite ({ header, liveFooter, knobsWithSwitches ({ "gate", "smack", "loudness", "smart", "beast", "detail" }) }) },
    { "AdvancedMix",
      false,
      { "SHOW ADVANCED" },
      unite ({ header, pageButtons, mixFooter,
               knobsWithSwitches (
                   { "gate", "smack", "loudness", "width", "air", "live", "flavour", "sub", "detail" }) }) },
    { "AdvancedLive",
      true,
      { "SHOW ADVANCED" },
      unite ({ header, pageButtons, liveFooter,
               knobsWithSwitches ({ "gate", "smack", "loudness", "width", "air", "smart", "live", "flavour", "beast",
                                    "sub", "detail" }) }) },
    { "EnginePage", false, { "SHOW ADVANCED", "ENGINE" }, unite ({ header, pageButtons, enginePage }) },
    { "EnginePageLive", true, { "SHOW ADVANCED", "ENGINE" }, unite ({ header, pageButtons, enginePage }) },
    { "OutputPageMix",
      false,
      { "SHOW ADVANCED", "OUTPUT" },
      unite ({ header, pageButtons, outputPageLive, { "loudnessmatch" } }) },
    { "OutputPageLiveHasNoMatch",
      true,
      { "SHOW ADVANCED", "OUTPUT" },
      unite ({ header, pageButtons, outputPageLive }) },
    { "EqPage", false, { "SHOW ADVANCED", "EQ" }, unite ({ header, pageButtons, eqPage }) },
    { "ReverbPage", true, { "SHOW ADVANCED", "REVERB" }, unite ({ header, pageButtons, reverbPage }) },
    { "ControlPage", false, { "SHOW ADVANCED", "CONTROL" }, unite ({ header, pageButtons, controlPage }) },
    { "SecondClickClosesThePage",
      false,
      { "SHOW ADVANCED", "ENGINE", "ENGINE" },
      unite ({ header, pageButtons, mixFooter,
               knobsWithSwitches (
                   { "gate", "smack", "loudness", "width", "air", "live", "flavour", "sub", "detail" }) }) },
    { "AnotherPageSwitchesDirectly",
      false,
      { "SHOW ADVANCED", "ENGINE", "EQ" },
      unite ({ header, pageButtons, eqPage }) },
    { "HideAdvancedForgetsThePage",
      true,
      { "SHOW ADVANCED", "REVERB", "SHOW ADVANCED" },
      unite ({ header, liveFooter, knobsWithSwitches ({ "gate", "smack", "loudness", "smart", "beast", "detail" }) }) },
    { "GuideCoversTheCompactView", false, { "INFO" }, guideHeader },
    { "GuideCoversAPage", false, { "SHOW ADVANCED", "CONTROL", "INFO" }, guideHeader },
    { "ClosingTheGuideReturnsToThePage",
      false,
      { "SHOW ADVANCED", "CONTROL", "INFO", "INFO" },
      unite ({ header, pageButtons, controlPage }) },
    { "UpdatesOpensTheGuide", false, { "UPDATES" }, guideHeader },
    { "InfoOffClosesGuideAndUpdates",
      false,
      { "UPDATES", "INFO" },
      unite ({ header, mixFooter, knobsWithSwitches ({ "gate", "smack", "loudness", "flavour", "sub", "detail" }) }) },
    { "UpdatesOffClosesTheGuide",
      true,
      { "UPDATES", "UPDATES" },
      unite ({ header, liveFooter, knobsWithSwitches ({ "gate", "smack", "loudness", "smart", "beast", "detail" }) }) },
};

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P (EveryView, ViewTest, testing::ValuesIn (viewCases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (EditorTest, ViewButtonsShowTheirState)
{
    auto& advanced = control<juce::TextButton> ("button.SHOW ADVANCED");
    auto& info = control<juce::TextButton> ("button.INFO");
    auto& updates = control<juce::TextButton> ("button.UPDATES");
    // The advanced button names what the next click does: after opening it reads HIDE ADVANCED.
    click ("button.SHOW ADVANCED");
    EXPECT_EQ (advanced.getButtonText(), "HIDE ADVANCED");
    // The page buttons act as a radio group: opening OUTPUT lights it and leaves ENGINE unlit.
    click ("button.OUTPUT");
    EXPECT_TRUE (control<juce::Button> ("button.OUTPUT").getToggleState());
    EXPECT_FALSE (control<juce::Button> ("button.ENGINE").getToggleState());

    // UPDATES opens the guide, so INFO turns into a lit "X", its close button.
    click ("button.UPDATES");
    EXPECT_EQ (info.getButtonText(), "X");
    EXPECT_TRUE (info.getToggleState());
    // Closing through INFO also turns the UPDATES button off.
    click ("button.INFO");
    EXPECT_EQ (info.getButtonText(), "?");
    EXPECT_FALSE (updates.getToggleState());
    EXPECT_TRUE (control<juce::Button> ("button.OUTPUT").getToggleState()); // the page under the guide stays
}

TEST_F (EditorTest, EngineAnalyzeMovesIntoThePageAndBothModeSelectorsAreReachable)
{
    click ("button.SHOW ADVANCED");
    click ("button.ENGINE");
    // Bounds are in the parent's coordinates, so these are canvas numbers, unaffected by the
    // window's size.
    EXPECT_EQ (find ("button.ANALYZE")->getBounds(), juce::Rectangle<int> (494, 492, 360, 28));
    const auto target = find ("outputtarget")->getBounds();
    const auto chainMode = find ("chainmode")->getBounds();
    EXPECT_EQ (target, juce::Rectangle<int> (494, 194, 360, 30));
    // The output target and the chain mode selectors must not overlap, so both stay clickable.
    EXPECT_FALSE (target.intersects (chainMode));
}

//==============================================================================
// Enablement: which controls grey out for which parameter settings.
struct EnableCase
{
    // Parameter settings in their own units, then the enabled state expected for each listed
    // control; controls left out of a case are not checked.
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<std::pair<const char*, bool>> enabled;
};

// Applies one enablement rule's settings to the fixture's processor and checks the listed
// controls.
class EnablementTest : public EditorTest, public testing::WithParamInterface<EnableCase>
{
};

TEST_P (EnablementTest, FollowsTheSwitches)
{
    const auto& c = GetParam();
    // Written one by one in table order, like host automation; the result is checked only after
    // all of them.
    for (const auto& [id, value] : c.settings)
        setParameter (id, value);
    // Some of these parameters are picked up only by the editor's timer, so the loop runs long
    // enough for a few ticks.
    runMessagesFor (50);
    for (const auto& [id, enabled] : c.enabled)
        EXPECT_EQ (find (id)->isEnabled(), enabled) << id;
}

// Wildcard mode without hybrid FX greys the colour modules' controls while their switches, the
// output and speaker menus and bypass stay live; hybrid FX keeps them live; a knob needs both its
// own switch and its module's switch; the linear-phase switch is live only in the Live chain mode.
const EnableCase enableCases[] = {
    { "WildcardGreysColourModules",
      { { "wildcardmode", 1 },
        { "wildcardhybridfx", 0 },
        { "gateknobon", 1 },
        { "dynamicson", 1 },
        { "adaptivehit", 1 },
        { "punchknobon", 1 } },
      { { "gate", false },
        { "smack", false },
        { "air", false },
        { "width", false },
        { "live", false },
        { "sub", false },
        { "eqpct", false },
        { "limpct", false },
        { "label.CHAIN BLEND (%)", false },
        { "label.blend.EQ", false },
        { "transientattack", false },
        { "punchknobon", false },
        { "antipoppct", false },
        { "subharmpct", false },
        { "path.adaptmix", false },
        { "saturationon", false },
        { "widthon", false },
        { "adaptivehit", false },
        { "button.LEARN KICK", false },
        { "button.CLEAR", false },
        { "cupped", false },
        { "popfilter", false },
        { "adaptmix", false },
        { "fbfreq2", false },
        { "inputgain", false },
        { "autogain", false },
        { "loudnessmatch", false },
        { "eqlow", false },
        { "revlivedecay", false },
        // always live
        { "wildcardhybridfx", true },
        { "makeuppct", true },
        { "label.PATH", true },
        { "label.TRANSIENT SHAPER", true },
        { "label.ATTACK", true },
        { "gateknobon", true },
        { "output", true },
        { "speaker", true },
        { "eqon", true },
        { "dynamicson", true },
        { "reverbon", true },
        { "limiteron", true },
        { "bypass", true } } },
    { "HybridFxKeepsModulesLive",
      { { "wildcardmode", 1 },
        { "wildcardhybridfx", 1 },
        { "gateknobon", 1 },
        { "dynamicson", 1 },
        { "punchknobon", 1 },
        { "adaptivehit", 1 } },
      { { "gate", true },
        { "eqpct", true },
        { "transientattack", true },
        { "path.adaptmix", true },
        { "saturationon", true },
        { "inputgain", true },
        { "label.CHAIN BLEND (%)", true } } },
    { "KnobFollowsItsSwitchAndModule",
      { { "gateknobon", 0 },
        { "smackknobon", 1 },
        { "dynamicson", 1 },
        { "subknobon", 1 },
        { "saturationon", 0 },
        { "airknobon", 1 },
        { "eqon", 1 },
        { "liveknobon", 1 },
        { "reverbon", 1 },
        { "widthknobon", 1 },
        { "widthon", 0 } },
      { { "gate", false },
        { "smack", true },
        { "sub", false },
        { "beast", false },
        { "satpct", false },
        { "air", true },
        { "live", true },
        { "width", false },
        { "widpct", false },
        { "dynpct", true } } },
    { "DynamicsOffGreysItsKnobs",
      { { "dynamicson", 0 },
        { "gateknobon", 1 },
        { "smackknobon", 1 },
        { "loudknobon", 1 },
        { "smartknobon", 1 },
        { "detailknobon", 1 } },
      { { "gate", false },
        { "smack", false },
        { "loudness", false },
        { "smart", false },
        { "detail", false },
        { "dynpct", false } } },
    { "EqOffGreysEqAndAir",
      { { "eqon", 0 }, { "airknobon", 1 }, { "chainmode", 1 } },
      { { "eqlow", false },
        { "eqmid", false },
        { "eqhigh", false },
        { "lineareq", false },
        { "air", false },
        { "eqpct", false } } },
    { "LinearPhaseOnlyInLive", { { "eqon", 1 }, { "chainmode", 0 } }, { { "lineareq", false }, { "eqlow", true } } },
    { "LinearPhaseInLive", { { "eqon", 1 }, { "chainmode", 1 } }, { { "lineareq", true } } },
    { "ReverbOffGreysReverbPage",
      { { "reverbon", 0 }, { "liveknobon", 1 }, { "flavourknobon", 1 } },
      { { "reverb.live", false },
        { "revflavourhicut", false },
        { "revduckflavour", false },
        { "live", false },
        { "flavour", false },
        { "revpct", false } } },
    { "TransientSwitchGreysItsRows",
      { { "punchknobon", 0 }, { "adaptivehit", 0 } },
      { { "transientattack", false },
        { "transientband", false },
        { "transientsmooth", false },
        { "punchknobon", true },
        { "path.adaptmix", false },
        { "antipoppct", true },
        { "adaptmix", true } } },
};

// Each rule's name becomes its test name.
INSTANTIATE_TEST_SUITE_P (EveryRule, EnablementTest, testing::ValuesIn (enableCases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (EditorTest, DisabledKnobIsDimmedAndItsValueGreyed)
{
    setParameter ("gateknobon", 1);
    setParameter ("dynamicson", 1);
    setParameter ("wildcardmode", 1);
    setParameter ("wildcardhybridfx", 0);
    // One turn of the loop is enough here, since these parameters are watched and their pass is
    // posted as a message.
    runPendingMessages();
    auto& gate = control<juce::Slider> ("gate");
    // A disabled knob is dimmed to an alpha of 0.38, checked to within one 8-bit step, and its
    // value text switches colour.
    EXPECT_NEAR (gate.getAlpha(), 0.38f, 1.0f / 255);
    EXPECT_EQ (gate.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff6c7480));

    setParameter ("wildcardhybridfx", 1);
    runPendingMessages();
    // Hybrid FX lifts the greying: full alpha and the normal text colour.
    EXPECT_TRUE (gate.isEnabled());
    EXPECT_FLOAT_EQ (gate.getAlpha(), 1.0f);
    EXPECT_EQ (gate.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffeceff5));
    // A knob hidden in the compact view has an alpha of zero.
    EXPECT_FLOAT_EQ (find ("width")->getAlpha(), 0.0f); // hidden in the compact view
}

TEST_F (EditorTest, PresetLoadUpdatesEnablementWithinOneMessageLoopTurn)
{
    setParameter ("dynamicson", 1);
    setParameter ("smackknobon", 1);
    runPendingMessages();
    auto& smack = control<juce::Slider> ("smack");
    ASSERT_TRUE (smack.isEnabled());

    // The preset writes its parameters synchronously, as the ASSERT below shows, while the view
    // changes only on the next turn.
    processor.loadMixMinimalPreset(); // switches the dynamics off
    ASSERT_EQ (realValue ("dynamicson"), 0.0f);
    EXPECT_TRUE (smack.isEnabled()) << "the listener defers its pass to the message loop";
    runPendingMessages();
    EXPECT_FALSE (smack.isEnabled());
}

TEST_F (EditorTest, WatchedParameterChangedOnAnotherThreadReachesTheView)
{
    setParameter ("dynamicson", 1);
    setParameter ("smackknobon", 1);
    runPendingMessages();
    // The write happens on a thread that is not the message thread, and join ensures it has
    // happened before the loop turn; that turn must carry its effect to the view.
    std::thread audio ([this] { setParameter ("smackknobon", 0); });
    audio.join();
    runPendingMessages();
    EXPECT_FALSE (find ("smack")->isEnabled());
}

TEST_F (EditorTest, ChainModeFromAPresetSwitchesTheCompactKnobsWithoutAClick)
{
    ASSERT_TRUE (find ("flavour")->isVisible());
    // The preset switches the chain mode to Live. The chain mode is not watched, so only a timer
    // tick swaps the compact knobs, hence waiting up to half a second rather than a single turn.
    processor.loadBeatboxTightPreset(); // "Live Performance"
    EXPECT_TRUE (runMessagesUntil ([this] { return find ("smart")->isVisible(); }));
    EXPECT_FALSE (find ("flavour")->isVisible());
    EXPECT_TRUE (find ("beast")->isVisible());
}

//==============================================================================
TEST_F (EditorTest, ReopeningStartsCompactWhileKnobsKeepTheirValues)
{
    click ("button.SHOW ADVANCED");
    click ("button.REVERB");
    click ("button.INFO");
    // "reverb.live" shares the "live" parameter, so the value is checked below through the compact
    // "live" knob.
    control<juce::Slider> ("reverb.live").setValue (0.73, juce::sendNotificationSync);
    control<juce::Slider> ("detail").setValue (0.31, juce::sendNotificationSync);

    editor.reset();
    // CloseAsHost told the processor first, so it no longer reports an editor.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    editor = openEditor (processor);

    // View state (advanced view, open page, open guide) lives in the editor and is lost when it
    // closes; values live in the parameters and survive.
    EXPECT_EQ (
        visibleControls(),
        unite ({ header, mixFooter, knobsWithSwitches ({ "gate", "smack", "loudness", "flavour", "sub", "detail" }) }));
    EXPECT_EQ (control<juce::Button> ("button.SHOW ADVANCED").getButtonText(), "SHOW ADVANCED");
    EXPECT_EQ (control<juce::Button> ("button.INFO").getButtonText(), "?");
    EXPECT_NEAR (control<juce::Slider> ("live").getValue(), 0.73, 1.0e-6);
    EXPECT_NEAR (control<juce::Slider> ("detail").getValue(), 0.31, 1.0e-6);
}

TEST (EditorLifetime, OpeningAndClosingWhileAudioRunsLeaksNothingAndNeverStallsTheAudioThread)
{
    QuorinProcessor processor;
    // No editor yet: only the audio path is warmed up here, 50 blocks of silence at 256 samples.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 50; ++i) // past the first blocks' one-off work
        processor.processBlock (buffer, midi);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The audio thread's allocation count, stored for the main thread to read after the join.
    std::atomic<size_t> audioAllocations { 0 };
    std::thread audio (
        [&]
        {
            // The counter is made on the audio thread and covers only what that thread allocates
            // while it runs blocks.
            const ScopedAllocationCounter counter;
            // A fixed seed makes the noise the same on every run.
            juce::Random random (7);
            while (running.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < buffer.getNumSamples(); ++n)
                        buffer.setSample (ch, n, random.nextFloat() * 0.4f - 0.2f);
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
            // Read after the loop ends, still on the audio thread, so it covers every block
            // processed while windows opened and closed.
            audioAllocations = counter.count();
        });

    // The turn after closing lets work posted during teardown finish before the heap is measured.
    const auto openAndClose = [&processor]
    {
        auto editor = openEditor (processor);
        editor.reset();
        runPendingMessages();
    };
    // Fonts, look-and-feel and framework caches are made over the first few windows.
    for (int i = 0; i < 30; ++i)
        openAndClose();

    // mallinfo2's uordblks is the C library's total of bytes in allocated chunks; the footprint is
    // its rise with one editor open.
    const auto heldClosed = mallinfo2().uordblks;
    auto editor = openEditor (processor);
    const auto editorFootprint = static_cast<long long> (mallinfo2().uordblks) - static_cast<long long> (heldClosed);
    editor.reset();
    runPendingMessages();

    // Blocks counted only across the fifty windows below, to show that audio kept running while
    // they opened and closed.
    const auto blocksBefore = blocks.load();
    const auto heldBefore = mallinfo2().uordblks;
    for (int i = 0; i < 50; ++i)
        openAndClose();
    const auto heldAfter = mallinfo2().uordblks;
    const auto blocksDuring = blocks.load() - blocksBefore;

    running = false;
    audio.join();

    // The heap may end up no more than a quarter of one window larger after fifty windows: with a
    // footprint of 400000 bytes, growth must stay under 100000.
    const auto growth = static_cast<long long> (heldAfter) - static_cast<long long> (heldBefore);
    std::cout << "one open editor holds " << editorFootprint << " heap bytes; after 50 more windows the heap holds "
              << growth << " bytes more; audio blocks meanwhile: " << blocksDuring << std::endl;
    // Not one window's worth is lost over fifty (what remains is the framework's caches settling).
    EXPECT_LT (growth, editorFootprint / 4);
    EXPECT_GT (blocksDuring, 0);
    // Where allocations cannot be counted the audio-thread check is left out, and only the heap
    // and block checks remain.
    if (allocationCountingAvailable())
    {
        EXPECT_EQ (audioAllocations.load(), 0u);
    }
}
//==============================================================================
// Texts built from published values, by hand-worked cases.
struct LineCase
{
    // The text a builder gave, next to the text it should give.
    juce::String built, expected;
};

TEST (EditorTexts, MeterReportAndPanelLinesRoundAsShown)
{
    // The LU offset is the reading less the target with its sign always shown: -12.5 against -14
    // gives "+1.5 LU", and equal values give "+0.0 LU". Readings show one decimal, so -12.46 shows
    // -12.5 and -9.96 shows -10.0; the ceiling shows two, so -0.346 shows -0.35. Halves of a whole
    // percent go to the even one: 0.625 shows 62% and 0.375 shows 38%, and -61.25 shows -61.2.
    const LineCase cases[] {
        { meterTargetLine (-12.5f, -14.0f, true), "Target -14 LUFS   +1.5 LU   MATCH ON" },
        { meterTargetLine (-15.0f, -14.0f, true), "Target -14 LUFS   -1.0 LU   MATCH ON" },
        { meterTargetLine (-23.0f, -23.0f, false), "Target -23 LUFS   +0.0 LU   MATCH OFF" },
        { meterReadingLine (-12.46f, -9.96f, -1.04f), "INT -12.5   ST -10.0   TP -1.0 dBTP" },
        { analysisLevelsLine (-13.24f, -18.0f, -2.06f), "Est. program ~ -13.2 LUFS   RMS -18.0 dB   Peak -2.1 dB" },
        { analysisSettingsLine (-1.0f, 0.625f, 0.375f), "Limiter ceiling -1.00 dB   Attack 62%   Sustain 38%" },
        { analysisSettingsLine (-0.346f, 0.0f, 1.0f), "Limiter ceiling -0.35 dB   Attack 0%   Sustain 100%" },
        { calibrationAmountsLine (0.31f, 0.5f, 0.625f), "GATE 31%   LOUD 50%   AUTO 62%" },
        { calibrationLevelsLine (-61.25f, -3.0f), "Noise floor -61.2 dB   Peak -3.0 dB" },
        { wholePercent (0.0f), "0%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.built, c.expected);
}

struct LearnTextCase
{
    // button is 1 to 3 (kick, snare, hi-hat), learningClass is the class now being learned (0 for
    // none), and each learned class sets bit 1, 2 or 4 of mask.
    int button, learningClass;
    float progress;
    int mask;
    const char* expected;
};

TEST (EditorTexts, LearnAndAnalyzeButtonsShowProgressOrTheirStar)
{
    // A button shows its progress only while its own class is learning: 0.375 gives "KICK 38%".
    // Otherwise it shows "LEARN ..." with a star if its bit is set: snare with mask 1 shows no
    // star and with mask 2 shows one, and hi-hat needs bit 4, so mask 3 shows no star.
    const LearnTextCase cases[] {
        { 1, 1, 0.375f, 0, "KICK 38%" },   { 2, 2, 0.5f, 0, "SNARE 50%" },      { 3, 3, 1.0f, 7, "HI-HAT 100%" },
        { 1, 2, 0.4f, 1, "LEARN KICK *" }, { 2, 0, 0.0f, 1, "LEARN SNARE" },    { 2, 0, 0.0f, 2, "LEARN SNARE *" },
        { 3, 0, 0.0f, 3, "LEARN HI-HAT" }, { 3, 1, 0.2f, 4, "LEARN HI-HAT *" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (learnButtonText (c.button, c.learningClass, c.progress, c.mask), c.expected);
    // The percentage shows only while the analysis runs; otherwise the progress value is ignored.
    EXPECT_EQ (analyzeButtonText (true, 0.5f), "ANALYZE 50%");
    EXPECT_EQ (analyzeButtonText (true, 0.0f), "ANALYZE 0%");
    EXPECT_EQ (analyzeButtonText (false, 0.7f), "ANALYZE");
}

TEST (EditorTexts, LampsFollowTheLearnedClassElseTheHitLabel)
{
    // A learned class other than 0 wins over the label; otherwise only the three hit labels light
    // a lamp, and any other label gives 0.
    EXPECT_EQ (lampHitClass (2, "Kick"), 2);
    EXPECT_EQ (lampHitClass (0, "Kick"), 1);
    EXPECT_EQ (lampHitClass (0, "Snare"), 2);
    EXPECT_EQ (lampHitClass (0, "Hi-hat"), 3);
    EXPECT_EQ (lampHitClass (0, "Inward K"), 0);
    EXPECT_EQ (lampHitClass (0, "None"), 0);
    // With no class being learned, the status line lists all three classes; when nothing is
    // running it is empty.
    EXPECT_EQ (learnStatusLine (true, 2), "Analyzing Snare transients...");
    EXPECT_EQ (learnStatusLine (true, 0), "Listening for Kick / Snare / Hi-Hat...");
    EXPECT_EQ (learnStatusLine (false, 1), "");
}

TEST (EditorTexts, GuideAndChangelogHoldTheirItemsInOrder)
{
    EXPECT_STREQ (guideTitle, "MIX & MASTER GUIDE");
    EXPECT_STREQ (guideSubtitle, "Recorded beatbox mix bus. For live stage use HALVEX.");
    juce::StringArray titles;
    for (const auto& item : guideItems)
        titles.add (item.title);
    EXPECT_EQ (titles.joinIntoString ("|"), "SMACK|LOUD|WIDTH|AIR|ROOM|LIVE|FLAVOUR|SUB|DETAIL|MIX PRESETS|MATCH|"
                                            "LUFS METER|ANALYZE|OUTPUT TARGET|MIC PRESET|EQ (3 BANDS)|SESSION");
    // fromUTF8 on both sides, so the dash is compared as a character, not as its bytes.
    EXPECT_EQ (juce::String::fromUTF8 (guideItems[4].text),
               juce::String::fromUTF8 (
                   u8"Compact view macro for Flavour reverb \u2014 subtle mix glue and space (default ~20%)."));

    // The changelog is one string, split into lines here; its first, ninth, thirteenth and last
    // lines are checked.
    const auto lines = juce::StringArray::fromLines (changelogList());
    ASSERT_EQ (lines.size(), 17); // the original items, then the session's four
    EXPECT_EQ (lines[0], juce::String::fromUTF8 (u8"- Product focus: mix and master only \u2014 not a live PA plugin"));
    EXPECT_EQ (lines[8], "- Click-free module bypass crossfades (~20 ms) on EQ / DYN / SAT / REV / WIDTH / LIM");
    EXPECT_EQ (lines[12], "- AU validation fixes and clearer plugin identity in DAW browsers");
    EXPECT_EQ (lines[16], "- LUFS meter resets on a click and when the host starts playing");
}

//==============================================================================
TEST_F (EditorTest, ExactlyTheExplainedControlsCarryTheirTooltips)
{
    // Every named control that can carry a tooltip is counted if its tooltip is not empty.
    int withTooltip = 0;
    forEachControl (
        [&withTooltip] (juce::Component& control)
        {
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&control);
                client && client->getTooltip().isNotEmpty())
                ++withTooltip;
        });
    EXPECT_EQ (withTooltip, 57); // 50 controls, the session row's six and the LUFS meter

    // The empty entries check that those controls carry no tooltip at all. Each sample ID must be
    // a tooltip client, since the cast below is dereferenced unchecked.
    const std::pair<const char*, juce::String> samples[] {
        { "cupped", "On when you cup the mic: less mud, more top end." },
        { "punchknobon", "Enable/disable transient shaper (Attack / Sustain sliders below)." },
        { "fbfreq2", "Sweep to pick a notch centre, or slide left for Off." },
        { "revflavourwidth", "Stereo width for this reverb tail only (0% = mono tail, 100% = widest). Independent "
                             "from the main WIDTH control." },
        { "button.ANALYZE", "Measures 5 seconds of incoming audio (RMS + peak), then sets limiter ceiling, transient "
                            "Attack/Sustain, and Output Target for YouTube -14 LUFS." },
        { "loudnessmatch", juce::String::fromUTF8 (u8"Mix/master: bidirectional loudness assist toward Output Target "
                                                   u8"(\u00b16 dB, limiter-safe).") },
        { "factorypreset", "SM58 mix/master factory presets." },
        { "path.adaptmix",
          "Adaptive Hit modulation depth (duplicate of ENGINE). Only active when Adaptive Hit is on." },
        { "gate", "" },
        { "adaptmix", "" },
        { "button.SAVE", "" },
    };
    for (const auto& [id, expected] : samples)
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (find (id))->getTooltip(), expected) << id;
}

//==============================================================================
// Timed actions.
TEST_F (EditorTest, CaptureAndLearnButtonsSendTheirRequestsWithoutAMessage)
{
    // Each button only raises its request on the processor; the status line stays empty, since
    // nothing has been heard yet.
    click ("button.CALIBRATE");
    EXPECT_TRUE (processor.isCalibrationRequested());
    click ("button.ANALYZE");
    EXPECT_TRUE (processor.isAnalysisRequested());
    EXPECT_EQ (editor->getStatusMessage(), "");
}

TEST_F (EditorTest, ALearningRunThatHeardNothingSaysSo)
{
    // Blocks of 480 samples at 48 kHz are 10 ms, so 700 of them make the 7 s that cover the run's
    // 6 s time-out.
    processor.prepareToPlay (48000.0, 480);
    setParameter ("chainmode", 1.0f);
    click ("button.LEARN KICK");
    juce::AudioBuffer<float> silence (2, 480);
    juce::MidiBuffer midi;
    bool learning = false;
    for (int block = 0; block < 700; ++block) // 7 s, past the run's 6 s time-out
    {
        silence.clear();
        processor.processBlock (silence, midi);
        // The timer is ticked once for each block, so the editor sees every state the processor
        // publishes, in step with the audio.
        editor->timerCallback();
        // Ever learning, not learning at the end: the run must have started before it timed out.
        learning = learning || processor.getAdaptiveHitLearningClass() == 1;
    }
    ASSERT_TRUE (learning);
    EXPECT_EQ (processor.getAdaptiveHitLearningClass(), 0);
    EXPECT_EQ (processor.getAdaptiveHitLearnedMask(), 0);
    EXPECT_EQ (editor->getStatusMessage(), "No hits heard - nothing learned");
}

TEST_F (EditorTest, StatusMessageLivesItsTicksThenGoes)
{
    // The header button's message, "Loaded Mix Clean preset", differs from the preset menu's
    // "Loaded Mix Clean".
    click ("button.MIX MASTER");
    EXPECT_EQ (editor->getStatusMessage(), "Loaded Mix Clean preset");
    // At 60 Hz, 140 ticks keep the message for about 2.3 s; each tick takes one away.
    EXPECT_EQ (editor->getStatusTicks(), 140);
    for (int tick = 0; tick < 139; ++tick)
        editor->timerCallback();
    EXPECT_EQ (editor->getStatusTicks(), 1);
    editor->timerCallback();
    // The second extra tick checks that the count stops at 0 rather than going below.
    editor->timerCallback();
    EXPECT_EQ (editor->getStatusTicks(), 0);
}

/** Every parameter's raw value, to compare whole states. */
std::vector<float> rawValues (QuorinProcessor& processor)
{
    // Normalised values in the processor's parameter order, so two processors of this class
    // compare item by item.
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

struct PresetCase
{
    int comboId;
    void (QuorinProcessor::*load)();
    const char* message;
};

TEST_F (EditorTest, FactoryPresetsLoadThroughTheComboAndButtons)
{
    // Mix Clean comes last: the menu opens on it, and selecting the ID already chosen would change
    // nothing, so each selection here is a change.
    const PresetCase cases[] {
        { 2, &QuorinProcessor::loadMixYouTubePunchPreset, "Loaded YT Punch" },
        { 3, &QuorinProcessor::loadMixStreamingSafePreset, "Loaded Streaming Safe" },
        { 4, &QuorinProcessor::loadMixMinimalPreset, "Loaded Minimal" },
        { 1, &QuorinProcessor::loadMixCleanPreset, "Loaded Mix Clean" },
    };
    auto& combo = control<juce::ComboBox> ("factorypreset");
    for (const auto& c : cases)
    {
        // A fresh processor with the same preset loaded directly gives the values expected.
        QuorinProcessor reference;
        (reference.*c.load)();
        // smack is moved first, so the preset has to overwrite a changed value rather than find it
        // already matching.
        setParameter ("smack", 0.99f);
        combo.setSelectedId (c.comboId, juce::sendNotificationSync);
        EXPECT_EQ (rawValues (processor), rawValues (reference)) << c.message;
        EXPECT_EQ (editor->getStatusMessage(), c.message);
    }

    QuorinProcessor tight;
    tight.loadBeatboxTightPreset();
    // LIVE TIGHT loads Beatbox Tight, which is not in the Mix preset menu.
    click ("button.LIVE TIGHT");
    EXPECT_EQ (rawValues (processor), rawValues (tight));
    EXPECT_EQ (editor->getStatusMessage(), "Loaded factory preset: Beatbox Tight");
}

TEST_F (EditorTest, ProfilesSaveLoadAndRenameInTheSelectedSlot)
{
    auto& profiles = control<juce::ComboBox> ("profile");
    auto& load = control<juce::TextButton> ("button.LOAD");
    auto& name = control<juce::TextEditor> ("presetname");

    // ID 2 is slot index 1, which the processor names "Profile 2".
    profiles.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (name.getText(), "Profile 2");
    // The LOAD button's enablement follows whether the slot holds a profile, and is updated on a
    // timer tick.
    editor->timerCallback();
    EXPECT_FALSE (load.isEnabled());

    setParameter ("smack", 0.25f);
    click ("button.SAVE");
    EXPECT_EQ (editor->getStatusMessage(), "Saved to Profile 2");
    // The processor counts slots from 0, so the profile saved to "Profile 2" is held in slot 1.
    EXPECT_TRUE (processor.hasUserProfile (1));
    editor->timerCallback();
    EXPECT_TRUE (load.isEnabled());

    setParameter ("smack", 0.8f);
    click ("button.LOAD");
    EXPECT_EQ (editor->getStatusMessage(), "Loaded Profile 2");
    EXPECT_NEAR (realValue ("smack"), 0.25f, 1.0e-6f);

    // A slot that holds nothing changes nothing and says so.
    profiles.setSelectedId (3, juce::sendNotificationSync);
    const auto before = rawValues (processor);
    // onClick is called directly, so the handler runs at once, whatever the button's enablement.
    load.onClick();
    EXPECT_EQ (editor->getStatusMessage(), "Profile 3 is empty");
    EXPECT_EQ (rawValues (processor), before);

    // A typed name is kept as it is; an empty one falls back to the slot's default name; one of
    // 300 characters is cut to 30.
    const std::pair<juce::String, juce::String> renames[] {
        { "Tight Mix", "Tight Mix" },
        { "", "Profile 3" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 30) },
    };
    for (const auto& [typed, kept] : renames)
    {
        name.setText (typed, false);
        click ("button.RENAME");
        EXPECT_EQ (processor.getUserProfileName (2), kept);
        EXPECT_EQ (name.getText(), kept);
        EXPECT_EQ (editor->getStatusMessage(), "Renamed slot to " + kept);
        // The menu's item text changes only on a tick, so one is run before that check.
        editor->timerCallback();
        EXPECT_EQ (profiles.getItemText (2), kept);
    }
    // Renaming slot 2 leaves the name of slot 1 alone.
    EXPECT_EQ (processor.getUserProfileName (1), "Profile 2");
}

TEST_F (EditorTest, HitLampLightsOnAConfidentHitAndFades)
{
    // The published fields are written directly, and the tick that follows reads them.
    processor.published.hit.hitClass = 2;
    processor.published.hit.confidence = 0.3f;
    editor->timerCallback();
    // A confidence of 0.3 lights its class's lamp fully and leaves the others dark.
    EXPECT_EQ (editor->getHitLamp (2), 1.0f);
    EXPECT_EQ (editor->getHitLamp (1), 0.0f);

    processor.published.hit.confidence = 0.2f;
    for (int tick = 0; tick < 5; ++tick)
        editor->timerCallback();
    // At 0.2 the lamp is not lit again and fades by a factor of 0.86 on each tick: after five
    // ticks 0.86^5 is about 0.470.
    EXPECT_NEAR (editor->getHitLamp (2), std::pow (0.86f, 5.0f), 1.0e-5f);
}

TEST_F (EditorTest, CaptureButtonsMirrorThePublishedProgress)
{
    // The published state is written directly and the timer ticked by hand, so the buttons are
    // checked without any audio.
    auto& analyze = control<juce::TextButton> ("button.ANALYZE");
    auto& calibrate = control<juce::TextButton> ("button.CALIBRATE");
    processor.published.analysis.running = true;
    processor.published.analysis.progress = 0.5f;
    processor.published.calibration.running = true;
    editor->timerCallback();
    EXPECT_EQ (analyze.getButtonText(), "ANALYZE 50%");
    EXPECT_TRUE (analyze.getToggleState());
    EXPECT_TRUE (calibrate.getToggleState());
    // While calibration runs, the learn status line shows the listening text, as learnStatusLine
    // does with nothing being learned.
    EXPECT_EQ (editor->getLearnStatusText(), "Listening for Kick / Snare / Hi-Hat...");

    processor.published.analysis.running = false;
    processor.published.calibration.running = false;
    editor->timerCallback();
    EXPECT_EQ (analyze.getButtonText(), "ANALYZE");
    EXPECT_FALSE (analyze.getToggleState());
    EXPECT_FALSE (calibrate.getToggleState());
    EXPECT_EQ (editor->getLearnStatusText(), "");
}

TEST_F (EditorTest, GuideAndChangelogPanelsCoverTheWindowWhenOpened)
{
    // Canvas points inside the guide's panel and inside the changelog's panel, clear of any text.
    const auto pixelAt = [this] (float canvasX, float canvasY)
    {
        // A fresh snapshot is taken for each point, after the clicks before it.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        // Canvas points are turned into window pixels by the window's scale; at the default 1080
        // px width that is 0.870968, so (60, 400) lands on pixel (52, 348). No offset is added,
        // since at the default size the canvas sits at 0, 0.
        const auto scale = static_cast<float> (editor->getWidth()) / Editor::canvasWidth;
        return image.getPixelAt (juce::roundToInt (canvasX * scale), juce::roundToInt (canvasY * scale)).getARGB();
    };
    constexpr juce::uint32 guidePanel = 0xff0c0e12, changelogPanel = 0xff10151c;

    // Each panel's colour is checked to be absent before its button is clicked and present after,
    // so no other drawing can pass for it.
    EXPECT_NE (pixelAt (60.0f, 400.0f), guidePanel);
    click ("button.INFO");
    EXPECT_EQ (pixelAt (60.0f, 400.0f), guidePanel);
    EXPECT_NE (pixelAt (110.0f, 700.0f), changelogPanel);
    click ("button.UPDATES");
    EXPECT_EQ (pixelAt (110.0f, 700.0f), changelogPanel);
    // INFO closes the guide along with the changelog.
    click ("button.INFO");
    EXPECT_NE (pixelAt (60.0f, 400.0f), guidePanel);
}

struct CaptureCase
{
    // The case's test name.
    const char* name;
    float chainMode; // the button shows in Mix (ANALYZE) or Live (CALIBRATE)
    const char* buttonId;
    // Each function reads a capture's state from the processor's readings, so one test body serves
    // both captures.
    bool (*running) (const Readings&);
    bool (*done) (const Readings&);
    // A text the button must show at some point during the run.
    const char* halfwayText;
    // Each parameter ID with the reading whose value it must take once the capture is done.
    std::vector<std::pair<const char*, float (*) (const Readings&)>> appliedResults;
};

// Not built on EditorTest: each case prepares its own processor and sets the chain mode before the
// editor opens.
class CaptureTest : public testing::TestWithParam<CaptureCase>
{
};

TEST_P (CaptureTest, WithAudioPlayingShowsProgressThenAppliesItsResults)
{
    const auto& c = GetParam();
    QuorinProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    auto& mode = *processor.parameters.getParameter ("chainmode");
    // Set before the editor opens, so the editor starts in the mode in which the capture's button
    // shows.
    mode.setValueNotifyingHost (mode.convertTo0to1 (c.chainMode));
    auto editor = openEditor (processor);
    auto* button = dynamic_cast<juce::Button*> (editor->findControl (c.buttonId));
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());
    button->triggerClick();
    runPendingMessages();

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    juce::Random random (3);
    juce::StringArray texts;
    bool litWhileRunning = false;
    // Each 10 ms block opens with a 120-sample burst at 0.8 and goes on at 0.05, so every block
    // holds a loud onset for the capture to hear.
    for (int block = 0; block < 600; ++block) // 6 s of loud noise bursts
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 480; ++n)
                buffer.setSample (ch, n, (n < 120 ? 0.8f : 0.05f) * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
        editor->timerCallback();
        // Each distinct text is kept once, so a label shown only briefly, such as the halfway
        // percentage, is still caught.
        texts.addIfNotAlreadyThere (button->getButtonText());
        // Holds the toggle state from the last block in which the capture ran.
        if (c.running (processor.readings()))
            litWhileRunning = button->getToggleState();
    }
    // A final turn and tick let the editor apply what the capture published at its end.
    runPendingMessages();
    editor->timerCallback();

    EXPECT_TRUE (texts.contains (c.halfwayText)) << texts.joinIntoString (", ");
    EXPECT_TRUE (litWhileRunning);
    EXPECT_TRUE (c.done (processor.readings()));
    EXPECT_FALSE (button->getToggleState());
    // When done, the button shows the part of its ID after the first dot, so "button.ANALYZE" must
    // read "ANALYZE".
    EXPECT_EQ (button->getButtonText(), button->getComponentID().fromFirstOccurrenceOf (".", false, false));
    // Each applied parameter must hold the capture's reading to within 0.01.
    for (const auto& [id, reading] : c.appliedResults)
        EXPECT_NEAR (processor.parameters.getRawParameterValue (id)->load(), reading (processor.readings()), 0.01f)
            << id;
}

// A muted input (the standalone's default): the capture changes no parameter, and the editor says so
// in its status message and in the capture's own report.
TEST_P (CaptureTest, WithTheInputMutedSaysNothingWasHeardAndChangesNothing)
{
    const auto& c = GetParam();
    QuorinProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    auto& mode = *processor.parameters.getParameter ("chainmode");
    mode.setValueNotifyingHost (mode.convertTo0to1 (c.chainMode));
    auto editor = openEditor (processor);
    auto* button = dynamic_cast<juce::Button*> (editor->findControl (c.buttonId));
    ASSERT_NE (button, nullptr);
    std::vector<float> before;
    for (auto* parameter : processor.getParameters())
        before.push_back (parameter->getValue());

    button->triggerClick();
    runPendingMessages();
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int block = 0; block < 600; ++block)
    {
        // Every block is silence, so the capture hears nothing for the whole 6 s.
        buffer.clear();
        processor.processBlock (buffer, midi);
        editor->timerCallback();
    }
    runPendingMessages();

    EXPECT_TRUE (c.done (processor.readings()));
    // The status message has no full stop; the capture's report line ends with one.
    EXPECT_EQ (editor->getStatusMessage(), juce::String ("No input heard - nothing changed"));
    EXPECT_EQ (analysisOutcomeLine (true), juce::String ("No input heard - nothing changed."));
    std::vector<float> after;
    for (auto* parameter : processor.getParameters())
        after.push_back (parameter->getValue());
    // Compared exactly: a muted capture must not change any parameter, not even by rounding.
    EXPECT_EQ (after, before);
}

// Analyze shows in the Mix chain mode and sets the limiter ceiling; Calibrate shows in Live, keeps
// its plain label while it runs, and sets gate, loudness and smart.
INSTANTIATE_TEST_SUITE_P (
    EditorCapture, CaptureTest,
    testing::Values (CaptureCase { "Analyze",
                                   0.0f,
                                   "button.ANALYZE",
                                   [] (const Readings& r) { return r.analysis.running; },
                                   [] (const Readings& r) { return r.analysis.done; },
                                   "ANALYZE 50%",
                                   { { "limiterceiling", [] (const Readings& r) { return r.analysis.ceilingDb; } } } },
                     CaptureCase { "Calibrate",
                                   1.0f,
                                   "button.CALIBRATE",
                                   [] (const Readings& r) { return r.calibration.running; },
                                   [] (const Readings& r) { return r.calibration.done; },
                                   "CALIBRATE",
                                   { { "gate", [] (const Readings& r) { return r.calibration.gate; } },
                                     { "loudness", [] (const Readings& r) { return r.calibration.loudness; } },
                                     { "smart", [] (const Readings& r) { return r.calibration.smart; } } } }),
    [] (const testing::TestParamInfo<CaptureCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EditorLifetime, AutomatingEveryParameterWithTheEditorOpenWhileAudioRuns)
{
    QuorinProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::thread audio (
        [&]
        {
            // This buffer belongs to the audio thread alone; the main thread only writes
            // parameters and runs the editor.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (11);
            while (running.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < buffer.getNumSamples(); ++n)
                        buffer.setSample (ch, n, random.nextFloat() * 0.6f - 0.3f);
                processor.processBlock (buffer, midi);
            }
        });

    // On a screen (the editor_on_screen test runs this on a headless X server) the window is shown
    // and really painted; the window manager's atoms must exist before the framework looks them up.
    const bool onScreen = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    // Only with a display: headless runs keep the editor off screen.
    if (onScreen)
        createWindowManagerAtoms();
    auto editor = openEditor (processor);
    if (onScreen)
    {
        // Putting the editor on the desktop gives it a real window peer, so painting and the
        // window manager take part.
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
    }
    // Its own seed, apart from the audio noise's, so the same parameter values are written on
    // every run.
    juce::Random random (5);
    for (int round = 0; round < 3; ++round)
    {
        // Every parameter gets a random normalised value, with audio running; the loop run after
        // each round lets the editor catch up with all of them.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        runMessagesFor (50);
    }
    // Painting the whole editor once more after the last round draws every control at its random
    // values, even with no display.
    editor->createComponentSnapshot (editor->getLocalBounds());
    editor.reset();
    runPendingMessages();

    running = false;
    audio.join();
    // The editor closed through CloseAsHost, so the processor must report none.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
} // namespace
