// White-box access to the effect's fields, for the processing cases that start from a given state.
#pragma once

#include <vector>

#include "ScalderEdit.h"

namespace vorpelix::test {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Reads and writes happen while no processing call runs: a read sees the state with every
// request of suspend, resume and the parameters taken, as the next call would.
class Probe : public ScalderEdit {
public:
    Probe() : ScalderEdit(quietHost) {}
    using Scalder::constant;
    using Scalder::curSampleRate;
    using Scalder::dryValue;
    using Scalder::gate;
    using Scalder::linIntrp;
    using Scalder::programs;

    // The settings as the processing derives them from the whole parameter values.
    VstInt32 holdLength() const { return sRateValueAndHoldLength.load().second; }
    float slope() const { return slopeFor(holdLength()); }
    float stepSize() const { return bitsValueAndStepSize.load().second; }
    float threshold() const { return thresholdFor(stepSize(), constant); }
    float inGainFactor() const { return gainFactorFor(inGainValue); }
    float outGainFactor() const { return gainFactorFor(outGainValue); }

    // A hold length or step no parameter value may give exactly, leaving the other settings and
    // the accumulators as they are.
    void setHoldLength(VstInt32 length) {
        sRateValueAndHoldLength.store(sRateValueAndHoldLength.load().first, length);
        publish();
    }
    void setStepSize(float step) {
        bitsValueAndStepSize.store(bitsValueAndStepSize.load().first, step);
        publish();
    }

    // The stored state with every request taken, as the next call would begin with it.
    void settle() {
        seenChanges = changes.load(std::memory_order_acquire);
        bool gateOn = gate;
        takeChanges(settings, state, gateOn);
    }

    ProcessingState processingState() {
        settle();
        return state;
    }
    void setProcessingState(const ProcessingState& s) {
        settle();
        state = s;
    }
    VstInt32 holdCounter() { return processingState().holdCounter; }
    VstInt32 silenceCount() { return processingState().silenceCount; }
    float accL() { return processingState().accL; }
    float accR() { return processingState().accR; }
    float prevL() { return processingState().prevL; }
    float prevR() { return processingState().prevR; }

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
