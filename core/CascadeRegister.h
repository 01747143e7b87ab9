#pragma once
// Included only by the files of the cascade's paths, each of which first defines
//   KESTRIN_SIMD         the target attribute of its functions, e.g. target("avx2"), or nothing
//   KESTRIN_SIMD_INLINE  the same, always inlined
//   KESTRIN_SIMD_NS      the namespace of its copies
// so that every instruction set gets copies of its own and no function compiled for one is
// ever shared with the rest of the program.
//
// The one register type of the wavefront, TRegister<N, Order, Wrap>: N doubles side by side,
// written once for every width through the compiler's vector types (N = 1 is a plain double,
// the portable path's recursion), so that the same source becomes SSE2, AVX2 or AVX-512
// instructions according to the target of the file that includes it. Every operation is
// element by element and exact (IEEE multiply, add and subtract; no fused multiply-add is
// enabled anywhere, and -ffp-contract=off keeps the compiler from fusing on its own), so a
// lane computes the same bits whatever the width.
//
// It provides the eleven operations of a step: Zero, Load (aligned), Store, Set, Mul, Add,
// Sub, LessEq and GreaterEq (to a Mask), And (of two Masks) and Select(m, a, b) (a where m,
// else b); and where each recursion lives: Lane<C>(group, channel), Input<C>(...) (register
// 0's inputs of a step) and StoreLast<C, G>(...) (the last stage's clipped results). The
// distance across the wrap, kWrap, is the wavefront's (CascadeWavefront.h, Plan).

#include <cstddef>
#include <utility>

