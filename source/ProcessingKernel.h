// The processing's vector path: four stereo frames at a time in SSE2, bit for bit what the
// per-sample steps of Scalder::processReplacing give.
//
// A group first tests the gate's silence condition on its eight samples at once. It goes on when
// no frame of the group can be muted (no silent frame, or a count that stays at 40 or below) and
// ends at once when all four frames are muted. The hold then takes one of two shapes: a decision
// on every frame, as four chained decisions with the left and right channel side by side in one
// register; or held frames with at most one decision, whose interpolation and output are computed
// for the four frames at once, one register per channel, with the values before and after the
// decision picked per lane. A decision moves the accumulator by compare masks and selects, with
// no branch. Any other group (the gate's count crossing 40 in the group, two decisions in one
// group) is left to the per-sample steps, and so is a block's tail of fewer than four frames.
// Every product and sum is the one the per-sample steps make, operand for operand.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "Processing.h"

namespace kernel {

inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

inline __m128 lane0(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)); }
inline __m128 lane1(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }
inline float second(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
inline __m128 pair(float left, float right) { return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right)); }

// One decision for both channels (lanes 0 and 1). Up wins over down, as in the per-sample steps;
// the selects keep an accumulator that does not move exactly as it was (-0.0 included). Without
// a dead band the compares take the accumulator itself: adding or taking away zero changes no
// comparison, and the chain from one decision to the next is one add shorter.
template <bool kNoBand>
inline __m128 decide(__m128 acc, __m128 g, __m128 band, __m128 step) {
    const __m128 up = _mm_cmpgt_ps(g, kNoBand ? acc : _mm_add_ps(acc, band));
    const __m128 down = _mm_cmpgt_ps(kNoBand ? acc : _mm_sub_ps(acc, band), g);
    return select(up, _mm_add_ps(acc, step), select(down, _mm_sub_ps(acc, step), acc));
}

