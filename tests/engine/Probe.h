// White-box access to the effect's fields, for the processing cases that start from a given state.
#pragma once

#include "ScalderEdit.h"

namespace vorpelix::test {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class Probe : public ScalderEdit {
public:
    Probe() : ScalderEdit(quietHost) {}
    using Scalder::accL;
    using Scalder::accR;
    using Scalder::constant;
    using Scalder::curSampleRate;
    using Scalder::dryValue;
    using Scalder::gate;
    using Scalder::holdCounter;
    using Scalder::holdLength;
    using Scalder::inGainFactor;
    using Scalder::linIntrp;
    using Scalder::outGainFactor;
    using Scalder::prevL;
    using Scalder::prevR;
    using Scalder::programs;
    using Scalder::silenceCount;
    using Scalder::slope;
    using Scalder::stepSize;
    using Scalder::threshold;

    // Both channels, separate buffers; returns the left and right outputs.
    struct Block {
        std::vector<float> left;
        std::vector<float> right;
    };
    Block run(std::vector<float> inL, std::vector<float> inR) {
        Block out{std::vector<float>(inL.size()), std::vector<float>(inR.size())};
        float* in[2] = {inL.data(), inR.data()};
        float* outs[2] = {out.left.data(), out.right.data()};
        processReplacing(in, outs, static_cast<VstInt32>(inL.size()));
        return out;
    }
};

}  // namespace vorpelix::test
