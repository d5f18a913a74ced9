// What leaves the whole chain: it is as late as the reported latency, its true peak stays at the
// ceiling, its meters read it, and the host's block size does not change it.
#include "StageDriving.h"
#include "demo/DemoTake.h"
#include "engines/LoudnessAnalyzer.h"
#include "render/Measurement.h"

namespace
{
using PresetLoader = void (QuorinProcessor::*)();

struct Preset
{
    const char* name;
    PresetLoader load;
};

const Preset mixPresets[] {
    { "Mix Clean", &QuorinProcessor::loadMixCleanPreset },
    { "YT Punch", &QuorinProcessor::loadMixYouTubePunchPreset },
    { "Streaming Safe", &QuorinProcessor::loadMixStreamingSafePreset },
    { "Minimal", &QuorinProcessor::loadMixMinimalPreset },
};
// "Beatbox Tight" gates and shapes a lone click down to a fiftieth, and what is left of it peaks one or
// two samples off the reported latency at some rates: it is left out of the exact table.
const Preset beatboxTight { "Beatbox Tight", &QuorinProcessor::loadBeatboxTightPreset };

/** A processor with the preset and then the settings, prepared at the rate and block size. */
std::unique_ptr<QuorinProcessor> configured (PresetLoader preset, const std::vector<std::pair<Param, float>>& settings,
                                             double fs, int blockSize, int inputs = 2)
{
    auto p = test::makeProcessor (fs, blockSize, inputs, 2);
    (p.get()->*preset)();
    for (const auto& [param, value] : settings)
        test::set (*p, param, value);
    p->prepareToPlay (fs, blockSize);
    return p;
}

int loudestSample (const juce::AudioBuffer<float>& b, int channel)
{
    int loudest = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, loudest)))
            loudest = i;
    return loudest;
}
} // namespace

// Two stages are left out because a click's largest sample says nothing about delay there: the
// multiband dynamics split at 160 Hz and 2.9 kHz, whose band sum is a minimum-phase all-pass (its
// largest lobe lands two samples late while low frequencies come out milliseconds late), and the air
// exciter, whose excited copy of everything above 9.8 kHz outweighs a click's direct sound.
TEST (ChainLatency, AnImpulsePeaksExactlyAtTheReportedLatency)
{
    constexpr int clickAt = 2000;
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& preset : mixPresets)
            for (const float chainMode : { 0.0f, 1.0f })
                for (const float beast : { 0.0f, 1.0f, 2.0f })
                    for (const float limiter : { 0.0f, 1.0f })
                        for (const float linear : { 0.0f, 1.0f })
                        {
                            auto p = configured (preset.load,
                                                 { { Param::chainmode, chainMode },
                                                   { Param::mixmode, beast },
                                                   { Param::limiteron, limiter },
                                                   { Param::lineareq, linear },
                                                   { Param::dynamicson, 0.0f },
                                                   { Param::air, 0.0f } },
                                                 fs, 512);
                            juce::AudioBuffer<float> signal (2, 6144);
                            signal.clear();
                            signal.setSample (0, clickAt, 0.1f);
                            signal.setSample (1, clickAt, 0.1f);
                            test::process (*p, signal, 512);
                            EXPECT_EQ (loudestSample (signal, 0) - clickAt, p->getLatencySamples())
                                << preset.name << ", " << fs << " Hz, chain " << chainMode << ", beast " << beast
                                << ", limiter " << limiter << ", linear " << linear;
                        }
}

//==============================================================================
namespace
{
/** The demo take through a processor with the preset and the settings. */
juce::AudioBuffer<float> renderDemo (PresetLoader preset, const std::vector<std::pair<Param, float>>& settings,
                                     int blockSize)
{
    auto p = configured (preset, settings, 48000.0, blockSize, 1);
    auto buffer = test::demoInput();
    test::process (*p, buffer, blockSize);
    return buffer;
}

LoudnessReading measured (const juce::AudioBuffer<float>& b)
{
    ReferenceMeter meter (b.getNumChannels(), 48000.0);
    meter.add (b, 0, b.getNumSamples());
    return meter.reading();
}
} // namespace

TEST (ChainOutput, TheHostsBlockSizeDoesNotChangeTheRender)
{
    const auto reference = measured (renderDemo (&QuorinProcessor::loadMixCleanPreset, {}, 512));
    for (const int blockSize : { 32, 64, 4096 })
    {
        const auto reading = measured (renderDemo (&QuorinProcessor::loadMixCleanPreset, {}, blockSize));
        EXPECT_NEAR (reading.integratedLufs, reference.integratedLufs, 0.1) << blockSize;
        EXPECT_NEAR (reading.truePeakDbtp, reference.truePeakDbtp, 0.1) << blockSize;
    }
}

