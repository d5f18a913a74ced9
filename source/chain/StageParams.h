#pragma once

#include <array>

// What each stage reads of the block's parameters, already in the form it uses: choices as their
// index, switches as bools, amounts clamped to 0..1, levels and frequencies as set. The processor
// fills them once per block from its parameter snapshot; no stage reads a parameter by itself.

struct InputParams
{
    int venue = 0; // "Stage", "Home"
    bool popFilter = false;
    float antiPopAmount = 1.0f;
    float inputGainDb = 0.0f;
    bool cupped = false;
};

struct ToneParams
{
    int microphone = 0;
    bool popFilter = false;
    bool eqOn = true;
    float eqAmount = 1.0f;
    float lowDb = 0.0f, midDb = 0.0f, highDb = 0.0f;
    std::array<int, 3> feedbackNotches {}; // "fbfreq" choice indices, 0 for "Off"
};

struct SaturationParams
{
    float amount = 1.0f;
    int mixMode = 0; // the Beast mode
};

struct TransientParams
{
    float bandHz = 160.0f;
    float snap = 0.58f;
    float smooth = 0.5f;
    float ceiling = 0.62f;
};

struct DynamicsParams
{
    int lookahead = 0;
    float amount = 1.0f;
};

struct EnhancerParams
{
    int microphone = 0;
    bool popFilter = false;
    bool eqOn = true;
    float eqAmount = 1.0f;
    float makeupAmount = 1.0f;
    float subHarmonicsAmount = 1.0f;
    bool adaptiveHit = false;
};

struct WidthParams
{
    int mixMode = 0;
    float amount = 1.0f;
};

/** One reverb's own settings, before the macros scale them. */
struct ReverbColumn
{
    float decaySeconds = 1.0f;
    float preDelayMs = 0.0f;
    float dampingHz = 8000.0f;
    float lowCutHz = 200.0f;
    float highCutHz = 12000.0f;
};

struct SpaceParams
{
    ReverbColumn live, flavour;
    float duckLive = 0.0f;    // 0..1
    float duckFlavour = 0.0f; // as set
    float amount = 1.0f;
};

struct OutputParams
{
    int target = 0; // "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS"
    bool loudnessMeter = false;
    bool loudnessMatch = false;
    bool autoGain = false;
    bool dynamicsOn = true; // the auto-gain follows only what the dynamics change
    float outputGainDb = 0.0f;
    int pad = 0;     // the live output pad: 0, -3 or -6 dB
    int speaker = 0; // the listening simulator's row, 0 for off
    bool limiterOn = true;
    float limiterCeilingDb = -1.0f;
    float limiterAmount = 1.0f;
};

/** Every stage's parameters for one block. */
struct StageParams
{
    InputParams input;
    ToneParams tone;
    SaturationParams saturation;
    TransientParams transient;
    DynamicsParams dynamics;
    EnhancerParams enhancers;
    WidthParams width;
    SpaceParams space;
    OutputParams output;
};
