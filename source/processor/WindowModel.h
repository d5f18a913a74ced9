#pragma once

#include "processor/PublishedReadings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SessionEditing;

// The processor as the window's parts see it, in narrow pieces. The processor implements every
// piece; each part of the window is handed only those it uses, so its constructor says what it
// depends on, and none of them can reach the audio thread's state.

/** What the meters, the captures and the session bar show (any thread). */
class ReadingsSource
{
public:
    virtual ~ReadingsSource() = default;
    virtual Readings readings() const noexcept = 0;
};

/** CALIBRATE and ANALYZE: the capture starts with the next block (any thread). */
class CaptureRequests
{
public:
    virtual ~CaptureRequests() = default;
    virtual void requestCalibration() noexcept = 0;
    virtual void requestAnalysis() noexcept = 0;
};

/** Undo and redo, the A/B slots, the dry comparison and the meter reset. */
class SessionAids
{
public:
    virtual ~SessionAids() = default;
    /** Undo and redo, and the A/B slots (message thread). */
    virtual SessionEditing& session() noexcept = 0;
    /** While on, the output is the dry input at the processed output's loudness (any thread). */
    virtual void setComparingWithDry (bool on) noexcept = 0;
    virtual bool isComparingWithDry() const noexcept = 0;
    /** The integrated loudness and the true-peak hold start again with the next block (any thread). */
    virtual void resetMeters() noexcept = 0;
};

/** The factory presets: parameter writes as a host would make them (message thread). */
class FactoryPresetLoader
{
public:
    virtual ~FactoryPresetLoader() = default;
    virtual void loadMixCleanPreset() = 0;
    virtual void loadMixYouTubePunchPreset() = 0;
    virtual void loadMixStreamingSafePreset() = 0;
    virtual void loadMixMinimalPreset() = 0;
    virtual void loadBeatboxTightPreset() = 0;
};

/** The user profile slots (message thread). Slot numbers are clamped to 0..4. */
class ProfileSlots
{
public:
    virtual ~ProfileSlots() = default;
    static constexpr int numUserProfiles = 5;
    virtual void saveUserProfile (int slot) = 0;
    virtual bool loadUserProfile (int slot) = 0;
    virtual bool hasUserProfile (int slot) const = 0;
    virtual juce::String getUserProfileName (int slot) const = 0;
    virtual void setUserProfileName (int slot, const juce::String& name) = 0;
};

/** Teaching the hit detector, and what it hears (message thread). */
class HitTeaching
{
public:
    virtual ~HitTeaching() = default;
    virtual juce::String getAdaptiveHitLabel() const = 0;
    virtual void requestAdaptiveHitLearn (int hitClass) = 0;
    virtual void clearAdaptiveHitLearnedModel() = 0;
    virtual int getAdaptiveHitLearningClass() const = 0;
    virtual float getAdaptiveHitLearningProgress() const = 0;
    virtual int getAdaptiveHitLearnedMask() const = 0;
    /** Hits heard by the learning run in progress, or by the last run once it has ended: 0 after a
        run means it heard none and taught nothing. */
    virtual int getAdaptiveHitLearningHits() const = 0;
};

/** Every piece, for the canvas to hand out. */
struct WindowModel
{
    juce::AudioProcessorValueTreeState& parameters;
    const ReadingsSource& readings;
    CaptureRequests& captures;
    SessionAids& sessionAids;
    FactoryPresetLoader& presets;
    ProfileSlots& profiles;
    HitTeaching& hits;
};