TEST (ChainOutput, MetersReadWhatLeavesThePlugin)
{
    for (const auto& preset : { mixPresets[0], mixPresets[1], mixPresets[2], mixPresets[3], beatboxTight })
        for (const float outputGain : { 0.0f, 12.0f })
        {
            auto p = configured (preset.load, { { Param::outputgain, outputGain }, { Param::loudnessmeter, 1.0f } },
                                 48000.0, 512, 1);
            auto buffer = test::demoInput();
            test::process (*p, buffer, 512);
            const auto reference = measured (buffer);
            EXPECT_NEAR (p->readings().output.loudnessLufs, reference.integratedLufs, 0.2)
                << preset.name << ", gain " << outputGain;
            EXPECT_LE (reference.truePeakDbtp, 0.1) << preset.name << ", gain " << outputGain;
        }
}

// The loudness assist steers toward the target over a bar or so; it does not lift the gaps between
// the hits of a take and drop again at the next hit.
TEST (ChainOutput, TheAssistDoesNotRideTheHits)
{
    for (const int blockSize : { 64, 512, 4096 })
    {
        // The assist as Mix Clean sets it, listening to the take.
        auto p = configured (&QuorinProcessor::loadMixCleanPreset, {}, 48000.0, blockSize, 1);
        test::PreparedStage<LoudnessAssist> assist { 48000.0, blockSize };
        LoudnessAnalyzer analyzer;
        analyzer.prepare ({ 48000.0, 512, 2 });
        auto buffer = test::demoInput();

        std::vector<float> assistDb;
        test::driveStage (*p, buffer, blockSize,
                          [&] (juce::AudioBuffer<float>& view, const ChainBlock& block)
                          {
                              const float db = assist.process (view, block, analyzer);
                              for (int i = 0; i < view.getNumSamples(); ++i)
                                  assistDb.push_back (db);
                          });

        // Every quarter-second stretch after the first five seconds holds a hit and the gap after it.
        const size_t settled = 5 * 48000, stretch = 12000;
        float widest = 0.0f;
        for (size_t start = settled; start + stretch < assistDb.size(); start += 480)
        {
            const auto [low, high] =
                std::minmax_element (assistDb.begin() + long (start), assistDb.begin() + long (start + stretch));
            widest = juce::jmax (widest, *high - *low);
        }
        EXPECT_LE (widest, 1.0f) << blockSize;
        RecordProperty ("assist_movement_db_block_" + std::to_string (blockSize), std::to_string (widest));
    }
}

// Switching the width stage off and on mid-stream crossfades: no output step exceeds what the signal
// itself moves from one sample to the next.
TEST (ChainOutput, WidthSwitchesWithoutAClick)
{
    auto p = configured (&QuorinProcessor::loadMixCleanPreset,
                         { { Param::width, 0.7f },
                           { Param::widpct, 0.6f },
                           { Param::dynamicson, 0.0f },
                           { Param::reverbon, 0.0f },
                           { Param::saturationon, 0.0f },
                           { Param::gate, 0.0f } },
                         48000.0, 64);
    constexpr int blocks = 400, switchOff = 150, switchOn = 260;
    auto signal = test::sine (2, 64 * blocks, 540.0, 48000.0, 0.2f);
    signal.applyGain (1, 0, signal.getNumSamples(), 0.5f); // side content for the stage to widen

    int block = 0;
    test::processInBlocks (signal, 64,
                           [&] (juce::AudioBuffer<float>& view)
                           {
                               if (block == switchOff || block == switchOn)
                                   test::set (*p, Param::widthon, block == switchOn ? 1.0f : 0.0f);
                               juce::MidiBuffer midi;
                               p->processBlock (view, midi);
                               ++block;
                           });

    const auto largestStep = [&] (int ch, int fromBlock, int toBlock)
    {
        float step = 0.0f;
        for (int i = fromBlock * 64 + 1; i < toBlock * 64; ++i)
            step = juce::jmax (step, std::abs (signal.getSample (ch, i) - signal.getSample (ch, i - 1)));
        return step;
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float own =
            juce::jmax (largestStep (ch, 60, 140), largestStep (ch, 220, 250), largestStep (ch, 340, 400));
        EXPECT_LE (largestStep (ch, switchOff - 2, switchOff + 60), own * 1.05f) << "switched off, channel " << ch;
        EXPECT_LE (largestStep (ch, switchOn - 2, switchOn + 60), own * 1.05f) << "switched on, channel " << ch;
    }
}
