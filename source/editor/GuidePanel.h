#pragma once

#include "editor/CanvasLayer.h"
#include "editor/EditorView.h"

/** The guide ("?") over a veil across the whole canvas, or the changelog (UPDATES) in its place. */
class GuidePanel : public CanvasLayer
{
public:
    GuidePanel() { setVisible (false); }

    void show (const ViewState&);
    void paint (juce::Graphics&) override;

private:
    void paintChangelog (juce::Graphics&) const;
    void paintItems (juce::Graphics&) const;

    bool changelog = false;
};
