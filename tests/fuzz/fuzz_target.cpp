// A fuzz target: a fresh effect driven through its AEffect record by arbitrary requests, parameter
// changes and processing calls, with every host buffer guarded by canaries.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Canary.h"
#include "RequestLimits.h"
#include "platform/vst2/audioeffect.h"
#include "source/Parameters.h"

namespace {

using vorpelix::test::CanaryBuffer;
using vorpelix::test::valueIsPointer;
using vorpelix::test::writableBytes;

// Turns a string of bytes into at most 64 calls on a fresh effect and aborts as soon as a call
// breaks a rule. Input decodes the bytes into opcodes, indices, numbers and texts, and Session
// makes the calls and checks the results. Session keeps a copy of the AEffect record and the
// expected parameter values, so damage done by one call can show in a later one. A resident effect
// is created before the first input, and each input's own effect is closed last.
constexpr int kMaxSteps = 64;
constexpr VstInt32 kMaxFrames = 4096;
constexpr std::size_t kCanaryFloats = 16;
constexpr float kCanaryFloat = -1234.5f;

// Reports on standard output: the fuzzer runs with the effect's standard error closed.
[[noreturn]] void fail(const char* what, long long detail) {
    std::printf("vorpelix fuzz: %s (%lld)\n", what, detail);
    // abort need not flush buffered streams, so without this the message could be lost.
    std::fflush(stdout);
    std::abort();
}

void check(bool ok, const char* what, long long detail = 0) {
    if (!ok)
        fail(what, detail);
}

// Takes values from the fuzzer's bytes; past the end every value is zero.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool empty() const { return size == 0; }

    // T must be trivially copyable, as its bytes are filled directly. When fewer bytes remain than
    // T needs, they fill its first bytes and the rest stay zero, so a step begun near the end can
    // still finish.
    template <typename T>
    T take() {
        T value{};
        const std::size_t n = std::min(sizeof value, size);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }

    // Most opcodes land in or near the defined range: mode 0 gives -2, 202 gives 200 and 203 wraps
    // to -2 again. Only 0xFF spends four more bytes on an arbitrary opcode.
    VstInt32 opcode() {
        const std::uint8_t mode = take<std::uint8_t>();
        if (mode == 0xFF)
            return take<VstInt32>();
        return static_cast<VstInt32>(mode % 203) - 2;  // -2 to 200
    }

    // The first byte picks how the index is made: -2 to 9 around the parameter range, any 32 bits,
    // a listed edge, or -128 to 127.
    VstInt32 index() {
        switch (take<std::uint8_t>() % 4) {
        case 0:
            return static_cast<VstInt32>(take<std::uint8_t>() % 12) - 2;
        case 1:
            return take<VstInt32>();
        case 2: {
            static constexpr VstInt32 kEdges[] = {INT_MIN, INT_MAX, -1, 0, 7, 8, 127, 128};
            return kEdges[take<std::uint8_t>() % std::size(kEdges)];
        }
        default:
            return static_cast<VstInt32>(take<std::int8_t>());
        }
    }

    // The result can be any integer, so dispatch must replace it for opcodes whose value is read
    // as a pointer.
    VstIntPtr value() {
        switch (take<std::uint8_t>() % 3) {
        case 0:
            return static_cast<VstIntPtr>(take<std::int8_t>());
        case 1:
            return take<VstIntPtr>();
        default: {
            static constexpr VstIntPtr kEdges[] = {INTPTR_MIN, INTPTR_MAX, INT_MIN, INT_MAX, -1, 0, 1, 44100};
            return kEdges[take<std::uint8_t>() % std::size(kEdges)];
        }
        }
    }

    float number() {
        const std::uint8_t mode = take<std::uint8_t>();
        if (mode < 64)
            return static_cast<float>(mode) / 63.0f;  // the nominal range, 0 to 1
        if (mode < 128)
            return take<float>();  // any bit pattern
        static constexpr float kEdges[] = {std::numeric_limits<float>::quiet_NaN(),
                                           -std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(),
                                           -0.0f, 0.0f, 1.0f, -1.0f, 1e30f, -1e30f, 2.2e9f, 44000.0f,
                                           43999.0f, 48000.0f, 1e-7f, 0.9999999f};
        // The mode byte itself picks the entry, so no further byte is spent: 128 % 20 is 8, which
        // gives -0.0f.
        return kEdges[mode % std::size(kEdges)];
    }

