/*
 * Builds the top bar's buttons, forwards their clicks to callbacks set by the owner, and mirrors
 * the view state back onto them. Every button flips its toggle when clicked. show then overwrites
 * page toggles, UPDATES and labels from the ViewState without notification, so the state the owner
 * computes is what stays on screen. The ? and UPDATES handlers adjust each other's toggles before
 * reporting guide and changelog together.
 */
#include "editor/HeaderBar.h"

#include "editor/EditorDrawing.h"

namespace
{
constexpr std::array<const char*, 5> pageButtonTexts { "ENGINE", "OUTPUT", "EQ", "REVERB", "CONTROL" };
// This array shares its index with pageButtonTexts, so pageButtons[i] shows pageButtonTexts[i] and
// reports pages[i] when clicked.
constexpr std::array<FocusModule, 5> pages { FocusModule::Engine, FocusModule::Output, FocusModule::Eq,
                                             FocusModule::Reverb, FocusModule::Control };
} // namespace

HeaderBar::HeaderBar (juce::AudioProcessorValueTreeState& parameters, juce::LookAndFeel& sliderLook)
    : binder (*this, parameters, sliderLook)
{
    const juce::Colour orange (palette::orange), blue (palette::blue), plain (palette::brightText);
    binder.button (showAdvancedButton, "SHOW ADVANCED", orange, plain);
    // Constructed in the order ENGINE, OUTPUT, CONTROL, EQ, REVERB.
    for (size_t page : { 0, 1, 4, 2, 3 })
        binder.button (pageButtons[page], pageButtonTexts[page], orange, plain);
    binder.button (infoButton, "?", orange, plain);
    infoButton.setComponentID ("button.INFO");
    binder.button (updatesButton, "UPDATES", blue, blue);

    // Because clicking flips the toggle before onClick runs, the handlers below read the new
    // state.
    for (auto* button : { &showAdvancedButton, &pageButtons[0], &pageButtons[1], &pageButtons[2], &pageButtons[3],
                          &pageButtons[4], &infoButton, &updatesButton })
        button->setClickingTogglesState (true);

    showAdvancedButton.onClick = [this] { onAdvancedChanged (showAdvancedButton.getToggleState()); };
    for (size_t i = 0; i < pages.size(); ++i)
        pageButtons[i].onClick = [this, page = pages[i]] { onPageClicked (page); };
    infoButton.onClick = [this]
    {
        // Pressing ? always drops the changelog, so onGuideChanged reports changelog as false.
        updatesButton.setToggleState (false, juce::dontSendNotification);
        onGuideChanged (infoButton.getToggleState(), false);
    };
    // The changelog opens in the guide and closes it again.
    updatesButton.onClick = [this]
    {
        // Turning UPDATES on turns ? on too, and turning it off clears ? only if it was on. With
        // the guide closed, pressing UPDATES sends (true, true); pressing it again sends (false,
        // false).
        const bool changelog = updatesButton.getToggleState();
        if (changelog || infoButton.getToggleState())
            infoButton.setToggleState (changelog, juce::dontSendNotification);
        onGuideChanged (infoButton.getToggleState(), changelog);
    };
}

void HeaderBar::show (const ViewState& state)
{
    // The label follows advancedChosen, the user's choice, rather than advanced, which reads false
    // while the guide is open.
    showAdvancedButton.setButtonText (state.advancedChosen ? "HIDE ADVANCED" : "SHOW ADVANCED");
    for (size_t i = 0; i < pages.size(); ++i)
    {
        // Page buttons only appear in the advanced view; at most one matches state.page, which is
        // None outside that view.
        pageButtons[i].setVisible (state.advanced);
        pageButtons[i].setToggleState (state.page == pages[i], juce::dontSendNotification);
    }
    // While the guide is open the ? reads X, and the same button closes it.
    infoButton.setButtonText (state.guide ? "X" : "?");
    updatesButton.setToggleState (state.changelog, juce::dontSendNotification);
    binder.fadeByState();
}

void HeaderBar::resized()
{
    showAdvancedButton.setBounds (34, 18, 156, 28);
    // The four page buttons sit 106 pixels apart from x 346, so the fourth is at 346 + 318 = 664;
    // the wider CONTROL button is placed on its own at 770.
    for (size_t i = 0; i < 4; ++i)
        pageButtons[i].setBounds (346 + 106 * static_cast<int> (i), 20, 98, 24);
    pageButtons[4].setBounds (770, 20, 124, 24);
    updatesButton.setBounds (1064, 18, 90, 24);
    infoButton.setBounds (1158, 18, 54, 24);
}
