// The effect's parameters: indices, names, labels and the defaults of the program "Init".
#pragma once

#include <cstdint>

enum ParameterIndex : std::int32_t {
    kParamSRate = 0,
    kParamBits,
    kParamInGain,
    kParamOutGain,
    kParamDryThru,
    kParamConstant,
    kParamGate,
    kParamLinIntrp,
    kNumParams
};

constexpr std::int32_t kNumPrograms = 1;

struct ParameterInfo {
    const char* name;
    const char* label;
    float initValue;  // the program "Init", and the knobs' default values
    bool isSwitch;
};

// The one table the effect and the editor both read.
inline constexpr ParameterInfo kParameters[kNumParams] = {
    {"s.rate", "Hz", 0.0f, false},   {"bits", "bits", 0.25f, false},  {"In Gain", "%", 0.5f, false},
    {"Out Gain", "%", 0.5f, false},  {"Dry Thru", "%", 0.0f, false},  {"Constant", "%", 1.0f, true},
    {"Gate", "%", 1.0f, true},       {"LinIntrp", "%", 0.0f, true},
};

constexpr bool isParameterIndex(std::int32_t index) {
    return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(kNumParams);
}