// Four decisions in a row, one per frame; gains[j] holds frame j's scaled inputs in lanes 0, 1.
template <bool kNoBand>
inline void decideFour(__m128 acc, const __m128 (&gains)[4], __m128 band, __m128 step, __m128 (&after)[4]) {
    after[0] = decide<kNoBand>(acc, gains[0], band, step);
    after[1] = decide<kNoBand>(after[0], gains[1], band, step);
    after[2] = decide<kNoBand>(after[1], gains[2], band, step);
    after[3] = decide<kNoBand>(after[2], gains[3], band, step);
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

// Audio thread. Processes frames 0 to 3 of the pointers and returns true, or returns false having
// written nothing when the group is not of a shape it takes.
inline bool processGroup(const ProcessingSettings& s, ProcessingState& st, bool gateOn, const float* inL,
                         const float* inR, float* outL, float* outR) {
    const __m128 xL = _mm_loadu_ps(inL);
    const __m128 xR = _mm_loadu_ps(inR);

    VstInt32 count = 0;
    if (gateOn) {
        // |x| < bound is x > -bound and x < bound, false for NaN.
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 bound = _mm_set1_ps(kSilence);
        const int silent = _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(xL, magnitude), bound),
                                                      _mm_cmplt_ps(_mm_and_ps(xR, magnitude), bound)));
        if (silent != 0) {
            const VstInt32 before = st.silenceCount;
            if (silent == 0xF && before >= 40) {
                const __m128 zero = _mm_setzero_ps();
                _mm_storeu_ps(outR, zero);
                _mm_storeu_ps(outL, zero);
                st.silenceCount = before > 996 ? 1000 : before + 4;
                return true;
            }
            if (before > 36)
                return false;
            // The count goes on from the run of silent frames that ends the group (bit j: frame j).
            static constexpr std::int8_t kTrailing[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 4};
            count = silent == 0xF ? before + 4 : kTrailing[silent];
        }
    }

    const VstInt32 hold = s.holdLength;
    const VstInt32 counter = st.holdCounter;
    // The group's first decision frame, 4 when it holds none.
    const std::int64_t due = std::int64_t{hold} - 1 - counter;
    const VstInt32 first = due <= 0 ? 0 : due >= 4 ? 4 : static_cast<VstInt32>(due);
    if (hold > 1 && first + hold <= 3)
        return false;

    const __m128 acc = pair(st.accL, st.accR);
    const __m128 band = _mm_set1_ps(s.threshold);
    const __m128 step = _mm_set1_ps(s.stepSize);
    const bool noBand = s.threshold == 0.0f;
    __m128 accL4;
    __m128 accR4;
    __m128 prevL4;
    __m128 prevR4;
    __m128 k;

    if (hold <= 1) {
        const __m128 gain = _mm_set1_ps(s.inGainFactor);
        const __m128 gL = _mm_mul_ps(xL, gain);
        const __m128 gR = _mm_mul_ps(xR, gain);
        const __m128 lo = _mm_unpacklo_ps(gL, gR);
        const __m128 hi = _mm_unpackhi_ps(gL, gR);
        const __m128 gains[4] = {lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi)};
        __m128 after[4];
        if (noBand)
            decideFour<true>(acc, gains, band, step, after);
        else
            decideFour<false>(acc, gains, band, step, after);
        channels(after[0], after[1], after[2], after[3], accL4, accR4);
        channels(acc, after[0], after[1], after[2], prevL4, prevR4);
        k = _mm_setzero_ps();
        st.holdCounter = 0;
        st.prevL = _mm_cvtss_f32(after[2]);
        st.prevR = second(after[2]);
        st.accL = _mm_cvtss_f32(after[3]);
        st.accR = second(after[3]);
    } else {
        const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
        const __m128i early = _mm_cmpgt_epi32(_mm_set1_epi32(first), lanes);
        const __m128i kEarly = _mm_add_epi32(_mm_set1_epi32(counter + 1), lanes);
        const __m128i kLate = _mm_sub_epi32(lanes, _mm_set1_epi32(first));
        k = _mm_cvtepi32_ps(_mm_or_si128(_mm_and_si128(early, kEarly), _mm_andnot_si128(early, kLate)));
        const __m128 prev = pair(st.prevL, st.prevR);
        __m128 next = acc;
        __m128 nextPrev = prev;
        if (first < 4) {
            const __m128 g = _mm_mul_ps(pair(inL[first], inR[first]), _mm_set1_ps(s.inGainFactor));
            next = noBand ? decide<true>(acc, g, band, step) : decide<false>(acc, g, band, step);
            nextPrev = acc;
            st.holdCounter = 3 - first;
            st.prevL = st.accL;
            st.prevR = st.accR;
            st.accL = _mm_cvtss_f32(next);
            st.accR = second(next);
        } else {
            st.holdCounter = counter + 4;
        }
        const __m128 before = _mm_castsi128_ps(early);
        accL4 = select(before, lane0(acc), lane0(next));
        accR4 = select(before, lane1(acc), lane1(next));
        prevL4 = select(before, lane0(prev), lane0(nextPrev));
        prevR4 = select(before, lane1(prev), lane1(nextPrev));
    }

    __m128 yL = accL4;
    __m128 yR = accR4;
    if (s.linIntrp) {
        const __m128 t = _mm_mul_ps(k, _mm_set1_ps(s.slope));
        const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
        yL = interpolate(accL4, prevL4, t, u);
        yR = interpolate(accR4, prevR4, t, u);
    }
    const __m128 dry = _mm_set1_ps(s.dryValue);
    const __m128 wet = _mm_set1_ps(s.outGainFactor);
    _mm_storeu_ps(outL, _mm_add_ps(_mm_mul_ps(xL, dry), _mm_mul_ps(wet, yL)));
    _mm_storeu_ps(outR, _mm_add_ps(_mm_mul_ps(xR, dry), _mm_mul_ps(wet, yR)));
    st.silenceCount = count;
    return true;
}

}  // namespace kernel
