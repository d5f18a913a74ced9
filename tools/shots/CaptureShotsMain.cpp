// Renders the editor's Engine page while ANALYZE measures the demo take and once it has finished,
// for the screenshots that a window without a sound card cannot show.
//   vantora-capture-shots OUTDIR

#include "demo/DemoTake.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace juce
{
// Declared here so the tool can pump JUCE's system message queue without running a message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void runPendingMessages()
{
    // Stops after 1000 messages, so a queue that keeps refilling itself cannot hang the capture.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void click (QuorinProcessorEditor& editor, const juce::String& id)
{
    // An unknown id, or a control that is not a button, is skipped without error.
    if (auto* button = dynamic_cast<juce::Button*> (editor.findControl (id)))
        button->triggerClick();
    runPendingMessages();
}

bool writeSnapshot (juce::Component& editor, const juce::File& file)
{
    // Deleted first because juce::FileOutputStream writes after an existing file's end, which
    // would append to an old picture.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto written =
        stream.openedOk() && png.writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), stream);
    std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
    return written;
}

/** Timer ticks as the window would see them while the blocks play. */
void tick (juce::Component& editor)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&editor))
        timer->timerCallback();
    runPendingMessages();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vantora-capture-shots OUTDIR" << std::endl;
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    outDir.createDirectory();

    // The take is fed in 480-sample blocks at the take's sample rate.
    constexpr int blockSize = 480;
    QuorinProcessor processor;
    processor.prepareToPlay (demo::takeSampleRate, blockSize);
    std::unique_ptr<QuorinProcessorEditor> editor (
        dynamic_cast<QuorinProcessorEditor*> (processor.createEditorIfNeeded()));
    runPendingMessages();
    click (*editor, "button.SHOW ADVANCED");
    click (*editor, "button.ENGINE");
    click (*editor, "button.ANALYZE");

    const auto take = demo::makeDemoTake();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    bool ok = true, runningShot = false;
    // A trailing part shorter than one block is never processed.
    for (int start = 0; start + blockSize <= take.getNumSamples(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, take, juce::jmin (ch, take.getNumChannels() - 1), start, blockSize);
        processor.processBlock (block, midi);
        // The editor's timer runs once every 8 blocks.
        if ((start / blockSize) % 8 == 0)
            tick (*editor);
        // The running shot is taken once, the first time progress reaches 0.6.
        if (! runningShot && processor.readings().analysis.progress >= 0.6f)
        {
            tick (*editor);
            ok = writeSnapshot (*editor, outDir.getChildFile ("analyze-running.png")) && ok;
            runningShot = true;
        }
        if (processor.readings().analysis.done)
            break;
    }
    tick (*editor);
    // If the analysis never finishes, no second shot is written and the exit status is 1.
    ok = processor.readings().analysis.done && writeSnapshot (*editor, outDir.getChildFile ("analyze-finished.png"))
         && ok;

    // The processor is told before the editor it handed out is destroyed.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return ok ? 0 : 1;
}
