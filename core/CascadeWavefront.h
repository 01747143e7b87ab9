#pragma once
// The wavefront of the vector paths (CWavefront), one template for every register width.
// Included only by the files of those paths, each of which first defines
//   KESTRIN_SIMD         the target attribute of its functions, e.g. target("avx2")
//   KESTRIN_SIMD_INLINE  the same, always inlined
//   KESTRIN_SIMD_NS      the namespace of its copies
// so that every instruction set gets copies of its own and no function compiled for one is
// ever shared with the rest of the program. No fused multiply-add is enabled anywhere, and
// -ffp-contract=off keeps the compiler from fusing on its own.
//
// A register type V provides: Reg, Mask, kLanes, Zero, Load (aligned), Store, Set, Mul,
// Add, Sub, LessEq and GreaterEq (to a Mask), And (of two Masks), Select(m, a, b) (a where
// m, else b), Wrap<C>() (see Plan), Lane<C>(group, channel), Input<C>(...) and Last<C, G>().

#include "CascadePaths.h"

#include <algorithm>
#include <cstddef>
#include <immintrin.h>

#if !defined(KESTRIN_SIMD) || !defined(KESTRIN_SIMD_INLINE) || !defined(KESTRIN_SIMD_NS)
#error "define KESTRIN_SIMD, KESTRIN_SIMD_INLINE and KESTRIN_SIMD_NS first"
#endif

