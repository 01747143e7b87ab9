#include "CascadePaths.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_HAVE_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace kestrin::detail {

#ifdef KESTRIN_HAVE_AVX2_PATH

// Only these functions are compiled for AVX2 (not the whole file, so that no inline
// function of a shared header is ever emitted with AVX2 instructions for the rest of the
// program). No fused multiply-add is enabled, and -ffp-contract=off keeps the compiler from
// fusing on its own.
#define KESTRIN_AVX2 __attribute__((target("avx2")))
#define KESTRIN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

// The two register widths. Four lanes halve the instructions of a step when the lanes are
// all in use; with few recursions two lanes waste less (on processors that split a 256-bit
// operation in two, an idle lane costs as much as a busy one).
struct Ymm {
    using Reg = __m256d;
    static constexpr int kLanes = 4;
    KESTRIN_AVX2_INLINE static Reg Zero() { return _mm256_setzero_pd(); }
    KESTRIN_AVX2_INLINE static Reg Load(const double* p) { return _mm256_load_pd(p); }
    KESTRIN_AVX2_INLINE static Reg Set(double v) { return _mm256_set1_pd(v); }
    KESTRIN_AVX2_INLINE static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg And(Reg a, Reg b) { return _mm256_and_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg AtMost(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    KESTRIN_AVX2_INLINE static Reg AtLeast(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
};

struct Xmm {
    using Reg = __m128d;
    static constexpr int kLanes = 2;
    KESTRIN_AVX2_INLINE static Reg Zero() { return _mm_setzero_pd(); }
    KESTRIN_AVX2_INLINE static Reg Load(const double* p) { return _mm_load_pd(p); }
    KESTRIN_AVX2_INLINE static Reg Set(double v) { return _mm_set1_pd(v); }
    KESTRIN_AVX2_INLINE static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg Sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg And(Reg a, Reg b) { return _mm_and_pd(a, b); }
    KESTRIN_AVX2_INLINE static Reg AtMost(Reg a, Reg b) { return _mm_cmp_pd(a, b, _CMP_LE_OQ); }
    KESTRIN_AVX2_INLINE static Reg AtLeast(Reg a, Reg b) { return _mm_cmp_pd(a, b, _CMP_GE_OQ); }
};

// How the recursions share the registers. A register of L lanes holds G = L / C groups, a
// group being one stage of each of the C channels. With R registers, register j holds the
// stages j, j + R, j + 2R, ... (group h = s / R), so a stage's input comes from the same
// lanes of register j - 1, and register 0's upper groups take theirs from the group below
// in register R - 1: one shuffle a step, none when a register holds one group.
//
// Stage s works on sample t - Skew(s) at step t. Within a group a stage is one step behind
// the one before it; across the wrap from register R - 1 to register 0 it is kWrap steps
// behind, so that register 0 need not wait for register R - 1 to finish the same step:
// through the input term a result comes a multiply and three adds after its input, longer
// than one step of a full cascade takes.
template <class V, int C, int K> struct Plan {
    static constexpr int kGroups = V::kLanes / C;
    static constexpr int kRegisters = (K + kGroups - 1) / kGroups;
    static constexpr int kWrap = C == 1 ? 3 : 2;
    static constexpr int Skew(int s) {
        return (s / kRegisters) * (kRegisters - 1 + kWrap) + s % kRegisters;
    }
    static constexpr int kLastSkew = Skew(K - 1);
    static constexpr int kLastRegister = (K - 1) % kRegisters;
    static constexpr int kLastGroup = (K - 1) / kRegisters;
    // The lane of channel c of group h. Stereo in four lanes: (L 0, L 1, R 0, R 1), so that
    // the wrap is an in-lane unpack.
    static constexpr int Lane(int h, int c) { return C == 2 ? kGroups * c + h : h; }
};

// One register's coefficients, lane by lane; unused lanes hold 0 and never start.
struct alignas(32) RegisterCoefficients {
    double a0[4], a1[4], a2[4], b1[4], b2[4];
    double skew[4];
};

constexpr double kNever = 1e300;

template <class V>
KESTRIN_AVX2_INLINE typename V::Reg Section(const RegisterCoefficients& q, typename V::Reg x,
                                            typename V::Reg x1, typename V::Reg x2,
                                            typename V::Reg y1, typename V::Reg y2) {
    // a2*x2 + a1*x1 + a0*x - b2*y2 - b1*y1, left to right, in every lane at once.
    typename V::Reg v = V::Add(V::Mul(V::Load(q.a2), x2), V::Mul(V::Load(q.a1), x1));
    v = V::Add(v, V::Mul(V::Load(q.a0), x));
    v = V::Sub(v, V::Mul(V::Load(q.b2), y2));
    return V::Sub(v, V::Mul(V::Load(q.b1), y1));
}

template <class V, int C, int K> class CWavefront {
    using P = Plan<V, C, K>;
    using Reg = typename V::Reg;
    static constexpr int R = P::kRegisters;

public:
    KESTRIN_AVX2 explicit CWavefront(const CascadeJob& job)
        : m_n(job.n), m_inL(job.in[0]), m_inR(job.in[C - 1]), m_outL(job.out[0]),
          m_outR(job.out[C - 1]), m_limit(job.limit) {
        for (int j = 0; j < R; ++j) {
            RegisterCoefficients& q = m_q[j];
            for (int lane = 0; lane < 4; ++lane) {
                q.a0[lane] = q.a1[lane] = q.a2[lane] = q.b1[lane] = q.b2[lane] = 0.0;
                q.skew[lane] = kNever;
            }
        }
        for (int s = 0; s < K; ++s) {
            RegisterCoefficients& q = m_q[s % R];
            for (int c = 0; c < C; ++c) {
                const int lane = P::Lane(s / R, c);
                q.a0[lane] = job.stages[s].a0;
                q.a1[lane] = job.stages[s].a1;
                q.a2[lane] = job.stages[s].a2;
                q.b1[lane] = job.stages[s].b1;
                q.b2[lane] = job.stages[s].b2;
                q.skew[lane] = P::Skew(s);
            }
        }
    }

    KESTRIN_AVX2 void Run() {
        const std::size_t n = m_n;
        State st;
        for (int j = 0; j < R; ++j) {
            st.y1[j] = st.y2[j] = st.y3[j] = V::Zero();
        }
        // Stage 0 starts from the first two input samples; every later stage from the zero
        // outputs y[0], y[1] of the stage before it.
        alignas(32) double x1[4] = {};
        alignas(32) double x2[4] = {};
        x1[P::Lane(0, 0)] = m_inL[1];
        x2[P::Lane(0, 0)] = m_inL[0];
        if constexpr (C == 2) {
            x1[P::Lane(0, 1)] = m_inR[1];
            x2[P::Lane(0, 1)] = m_inR[0];
        }
        st.x1 = V::Load(x1);
        st.x2 = V::Load(x2);

        // Every stage is at work, on a sample that exists, for t in [kLastSkew + 2, n - 1];
        // before and after, lanes that have not started or have finished are held at 0.
        const std::size_t lead = P::kLastSkew + 2;
        const std::size_t fullFrom = std::max<std::size_t>(2, std::min(lead, n));
        const std::size_t fullTo = std::max(fullFrom, n);
        for (std::size_t t = 2; t < fullFrom; ++t) {
            Step<true>(st, t);
        }
        for (std::size_t t = fullFrom; t < fullTo; ++t) {
            if (t % 8 == 0) {
                Prefetch(t);
            }
            Step<false>(st, t);
        }
        for (std::size_t t = fullTo; t < n + P::kLastSkew; ++t) {
            Step<true>(st, t);
        }
    }

private:
    struct State {
        Reg y1[R], y2[R], y3[R]; // the last three results of each register
        Reg x1, x2;              // register 0's last two inputs
    };

    // The input of register 0 at step t: the new samples in group 0, the group below's
    // result from kWrap steps ago in the others.
    template <bool kEdge> KESTRIN_AVX2_INLINE Reg Input(const State& st, std::size_t t) const {
        const Reg below = P::kWrap == 2 ? st.y2[R - 1] : st.y3[R - 1];
        const bool inside = !kEdge || t < m_n;
        if constexpr (V::kLanes == 4 && C == 2) {
            const __m256d in =
                inside ? _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_sd(m_inL + t)),
                                              _mm_load_sd(m_inR + t), 1)
                       : _mm256_setzero_pd();
            return _mm256_unpacklo_pd(in, below); // (in L, below L 0, in R, below R 0)
        } else if constexpr (V::kLanes == 4) {
            const __m256d shifted = _mm256_permute4x64_pd(below, _MM_SHUFFLE(2, 1, 0, 0));
            const __m256d in = inside ? _mm256_broadcast_sd(m_inL + t) : _mm256_setzero_pd();
            return _mm256_blend_pd(shifted, in, 0x1);
        } else if constexpr (C == 2) {
            (void)below; // one group a register: nothing wraps
            return inside ? _mm_loadh_pd(_mm_load_sd(m_inL + t), m_inR + t) : _mm_setzero_pd();
        } else {
            const __m128d in = inside ? _mm_load_sd(m_inL + t) : _mm_setzero_pd();
            return _mm_unpacklo_pd(in, below);
        }
    }

    // A step with few recursions is over in a few nanoseconds, too soon for the processor to
    // see the next cache lines coming: they are asked for a kilobyte ahead of use (near the
    // end, the last sample again; a prefetch is only a hint, never a load).
    KESTRIN_AVX2_INLINE void Prefetch(std::size_t t) const {
        constexpr std::size_t kAhead = 128;
        const std::size_t i = std::min(t + kAhead, m_n - 1);
        _mm_prefetch(reinterpret_cast<const char*>(m_inL + i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(m_outL + i), _MM_HINT_T0);
        if constexpr (C == 2) {
            _mm_prefetch(reinterpret_cast<const char*>(m_inR + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(m_outR + i), _MM_HINT_T0);
        }
    }

    // The lanes at work at step t: 2 <= t - skew <= n - 1.
    KESTRIN_AVX2_INLINE Reg Working(int j, std::size_t t) const {
        const Reg skew = V::Load(m_q[j].skew);
        const Reg started = V::AtMost(skew, V::Set(static_cast<double>(t) - 2.0));
        const Reg unfinished =
            V::AtLeast(skew, V::Set(static_cast<double>(t) - static_cast<double>(m_n - 1)));
        return V::And(started, unfinished);
    }

    template <bool kEdge> KESTRIN_AVX2_INLINE void Step(State& st, std::size_t t) {
        const Reg x0 = Input<kEdge>(st, t);
        Reg last = V::Zero();
        // From the last register down, so that each register reads the results of the one
        // below from the previous step before they are replaced.
#pragma GCC unroll 8
        for (int j = R - 1; j >= 0; --j) {
            const int below = j > 0 ? j - 1 : 0;
            const Reg x = j == 0 ? x0 : st.y1[below];
            const Reg x1 = j == 0 ? st.x1 : st.y2[below];
            const Reg x2 = j == 0 ? st.x2 : st.y3[below];
            Reg y = Section<V>(m_q[j], x, x1, x2, st.y1[j], st.y2[j]);
            if constexpr (kEdge) {
                y = V::And(y, Working(j, t));
            }
            st.y3[j] = st.y2[j];
            st.y2[j] = st.y1[j];
            st.y1[j] = y;
            if (j == P::kLastRegister) {
                last = y;
            }
        }
        st.x2 = st.x1;
        st.x1 = x0;

        if (kEdge && (t < P::kLastSkew + 2 || t - P::kLastSkew >= m_n)) {
            return;
        }
        Store(last, t - P::kLastSkew);
    }

    // Clips the last stage's results and stores them as sample k. minpd(a, b) is
    // a < b ? a : b and maxpd(a, b) a > b ? a : b, so this is "v > limit -> limit" and then
    // "v < -limit -> -limit", a NaN passing both.
    KESTRIN_AVX2_INLINE void Store(Reg last, std::size_t k) {
        const __m128d top = _mm_set1_pd(m_limit);
        const __m128d bottom = _mm_set1_pd(-m_limit);
        __m128d v;
        if constexpr (V::kLanes == 4 && C == 2) {
            const __m128d left = _mm256_castpd256_pd128(last);
            const __m128d right = _mm256_extractf128_pd(last, 1);
            v = P::kLastGroup == 0 ? _mm_unpacklo_pd(left, right) : _mm_unpackhi_pd(left, right);
        } else if constexpr (V::kLanes == 4) {
            v = P::kLastGroup < 2 ? _mm256_castpd256_pd128(last) : _mm256_extractf128_pd(last, 1);
        } else {
            v = last;
        }
        if constexpr (C == 2) {
            v = _mm_max_pd(bottom, _mm_min_pd(top, v));
            _mm_storel_pd(m_outL + k, v);
            _mm_storeh_pd(m_outR + k, v);
        } else {
            if constexpr (P::kLastGroup % 2 == 1) {
                v = _mm_unpackhi_pd(v, v);
            }
            v = _mm_max_sd(bottom, _mm_min_sd(top, v));
            _mm_store_sd(m_outL + k, v);
        }
    }

    const std::size_t m_n;
    const double* const m_inL;
    const double* const m_inR;
    double* const m_outL;
    double* const m_outR;
    const double m_limit;
    RegisterCoefficients m_q[R];
};

template <class V, int C, int K> KESTRIN_AVX2 void RunFor(const CascadeJob& job) {
    CWavefront<V, C, K> wave(job);
    wave.Run();
}

} // namespace

// The register width for each channel count and stage count. Measured on a processor that
// splits 256-bit operations in two, two lanes win wherever four would leave lanes idle or
// the step is bound by latency; four win for a full stereo cascade, and break even for a
// long mono one, where processors with full-width units gain from them.
template <int C, int K>
using WidthFor = std::conditional_t<(C == 2 && K >= 4) || (C == 1 && K >= 7), Ymm, Xmm>;

template <int C> KESTRIN_AVX2 void RunChannels(const CascadeJob& job) {
    switch (job.count) {
    case 1:
        return RunFor<WidthFor<C, 1>, C, 1>(job);
    case 2:
        return RunFor<WidthFor<C, 2>, C, 2>(job);
    case 3:
        return RunFor<WidthFor<C, 3>, C, 3>(job);
    case 4:
        return RunFor<WidthFor<C, 4>, C, 4>(job);
    case 5:
        return RunFor<WidthFor<C, 5>, C, 5>(job);
    case 6:
        return RunFor<WidthFor<C, 6>, C, 6>(job);
    case 7:
        return RunFor<WidthFor<C, 7>, C, 7>(job);
    default:
        return RunFor<WidthFor<C, 8>, C, 8>(job);
    }
}

void RunCascadeAvx2(const CascadeJob& job) {
    if (job.channels == 1) {
        RunChannels<1>(job);
    } else {
        RunChannels<2>(job);
    }
}

bool Avx2Compiled() {
    return true;
}

#else

void RunCascadeAvx2(const CascadeJob& job) {
    RunCascadeScalar(job);
}

bool Avx2Compiled() {
    return false;
}

#endif

} // namespace kestrin::detail
