#pragma once

#include "chain/BlockControls.h"
#include "chain/DynamicsStage.h"
#include "chain/Enhancers.h"
#include "chain/InputStage.h"
#include "chain/OutputStage.h"
#include "chain/SaturationStage.h"
#include "chain/ToneEqStage.h"
#include "chain/TransientShaper.h"
#include "chain/WidthStage.h"
#include "dsp/DelayRing.h"
#include "processor/BypassFade.h"
#include "processor/DryCompare.h"
#include "processor/InputAnalysis.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterSnapshot.h"
#include "processor/PublishedReadings.h"
#include "processor/SessionEditing.h"
#include "processor/WindowModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>

class AnalogEqEngine;
class ModernReverb;
class MultibandDynamics;
class LinearPhaseEqEngine;

/** The Vantora channel strip: parameters, the per-block chain and the values it publishes. */
class QuorinProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public ReadingsSource,
                        public CaptureRequests,
                        public SessionAids,
                        public FactoryPresetLoader,
                        public ProfileSlots,
                        public HitTeaching,
                        private juce::AsyncUpdater
{
public:
    // The DSP engines, each defined in its own header under engines/.
    using AnalogEqEngine = ::AnalogEqEngine;
    using ModernReverb = ::ModernReverb;
    using MultibandDynamics = ::MultibandDynamics;
    using AdaptiveHitEngine = ::AdaptiveHitEngine;
    using LinearPhaseEqEngine = ::LinearPhaseEqEngine;

    QuorinProcessor();
    ~QuorinProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** setStateInformation, saying whether the block was applied: false, and nothing changed, for a
        block that holds no state of ours. */
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    /** A host's own bypass switch (the LV2 "enabled" port): the same latency-keeping bypass as "Bypass". */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The block record the current parameters give a block of this length with no hit and no morph
        offsets: what preparation designs from, and what a single stage can be driven with. */
    ChainBlock restingBlock (int numSamples) const noexcept;

    /** What the chain hands its output steps (21 to 26, from the output gains on) for one block: the
        samples as they enter them and the loudness assist's gain. No step before them reads
        "outputgain", so an offline render that tries several output gains over one input (the render
        tool's loudness search) keeps these from its first pass and runs only the output steps after. */
    struct OutputStepsInput
    {
        juce::AudioBuffer<float> samples;
        float assistDb = 0.0f;
        bool kept = false; // set by each block whose output is what the output steps give
    };

    /** Each block that runs the chain copies what it hands the output steps into `destination`
        (nullptr: none). For offline use: the first copy allocates. */
    void keepOutputStepsInput (OutputStepsInput* destination) noexcept { outputStepsInput = destination; }

    /** Steps 21 to 26 alone, at the current parameters, on samples kept by keepOutputStepsInput from a
        processor prepared and set as this one (but for "outputgain"): what the whole chain gives. */
    void runOutputSteps (juce::AudioBuffer<float>& samples, float assistDb);

    // Teaching the hit detector (message thread).
    juce::String getAdaptiveHitLabel() const override;
    void requestAdaptiveHitLearn (int hitClass) override;
    void clearAdaptiveHitLearnedModel() override;
    int getAdaptiveHitLearningClass() const override;
    float getAdaptiveHitLearningProgress() const override;
    int getAdaptiveHitLearnedMask() const override;
    int getAdaptiveHitLearningHits() const override;
    /** The hit engine the chain runs. The message thread may read and install its taught model and
        make its requests; every field those touch is atomic. */
    AdaptiveHitEngine& getAdaptiveHitEngine() noexcept { return *adaptiveHitEngine; }

    // Factory presets and the reset (message thread): parameter writes as a host would make them.
    void resetToDefaults();
    void loadMixCleanPreset() override;
    void loadMixYouTubePunchPreset() override;
    void loadMixStreamingSafePreset() override;
    void loadMixMinimalPreset() override;
    void loadBeatboxTightPreset() override;

    // User profiles (message thread). Slot numbers are clamped to 0..4.
    void saveUserProfile (int slot) override;
    bool loadUserProfile (int slot) override;
    bool hasUserProfile (int slot) const override;
    juce::String getUserProfileName (int slot) const override;
    void setUserProfileName (int slot, const juce::String& name) override;

    juce::AudioProcessorValueTreeState parameters;

    /** The pieces the window's parts are handed. */
    WindowModel windowModel() noexcept { return { parameters, *this, *this, *this, *this, *this, *this }; }

    /** The editor window's size as the user left it, kept with the state (0: the default size). */
    struct EditorSize
    {
        static constexpr int defaultWidth = 1080, defaultHeight = 732;
        static constexpr int minWidth = 720, minHeight = 500, maxWidth = 4000, maxHeight = 2400;
        std::atomic<int> width { 0 }, height { 0 };

        /** Keeps a size within the window's limits; the default is kept as 0. */
        void remember (int w, int h) noexcept;
    } editorSize;

    /** What the window and the render tool show, copied in one call (any thread). */
    Readings readings() const noexcept override { return published.load(); }
    /** The same values as the audio thread publishes them; a test may stage a reading here. */
    PublishedReadings published;

    SessionEditing& session() noexcept override { return sessionEditing; }
    void setComparingWithDry (bool on) noexcept override { comparingWithDry.store (on); }
    bool isComparingWithDry() const noexcept override { return comparingWithDry.load(); }
    void resetMeters() noexcept override { meterResetRequested.store (true); }

    void requestCalibration() noexcept override { calibrateRequested.store (true); }
    void requestAnalysis() noexcept override { analyzeRequested.store (true); }
    bool isCalibrationRequested() const noexcept { return calibrateRequested.load(); }
    bool isAnalysisRequested() const noexcept { return analyzeRequested.load(); }

private:
    //==============================================================================
    // Block frame
    bool repairInput (juce::AudioBuffer<float>& buffer);
    void outputSilence (juce::AudioBuffer<float>& buffer) noexcept;
    void runBypass (juce::AudioBuffer<float>& buffer);
    /** Steps 1 to 26 on one block (step 1 only when the captures listen). */
    void runChain (juce::AudioBuffer<float>& buffer, bool capturesListen);
    ParameterSnapshot readParameters() const noexcept;
    /** The block record for this snapshot (its fades and flags given); the controls are left to the mapping. */
    ChainBlock blockFor (const ParameterSnapshot& params, const ModuleFades& fades, int numSamples) const noexcept;
    BlockFlags makeBlockFlags (const ParameterSnapshot& params, const ModuleFades& fades) const noexcept;
    ModuleFades followModuleFades (const ParameterSnapshot& params, int numSamples) noexcept;
    /** The delay the chain gives the signal with these flags: the linear-phase FIR's, the padded
        Beast path's, the ceiling's oversampling and the true-peak guard's. */
    int latencyFor (const BlockFlags& flags) const noexcept;
    void updateLatency (const BlockFlags& flags) noexcept;
    /** Tells the host the latency the current parameters give (message thread). */
    void publishLatency();
    void handleAsyncUpdate() override;
    void padBeastLatency (juce::AudioBuffer<float>& buffer) noexcept;
    void sanitiseAndMeasurePeaks (juce::AudioBuffer<float>& buffer) noexcept;
    void publishPeaks (const juce::AudioBuffer<float>& buffer) noexcept;

    // Macro mapping
    BlockControls mapMacroControls (const ParameterSnapshot& params, const BlockFlags& flags,
                                    const juce::AudioBuffer<float>& buffer);

    // Input analysis captures
    void prepareInputCaptures();
    void releaseInputCaptures();
    void runInputCaptures (const juce::AudioBuffer<float>& buffer);
    void startRequestedCaptures();
    void completeCalibration();
    void finishCalibration() noexcept;
    void completeAnalysis();
    void finishAnalysis() noexcept;

    // Parameter writes of the processor's own (presets, captures): the real value through the host
    // notification path; an unknown id is skipped.
    using ParameterValues = std::initializer_list<std::pair<Param, float>>;
    void writeParameter (const char* id, float realValue);
    void writeParameters (ParameterValues values);
    /** A capture's result: its writes are one undo step. */
    void writeCaptureResults (ParameterValues values);
    void applyMixPreset (ParameterValues ownValues); // the SM58 base, then the preset's own values
    void applyMixCleanValues();                      // Mix Clean without the reset (old saved states)

    // User profiles
    void emptyUserProfiles();

    void publishOutputReadings (const OutputReadings& readings) noexcept;
    void compareWithDry (juce::AudioBuffer<float>& buffer) noexcept;
    void resetMetersWhenAsked() noexcept;
    /** Steps 21 to 26 from the signal entering the output gains, with the assist's gain. */
    void runOutputSteps (juce::AudioBuffer<float>& buffer, const ChainBlock& block, float assistDb);

    //==============================================================================
    std::array<std::atomic<float>*, numParameters> rawParameterValues {};
    std::array<int, numParameters> choiceCounts {}; // 0 for parameters that are not choices

    //==============================================================================
    // The stages in chain order, each owning its state
    InputStage input;
    ToneEqStage tone;
    SaturationStage saturation;
    TransientShaper transientShaper;
    DynamicsStage dynamics;
    AirExciter airExciter;
    SubHarmonics subHarmonics;
    KickSub kickSub;
    WidthStage width;
    OutputStage output;

    // The frame's delays: the repaired input, so that bypass keeps the latency in force; and, while
    // the Beast drive does not run, a wait as long as its round trip, so that switching it never
    // changes the latency.
    DelayRing bypassInputRing;
    BypassFade bypassFade; // a bypass switch crossfades
    DelayRing beastLatencyPad;
    int beastPadLength = 0;

    //==============================================================================
    std::unique_ptr<AnalogEqEngine> analogEq;
    std::unique_ptr<ModernReverb> liveReverb;
    std::unique_ptr<ModernReverb> flavourReverb;
    std::unique_ptr<MultibandDynamics> multibandDynamics;
    std::unique_ptr<AdaptiveHitEngine> adaptiveHitEngine;
    std::unique_ptr<LinearPhaseEqEngine> linearPhaseEq;

    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;           // 0 until prepareToPlay and after releaseResources
    int reportedLatency = -1;            // the latency in force on the audio thread
    bool hostBypass = false;             // the block came through processBlockBypassed (audio thread only)
    std::atomic<int> fixedLatency { 0 }; // the part of it that no parameter changes

    ModuleFades moduleFades;

    MorphOffsets morphOffsets;

    OutputStepsInput* outputStepsInput = nullptr; // where each block keeps what its output steps start from

    //==============================================================================
    // Input analysis captures (they publish in `published`)
    InputCapture<CalibrationMeasure> calibration;
    InputCapture<AnalysisMeasure> analysis;
    std::atomic<bool> calibrateRequested { false };
    std::atomic<bool> analyzeRequested { false };

    //==============================================================================
    // The session: editing aids, the dry comparison and the meters' reset
    SessionEditing sessionEditing { *this };
    DryCompare dryCompare;
    std::atomic<bool> comparingWithDry { false };
    std::atomic<bool> meterResetRequested { false };
    bool transportWasPlaying = false; // audio thread

    //==============================================================================
    // User profiles
    std::array<juce::ValueTree, numUserProfiles> userProfileTrees;
    std::array<bool, numUserProfiles> userProfileStored {};
    std::array<juce::ValueTree, numUserProfiles> userProfileHitTrees;
    std::array<bool, numUserProfiles> userProfileHitStored {};
    std::array<juce::String, numUserProfiles> userProfileNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinProcessor)
};
