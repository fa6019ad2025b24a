// The processing's vector path: four stereo frames at a time in SSE2, bit for bit what the
// per-sample steps of Scalder::processReplacing give.
//
// A run of groups keeps the state in registers and has one loop per shape of the hold, chosen
// once for the run from its settings. Each group first tests the gate's silence condition on its
// eight samples at once: it goes on when none of its frames can be muted (no silent frame, or a
// count that stays at 40 or below) and ends at once when all four are muted. With a decision on
// every frame it makes four chained decisions, left and right channel side by side in one
// register; with a hold of two or three it takes the group's frames one by one in the same
// registers; with a longer hold it computes the held, interpolated output of the four frames at
// once, one register per channel, and in a group that holds a decision picks the values from
// before or after it per lane. A decision moves the accumulators by compare masks and selects
// (without a dead band, by one add of a masked step where that is exact), without a branch. The
// run stops at a group whose gate count crosses 40, at a block's tail of fewer than four frames
// and when the change counter moves: the per-sample steps take over there. Every product and sum
// is the one the per-sample steps make, operand for operand.
#pragma once

#include <emmintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "Processing.h"

namespace kernel {

inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128 lane0(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)); }
inline __m128 lane1(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }
inline float second(__m128 v) { return _mm_cvtss_f32(lane1(v)); }
inline __m128 pair(float left, float right) { return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right)); }

// The dead band as the decision's compares need it.
enum class Band {
    None,         // zero: compare with the accumulator itself, since adding or taking away zero
                  // changes no comparison, and the chain from one decision to the next is shorter
    NoneAdding,   // as None, moving by one add of +step, -step or +0.0: exact for accumulators
                  // that are neither -0.0 nor NaN (which an add of +0.0 would change) and a step
                  // that is not NaN (whose sign the negation would change), and fewer operations
    NonNegative,  // up and down exclude each other (NaN included: neither holds)
    Any,          // a negative band lets both hold, and up wins
};

// One decision for both channels (lanes 0 and 1). The selects keep an accumulator that does not
// move exactly as it was, -0.0 and NaN included.
template <Band kBand>
[[gnu::always_inline]] inline __m128 decide(__m128 acc, __m128 g, __m128 band, __m128 step) {
    __m128 up;
    __m128 down;
    if constexpr (kBand == Band::None || kBand == Band::NoneAdding) {
        up = _mm_cmpgt_ps(g, acc);
        down = _mm_cmpgt_ps(acc, g);
    } else {
        up = _mm_cmpgt_ps(g, _mm_add_ps(acc, band));
        down = _mm_cmpgt_ps(_mm_sub_ps(acc, band), g);
    }
    if constexpr (kBand == Band::NoneAdding) {
        const __m128 lowering = _mm_xor_ps(step, _mm_set1_ps(-0.0f));
        return _mm_add_ps(acc, _mm_or_ps(_mm_and_ps(up, step), _mm_and_ps(down, lowering)));
    }
    const __m128 raised = _mm_add_ps(acc, step);
    const __m128 lowered = _mm_sub_ps(acc, step);
    if constexpr (kBand == Band::Any) {
        return select(up, raised, select(down, lowered, acc));
    } else {
        const __m128 moved = _mm_or_ps(_mm_and_ps(up, raised), _mm_and_ps(down, lowered));
        return _mm_or_ps(moved, _mm_andnot_ps(_mm_or_ps(up, down), acc));
    }
}

// Lanes 0 and 1 of four registers, one per frame, as one register per channel.
inline void channels(__m128 f0, __m128 f1, __m128 f2, __m128 f3, __m128& left, __m128& right) {
    const __m128 f01 = _mm_unpacklo_ps(f0, f1);
    const __m128 f23 = _mm_unpacklo_ps(f2, f3);
    left = _mm_movelh_ps(f01, f23);
    right = _mm_movehl_ps(f23, f01);
}

inline __m128 interpolate(__m128 acc, __m128 prev, __m128 t, __m128 u) {
    return _mm_add_ps(_mm_mul_ps(acc, t), _mm_mul_ps(u, prev));
}

struct Io {
    const float* inL;
    const float* inR;
    float* outL;
    float* outR;
};

// The settings as the loops use them, each in every lane.
struct Broadcast {
    explicit Broadcast(const ProcessingSettings& s)
        : band(_mm_set1_ps(s.threshold)),
          step(_mm_set1_ps(s.stepSize)),
          gain(_mm_set1_ps(s.inGainFactor)),
          slope(_mm_set1_ps(s.slope)),
          dry(_mm_set1_ps(s.dryValue)),
          wet(_mm_set1_ps(s.outGainFactor)),
          hold(s.holdLength) {}
    __m128 band, step, gain, slope, dry, wet;
    VstInt32 hold;
};

