#pragma once

#include "editor/EditorCanvas.h"
#include "editor/EditorView.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window: the visualizer behind a fixed 1240 x 840 canvas, which it scales uniformly
    to the window, and the 60 Hz timer that drives the canvas. It keeps the view the user chose
    (advanced, page, guide) and hands the canvas the view state once per change. */
class QuorinProcessorEditor : public juce::AudioProcessorEditor,
                              public juce::Timer,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Rotary and linear sliders. */
    class KnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    };

    /** Buttons, toggles, labels, combo boxes and menus. */
    class UiLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
        juce::Font getLabelFont (juce::Label&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getPopupMenuFont() override;
    };

    explicit QuorinProcessorEditor (QuorinProcessor&);
    ~QuorinProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** The standalone application's window title names the version. */
    void parentHierarchyChanged() override;
    void timerCallback() override;
    /** Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. */
    bool keyPressed (const juce::KeyPress&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static constexpr int canvasWidth = canvas::width;
    static constexpr int canvasHeight = canvas::height;
    /** Timer ticks a status message stays on screen, fading as it goes. */
    static constexpr int statusLifetimeTicks = StatusToast::lifetimeTicks;

    /** The control with this component id anywhere in the window, or nullptr. */
    juce::Component* findControl (const juce::String& componentId) const { return canvas.findControl (componentId); }

    // What the timer keeps between ticks, as the window shows it.
    const juce::String& getStatusMessage() const { return canvas.toast.getMessage(); }
    int getStatusTicks() const { return canvas.toast.getTicksLeft(); }
    /** The hit lamp of a class (1 kick, 2 snare, 3 hi-hat), 1 when lit, fading toward 0. */
    float getHitLamp (int hitClass) const { return canvas.calibrationPanel.getHitLamp (hitClass); }
    const juce::String& getLearnStatusText() const { return canvas.calibrationPanel.getLearnStatusText(); }
    float getVisualLevel() const { return visualLevel; }

private:
    ViewState readViewState() const;
    /** Hands the canvas the current view and redraws the window. */
    void applyView();
    void wireViewChoices();
    void setFocusModule (FocusModule);
    void setUpTooltips();
    void updateCanvasTransform();
    void advanceVisualizer();
    void paintVisualizer (juce::Graphics&) const;
    void repaintVisualizerBand();

    QuorinProcessor& audioProcessor;

    KnobLookAndFeel knobLookAndFeel;
    UiLookAndFeel uiLookAndFeel;
    EditorCanvas canvas { audioProcessor.windowModel(), knobLookAndFeel };

    juce::TooltipWindow tooltipWindow { this };

    // Made on the message thread, copied by the listener on any thread.
    juce::Component::SafePointer<QuorinProcessorEditor> safeThis { this };

    // The view the user chose.
    bool showGuide = false;
    bool showChangelog = false;
    bool showCalibrationPanel = false;
    bool advancedView = false;
    FocusModule focusModule = FocusModule::None;

    // The view the canvas was last shown; the timer shows it again only when it changes.
    ViewState laidOutView;

    float uiScale = 1.0f;
    int uiOffsetX = 0, uiOffsetY = 0;
    float visualLevel = 0.0f, visualPhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinProcessorEditor)
};
