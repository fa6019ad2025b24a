// What one processing call works with: the settings taken from the parameters and the state
// that lasts from call to call, both held in locals while the call runs.
#pragma once

#include <bit>

#include "platform/vst2/aeffect.h"

// The single-precision value nearest to 1e-7 (encoding 0x33D6BF95): a sample is silent when
// both channels lie strictly inside plus and minus this bound.
constexpr float kSilence = std::bit_cast<float>(0x33D6BF95u);
static_assert(kSilence > 0.99999e-7f && kSilence < 1.00001e-7f);

// The values derived from whole parameter values, exactly as setting the parameter computes them.
inline float slopeFor(VstInt32 holdLength) { return holdLength < 1 ? 1.0f : 1.0f / static_cast<float>(holdLength); }
inline float thresholdFor(float stepSize, bool constant) { return constant ? 0.0f : stepSize * 0.5f; }
inline float gainFactorFor(float value) { return (value * value) * 4.0f; }

struct ProcessingSettings {
    VstInt32 holdLength = 0;
    float slope = 1.0f;
    float stepSize = 0.0625f;
    float threshold = 0.0f;
    float inGainFactor = 1.0f;
    float outGainFactor = 1.0f;
    float dryValue = 0.0f;
    bool linIntrp = false;
};

struct ProcessingState {
    VstInt32 holdCounter = 0;
    VstInt32 silenceCount = 1000;
    float accL = 0.0f;
    float accR = 0.0f;
    float prevL = 0.0f;
    float prevR = 0.0f;
};
