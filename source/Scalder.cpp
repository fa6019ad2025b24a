// The effect's lifecycle, parameters, program, host answers and per-sample processing.
#include "Scalder.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Profile.h"
#include "ProcessingKernel.h"

namespace {

constexpr VstInt32 kUniqueId = fourCharCode('Z', 'k', 'V', 'p');

constexpr char kBanner[] = "\n VORPELIX RELEASE BEGIN ------------------------------------";
static_assert(sizeof(kBanner) - 1 == 25 + 36);

// Float to 32-bit integer, truncating toward zero; NaN and anything outside the range give the
// smallest integer, as the processor's own conversion does (C++ leaves that case undefined).
VstInt32 truncateToInt(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f))
        return INT_MIN;
    return static_cast<VstInt32>(x);
}

// Copies a text and its NUL, nothing more.
void copyText(char* dest, const char* text) { std::memcpy(dest, text, std::strlen(text) + 1); }

// The host's buffer for a parameter text may be only the 9 bytes VST 2.4 promises. A number that
// does not fit (values far outside 0 to 1, or NaN) shows as "***" instead of a cut-off number
// that would read as a real, wrong value.
void writeParameterText(char* dest, const char* format, auto number) {
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, format, number);
    if (length < 0 || static_cast<std::size_t>(length) >= kVstMaxParamStrLen)
        copyText(dest, "***");
    else
        copyText(dest, buffer);
}

}  // namespace

Scalder::Scalder(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    setUniqueID(kUniqueId);
    takeSampleRate();
    resume();
    std::fwrite(kBanner, 1, sizeof(kBanner) - 1, stderr);
    // The other fields already hold their initial values from their declarations.
    programs = new ScalderPrg[kNumPrograms];
    setProgram(0);
    resume();
}

Scalder::~Scalder() { delete[] programs; }

// A rate below 44 kHz is not trusted: such hosts have not told the real rate yet.
void Scalder::takeSampleRate() {
    const float rate = getSampleRate();
    curSampleRate = rate < 44000.0f ? 44100.0f : rate;
}

void Scalder::suspend() {
    takeSampleRate();
    suspendRequests.fetch_add(1, std::memory_order_relaxed);
    publish();
}

void Scalder::resume() { requestSilenceCount(1000); }

void Scalder::publish() { changes.fetch_add(1, std::memory_order_release); }

void Scalder::requestSilenceCount(VstInt32 count) {
    // The sequence number tells the audio thread that a request is new, even one for the value
    // it already has; a writer racing another leaves one whole request.
    std::uint64_t old = silenceCountRequest.load(std::memory_order_relaxed);
    std::uint64_t next;
    do {
        next = ((old >> 32) + 1) << 32 | static_cast<std::uint32_t>(count);
    } while (!silenceCountRequest.compare_exchange_weak(old, next, std::memory_order_relaxed));
    publish();
}

void Scalder::takeChanges(ProcessingSettings& s, ProcessingState& st, bool& gateOn) {
    s.holdLength = sRateValueAndHoldLength.load().second;
    s.slope = slopeFor(s.holdLength);
    s.stepSize = bitsValueAndStepSize.load().second;
    s.threshold = thresholdFor(s.stepSize, constant);
    s.inGainFactor = gainFactorFor(inGainValue);
    s.outGainFactor = gainFactorFor(outGainValue);
    s.dryValue = dryValue;
    s.linIntrp = linIntrp;
    if constexpr (kGatePerSample)
        gateOn = gate;

    const std::uint32_t clears = accClearRequests.load(std::memory_order_relaxed);
    const std::uint32_t suspends = suspendRequests.load(std::memory_order_relaxed);
    if (clears != seenAccClears || suspends != seenSuspends) {
        st.accL = 0.0f;
        st.accR = 0.0f;
        seenAccClears = clears;
    }
    if (suspends != seenSuspends) {
        st.prevL = 0.0f;
        st.prevR = 0.0f;
        seenSuspends = suspends;
    }
    const std::uint64_t request = silenceCountRequest.load(std::memory_order_relaxed);
    const auto sequence = static_cast<std::uint32_t>(request >> 32);
    if (sequence != seenSilenceCountRequest) {
        st.silenceCount = static_cast<VstInt32>(static_cast<std::uint32_t>(request));
        seenSilenceCountRequest = sequence;
    }
}

