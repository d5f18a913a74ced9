/*
 * Keeps an undo and redo history of parameter edits, plus two A/B settings slots, over a JUCE
 * processor's parameters. Each step lists the per-parameter before and after normalised values,
 * found by comparing a snapshot taken when the step opens with one taken when it closes. Gesture
 * callbacks and recordAsOneStep open and close steps through a nesting counter. The audio thread's
 * capture keeps its own snapshots under an atomic state, which the message thread turns into a
 * step at its next use of the history. Writes made by apply are flagged so the listener ignores
 * them.
 */
#include "processor/SessionEditing.h"

namespace
{
// Far more than a session needs; the oldest steps go first.
constexpr size_t maxUndoSteps = 500;
} // namespace

SessionEditing::SessionEditing (juce::AudioProcessor& p) : processor (p)
{
    // Values are read and written by index up to numParameters, so the processor must expose
    // exactly that many parameters.
    jassert (processor.getParameters().size() == numParameters);
    processor.addListener (this);
    startFromCurrentSettings();
}

SessionEditing::~SessionEditing() { processor.removeListener (this); }

//==============================================================================
NormalisedValues SessionEditing::currentValues() const
{
    // Slot settings stay zero for any parameter that is not a RangedAudioParameter.
    NormalisedValues values {};
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        values[static_cast<size_t> (i)] = parameters[i]->getValue();
    return values;
}

SlotSettings SessionEditing::currentSettings() const
{
    SlotSettings settings {};
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            settings[static_cast<size_t> (i)] = ranged->convertFrom0to1 (ranged->getValue());
    return settings;
}

void SessionEditing::applySettings (const SlotSettings& settings)
{
    // Starting from the current values leaves any non-ranged parameter as it is.
    auto values = currentValues();
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            values[static_cast<size_t> (i)] = ranged->convertTo0to1 (settings[static_cast<size_t> (i)]);
    apply (values);
}

std::vector<SessionEditing::Change> SessionEditing::differences (const NormalisedValues& before,
                                                                 const NormalisedValues& after)
{
    std::vector<Change> changes;
    // Floats are compared exactly, so any difference counts, and changes come out in ascending
    // index order.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changes.push_back ({ static_cast<int> (i), before[i], after[i] });
    return changes;
}

void SessionEditing::apply (const NormalisedValues& values)
{
    // The flag is restored when the function returns, so the gesture callbacks these writes
    // trigger are not recorded.
    const juce::ScopedValueSetter<bool> ours (applying, true);
    const auto& parameters = processor.getParameters();
    // A second pass puts back what a parameter's own listener rewrote in the first (the venue moves
    // the loudness macro).
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < numParameters; ++i)
            if (auto* parameter = parameters[i]; parameter->getValue() != values[static_cast<size_t> (i)])
            {
                // As a gesture, so that a host writing automation in touch mode takes the change.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (values[static_cast<size_t> (i)]);
                parameter->endChangeGesture();
            }
}

void SessionEditing::applyChanges (const Step& step, bool forward)
{
    auto values = currentValues();
    for (const auto& change : step.changes)
        values[static_cast<size_t> (change.index)] = forward ? change.after : change.before;
    apply (values);
}

//==============================================================================
void SessionEditing::beginStep()
{
    collectCaptureStep();
    // Only the outermost begin takes the snapshot. With two overlapping gestures the count goes 1,
    // 2, 1, 0, and only the last end compares against the snapshot.
    if (openSteps++ == 0)
        stepBefore = currentValues();
}

void SessionEditing::endStep()
{
    // An end with no open step is ignored.
    if (openSteps == 0 || --openSteps > 0)
        return;
    if (auto changes = differences (stepBefore, currentValues()); ! changes.empty())
        push ({ std::move (changes), false });
}

void SessionEditing::push (Step step)
{
    // A new step makes the redo history unreachable, so it is dropped.
    redoSteps.clear();
    undoSteps.push_back (std::move (step));
    // When a 501st step arrives, the oldest one is erased.
    if (undoSteps.size() > maxUndoSteps)
        undoSteps.erase (undoSteps.begin());
}

