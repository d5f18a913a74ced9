#pragma once

#include "editor/CanvasLayer.h"
#include "editor/EditorView.h"

/** A short message in the advanced knob view's corner that fades as it goes. */
class StatusToast : public CanvasLayer
{
public:
    /** Timer ticks a message stays on screen. */
    static constexpr int lifetimeTicks = 140;

    void showMessage (const juce::String&);
    void show (const ViewState&);
    void tick();
    void paint (juce::Graphics&) override;

    const juce::String& getMessage() const { return message; }
    int getTicksLeft() const { return ticksLeft; }

private:
    bool isShown() const { return view.advanced && view.page == FocusModule::None; }

    juce::String message;
    int ticksLeft = 0;
    ViewState view;
};