void Scalder::setParameter(VstInt32 index, float value) {
    if (!isParameterIndex(index))
        return;
    ScalderPrg& program = programs[curProgram];
    const bool on = value != 0.0f;
    switch (index) {
    case kParamSRate: {
        program.sRate = value;
        float x = curSampleRate / 1000.0f;
        x = x * value;
        x = x + 0.5f;
        const VstInt32 length = truncateToInt(x);
        sRateValueAndHoldLength.store(value, length);
        break;
    }
    case kParamBits: {
        program.bits = value;
        const float p = std::exp2f(value * 16.0f);
        const float m = 1.0f > p ? 1.0f : p;
        bitsValueAndStepSize.store(value, 1.0f / m);
        accClearRequests.fetch_add(1, std::memory_order_relaxed);
        break;
    }
    case kParamInGain:
        program.inGain = value;
        inGainValue = value;
        break;
    case kParamOutGain:
        program.outGain = value;
        outGainValue = value;
        break;
    case kParamDryThru:
        program.dryThru = value;
        dryValue = value;
        break;
    case kParamConstant:
        program.constant = on;
        constant = on;
        break;
    case kParamGate:
        program.gate = on;
        gate = on;
        if (!on)
            requestSilenceCount(0);
        break;
    case kParamLinIntrp:
        program.linIntrp = on;
        linIntrp = on;
        break;
    default:
        break;
    }
    publish();
}

float Scalder::getParameter(VstInt32 index) {
    switch (index) {
    case kParamSRate:
        return sRateValueAndHoldLength.load().first;
    case kParamBits:
        return bitsValueAndStepSize.load().first;
    case kParamInGain:
        return inGainValue;
    case kParamOutGain:
        return outGainValue;
    case kParamDryThru:
        return dryValue;
    case kParamConstant:
        return constant ? 1.0f : 0.0f;
    case kParamGate:
        return gate ? 1.0f : 0.0f;
    case kParamLinIntrp:
        return linIntrp ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void Scalder::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        copyText(text, kParameters[index].name);
}

void Scalder::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, isParameterIndex(index) ? kParameters[index].label : "%");
}

void Scalder::getParameterDisplay(VstInt32 index, char* text) {
    switch (index) {
    case kParamSRate: {
        const VstInt32 length = sRateValueAndHoldLength.load().second;
        const float rate = curSampleRate;
        const float number = length == 0 ? rate + 0.5f : rate / static_cast<float>(length) + 0.5f;
        writeParameterText(text, "%2i", truncateToInt(number));
        break;
    }
    case kParamBits: {
        const float x = bitsValueAndStepSize.load().first * 16.0f;
        const float m = 1.0f > x ? 1.0f : x;
        writeParameterText(text, "%.2f", static_cast<double>(m));
        break;
    }
    case kParamInGain:
    case kParamOutGain: {
        const float v = index == kParamInGain ? inGainValue : outGainValue;
        writeParameterText(text, "%2i", truncateToInt((v * v) * 400.0f + 0.5f));
        break;
    }
    case kParamDryThru:
        writeParameterText(text, "%2i", truncateToInt(dryValue * 100.0f + 0.5f));
        break;
    case kParamConstant:
        copyText(text, constant ? "ON" : "OFF");
        break;
    case kParamGate:
        copyText(text, gate ? "GATE" : "OFF");
        break;
    case kParamLinIntrp:
        copyText(text, linIntrp ? "ON" : "OFF");
        break;
    default:
        break;
    }
}

void Scalder::setProgram(VstInt32 program) {
    if (program < 0 || program >= kNumPrograms)
        return;
    curProgram = program;
    const ScalderPrg& record = programs[program];
    setParameter(kParamSRate, record.sRate);
    setParameter(kParamBits, record.bits);
    setParameter(kParamInGain, record.inGain);
    setParameter(kParamOutGain, record.outGain);
    setParameter(kParamDryThru, record.dryThru);
    setParameter(kParamConstant, record.constant ? 1.0f : 0.0f);
    setParameter(kParamGate, record.gate ? 1.0f : 0.0f);
    setParameter(kParamLinIntrp, record.linIntrp ? 1.0f : 0.0f);
}

void Scalder::setProgramName(char* name) {
    char* dest = programs[curProgram].name;
    std::size_t n = 0;
    while (n < kVstMaxProgNameLen - 1 && name[n] != 0) {
        dest[n] = name[n];
        ++n;
    }
    dest[n] = 0;
}

void Scalder::getProgramName(char* name) {
    const VstInt32 program = curProgram;
    const char* stored = programs[program].name;
    if (std::strcmp(stored, "Init") == 0)
        std::snprintf(name, kVstMaxProgNameLen, "%s %d", stored, program + 1);
    else
        copyText(name, stored);
}

