#pragma once

#include "editor/CanvasLayer.h"
#include "editor/ControlBinder.h"
#include "editor/EditorView.h"
#include "processor/WindowModel.h"

/** The session's own controls, in the row between the header and the pages: UNDO and REDO, the A and
    B settings slots with "A>B", and on the right DRY (held: the dry take at the processed loudness)
    with the reading of how much louder the processed output is. */
class SessionBar : public CanvasLayer
{
public:
    SessionBar (juce::AudioProcessorValueTreeState&, SessionAids&, const ReadingsSource&,
                juce::LookAndFeel& sliderLook);

    /** The guide covers the row. */
    void show (const ViewState&);
    /** Follows the history, the active slot and the loudness difference. */
    void tick();
    void undo();
    void redo();

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void switchTo (int slot);

    SessionAids& sessionAids;
    const ReadingsSource& readingsSource;
    juce::TextButton undoButton, redoButton, slotAButton, slotBButton, copyButton, dryButton;
    ControlBinder binder;
    float shownDifferenceDb = 0.0f;
    bool shownComparing = false;
};
