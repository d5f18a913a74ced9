#pragma once

#include "editor/CanvasLayer.h"
#include "editor/ControlBinder.h"
#include "editor/EditorView.h"
#include "processor/WindowModel.h"

#include <functional>

/** The actions along the bottom: CALIBRATE with its "i", ANALYZE, the factory presets, MIX MASTER
    and LIVE TIGHT. ANALYZE moves onto the Engine page while that page is open. */
class Footer : public CanvasLayer
{
public:
    Footer (const WindowModel&, juce::LookAndFeel& sliderLook);

    std::function<void (const juce::String&)> onStatus;
    std::function<void (bool shown)> onCalibrationPanelChanged;

    void show (const ViewState&);
    /** Mirrors the captures on their buttons; a capture that ends having heard nothing says so. */
    void tick();

private:
    void loadFactoryPresetFromCombo();
    /** A factory preset, as one undo step. */
    void loadPreset (void (FactoryPresetLoader::*preset)());

    const ReadingsSource& readingsSource;
    CaptureRequests& captures;
    SessionAids& sessionAids;
    FactoryPresetLoader& presets;
    juce::TextButton calibrateButton, analyzeButton, calibrationInfoButton, mixMasterButton, liveTightButton;
    juce::ComboBox factoryPresetCombo;
    bool wasCalibrating = false, wasAnalyzing = false; // as the last tick saw the captures
    ControlBinder binder;
};
