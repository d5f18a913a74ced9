/*
 * Builds the canvas from the window model: every part is a layer of full canvas size given the
 * pieces of the model it reads, stacked in the order added. show() passes one ViewState to every
 * part and opens at most the one module page it names, tick() lets each part follow the processor,
 * and paint() draws only the header bar beneath them. Status messages from the output page,
 * control page and footer all go to the toast.
 */
#include "editor/EditorCanvas.h"

#include "editor/EditorDrawing.h"

namespace
{
juce::Component* findDescendant (const juce::Component& root, const juce::String& componentId)
{
    // Depth-first, each child before its own descendants, in the parent's child order; the first
    // match wins, so of two controls with one id the earlier is found.
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == componentId)
            return child;
        if (auto* found = findDescendant (*child, componentId))
            return found;
    }
    return nullptr;
}
} // namespace

EditorCanvas::EditorCanvas (const WindowModel& model, juce::LookAndFeel& sliderLook)
    : titleAndMeter (model.parameters, model.readings, model.sessionAids),
      calibrationPanel (model.readings, model.hits),
      sessionBar (model.parameters, model.sessionAids, model.readings, sliderLook),
      knobDeck (model.parameters, sliderLook), enginePage (model.parameters, model.readings, sliderLook),
      outputPage (model.parameters, model.profiles, model.sessionAids, sliderLook),
      eqPage (model.parameters, sliderLook), reverbPage (model.parameters, sliderLook),
      controlPage (model.parameters, model.hits, sliderLook), footer (model, sliderLook),
      header (model.parameters, sliderLook)
{
    // The canvas takes no clicks itself and may draw past its bounds; its children still receive
    // clicks.
    setInterceptsMouseClicks (false, true);
    setPaintingIsUnclipped (true);
    for (auto* layer : std::initializer_list<juce::Component*> { &titleAndMeter, &calibrationPanel, &sessionBar, &guide,
                                                                 &toast, &knobDeck, &enginePage, &outputPage, &eqPage,
                                                                 &reverbPage, &controlPage, &footer, &header })
    {
        // Every layer starts hidden and covering the whole canvas; the order added here is the
        // stacking order.
        addChildComponent (*layer);
        layer->setBounds (0, 0, canvas::width, canvas::height);
    }
    // These six start visible; each module page's visibility is set in show().
    for (auto* layer :
         std::initializer_list<juce::Component*> { &titleAndMeter, &sessionBar, &toast, &knobDeck, &footer, &header })
        layer->setVisible (true);

    // One handler shared by three parts, so all their messages reach the same toast.
    const auto status = [this] (const juce::String& message) { toast.showMessage (message); };
    outputPage.onStatus = status;
    controlPage.onStatus = status;
    footer.onStatus = status;
}

std::array<std::pair<FocusModule, ModulePage*>, 5> EditorCanvas::pages() noexcept
{
    return { { { FocusModule::Engine, &enginePage },
               { FocusModule::Output, &outputPage },
               { FocusModule::Eq, &eqPage },
               { FocusModule::Reverb, &reverbPage },
               { FocusModule::Control, &controlPage } } };
}

void EditorCanvas::show (const ViewState& state)
{
    titleAndMeter.show (state);
    calibrationPanel.show (state);
    sessionBar.show (state);
    guide.show (state);
    toast.show (state);
    knobDeck.show (state);
    for (auto [module, page] : pages())
    {
        // Visibility is set before the page's own show(); with FocusModule::None no page matches
        // and all five are hidden.
        page->setVisible (state.page == module);
        page->show (state);
    }
    footer.show (state);
    header.show (state);
}

void EditorCanvas::tick()
{
    enginePage.tick();
    outputPage.tick();
    toast.tick();
    controlPage.tick();
    calibrationPanel.tick();
    footer.tick();
    titleAndMeter.tick();
    sessionBar.tick();
}

void EditorCanvas::paint (juce::Graphics& g)
{
    // The header bar lies under the guide's veil, its buttons over it.
    const juce::Rectangle<int> bar { 300, 20, 640, 34 };
    // The bar spans x 300 to 940 and y 20 to 54 with corner radius 8, outlined 1.2 px in blue.
    fillRounded (g, bar, 8.0f, juce::Colour (palette::panel));
    outlineRounded (g, bar, 8.0f, 1.2f, juce::Colour (palette::blue));
}

juce::Component* EditorCanvas::findControl (const juce::String& componentId) const
{
    return findDescendant (*this, componentId);
}
