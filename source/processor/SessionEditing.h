#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** Every parameter's normalised value (0..1), in the processor's parameter order. */
using NormalisedValues = std::array<float, numParameters>;
/** Every parameter's real value, in the same order: what a slot keeps, exactly as a state says it. */
using SlotSettings = std::array<float, numParameters>;

/** The session's editing aids, which the saved state knows nothing of except the A/B slots: undo and
    redo of what the window, its presets, profiles and captures change (one step per gesture; host
    automation is not recorded), and two settings slots, A and B, to switch between.
    Message thread, except the capture hooks, which the audio thread calls. */
class SessionEditing : private juce::AudioProcessorListener
{
public:
    explicit SessionEditing (juce::AudioProcessor& processor);
    ~SessionEditing() override;

    //==============================================================================
    bool canUndo() noexcept;
    bool canRedo() noexcept;
    void undo();
    void redo();

    /** Runs `change` and records what it did to the parameters as one step. */
    template <typename Change>
    void recordAsOneStep (Change&& change)
    {
        beginStep();
        change();
        endStep();
    }

    /** Around the parameter writes of a capture that completes on the audio thread: they become one
        step, which the message thread collects with its next use of the history. No allocation. */
    void captureWillWrite() noexcept;
    void captureWrote() noexcept;

    //==============================================================================
    static constexpr int slotA = 0, slotB = 1;
    int activeSlot() const noexcept { return active; }
    /** Keeps the current settings in the active slot and brings in the other slot's: one undo step. */
    void switchToSlot (int slot);
    /** Slot B takes slot A's settings (applied at once when B is the active slot). */
    void copyAToB();

    /** The settings a slot holds (the active slot's are the current ones). */
    SlotSettings slotSettings (int slot) const;
    /** For a state being restored, after its settings: both slots and the active one. */
    void restoreSlots (const SlotSettings& a, const SlotSettings& b, int activeSlot);
    /** Both slots hold the current settings, A is active, and the history is empty. */
    void startFromCurrentSettings();

private:
    struct Change
    {
        int index;
        float before, after;
    };
    struct Step
    {
        std::vector<Change> changes;
        bool slotSwitch = false; // undoing it switches back
    };

    void beginStep();
    void endStep();
    void push (Step step);
    /** Takes the last step of `from`, applies it (forward: its after values) and keeps it in `to`. */
    void moveStep (std::vector<Step>& from, std::vector<Step>& to, bool forward);
    void collectCaptureStep();
    NormalisedValues currentValues() const;
    SlotSettings currentSettings() const;
    void apply (const NormalisedValues& values);
    void applySettings (const SlotSettings& settings);
    void applyChanges (const Step& step, bool forward);
    void swapActiveSlot();
    static std::vector<Change> differences (const NormalisedValues& before, const NormalisedValues& after);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

    juce::AudioProcessor& processor;
    std::vector<Step> undoSteps, redoSteps;
    NormalisedValues stepBefore {};
    int openSteps = 0;     // gestures and recorded changes under way (they may overlap)
    bool applying = false; // our own writes are not recorded

    // The capture's step, written by the audio thread and collected by the message thread.
    enum class CaptureStep
    {
        empty,
        writing,
        ready,
        collecting
    };
    std::atomic<CaptureStep> captureState { CaptureStep::empty };
    NormalisedValues captureBefore {}, captureAfter {};

    std::array<SlotSettings, 2> slots {};
    int active = slotA;
};
