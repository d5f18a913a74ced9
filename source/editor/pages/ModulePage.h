#pragma once

#include "editor/CanvasLayer.h"
#include "editor/ControlBinder.h"
#include "editor/EditorView.h"

#include <vector>

/** One of the advanced view's module pages: a panel under the header with the page's title and a
    hint, and rows cut one under another from the page's area, each a label with its control. */
class ModulePage : public CanvasLayer
{
public:
    ModulePage (juce::AudioProcessorValueTreeState&, juce::LookAndFeel& sliderLook, const char* title);

    /** Enables, shows and fades the page's controls for the view. */
    virtual void show (const ViewState&) = 0;
    /** Follows what changes over time (the timer's pace). */
    virtual void tick() {}

    void paint (juce::Graphics&) override;

protected:
    /** Where a page's rows put their labels and controls. */
    struct Columns
    {
        int labelX, labelWidth, controlX, controlWidth;
    };
    static constexpr Columns standardColumns { 82, 126, 494, 360 };
    static constexpr int labelHeight = 28;

    /** The page's area from `top` down, for its rows to be cut from. */
    static juce::Rectangle<int> rowsFrom (int top) { return { 0, top, canvas::width, canvas::height - top }; }
    /** Cuts a row of `pitch` off the top of `rows`, with its label in the label column; returns the
        control's place in the control column. */
    juce::Rectangle<int> cutRow (juce::Rectangle<int>& rows, int pitch, const char* label, int controlHeight,
                                 const Columns& = standardColumns);
    /** A label drawn with the rows (their font and colour) at a place of its own. */
    void addRowLabel (const char* label, juce::Rectangle<int> area);
    /** Drops the row labels before the page lays itself out again. */
    void clearRowLabels() { rowLabels.clear(); }

    /** What the page draws over its panel besides its rows' labels. */
    virtual void paintContent (juce::Graphics&) {}
    /** The page's panel, title and hint; the Control page draws its title over its controls instead. */
    virtual void paintPanel (juce::Graphics&);

    static constexpr const char* hint = "Click the same module again to close it, or select another module to switch.";
    const char* const title;

    juce::AudioProcessorValueTreeState& parameters;
    ControlBinder binder;

private:
    struct RowLabel
    {
        const char* text;
        juce::Rectangle<int> area;
    };

    std::vector<RowLabel> rowLabels;
};
