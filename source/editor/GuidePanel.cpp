/*
 * Draws the guide sheet, or the changelog in its place, over a dark veil across the whole canvas.
 * show copies two flags from the view state: whether the panel is visible, and whether the
 * changelog replaces the guide items. paint draws the veil, the sheet, its title and its subtitle.
 * It then hands off to paintChangelog or paintItems according to the copied flag, so paint never
 * needs the view state itself.
 */
#include "editor/GuidePanel.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorTexts.h"

namespace
{
using Rect = juce::Rectangle<int>;

void drawInfoItem (juce::Graphics& g, Rect area, const juce::String& title, const juce::String& body)
{
    // The title takes up to 20 pixels and the body gets what remains below a 4-pixel gap, clamped
    // at zero; for example, a 34-high area leaves the body 10 pixels.
    const auto titleHeight = juce::jmin (area.getHeight(), 20);
    drawText (g, title, area.withHeight (titleHeight), makeHeadlineFont (14.5f), palette::orange);
    drawFittedText (g, body,
                    { area.getX(), area.getY() + titleHeight + 4, area.getWidth(),
                      juce::jmax (area.getHeight() - titleHeight - 4, 0) },
                    makeUiFont (12.5f, false), palette::brightText, juce::Justification::topLeft, 4);
}
} // namespace

void GuidePanel::show (const ViewState& state)
{
    setVisible (state.guide);
    // Only paint reads this flag, so it must be updated on every show for the next paint to pick
    // the right content.
    changelog = state.changelog;
}

void GuidePanel::paint (juce::Graphics& g)
{
    // The veil covers the full canvas, not just the sheet, so every layer beneath is dimmed.
    g.setColour (juce::Colours::black.withAlpha (0.86f));
    g.fillRect (0, 0, canvas::width, canvas::height);
    const Rect sheet { 50, 54, 1140, 732 };
    fillRounded (g, sheet, 14.0f, juce::Colour (palette::panel));
    outlineRounded (g, sheet, 14.0f, 1.4f, juce::Colour (0xff2a313c));
    drawText (g, guideTitle, { 50, 54, 320, 70 }, makeDisplayFont (28.0f), 0xfff3f4f8);
    drawText (g, guideSubtitle, { 370, 64, 820, 50 }, makeUiFont (13.5f, false), 0xff8d97a5,
              juce::Justification::centredRight);
    if (changelog)
        paintChangelog (g);
    else
        paintItems (g);
}

void GuidePanel::paintChangelog (juce::Graphics& g) const
{
    const Rect box { 100, 160, 1040, 590 };
    fillRounded (g, box, 10.0f, juce::Colour (0xff10151c));
    outlineRounded (g, box, 10.0f, 1.0f, juce::Colour (0xff27303a));
    drawText (g, changelogTitle, { 120, 176, 1000, 34 }, makeDisplayFont (24.0f), palette::orange);
    // Two lines: the introduction does not fit on one at this width.
    drawFittedText (g, changelogIntro, { 120, 210, 1000, 44 }, makeUiFont (12.8f, false), 0xff7f8b9a,
                    juce::Justification::topLeft, 2);
    // drawFittedText is allowed at most 22 lines inside this 470-pixel box.
    drawFittedText (g, changelogList(), { 120, 264, 1000, 470 }, makeUiFont (12.2f, false), palette::mutedText,
                    juce::Justification::topLeft, 22);
}

void GuidePanel::paintItems (juce::Graphics& g) const
{
    // Items fill a left column of eight rows, then continue in a right column; for example, item
    // 10 lands at x 632, row 2, y = 142 + 74 * 2 = 290.
    constexpr int leftRows = 8;
    for (size_t i = 0; i < guideItems.size(); ++i)
    {
        const auto index = static_cast<int> (i);
        const auto row = index < leftRows ? index : index - leftRows;
        const auto x = index < leftRows ? 78 : 632;
        // The final item gets a 34-pixel cell instead of 64, which leaves its body 10 pixels below
        // the title and gap.
        const auto last = i + 1 == guideItems.size();
        drawInfoItem (g, { x, 142 + 74 * row, 530, last ? 34 : 64 }, juce::String::fromUTF8 (guideItems[i].title),
                      juce::String::fromUTF8 (guideItems[i].text));
    }
}