enum class Gate { Process, Muted, Steps };

// The gate for a group: whether the group is processed, muted, or left to the per-sample steps,
// and the count after it in the first two cases.
[[gnu::always_inline]] inline Gate gateGroup(bool gateOn, __m128 xL, __m128 xR, VstInt32 count, VstInt32& next) {
    next = 0;
    if (!gateOn)
        return Gate::Process;
    // |x| < bound is x > -bound and x < bound, and false for NaN.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 bound = _mm_set1_ps(kSilence);
    const int silent = _mm_movemask_ps(
        _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(xL, magnitude), bound), _mm_cmplt_ps(_mm_and_ps(xR, magnitude), bound)));
    if (silent == 0)
        return Gate::Process;
    if (silent == 0xF && count >= 40) {
        next = count > 996 ? 1000 : count + 4;
        return Gate::Muted;
    }
    if (count > 36)
        return Gate::Steps;
    // The count goes on from the run of silent frames that ends the group (bit j: frame j).
    static constexpr std::int8_t kTrailing[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 4};
    next = silent == 0xF ? count + 4 : kTrailing[silent];
    return Gate::Process;
}

inline void mute(const Io& io, VstInt32 i) {
    const __m128 zero = _mm_setzero_ps();
    _mm_storeu_ps(io.outR + i, zero);
    _mm_storeu_ps(io.outL + i, zero);
}

inline void output(const Broadcast& b, const Io& io, VstInt32 i, __m128 xL, __m128 xR, __m128 yL, __m128 yR) {
    _mm_storeu_ps(io.outL + i, _mm_add_ps(_mm_mul_ps(xL, b.dry), _mm_mul_ps(b.wet, yL)));
    _mm_storeu_ps(io.outR + i, _mm_add_ps(_mm_mul_ps(xR, b.dry), _mm_mul_ps(b.wet, yR)));
}

// The three loops below each spell out the group's loads and gate: with a shared loop taking the
// body as a lambda, GCC keeps the state in memory instead of registers, about 1.5 times as slow.

// A hold of one sample or less: a decision on every frame.
template <Band kBand, bool kLinIntrp>
VstInt32 everyFrame(const Broadcast& settings, ProcessingState& st, bool gateOn, const Io& pointers, VstInt32 i,
                    VstInt32 frames, const std::atomic<std::uint32_t>& changes, std::uint32_t seen) {
    // Copies the output stores cannot alias, so they stay in registers.
    const Broadcast b = settings;
    const Io io = pointers;
    __m128 acc = pair(st.accL, st.accR);
    __m128 prev = pair(st.prevL, st.prevR);
    VstInt32 count = st.silenceCount;
    bool decided = false;
    for (; frames - i >= 4 && changes.load(std::memory_order_acquire) == seen; i += 4) {
        const __m128 xL = _mm_loadu_ps(io.inL + i);
        const __m128 xR = _mm_loadu_ps(io.inR + i);
        VstInt32 next;
        const Gate gate = gateGroup(gateOn, xL, xR, count, next);
        if (gate == Gate::Steps)
            break;
        count = next;
        if (gate == Gate::Muted) {
            mute(io, i);
            continue;
        }
        const __m128 gL = _mm_mul_ps(xL, b.gain);
        const __m128 gR = _mm_mul_ps(xR, b.gain);
        const __m128 lo = _mm_unpacklo_ps(gL, gR);
        const __m128 hi = _mm_unpackhi_ps(gL, gR);
        const __m128 a0 = decide<kBand>(acc, lo, b.band, b.step);
        const __m128 a1 = decide<kBand>(a0, _mm_movehl_ps(lo, lo), b.band, b.step);
        const __m128 a2 = decide<kBand>(a1, hi, b.band, b.step);
        const __m128 a3 = decide<kBand>(a2, _mm_movehl_ps(hi, hi), b.band, b.step);
        __m128 yL;
        __m128 yR;
        channels(a0, a1, a2, a3, yL, yR);
        if constexpr (kLinIntrp) {
            __m128 pL;
            __m128 pR;
            channels(acc, a0, a1, a2, pL, pR);
            const __m128 t = _mm_mul_ps(_mm_setzero_ps(), b.slope);
            const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
            yL = interpolate(yL, pL, t, u);
            yR = interpolate(yR, pR, t, u);
        }
        output(b, io, i, xL, xR, yL, yR);
        prev = a2;
        acc = a3;
        decided = true;
    }
    st.accL = _mm_cvtss_f32(acc);
    st.accR = second(acc);
    st.prevL = _mm_cvtss_f32(prev);
    st.prevR = second(prev);
    st.silenceCount = count;
    if (decided)
        st.holdCounter = 0;
    return i;
}

