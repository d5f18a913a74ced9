#pragma once

/** Four floats in one vector register, for running independent filter chains side by side (the two
    channels, or both paths of a polyphase stage). Each lane does plain float arithmetic, so a lane
    gives the same bits as the scalar code it stands for. */
using FloatLanes = float __attribute__ ((vector_size (16)));

/** A per-lane condition, as comparisons of FloatLanes give it: -1 where true, 0 where false. It
    picks lanes in `mask ? a : b`. */
using LaneMask = int __attribute__ ((vector_size (16)));

/** Every lane set to v. */
inline FloatLanes lanesOf (float v) noexcept { return FloatLanes {} + v; }

/** The magnitude of each lane, as std::abs gives it (the sign bit cleared). */
inline FloatLanes absLanes (FloatLanes x) noexcept
{
    return reinterpret_cast<FloatLanes> (reinterpret_cast<LaneMask> (x) & 0x7fffffff);
}

/** The square root of each lane, correctly rounded as std::sqrt rounds it. */
inline FloatLanes sqrtLanes (FloatLanes x) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_sqrtps (x);
#else
    for (int lane = 0; lane < 4; ++lane)
        x[lane] = __builtin_sqrtf (x[lane]);
    return x;
#endif
}

/** Each lane limited to [lower, upper], as juce::jlimit does it. */
inline FloatLanes limitLanes (float lower, float upper, FloatLanes x) noexcept
{
    const FloatLanes low = lanesOf (lower), high = lanesOf (upper);
    return x < low ? low : (high < x ? high : x);
}

/** Eight floats in one vector, for running one filter across eight consecutive samples at once. Where
    the processor has no 256-bit vectors the compiler splits it in two; each lane is plain float
    arithmetic either way. */
using EightLanes = float __attribute__ ((vector_size (32)));
using EightLaneMask = int __attribute__ ((vector_size (32)));

inline EightLanes loadEight (const float* samples) noexcept
{
    EightLanes v;
    __builtin_memcpy (&v, samples, sizeof (v));
    return v;
}

inline void storeEight (float* samples, EightLanes v) noexcept { __builtin_memcpy (samples, &v, sizeof (v)); }

inline EightLanes absEight (EightLanes x) noexcept
{
    return reinterpret_cast<EightLanes> (reinterpret_cast<EightLaneMask> (x) & 0x7fffffff);
}

inline EightLanes maxEight (EightLanes a, EightLanes b) noexcept { return a < b ? b : a; }

/** The largest of the eight lanes. */
inline float largestOfEight (EightLanes x) noexcept
{
    float largest = x[0];
    for (int lane = 1; lane < 8; ++lane)
        largest = largest < x[lane] ? x[lane] : largest;
    return largest;
}
