// One program: the eight parameter values and a name.
#pragma once

#include "Relaxed.h"
#include "platform/vst2/aeffect.h"

class ScalderPrg {
public:
    ScalderPrg();

    // Written by setParameter on any thread, read by setProgram: each one whole value.
    Relaxed<float> sRate;
    Relaxed<float> bits;
    Relaxed<float> inGain;
    Relaxed<float> outGain;
    Relaxed<float> dryThru;
    Relaxed<bool> constant;
    Relaxed<bool> gate;
    Relaxed<bool> linIntrp;
    char name[kVstMaxProgNameLen];  // at most 23 characters and the NUL
};