// A hold of two or three samples: one or two decisions in each group, taken frame by frame with
// the channels side by side; the hold's branch follows its short, steady pattern.
template <Band kBand, bool kLinIntrp>
VstInt32 shortHold(const Broadcast& settings, ProcessingState& st, bool gateOn, const Io& pointers, VstInt32 i,
                   VstInt32 frames, const std::atomic<std::uint32_t>& changes, std::uint32_t seen) {
    const Broadcast b = settings;
    const Io io = pointers;
    __m128 acc = pair(st.accL, st.accR);
    __m128 prev = pair(st.prevL, st.prevR);
    VstInt32 counter = st.holdCounter;
    VstInt32 count = st.silenceCount;
    for (; frames - i >= 4 && changes.load(std::memory_order_acquire) == seen; i += 4) {
        const __m128 xL = _mm_loadu_ps(io.inL + i);
        const __m128 xR = _mm_loadu_ps(io.inR + i);
        VstInt32 next;
        const Gate gate = gateGroup(gateOn, xL, xR, count, next);
        if (gate == Gate::Steps)
            break;
        count = next;
        if (gate == Gate::Muted) {
            mute(io, i);
            continue;
        }
        const __m128 gL = _mm_mul_ps(xL, b.gain);
        const __m128 gR = _mm_mul_ps(xR, b.gain);
        const __m128 lo = _mm_unpacklo_ps(gL, gR);
        const __m128 hi = _mm_unpackhi_ps(gL, gR);
        const __m128 gains[4] = {lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi)};
        __m128 y[4];
        for (int j = 0; j < 4; ++j) {
            VstInt32 k = ++counter;
            if (counter >= b.hold) {
                prev = acc;
                acc = decide<kBand>(acc, gains[j], b.band, b.step);
                counter = 0;
                k = 0;
            }
            y[j] = acc;
            if constexpr (kLinIntrp) {
                const __m128 t = _mm_mul_ps(_mm_set1_ps(static_cast<float>(k)), b.slope);
                const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
                y[j] = interpolate(acc, prev, t, u);
            }
        }
        __m128 yL;
        __m128 yR;
        channels(y[0], y[1], y[2], y[3], yL, yR);
        output(b, io, i, xL, xR, yL, yR);
    }
    st.accL = _mm_cvtss_f32(acc);
    st.accR = second(acc);
    st.prevL = _mm_cvtss_f32(prev);
    st.prevR = second(prev);
    st.holdCounter = counter;
    st.silenceCount = count;
    return i;
}

