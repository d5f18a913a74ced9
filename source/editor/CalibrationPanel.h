#pragma once

#include "editor/CanvasLayer.h"
#include "editor/EditorView.h"
#include "processor/WindowModel.h"

/** The panel over CALIBRATE: what to do, the run's progress with a lamp per hit class, or what
    the last run set. It shows while the "i" is on and, in any view, while a run listens. */
class CalibrationPanel : public CanvasLayer
{
public:
    CalibrationPanel (const ReadingsSource&, const HitTeaching&);

    void show (const ViewState&);
    /** Follows the run: the lamps light on confident hits and fade between them. */
    void tick();
    void paint (juce::Graphics&) override;

    /** The hit lamp of a class (1 kick, 2 snare, 3 hi-hat), 1 when lit, fading toward 0. */
    float getHitLamp (int hitClass) const;
    const juce::String& getLearnStatusText() const { return learnStatusText; }

private:
    void updateHitLamps();
    void paintRun (juce::Graphics&) const;
    void paintResult (juce::Graphics&) const;

    const ReadingsSource& readingsSource;
    const HitTeaching& hits;
    bool chosen = false;
    std::array<float, 3> lamps {}; // kick, snare, hi-hat
    juce::String learnStatusText;
};