    // Gives at most 79 characters, fewer when the bytes run out. Setting the lowest bit keeps each
    // byte nonzero, so size() + 1 covers the whole C string.
    std::string text() {
        const std::size_t length = take<std::uint8_t>() % 80;
        std::string s;
        for (std::size_t i = 0; i < length && !empty(); ++i)
            s.push_back(static_cast<char>(take<std::uint8_t>() | 1));  // no NUL inside
        return s;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
};

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // 2400 is how a host reports VST 2.4; other queries get 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Comparing bits lets a NaN match itself and tells -0.0f from 0.0f, neither of which == would do.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Drives one effect and remembers what it should look like. It must be built before any parameter
// changes, because the starting expectations are read from the effect itself. It does not free the
// effect; close() has to be called for that.
class Session {
public:
    explicit Session(AEffect* e) : e(e), record(*e) {
        for (VstInt32 i = 0; i < kNumParams; ++i)
            expected[i] = e->getParameter(e, i);
    }

    void dispatch(Input& in) {
        const VstInt32 opcode = in.opcode();
        const VstInt32 index = in.index();
        VstIntPtr value = in.value();
        const float opt = in.number();
        const bool withPointer = (in.take<std::uint8_t>() & 3) != 0;
        // The close request ends the effect and is sent once, at the end; the editor-open pointer is
        // a parent window, which a host passes real or not at all.
        if (opcode == effClose)
            return;
        if (!withPointer || opcode == effEditOpen) {
            // With a pointer the editor opens into a parent, which the windowless backend takes
            // any value for.
            void* parent = withPointer ? reinterpret_cast<void*>(std::uintptr_t{0x4000}) : nullptr;
            // A value that the opcode would read as a pointer becomes 0 here, so an arbitrary
            // integer is never followed as an address.
            e->dispatcher(e, opcode, index, valueIsPointer(opcode) ? 0 : value, parent, opt);
            if (opcode == effEditOpen)
                e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        } else if (opcode == effProcessEvents) {
            sendEvents(in, index, value, opt);
        } else {
            // What the host has in its buffer before the request: a text, NUL-terminated.
            const std::string text = in.text();
            const std::size_t writable = writableBytes(opcode);
            // The buffer must hold both the largest answer and the text already in it: with 8
            // writable bytes and 30 characters, 31 bytes are given.
            const std::size_t given = std::max(writable, text.size() + 1);
            CanaryBuffer buffer(given);
            std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
            CanaryBuffer valueRecord(writable);
            // The arbitrary integer gives way to a real guarded record, as the effect may write
            // through it.
            if (valueIsPointer(opcode))
                value = reinterpret_cast<VstIntPtr>(valueRecord.data());
            e->dispatcher(e, opcode, index, value, buffer.data(), opt);
            check(buffer.untouchedAfter(given), "wrote past the request's buffer, opcode", opcode);
            check(valueRecord.untouchedAfter(writable), "wrote past the value's record, opcode", opcode);
        }
        checkRecord(opcode);
    }

    void setParameter(Input& in) {
        const VstInt32 index = in.index();
        const float value = in.number();
        e->setParameter(e, index, value);
        // A switch reads back as exactly 0 or 1: 0.3 and NaN become 1, and -0.0f becomes 0.0f.
        // Other parameters must keep the very bits they were given, with no clamping. An index
        // outside the range still reaches the effect but changes no expectation.
        if (isParameterIndex(index))
            expected[index] = kParameters[index].isSwitch ? (value != 0.0f ? 1.0f : 0.0f) : value;
    }

    // For an index outside the range the answer is not checked; the call only has to return.
    void getParameter(Input& in) {
        const VstInt32 index = in.index();
        const float value = e->getParameter(e, index);
        if (isParameterIndex(index))
            check(sameBits(value, expected[index]), "parameter does not read back as set", index);
    }

