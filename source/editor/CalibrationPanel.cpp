/*
 * Draws the calibration panel in one of three states taken from the shared readings: a hint before
 * any run, progress with three hit lamps while calibration runs, or the learned settings or a
 * nothing-heard notice once done. tick() must run regularly. It decays and relights the lamps,
 * rebuilds the status line that paintRun() shows and sets visibility, which show() also sets from
 * the view's chosen flag. Lamps are indexed by hit class 1 to 3 and labelled K, S and H.
 */
#include "editor/CalibrationPanel.h"

#include "editor/EditorDrawing.h"
#include "editor/EditorFonts.h"
#include "editor/EditorTexts.h"

namespace
{
using Rect = juce::Rectangle<int>;

const Rect panelArea { 34, 662, 346, 94 };
// Each tick scales every lamp by this, so a lit lamp falls to about 0.22 after ten ticks without a
// new hit.
constexpr float lampDecay = 0.86f;
constexpr float lampConfidence = 0.24f;
constexpr juce::uint32 hintText = 0xff9399a4;
constexpr juce::uint32 rerunText = 0xff5f6772;

// A row across the panel, inset 12 pixels on each side, at an absolute y.
Rect line (int y, int height) { return { panelArea.getX() + 12, y, panelArea.getWidth() - 24, height }; }
} // namespace

CalibrationPanel::CalibrationPanel (const ReadingsSource& source, const HitTeaching& hitTeaching)
    : readingsSource (source), hits (hitTeaching)
{
    setVisible (false);
}

void CalibrationPanel::show (const ViewState& state)
{
    chosen = state.calibrationPanelChosen;
    // The panel stays visible while a run is in progress even when not chosen.
    setVisible (chosen || readingsSource.readings().calibration.running);
}

void CalibrationPanel::tick()
{
    updateHitLamps();
    setVisible (chosen || readingsSource.readings().calibration.running);
    // Every tick, shown or not, so the window's redraws fall alike whatever the panel shows.
    repaintCanvasArea (panelArea);
}

float CalibrationPanel::getHitLamp (int hitClass) const
{
    // Classes outside 1 to 3 read as an unlit lamp.
    return hitClass >= 1 && hitClass <= 3 ? lamps[static_cast<size_t> (hitClass - 1)] : 0.0f;
}

void CalibrationPanel::updateHitLamps()
{
    const auto hitClass = lampHitClass (hits.getAdaptiveHitLearningClass(), hits.getAdaptiveHitLabel());
    for (auto& lamp : lamps)
        lamp = juce::jmax (0.0f, lamp * lampDecay);
    // The relight comes after the decay, so a confident hit shows its lamp at full brightness on
    // this tick.
    if (readingsSource.readings().hit.confidence > lampConfidence && hitClass >= 1 && hitClass <= 3)
        lamps[static_cast<size_t> (hitClass - 1)] = 1.0f;
    learnStatusText = learnStatusLine (readingsSource.readings().calibration.running, hitClass);
}

void CalibrationPanel::paint (juce::Graphics& g)
{
    const auto calibration = readingsSource.readings().calibration;
    fillRounded (g, panelArea, 6.0f, juce::Colour (palette::panel));
    // A running calibration takes precedence over a finished result.
    if (calibration.running)
        paintRun (g);
    else if (calibration.done)
        paintResult (g);
    else
    {
        g.setFont (makeUiFont (12.5f, false));
        g.setColour (juce::Colour (hintText));
        g.drawMultiLineText ("Press CALIBRATE and beatbox 4 sec.\nAuto-sets Gate, Loud and Smart.\n"
                             "Tip: keep your normal performance volume.",
                             46, 680, 322);
    }
}

void CalibrationPanel::paintRun (juce::Graphics& g) const
{
    const auto progress = readingsSource.readings().calibration.progress;
    drawText (g, "LISTENING " + wholePercent (progress), line (670, 20), makeHeadlineFont (14.0f), palette::orange);
    drawText (g, "Keep beatboxing in your normal volume.", line (692, 18), makeUiFont (12.0f, false), hintText);
    // An empty status line is replaced by a generic prompt.
    drawText (g, learnStatusText.isEmpty() ? juce::String ("Listening for kick/snare/hi-hat...") : learnStatusText,
              line (710, 16), makeUiFont (11.5f, false), palette::softText);

    constexpr std::array<const char*, 3> lampNames { "K", "S", "H" };
    for (size_t i = 0; i < lamps.size(); ++i)
    {
        const int x0 = 46 + 68 * static_cast<int> (i);
        fillRounded (g, { x0, 726, 62, 16 }, 6.0f, juce::Colour (palette::track));
        // A lamp of 0 gives alpha 0.12 and a lamp of 1 gives 1.0, so unlit lamps stay faintly
        // visible; jlimit keeps the alpha in range for any lamp value.
        g.setColour (juce::Colour (palette::blue).withAlpha (juce::jlimit (0.08f, 1.0f, 0.88f * lamps[i] + 0.12f)));
        g.fillEllipse (static_cast<float> (x0 + 4), 729.0f, 9.0f, 9.0f);
        drawText (g, lampNames[i], { x0 + 16, 726, 44, 16 }, makeUiFont (10.5f, true), 0xffced6e1);
    }
    // The bar shows the same fraction the headline prints as a percentage.
    drawProgressBar (g, line (738, 6), progress, 0);
}

void CalibrationPanel::paintResult (juce::Graphics& g) const
{
    const auto calibration = readingsSource.readings().calibration;
    if (calibration.heardNothing)
    {
        drawText (g, "CALIBRATE", line (668, 18), makeHeadlineFont (13.0f), palette::orange);
        drawText (g, nothingHeardText, line (692, 18), makeUiFont (12.0f, false), palette::brightText);
    }
    else
    {
        drawText (g, "CALIBRATED", line (668, 18), makeHeadlineFont (13.0f), palette::blue);
        drawText (g, calibrationAmountsLine (calibration.gate, calibration.loudness, calibration.smart), line (692, 18),
                  makeUiFont (12.0f, false), palette::brightText);
        drawText (g, calibrationLevelsLine (calibration.noiseFloorDb, calibration.peakDb), line (712, 18),
                  makeUiFont (11.0f, false), palette::dimText);
    }
    drawText (g, "Press CALIBRATE to re-run", line (730, 18), makeUiFont (10.5f, false), rerunText);
}