namespace kestrin::detail::KESTRIN_SIMD_NS {

// How the groups of a register are laid out when it holds two channels: GroupMajor
// (L 0, R 0, L 1, R 1, ...), so that a group's pair is adjacent, or ChannelMajor
// (L 0, L 1, ..., R 0, R 1, ...), so that the wrap of a 256-bit register stays within its
// 128-bit halves. One channel: the groups in order either way.
enum class LaneOrder { GroupMajor, ChannelMajor };

template <int N> struct TVector {
    typedef double Reg __attribute__((vector_size(8 * N), may_alias));
};
template <> struct TVector<1> { using Reg = double; };

template <int N, LaneOrder O, int W> struct TRegister {
    static_assert(N == 1 || N == 2 || N == 4 || N == 8);
    using Reg = typename TVector<N>::Reg;
    using Mask = decltype(Reg{} <= Reg{});
    static constexpr int kLanes = N;
    static constexpr int kWrap = W;

    KESTRIN_SIMD_INLINE static Reg Zero() { return Reg{}; }
    KESTRIN_SIMD_INLINE static Reg Load(const double* p) {
        return *reinterpret_cast<const Reg*>(p);
    }
    KESTRIN_SIMD_INLINE static void Store(double* p, Reg v) { *reinterpret_cast<Reg*>(p) = v; }
    KESTRIN_SIMD_INLINE static Reg Set(double v) {
        if constexpr (N == 1) {
            return v;
        } else {
            return Broadcast(v, std::make_integer_sequence<int, N>{});
        }
    }
    KESTRIN_SIMD_INLINE static Reg Mul(Reg a, Reg b) { return a * b; }
    KESTRIN_SIMD_INLINE static Reg Add(Reg a, Reg b) { return a + b; }
    KESTRIN_SIMD_INLINE static Reg Sub(Reg a, Reg b) { return a - b; }
    KESTRIN_SIMD_INLINE static Mask LessEq(Reg a, Reg b) { return a <= b; }
    KESTRIN_SIMD_INLINE static Mask GreaterEq(Reg a, Reg b) { return a >= b; }
    KESTRIN_SIMD_INLINE static Mask And(Mask a, Mask b) {
        if constexpr (N == 1) {
            return a && b;
        } else {
            return a & b;
        }
    }
    KESTRIN_SIMD_INLINE static Reg Select(Mask m, Reg a, Reg b) { return m ? a : b; }

    // The lane of group h's channel c.
    template <int C> static constexpr int Lane(int h, int c) {
        if constexpr (C == 1) {
            return h;
        } else if constexpr (O == LaneOrder::GroupMajor) {
            return C * h + c;
        } else {
            return (N / C) * c + h;
        }
    }

    // Register 0's input at step t: the new samples (or 0 past the block's end, !inside) in
    // group 0, and in each group above the result of the group below it, from `below` (the
    // last register's result kWrap steps ago).
    template <int C>
    KESTRIN_SIMD_INLINE static Reg Input(const double* inL, const double* inR, std::size_t t,
                                         bool inside, Reg below) {
        static_assert(N % C == 0);
        if constexpr (N == 1) {
            (void)inR;
            (void)below;
            return inside ? inL[t] : 0.0;
        } else {
            Reg in{};
            if (inside) {
                in[Lane<C>(0, 0)] = inL[t];
                if constexpr (C == 2) {
                    in[Lane<C>(0, 1)] = inR[t];
                }
            }
            return Shifted<C>(below, in, std::make_integer_sequence<int, N>{});
        }
    }

    // The clip's bounds, the limit and its negative in both lanes (vector registers, where
    // the clip takes them).
    using Pair = typename TVector<2>::Reg;
    struct Bounds {
        Pair top, bottom;
    };
    KESTRIN_SIMD_INLINE static Bounds ClipBounds(double limit) {
        return {Pair{limit, limit}, Pair{-limit, -limit}};
    }

    // Clips the results of group G (the last stage) and stores them as sample k: "v > limit
    // -> limit", then "v < -limit -> -limit", a NaN passing both.
    template <int C, int G>
    KESTRIN_SIMD_INLINE static void StoreLast(Reg last, double* outL, double* outR, std::size_t k,
                                              const Bounds& clip) {
        if constexpr (N == 1) {
            (void)outR;
            outL[k] = Clip(last, clip.top[0], clip.bottom[0]);
        } else {
            // The pair side by side (one channel: twice), so that one minimum and one maximum
            // clip both.
            Pair v = __builtin_shufflevector(last, last, Lane<C>(G, 0), Lane<C>(G, C - 1));
            v = clip.top < v ? clip.top : v;
            v = clip.bottom > v ? clip.bottom : v;
            outL[k] = v[0];
            if constexpr (C == 2) {
                outR[k] = v[1];
            } else {
                (void)outR;
            }
        }
    }

private:
    // The compare-and-take form of the minimum and maximum instructions (a < b ? a : b and
    // a > b ? a : b), which is the clip exactly, NaN included; the pair above is the same in
    // two lanes.
    KESTRIN_SIMD_INLINE static double Clip(double v, double top, double bottom) {
        v = top < v ? top : v;
        return bottom > v ? bottom : v;
    }

    // Where lane l of register 0 takes its input from: the new samples (index N + l of the
    // pair (below, in)) in group 0, else the same channel's lane of the group below.
    template <int C> static constexpr int Source(int l) {
        for (int h = 0; h < N / C; ++h) {
            for (int c = 0; c < C; ++c) {
                if (Lane<C>(h, c) == l) {
                    return h == 0 ? N + l : Lane<C>(h - 1, c);
                }
            }
        }
        return N + l;
    }

    // v in every lane, as a shuffle (no arithmetic, so every bit pattern stays as it is).
    template <int... L>
    KESTRIN_SIMD_INLINE static Reg Broadcast(double v, std::integer_sequence<int, L...>) {
        Reg r{};
        r[0] = v;
        return __builtin_shufflevector(r, r, (L * 0)...);
    }

    template <int C, int... L>
    KESTRIN_SIMD_INLINE static Reg Shifted(Reg below, Reg in, std::integer_sequence<int, L...>) {
        return __builtin_shufflevector(below, in, Source<C>(L)...);
    }
};

} // namespace kestrin::detail::KESTRIN_SIMD_NS