namespace kestrin::detail::KESTRIN_SIMD_NS {

// Two lanes. Stereo: (L, R), one group; mono: (stage 0, stage 1) of a register.
struct Xmm {
    using Reg = __m128d;
    using Mask = __m128d;
    static constexpr int kLanes = 2;
    KESTRIN_SIMD_INLINE static Reg Zero() { return _mm_setzero_pd(); }
    KESTRIN_SIMD_INLINE static Reg Load(const double* p) { return _mm_load_pd(p); }
    KESTRIN_SIMD_INLINE static void Store(double* p, Reg v) { _mm_store_pd(p, v); }
    KESTRIN_SIMD_INLINE static Reg Set(double v) { return _mm_set1_pd(v); }
    KESTRIN_SIMD_INLINE static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
    KESTRIN_SIMD_INLINE static Mask LessEq(Reg a, Reg b) { return _mm_cmp_pd(a, b, _CMP_LE_OQ); }
    KESTRIN_SIMD_INLINE static Mask GreaterEq(Reg a, Reg b) { return _mm_cmp_pd(a, b, _CMP_GE_OQ); }
    KESTRIN_SIMD_INLINE static Mask And(Mask a, Mask b) { return _mm_and_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Select(Mask m, Reg a, Reg b) { return _mm_blendv_pd(b, a, m); }
    template <int C> static constexpr int Wrap() { return C == 1 ? 3 : 2; }
    template <int C> static constexpr int Lane(int h, int c) { return C == 2 ? c : h; }
    template <int C>
    KESTRIN_SIMD_INLINE static Reg Input(const double* inL, const double* inR, std::size_t t,
                                         bool inside, Reg below) {
        if constexpr (C == 2) {
            (void)below; // one group a register: nothing wraps
            return inside ? _mm_loadh_pd(_mm_load_sd(inL + t), inR + t) : _mm_setzero_pd();
        } else {
            (void)inR;
            const __m128d in = inside ? _mm_load_sd(inL + t) : _mm_setzero_pd();
            return _mm_unpacklo_pd(in, below);
        }
    }
    // The last stage's results: (L, R), or the mono one in the low lane.
    template <int C, int G> KESTRIN_SIMD_INLINE static __m128d Last(Reg last) {
        if constexpr (C == 1 && G == 1) {
            return _mm_unpackhi_pd(last, last);
        } else {
            return last;
        }
    }
};

// Four lanes. Stereo: (L 0, L 1, R 0, R 1), so that the wrap is an in-lane unpack; mono:
// groups 0 .. 3.
struct Ymm {
    using Reg = __m256d;
    using Mask = __m256d;
    static constexpr int kLanes = 4;
    KESTRIN_SIMD_INLINE static Reg Zero() { return _mm256_setzero_pd(); }
    KESTRIN_SIMD_INLINE static Reg Load(const double* p) { return _mm256_load_pd(p); }
    KESTRIN_SIMD_INLINE static void Store(double* p, Reg v) { _mm256_store_pd(p, v); }
    KESTRIN_SIMD_INLINE static Reg Set(double v) { return _mm256_set1_pd(v); }
    KESTRIN_SIMD_INLINE static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
    KESTRIN_SIMD_INLINE static Mask LessEq(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    KESTRIN_SIMD_INLINE static Mask GreaterEq(Reg a, Reg b) {
        return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
    }
    KESTRIN_SIMD_INLINE static Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Select(Mask m, Reg a, Reg b) {
        return _mm256_blendv_pd(b, a, m);
    }
    template <int C> static constexpr int Wrap() { return C == 1 ? 3 : 2; }
    template <int C> static constexpr int Lane(int h, int c) { return C == 2 ? 2 * c + h : h; }
    template <int C>
    KESTRIN_SIMD_INLINE static Reg Input(const double* inL, const double* inR, std::size_t t,
                                         bool inside, Reg below) {
        if constexpr (C == 2) {
            const __m256d in =
                inside ? _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_sd(inL + t)),
                                              _mm_load_sd(inR + t), 1)
                       : _mm256_setzero_pd();
            return _mm256_unpacklo_pd(in, below); // (in L, below L 0, in R, below R 0)
        } else {
            (void)inR;
            const __m256d shifted = _mm256_permute4x64_pd(below, _MM_SHUFFLE(2, 1, 0, 0));
            const __m256d in = inside ? _mm256_broadcast_sd(inL + t) : _mm256_setzero_pd();
            return _mm256_blend_pd(shifted, in, 0x1);
        }
    }
    template <int C, int G> KESTRIN_SIMD_INLINE static __m128d Last(Reg last) {
        const __m128d low = _mm256_castpd256_pd128(last);
        const __m128d high = _mm256_extractf128_pd(last, 1);
        if constexpr (C == 2) {
            return G == 0 ? _mm_unpacklo_pd(low, high) : _mm_unpackhi_pd(low, high);
        } else {
            const __m128d half = G < 2 ? low : high;
            return G % 2 == 1 ? _mm_unpackhi_pd(half, half) : half;
        }
    }
};

// A register type with another distance across the wrap (see Plan).
template <class V, int W> struct WithWrap : V {
    template <int C> static constexpr int Wrap() { return W; }
};

// How the recursions share the registers. A register of L lanes holds G = L / C groups, a
// group being one stage of each of the C channels. With R registers, register j holds the
// stages j, j + R, j + 2R, ... (group h = s / R), so a stage's input comes from the same
// lanes of register j - 1, and register 0's upper groups take theirs from the group below
// in register R - 1: one shuffle a step.
//
// Stage s works on sample t - Skew(s) at step t. Within a group a stage is one step behind
// the one before it; across the wrap from register R - 1 to register 0 it is kWrap steps
// behind, so that register 0 need not wait for register R - 1 to finish the same step:
// through the input term a result comes a multiply and three adds after its input (and
// across the wrap a shuffle more), about twice one recursion step. Following the input
// from register 0 through all R registers and back across the wrap is a loop of about 2R
// recursion steps' latency and a shuffle, which must spread over the R - 1 + kWrap steps of
// the wavefront it spans for it not to slow them down: kWrap = R + 2 does. (Xmm and Ymm
// keep the distances the AVX2 path was measured with on a core of half-width units.)
template <class V, int C, int K> struct Plan {
    static constexpr int kGroups = V::kLanes / C;
    static constexpr int kRegisters = (K + kGroups - 1) / kGroups;
    static constexpr int kWrap = V::template Wrap<C>();
    static constexpr int Skew(int s) {
        return (s / kRegisters) * (kRegisters - 1 + kWrap) + s % kRegisters;
    }
    static constexpr int kLastSkew = Skew(K - 1);
    static constexpr int kLastRegister = (K - 1) % kRegisters;
    static constexpr int kLastGroup = (K - 1) / kRegisters;
    // The results kept of each register: three for the stage above (its x, x1, x2), and
    // kWrap for register 0.
    static constexpr int kDepth = kWrap > 3 ? kWrap : 3;
};

// One register's coefficients, lane by lane; unused lanes hold 0 and never start.
struct alignas(64) RegisterCoefficients {
    double a0[8], a1[8], a2[8], b1[8], b2[8];
    double skew[8];
};

// Farther than any step: the skew of a lane that never starts.
constexpr double kNever = 1e300;

template <class V>
KESTRIN_SIMD_INLINE typename V::Reg Section(const RegisterCoefficients& q, typename V::Reg x,
                                            typename V::Reg x1, typename V::Reg x2,
                                            typename V::Reg y1, typename V::Reg y2) {
    // a2*x2 + a1*x1 + a0*x - b2*y2 - b1*y1, left to right, in every lane at once.
    typename V::Reg v = V::Add(V::Mul(V::Load(q.a2), x2), V::Mul(V::Load(q.a1), x1));
    v = V::Add(v, V::Mul(V::Load(q.a0), x));
    v = V::Sub(v, V::Mul(V::Load(q.b2), y2));
    return V::Sub(v, V::Mul(V::Load(q.b1), y1));
}

// One block of C channels through K stages, from the state and back into it.
//
// At the block's edges not every lane is at work: a lane whose stage has not started yet
// holds its state, so that it starts from the state it was given; a lane whose stage has
// finished goes on (on values past the block that nobody stores), so that the stages
// behind it still find its results where the skew says, and what it held when it finished
// is kept aside for the state given back.
template <class V, int C, int K> class CWavefront {
    using P = Plan<V, C, K>;
    using Reg = typename V::Reg;
    using Mask = typename V::Mask;
    static constexpr int R = P::kRegisters;
    static constexpr int D = P::kDepth;

public:
    KESTRIN_SIMD CWavefront(const CascadeJob& job, CascadeState& state)
        : m_n(job.n), m_inL(job.in[0]), m_inR(job.in[C - 1]), m_outL(job.out[0]),
          m_outR(job.out[C - 1]), m_limit(job.limit), m_state(state) {
        for (int j = 0; j < R; ++j) {
            RegisterCoefficients& q = m_q[j];
            for (int lane = 0; lane < 8; ++lane) {
                q.a0[lane] = q.a1[lane] = q.a2[lane] = q.b1[lane] = q.b2[lane] = 0.0;
                q.skew[lane] = kNever;
            }
        }
        for (int s = 0; s < K; ++s) {
            RegisterCoefficients& q = m_q[s % R];
            for (int c = 0; c < C; ++c) {
                const int lane = V::template Lane<C>(s / R, c);
                q.a0[lane] = job.stages[s].a0;
                q.a1[lane] = job.stages[s].a1;
                q.a2[lane] = job.stages[s].a2;
                q.b1[lane] = job.stages[s].b1;
                q.b2[lane] = job.stages[s].b2;
                q.skew[lane] = P::Skew(s);
            }
        }
    }

    KESTRIN_SIMD void Run() {
        const std::size_t n = m_n;
        State st;
        Load(st);

        // Every stage is at work, on a sample of the block, for t in [kLastSkew, n - 1].
        const std::size_t fullFrom = std::min<std::size_t>(P::kLastSkew, n);
        const std::size_t fullTo = std::max(fullFrom, n);
        // In locals, the clip's bounds stay in registers (the stores to out might otherwise
        // change a member for all the compiler knows).
        const Bounds clip{_mm_set1_pd(m_limit), _mm_set1_pd(-m_limit)};
        for (std::size_t t = 0; t < fullFrom; ++t) {
            Step<true>(st, t, clip);
        }
        for (std::size_t t = fullFrom; t < fullTo; ++t) {
            if (t % 8 == 0) {
                Prefetch(t);
            }
            Step<false>(st, t, clip);
        }
        if (fullTo > fullFrom) {
            // Where the last full step left them; the stages still at work after it
            // overwrite theirs.
            for (int j = 0; j < R; ++j) {
                V::Store(m_final.y1[j], st.y[0][j]);
                V::Store(m_final.y2[j], st.y[1][j]);
            }
            V::Store(m_final.x1, st.x1);
            V::Store(m_final.x2, st.x2);
        }
        for (std::size_t t = fullTo; t < n + P::kLastSkew; ++t) {
            Step<true>(st, t, clip);
        }
        Save();
    }

private:
    struct Bounds {
        __m128d top, bottom; // limit, -limit
    };

    struct State {
        Reg y[D][R]; // y[d][j]: the result of register j d + 1 steps ago
        Reg x1, x2;  // register 0's last two inputs
    };

    // The state given, lane by lane, in m_final (which holds it until each lane finishes)
    // and in the registers.
    KESTRIN_SIMD_INLINE void Load(State& st) {
        Finals& f = m_final;
        for (int j = 0; j < R; ++j) {
            for (int lane = 0; lane < 8; ++lane) {
                f.y1[j][lane] = f.y2[j][lane] = 0.0;
            }
        }
        for (int lane = 0; lane < 8; ++lane) {
            f.x1[lane] = f.x2[lane] = 0.0;
        }
        for (int s = 0; s < K; ++s) {
            for (int c = 0; c < C; ++c) {
                const int lane = V::template Lane<C>(s / R, c);
                f.y1[s % R][lane] = m_state.y1[c][s];
                f.y2[s % R][lane] = m_state.y2[c][s];
                if (s % R == 0) {
                    f.x1[lane] = m_state.x1[c][s];
                    f.x2[lane] = m_state.x2[c][s];
                }
            }
        }
        for (int j = 0; j < R; ++j) {
            st.y[0][j] = V::Load(f.y1[j]);
            st.y[1][j] = V::Load(f.y2[j]);
            for (int d = 2; d < D; ++d) {
                st.y[d][j] = V::Zero(); // read only after the stage below has refilled it
            }
        }
        st.x1 = V::Load(f.x1);
        st.x2 = V::Load(f.x2);
    }

    // A stage's x1, x2 are its own inputs in register 0 and the last two results of the
    // stage below elsewhere.
    KESTRIN_SIMD_INLINE void Save() const {
        const Finals& f = m_final;
        for (int s = 0; s < K; ++s) {
            for (int c = 0; c < C; ++c) {
                const int lane = V::template Lane<C>(s / R, c);
                const int j = s % R;
                m_state.y1[c][s] = f.y1[j][lane];
                m_state.y2[c][s] = f.y2[j][lane];
                m_state.x1[c][s] = j == 0 ? f.x1[lane] : f.y1[j - 1][lane];
                m_state.x2[c][s] = j == 0 ? f.x2[lane] : f.y2[j - 1][lane];
            }
        }
    }

    // A step with few recursions is over in a few nanoseconds, too soon for the processor to
    // see the next cache lines coming: they are asked for a kilobyte ahead of use (near the
    // end, the last sample again; a prefetch is only a hint, never a load).
    KESTRIN_SIMD_INLINE void Prefetch(std::size_t t) const {
        constexpr std::size_t kAhead = 128;
        const std::size_t i = std::min(t + kAhead, m_n - 1);
        _mm_prefetch(reinterpret_cast<const char*>(m_inL + i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(m_outL + i), _MM_HINT_T0);
        if constexpr (C == 2) {
            _mm_prefetch(reinterpret_cast<const char*>(m_inR + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(m_outR + i), _MM_HINT_T0);
        }
    }

    template <bool kEdge>
    KESTRIN_SIMD_INLINE void Step(State& st, std::size_t t, const Bounds& clip) {
        // Register 0's input: the new samples in group 0, the group below's result from
        // kWrap steps ago in the others.
        const Reg x0 =
            V::template Input<C>(m_inL, m_inR, t, !kEdge || t < m_n, st.y[P::kWrap - 1][R - 1]);
        Reg last = V::Zero();
        Mask started0{};
        Mask working0{};
        // From the last register down, so that each register reads the results of the one
        // below from the previous step before they are replaced.
#pragma GCC unroll 8
        for (int j = R - 1; j >= 0; --j) {
            const int below = j > 0 ? j - 1 : 0;
            const Reg x = j == 0 ? x0 : st.y[0][below];
            const Reg x1 = j == 0 ? st.x1 : st.y[1][below];
            const Reg x2 = j == 0 ? st.x2 : st.y[2][below];
            const Reg y = Section<V>(m_q[j], x, x1, x2, st.y[0][j], st.y[1][j]);
            if constexpr (kEdge) {
                // Lanes at work: 0 <= t - skew <= n - 1.
                const Reg skew = V::Load(m_q[j].skew);
                const Mask started = V::LessEq(skew, V::Set(static_cast<double>(t)));
                const Mask working =
                    V::And(started, V::GreaterEq(skew, V::Set(static_cast<double>(t) -
                                                              static_cast<double>(m_n - 1))));
                V::Store(m_final.y2[j], V::Select(working, st.y[0][j], V::Load(m_final.y2[j])));
                V::Store(m_final.y1[j], V::Select(working, y, V::Load(m_final.y1[j])));
#pragma GCC unroll 8
                for (int d = D - 1; d > 0; --d) {
                    st.y[d][j] = V::Select(started, st.y[d - 1][j], st.y[d][j]);
                }
                st.y[0][j] = V::Select(started, y, st.y[0][j]);
                if (j == 0) {
                    started0 = started;
                    working0 = working;
                }
            } else {
#pragma GCC unroll 8
                for (int d = D - 1; d > 0; --d) {
                    st.y[d][j] = st.y[d - 1][j];
                }
                st.y[0][j] = y;
            }
            if (j == P::kLastRegister) {
                last = y;
            }
        }
        if constexpr (kEdge) {
            V::Store(m_final.x2, V::Select(working0, st.x1, V::Load(m_final.x2)));
            V::Store(m_final.x1, V::Select(working0, x0, V::Load(m_final.x1)));
            st.x2 = V::Select(started0, st.x1, st.x2);
            st.x1 = V::Select(started0, x0, st.x1);
        } else {
            st.x2 = st.x1;
            st.x1 = x0;
        }

        if (kEdge && (t < P::kLastSkew || t - P::kLastSkew >= m_n)) {
            return;
        }
        Store(last, t - P::kLastSkew, clip);
    }

    // Clips the last stage's results and stores them as sample k. minpd(a, b) is
    // a < b ? a : b and maxpd(a, b) a > b ? a : b, so this is "v > limit -> limit" and then
    // "v < -limit -> -limit", a NaN passing both.
    KESTRIN_SIMD_INLINE void Store(Reg last, std::size_t k, const Bounds& clip) {
        __m128d v = V::template Last<C, P::kLastGroup>(last);
        if constexpr (C == 2) {
            v = _mm_max_pd(clip.bottom, _mm_min_pd(clip.top, v));
            _mm_storel_pd(m_outL + k, v);
            _mm_storeh_pd(m_outR + k, v);
        } else {
            v = _mm_max_sd(clip.bottom, _mm_min_sd(clip.top, v));
            _mm_store_sd(m_outL + k, v);
        }
    }

    const std::size_t m_n;
    const double* const m_inL;
    const double* const m_inR;
    double* const m_outL;
    double* const m_outR;
    const double m_limit;
    CascadeState& m_state;
    RegisterCoefficients m_q[R];
    // Each lane's y[0], y[1] and register 0's x1, x2 as they were when the lane finished
    // (kept in memory: only the edges touch them).
    struct alignas(64) Finals {
        double y1[R][8], y2[R][8];
        double x1[8], x2[8];
    } m_final;
};

template <class V, int C, int K>
KESTRIN_SIMD void RunWavefront(const CascadeJob& job, CascadeState& state) {
    CWavefront<V, C, K> wave(job, state);
    wave.Run();
}

} // namespace kestrin::detail::KESTRIN_SIMD_NS
