// The processing as its per-sample steps read, one after another with nothing shared and nothing
// skipped: the reference that tests hold the effect's processing to, bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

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

template <typename T>
T pick(std::mt19937& random, std::initializer_list<T> values) {
    std::uniform_int_distribution<std::size_t> which(0, values.size() - 1);
    return values.begin()[which(random)];
}

inline int between(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Stretches of noise at any level, silence of every length around the gate's 40 and 1000,
// values at the silence bound, ties with the accumulators' lattice, denormals and non-finite
// values, on one channel or both.
inline std::vector<float> edgySignal(std::mt19937& random, std::size_t n, float step) {
    const float epsilon = std::bit_cast<float>(0x33D6BF95u);
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    while (x.size() < n) {
        const int kind = between(random, 0, 9);
        const int length =
            kind == 2 ? pick(random, {between(random, 30, 50), between(random, 990, 1010)}) : between(random, 1, 80);
        const float level = pick(random, {1.0f, 0.1f, 4.0f, 1e-6f, 1e-30f});
        for (int i = 0; i < length; ++i) {
            float v;
            switch (kind) {
                case 0:
                case 1:
                    v = unit(random) * level;
                    break;
                case 2:
                    v = pick(random, {0.0f, -0.0f, 0.0f, 0.0f});
                    break;
                case 3:
                    v = pick(random, {epsilon, -epsilon, std::nextafter(epsilon, 0.0f), -std::nextafter(epsilon, 0.0f),
                                      denormal, -denormal, 0.0f, -0.0f});
                    break;
                case 4:
                    v = static_cast<float>(between(random, -8, 8)) * step;  // exactly on an accumulator value
                    break;
                case 5:
                    v = pick(random, {nan, -nan, inf, -inf, 0.5f, std::numeric_limits<float>::max()});
                    break;
                default:
                    v = between(random, 0, 9) == 0 ? 0.0f : unit(random);
                    break;
            }
            x.push_back(v);
        }
    }
    x.resize(n);
    return x;
}

}  // namespace vorpelix::test
