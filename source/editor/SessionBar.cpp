/*
 * A row of session controls: UNDO and REDO, the A and B settings slots, A>B, and DRY, which is
 * held to compare, beside a line reporting the processed-over-dry loudness difference. Each button
 * handler changes the session through SessionAids and then calls tick(). tick() pulls the history,
 * the active slot and the compare state back into the buttons, so they always reflect the session
 * rather than their own clicks. tick() also keeps the difference and compare flag last shown, and
 * repaints only the text area when one of them changes. paint() draws those cached values and does
 * not read the meter itself.
 */
#include "editor/SessionBar.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorTexts.h"
#include "processor/SessionEditing.h"

namespace
{
// The text box is shared by tick's repaint and paint. It starts at x 974, just right of the DRY
// button, which ends at 892 + 76 = 968.
const juce::Rectangle<int> differenceArea { 974, 57, 244, 18 };
} // namespace

SessionBar::SessionBar (juce::AudioProcessorValueTreeState& parameters, SessionAids& aids, const ReadingsSource& source,
                        juce::LookAndFeel& sliderLook)
    : sessionAids (aids), readingsSource (source), binder (*this, parameters, sliderLook)
{
    const juce::Colour orange (palette::orange), blue (palette::blue), plain (palette::brightText);
    binder.button (undoButton, "UNDO", orange, plain);
    binder.button (redoButton, "REDO", orange, plain);
    binder.button (slotAButton, "A", blue, plain);
    binder.button (slotBButton, "B", blue, plain);
    binder.button (copyButton, "A>B", orange, plain);
    binder.button (dryButton, "DRY", orange, plain);

    undoButton.setTooltip ("Undo the last change (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z or Ctrl+Y)");
    slotAButton.setTooltip ("Settings A: switch to them, keeping B as it is");
    slotBButton.setTooltip ("Settings B: switch to them, keeping A as it is");
    copyButton.setTooltip ("Copy settings A to B");
    dryButton.setTooltip ("Hold to hear the unprocessed take, delayed and levelled to the processed loudness");

    // Every action calls tick() straight after changing the session, so the enabled and toggle
    // states match the new history and slot in the same call.
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    slotAButton.onClick = [this] { switchTo (SessionEditing::slotA); };
    slotBButton.onClick = [this] { switchTo (SessionEditing::slotB); };
    copyButton.onClick = [this]
    {
        sessionAids.session().copyAToB();
        tick();
    };
    // onStateChange fires on press and on release, so comparing with dry lasts only while the
    // button is held down.
    dryButton.onStateChange = [this] { sessionAids.setComparingWithDry (dryButton.isDown()); };
    // Brings the buttons into line with the session's current state at construction.
    tick();
}

void SessionBar::show (const ViewState& state) { setVisible (! state.guide); }

void SessionBar::undo()
{
    sessionAids.session().undo();
    tick();
}

void SessionBar::redo()
{
    sessionAids.session().redo();
    tick();
}

void SessionBar::switchTo (int slot)
{
    sessionAids.session().switchToSlot (slot);
    tick();
}

void SessionBar::tick()
{
    auto& session = sessionAids.session();
    undoButton.setEnabled (session.canUndo());
    redoButton.setEnabled (session.canRedo());
    // dontSendNotification keeps this sync from firing the slot buttons' onClick and switching
    // slots again.
    slotAButton.setToggleState (session.activeSlot() == SessionEditing::slotA, juce::dontSendNotification);
    slotBButton.setToggleState (session.activeSlot() == SessionEditing::slotB, juce::dontSendNotification);
    dryButton.setToggleState (sessionAids.isComparingWithDry(), juce::dontSendNotification);
    binder.fadeByState();

    // The reading moves in tenths of a dB.
    const float difference = std::round (readingsSource.readings().output.processedOverDryDb * 10.0f) / 10.0f;
    // With rounding to tenths, 3.14 dB is stored as 3.1 and 3.16 as 3.2. A jitter that stays
    // inside one tenth therefore causes no repaint.
    if (difference != shownDifferenceDb || sessionAids.isComparingWithDry() != shownComparing)
    {
        shownDifferenceDb = difference;
        shownComparing = sessionAids.isComparingWithDry();
        repaintCanvasArea (differenceArea);
    }
}

void SessionBar::resized()
{
    undoButton.setBounds (34, 57, 64, 18);
    redoButton.setBounds (102, 57, 64, 18);
    slotAButton.setBounds (184, 57, 30, 18);
    slotBButton.setBounds (216, 57, 30, 18);
    copyButton.setBounds (250, 57, 46, 18);
    dryButton.setBounds (892, 57, 76, 18);
}

void SessionBar::paint (juce::Graphics& g)
{
    // Uses the cached values, so the text always matches what tick last decided to show; it turns
    // orange while comparing.
    drawText (g, processedOverDryLine (shownDifferenceDb, shownComparing), differenceArea, makeUiFont (11.0f, false),
              shownComparing ? palette::orange : palette::mutedText, juce::Justification::centredLeft);
}
