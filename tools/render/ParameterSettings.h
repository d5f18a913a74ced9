#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** A parameter write: the parameter and the real value to give it. */
struct ParameterSetting
{
    Param parameter = Param::count;
    float value = 0.0f;

    bool operator== (const ParameterSetting& other) const noexcept
    {
        return parameter == other.parameter && value == other.value;
    }
};

/** A whole text read as one finite decimal number ("1.2.3", ".", "--5", "0x5" and " 5" are not): the
    tool's one number parser. */
bool parseNumber (const juce::String& text, double& value);

/** Parses "id=value" against the parameter store. The value is the parameter's real value; a switch
    takes 0/1 or off/on, a choice its index or its exact text. On failure returns nothing and says why
    in error (close ids for an unknown id, the range for a value out of range). */
std::optional<ParameterSetting> parseParameterSetting (const juce::AudioProcessorValueTreeState& parameters,
                                                       const juce::String& text, juce::String& error);

/** Writes the value through the host notification path, as an automation write would. */
void applyParameterSetting (const juce::AudioProcessorValueTreeState& parameters, const ParameterSetting& setting);

/** A real value as a person reads it: a choice's text, on/off for a switch, else the number. */
juce::String describeParameterValue (const juce::RangedAudioParameter& parameter, float realValue);