    void process(Input& in) {
        // The remainder keeps the sign of the 16-bit value, so frames runs from -4112 to 4096.
        // Zero and negative counts are passed on as they are, with empty blocks, and then no
        // output sample may change.
        const VstInt32 frames = static_cast<VstInt32>(in.take<std::int16_t>() % (kMaxFrames + 9)) - 8;
        const bool inPlace = (in.take<std::uint8_t>() & 1) != 0;
        const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        // Inputs sized exactly, so that a read past the block hits the sanitizer's red zone.
        std::vector<float> left(n), right(n);
        const float a = in.number();
        const float b = in.number();
        for (std::size_t i = 0; i < n; ++i) {
            // The fuzzed value a falls on frames 0, 7, 14 and so on, between ordinary levels from
            // -0.5 to 0.5, so extreme values meet normal state. The right side has b at every 11th
            // frame and silence elsewhere.
            left[i] = i % 7 == 0 ? a : 0.25f * static_cast<float>(i % 5) - 0.5f;
            right[i] = i % 11 == 0 ? b : 0.0f;
        }
        std::vector<float> outL(n + kCanaryFloats, kCanaryFloat), outR(n + kCanaryFloats, kCanaryFloat);
        float* ins[] = {left.data(), right.data()};
        float* outs[] = {outL.data(), outR.data()};
        // Hosts may pass the same buffers for input and output. The inputs are copied first, so
        // both ways process the same samples.
        if (inPlace) {
            std::copy(left.begin(), left.end(), outL.begin());
            std::copy(right.begin(), right.end(), outR.begin());
            ins[0] = outL.data();
            ins[1] = outR.data();
        }
        e->processReplacing(e, ins, outs, frames);
        for (std::size_t i = n; i < n + kCanaryFloats; ++i)
            check(sameBits(outL[i], kCanaryFloat) && sameBits(outR[i], kCanaryFloat),
                  "processing wrote past the block of frames", frames);
    }

    // Must be the last use of e, since the effect is gone once it has answered.
    void close() { check(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f) == 1, "close did not answer 1"); }

private:
    void sendEvents(Input& in, VstInt32 index, VstIntPtr value, float opt) {
        VstEvent events[2]{};
        VstEvents block{};
        block.numEvents = in.take<std::uint8_t>() % 3;
        for (VstInt32 i = 0; i < block.numEvents; ++i) {
            // The event's content is arbitrary, but its size and its pointer are set properly, so
            // the effect gets a well-formed list of zero to two events.
            events[i] = in.take<VstEvent>();
            events[i].byteSize = sizeof(VstEvent);
            block.events[i] = &events[i];
        }
        const VstEvents before = block;
        e->dispatcher(e, effProcessEvents, index, value, &block, opt);
        // Compares the count and the pointers in the block, not the events they point to.
        check(std::memcmp(&before, &block, sizeof block) == 0, "the events block was changed");
    }

    // Runs after each request that dispatch sends. The fields compared here must keep their values
    // from the session's start; a host may have read them once and relied on them since.
    void checkRecord(VstInt32 opcode) {
        check(e->magic == record.magic && e->numParams == record.numParams &&
                  e->numPrograms == record.numPrograms && e->numInputs == record.numInputs &&
                  e->numOutputs == record.numOutputs && e->uniqueID == record.uniqueID &&
                  e->flags == record.flags && e->dispatcher == record.dispatcher &&
                  e->processReplacing == record.processReplacing && e->setParameter == record.setParameter &&
                  e->getParameter == record.getParameter && e->object == record.object,
              "the AEffect record changed, opcode", opcode);
    }

    AEffect* e;
    const AEffect record;
    float expected[kNumParams];
};

// An effect that lives for the whole run, as another instance does in a host: it holds the
// module's decoded images, so the fresh effect of each input shares them and decodes nothing.
class ResidentEffect {
public:
    ResidentEffect() : effect(createEffectInstance(hostCallback)) {
        check(effect != nullptr, "the factory gave no effect");
    }
    ~ResidentEffect() {
        AEffect* e = effect->getAeffect();
        // The close request ends the effect, so there is no delete here.
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    // A copy would send a second close to the same effect.
    ResidentEffect(const ResidentEffect&) = delete;
    ResidentEffect& operator=(const ResidentEffect&) = delete;

private:
    AudioEffect* effect;
};

}  // namespace

// Once, before the first input.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Being static, it is built on this call and closed only at program exit, after the inputs
    // have run.
    static ResidentEffect resident;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AudioEffect* effect = createEffectInstance(hostCallback);
    check(effect != nullptr, "the factory gave no effect");
    Session session(effect->getAeffect());
    Input in(data, size);
    // Stops after 64 steps or when the bytes run out between steps. The single byte 2 still makes
    // a whole step: it picks getParameter, and the zeros that follow give index -2.
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        switch (in.take<std::uint8_t>() % 4) {
        case 0:
            session.dispatch(in);
            break;
        case 1:
            session.setParameter(in);
            break;
        case 2:
            session.getParameter(in);
            break;
        default:
            session.process(in);
            break;
        }
    }
    // Reached for empty input too, so creating and closing an effect is exercised on its own.
    session.close();
    return 0;
}