// A hold of four samples or more: held frames with at most one decision per group.
template <Band kBand, bool kLinIntrp>
VstInt32 held(const Broadcast& settings, ProcessingState& st, bool gateOn, const Io& pointers, VstInt32 i,
              VstInt32 frames, const std::atomic<std::uint32_t>& changes, std::uint32_t seen) {
    const Broadcast b = settings;
    const Io io = pointers;
    __m128 accL = _mm_set1_ps(st.accL);
    __m128 accR = _mm_set1_ps(st.accR);
    __m128 prevL = _mm_set1_ps(st.prevL);
    __m128 prevR = _mm_set1_ps(st.prevR);
    VstInt32 counter = st.holdCounter;
    VstInt32 count = st.silenceCount;
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    for (; frames - i >= 4 && changes.load(std::memory_order_acquire) == seen; i += 4) {
        const __m128 xL = _mm_loadu_ps(io.inL + i);
        const __m128 xR = _mm_loadu_ps(io.inR + i);
        VstInt32 next;
        const Gate gate = gateGroup(gateOn, xL, xR, count, next);
        if (gate == Gate::Steps)
            break;
        if (gate == Gate::Muted) {
            count = next;
            mute(io, i);
            continue;
        }
        // Frames of the group before its decision (4: none in the group).
        const std::int64_t due = std::int64_t{b.hold} - 1 - counter;
        __m128 yL;
        __m128 yR;
        if (due >= 4) {
            count = next;
            if constexpr (kLinIntrp) {
                const __m128 t =
                    _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(counter + 1), lanes)), b.slope);
                const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
                yL = interpolate(accL, prevL, t, u);
                yR = interpolate(accR, prevR, t, u);
            } else {
                yL = accL;
                yR = accR;
            }
            counter += 4;
        } else {
            const VstInt32 first = due <= 0 ? 0 : static_cast<VstInt32>(due);
            count = next;
            const __m128 g = _mm_mul_ps(pair(io.inL[i + first], io.inR[i + first]), b.gain);
            const __m128 decided = decide<kBand>(_mm_unpacklo_ps(accL, accR), g, b.band, b.step);
            const __m128 nextL = lane0(decided);
            const __m128 nextR = lane1(decided);
            const __m128i early = _mm_cmpgt_epi32(_mm_set1_epi32(first), lanes);
            const __m128 before = _mm_castsi128_ps(early);
            yL = select(before, accL, nextL);
            yR = select(before, accR, nextR);
            if constexpr (kLinIntrp) {
                const __m128i kEarly = _mm_add_epi32(_mm_set1_epi32(counter + 1), lanes);
                const __m128i kLate = _mm_sub_epi32(lanes, _mm_set1_epi32(first));
                const __m128 k =
                    _mm_cvtepi32_ps(_mm_or_si128(_mm_and_si128(early, kEarly), _mm_andnot_si128(early, kLate)));
                const __m128 t = _mm_mul_ps(k, b.slope);
                const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
                yL = interpolate(yL, select(before, prevL, accL), t, u);
                yR = interpolate(yR, select(before, prevR, accR), t, u);
            }
            prevL = accL;
            prevR = accR;
            accL = nextL;
            accR = nextR;
            counter = 3 - first;
        }
        output(b, io, i, xL, xR, yL, yR);
    }
    st.accL = _mm_cvtss_f32(accL);
    st.accR = _mm_cvtss_f32(accR);
    st.prevL = _mm_cvtss_f32(prevL);
    st.prevR = _mm_cvtss_f32(prevR);
    st.holdCounter = counter;
    st.silenceCount = count;
    return i;
}

// Whether one add moves the accumulators exactly as the selects do (see Band::NoneAdding); an add
// never makes -0.0 of anything else, and NaN only of infinities, so this holds for a whole run.
inline bool addingIsExact(const ProcessingSettings& s, const ProcessingState& st) {
    auto plain = [](float acc) { return !std::isnan(acc) && std::bit_cast<std::uint32_t>(acc) != 0x80000000u; };
    return !std::isnan(s.stepSize) && plain(st.accL) && plain(st.accR);
}

template <Band kBand>
VstInt32 runWith(const ProcessingSettings& s, ProcessingState& st, bool gateOn, const Io& io, VstInt32 i,
                 VstInt32 frames, const std::atomic<std::uint32_t>& changes, std::uint32_t seen) {
    const Broadcast b(s);
    if (s.holdLength <= 1)
        return s.linIntrp ? everyFrame<kBand, true>(b, st, gateOn, io, i, frames, changes, seen)
                          : everyFrame<kBand, false>(b, st, gateOn, io, i, frames, changes, seen);
    if (s.holdLength <= 3)
        return s.linIntrp ? shortHold<kBand, true>(b, st, gateOn, io, i, frames, changes, seen)
                          : shortHold<kBand, false>(b, st, gateOn, io, i, frames, changes, seen);
    return s.linIntrp ? held<kBand, true>(b, st, gateOn, io, i, frames, changes, seen)
                      : held<kBand, false>(b, st, gateOn, io, i, frames, changes, seen);
}

// Audio thread. Processes groups of four frames from frame i on while they are of a shape the
// kernel takes and the change counter stays at seen; returns the frame where it stopped.
inline VstInt32 run(const ProcessingSettings& s, ProcessingState& st, bool gateOn, const Io& io, VstInt32 i,
                    VstInt32 frames, const std::atomic<std::uint32_t>& changes, std::uint32_t seen) {
    if (s.threshold == 0.0f)
        return addingIsExact(s, st) ? runWith<Band::NoneAdding>(s, st, gateOn, io, i, frames, changes, seen)
                                    : runWith<Band::None>(s, st, gateOn, io, i, frames, changes, seen);
    if (s.threshold < 0.0f)
        return runWith<Band::Any>(s, st, gateOn, io, i, frames, changes, seen);
    return runWith<Band::NonNegative>(s, st, gateOn, io, i, frames, changes, seen);
}

}  // namespace kernel