void SessionEditing::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    // Gestures arriving on any other thread open no step.
    if (! applying && juce::MessageManager::existsAndIsCurrentThread())
        beginStep();
}

void SessionEditing::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    if (! applying && juce::MessageManager::existsAndIsCurrentThread())
        endStep();
}

//==============================================================================
void SessionEditing::captureWillWrite() noexcept
{
    auto expected = CaptureStep::empty;
    // Going from empty to writing takes the before snapshot. From ready, the uncollected step's
    // before snapshot is kept, so both captures merge into one step. While writing or collecting,
    // nothing happens.
    if (captureState.compare_exchange_strong (expected, CaptureStep::writing))
        captureBefore = currentValues();
    else if (expected == CaptureStep::ready)
        captureState.compare_exchange_strong (expected, CaptureStep::writing); // one step with the uncollected one
}

void SessionEditing::captureWrote() noexcept
{
    if (captureState.load() != CaptureStep::writing)
        return;
    captureAfter = currentValues();
    // The after snapshot is written before ready is published, so the collector, which claims
    // ready, reads finished data.
    captureState.store (CaptureStep::ready);
}

void SessionEditing::collectCaptureStep()
{
    auto expected = CaptureStep::ready;
    if (! captureState.compare_exchange_strong (expected, CaptureStep::collecting))
        return;
    auto changes = differences (captureBefore, captureAfter);
    // Returning to empty lets the next capture take a fresh before snapshot.
    captureState.store (CaptureStep::empty);
    if (! changes.empty())
        push ({ std::move (changes), false });
}

bool SessionEditing::canUndo() noexcept
{
    collectCaptureStep();
    return ! undoSteps.empty();
}

bool SessionEditing::canRedo() noexcept
{
    collectCaptureStep();
    return ! redoSteps.empty();
}

void SessionEditing::undo() { moveStep (undoSteps, redoSteps, false); }

void SessionEditing::redo() { moveStep (redoSteps, undoSteps, true); }

void SessionEditing::moveStep (std::vector<Step>& from, std::vector<Step>& to, bool forward)
{
    collectCaptureStep();
    // While a step is open, undo and redo do nothing, since their writes would fall inside that
    // step's snapshots.
    if (from.empty() || openSteps > 0)
        return;
    auto step = std::move (from.back());
    from.pop_back();
    // The current settings are stored in the active slot before it flips. Undoing a switch from A
    // to B therefore saves B's settings into slot B, makes A active, and then restores A's values.
    if (step.slotSwitch)
        swapActiveSlot();
    applyChanges (step, forward);
    to.push_back (std::move (step));
}

//==============================================================================
SlotSettings SessionEditing::slotSettings (int slot) const
{
    // Any slot number other than slotB reads slot A.
    return slot == active ? currentSettings() : slots[static_cast<size_t> (slot == slotB ? slotB : slotA)];
}

void SessionEditing::switchToSlot (int slot)
{
    if (slot == active || (slot != slotA && slot != slotB))
        return;
    collectCaptureStep();
    const auto before = currentValues();
    slots[static_cast<size_t> (active)] = currentSettings();
    active = slot;
    applySettings (slots[static_cast<size_t> (slot)]);
    // The step is pushed even when no value changed, so undoing it still switches the slot back.
    push ({ differences (before, currentValues()), true });
}

void SessionEditing::copyAToB()
{
    if (active == slotA)
    {
        // With A active, no parameter changes, so no step is recorded.
        slots[slotB] = currentSettings();
        return;
    }
    // With B active, its slot is read from the parameters themselves, so applying A's stored
    // settings is the copy.
    recordAsOneStep ([this] { applySettings (slots[slotA]); });
}

void SessionEditing::swapActiveSlot()
{
    slots[static_cast<size_t> (active)] = currentSettings();
    active = 1 - active;
}

void SessionEditing::restoreSlots (const SlotSettings& a, const SlotSettings& b, int activeSlot)
{
    slots = { a, b };
    // Any value other than slotB makes A active.
    active = activeSlot == slotB ? slotB : slotA;
}

void SessionEditing::startFromCurrentSettings()
{
    const auto settings = currentSettings();
    restoreSlots (settings, settings, slotA);
    undoSteps.clear();
    redoSteps.clear();
}
