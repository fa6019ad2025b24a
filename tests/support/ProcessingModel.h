// The processing as its per-sample steps read, one after another with nothing shared and nothing
// skipped: the reference that tests hold the effect's processing to, bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vorpelix::test {

struct ModelSettings {
    std::int32_t hold;
    float step;
    bool constant;
    float inGain;  // parameter values: the factors are (v * v) * 4
    float outGain;
    float dry;
    bool gate;
    bool linIntrp;
};

struct ModelState {
    std::int32_t holdCounter = 0;
    std::int32_t silenceCount = 1000;
    float accL = 0.0f;
    float accR = 0.0f;
    float prevL = 0.0f;
    float prevR = 0.0f;
};

struct Model {
    ModelSettings s;
    ModelState st;

    void process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
        const float epsilon = std::bit_cast<float>(0x33D6BF95u);
        const float slope = s.hold < 1 ? 1.0f : 1.0f / static_cast<float>(s.hold);
        const float threshold = s.constant ? 0.0f : s.step * 0.5f;
        const float inFactor = (s.inGain * s.inGain) * 4.0f;
        const float outFactor = (s.outGain * s.outGain) * 4.0f;
        for (int i = 0; i < frames; ++i) {
            const float xL = inL[i];
            const float xR = inR[i];
            if (s.gate && xL > -epsilon && xL < epsilon && xR > -epsilon && xR < epsilon) {
                st.silenceCount = st.silenceCount > 999 ? 1000 : st.silenceCount + 1;
                if (st.silenceCount >= 41) {
                    outR[i] = 0.0f;
                    outL[i] = 0.0f;
                    continue;
                }
            } else {
                st.silenceCount = 0;
            }
            st.holdCounter += 1;
            int k = st.holdCounter;
            if (st.holdCounter >= s.hold) {
                const float gL = xL * inFactor;
                const float gR = xR * inFactor;
                st.holdCounter = 0;
                st.prevL = st.accL;
                st.prevR = st.accR;
                if (gL > st.accL + threshold)
                    st.accL = st.accL + s.step;
                else if (st.accL - threshold > gL)
                    st.accL = st.accL - s.step;
                if (gR > st.accR + threshold)
                    st.accR = st.accR + s.step;
                else if (st.accR - threshold > gR)
                    st.accR = st.accR - s.step;
                k = 0;
            }
            float yL = st.accL;
            float yR = st.accR;
            if (s.linIntrp) {
                const float t = static_cast<float>(k) * slope;
                const float u = 1.0f - t;
                yL = (yL * t) + (u * st.prevL);
                yR = (yR * t) + (u * st.prevR);
            }
            outL[i] = (xL * s.dry) + (outFactor * yL);
            outR[i] = (xR * s.dry) + (outFactor * yR);
        }
    }
};

// The same bits, -0.0 and denormals included. Where two NaNs meet in one sum or product, which of
// them comes out is the compiler's choice of operand order (C++ leaves a NaN's sign and payload
// open), so any NaN matches any NaN; a NaN never matches a number.
inline bool sameFloat(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace vorpelix::test