bool Scalder::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= kNumPrograms)
        return false;
    copyText(text, programs[index].name);
    return true;
}

bool Scalder::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (index != 0 && index != 1)
        return false;
    std::snprintf(properties->label, kVstMaxLabelLen, "Vstx %1d", index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstInt32 Scalder::getNumMidiOutputChannels() { return 0; }

VstInt32 Scalder::processEvents(VstEvents* /*events*/) { return -1; }

bool Scalder::getVendorString(char* text) {
    copyText(text, "Zelkor Records");
    return true;
}

VstInt32 Scalder::canDo(char* text) {
    static constexpr const char* kCanDos[] = {"receiveVstEvents",    "receiveVstMidiEvent",
                                              "receiveVstTimeInfo",  "plugAsChannelInsert",
                                              "sendVstMidiEvent",    "sendVstEvents"};
    for (const char* can : kCanDos)
        if (std::strcmp(text, can) == 0)
            return 1;
    return -1;
}

VstInt32 Scalder::getPlugCategory() { return kPlugCategEffect; }

bool Scalder::getMidiKeyName(VstInt32 /*channel*/, MidiKeyName* keyName) {
    copyText(keyName->keyName, "    ");
    keyName->reserved = 0;
    keyName->flags = 0;
    return true;
}

VstInt32 Scalder::getGetTailSize() { return kTailSize; }

// The call works on its own copy of the settings and on the state, which no other thread writes.
// Every four frames it looks at the change counter and, when it has moved, takes the parameters
// and the requests of other threads. The vector kernel takes the groups of four frames that it
// can, with exactly the results of the steps below, holding the state in registers while it runs;
// the steps take the other groups, one at a time, and the block's tail.
void Scalder::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (sampleFrames <= 0)
        return;
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    ProcessingSettings s = settings;
    // The state stays where the kernel reads and writes it field by field: a copy in and out
    // would read back wide what was just written narrow, which stalls the next call.
    ProcessingState& st = state;
    bool gateOn = gate;

    for (VstInt32 i = 0; i < sampleFrames;) {
        const std::uint32_t seen = changes.load(std::memory_order_acquire);
        if (seen != seenChanges) {
            seenChanges = seen;
            takeChanges(settings, st, gateOn);
            s = settings;
        }
        i = kernel::run(s, st, gateOn, {inL, inR, outL, outR}, i, sampleFrames, changes, seenChanges);
        if (i == sampleFrames || changes.load(std::memory_order_acquire) != seenChanges)
            continue;
        const VstInt32 end = sampleFrames - i >= 4 ? i + 4 : sampleFrames;
        for (; i < end; ++i) {
            const float xL = inL[i];
            const float xR = inR[i];

            if (gateOn && xL > -kSilence && xL < kSilence && xR > -kSilence && xR < kSilence) {
                st.silenceCount = st.silenceCount > 999 ? 1000 : st.silenceCount + 1;
                // The mute starts at the 41st silent sample. The 40th is still processed like the
                // 39 before it: the run of normal samples ends in one piece, with no lone sample
                // that is neither processed nor muted.
                if (st.silenceCount >= 41) {
                    outR[i] = 0.0f;
                    outL[i] = 0.0f;
                    continue;
                }
            } else {
                st.silenceCount = 0;
            }

            VstInt32 k = ++st.holdCounter;
            if (st.holdCounter >= s.holdLength) {
                const float gL = xL * s.inGainFactor;
                const float gR = xR * s.inGainFactor;
                st.holdCounter = 0;
                st.prevL = st.accL;
                st.prevR = st.accR;
                if (gL > st.accL + s.threshold)
                    st.accL = st.accL + s.stepSize;
                else if (st.accL - s.threshold > gL)
                    st.accL = st.accL - s.stepSize;
                if (gR > st.accR + s.threshold)
                    st.accR = st.accR + s.stepSize;
                else if (st.accR - s.threshold > gR)
                    st.accR = st.accR - s.stepSize;
                k = 0;
            }

            float yL = st.accL;
            float yR = st.accR;
            if (s.linIntrp) {
                const float t = static_cast<float>(k) * s.slope;
                const float u = 1.0f - t;
                yL = (yL * t) + (u * st.prevL);
                yR = (yR * t) + (u * st.prevR);
            }

            outL[i] = (xL * s.dryValue) + (s.outGainFactor * yL);
            outR[i] = (xR * s.dryValue) + (s.outGainFactor * yR);
        }
    }
}
