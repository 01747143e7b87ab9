#pragma once
// The wavefront of the cascade's paths (CWavefront), one template for every register width
// and instruction set, and the table that dispatches a block to it. Included only by the
// files of those paths, each of which first defines
//   KESTRIN_SIMD         the target attribute of its functions, e.g. target("avx2"), or nothing
//   KESTRIN_SIMD_INLINE  the same, always inlined
//   KESTRIN_SIMD_NS      the namespace of its copies
// so that every instruction set gets copies of its own and no function compiled for one is
// ever shared with the rest of the program. No fused multiply-add is enabled anywhere, and
// -ffp-contract=off keeps the compiler from fusing on its own.
//
// The register type V is a TRegister (CascadeRegister.h).

#include "CascadePaths.h"
#include "CascadeRegister.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#if !defined(KESTRIN_SIMD) || !defined(KESTRIN_SIMD_INLINE) || !defined(KESTRIN_SIMD_NS)
#error "define KESTRIN_SIMD, KESTRIN_SIMD_INLINE and KESTRIN_SIMD_NS first"
#endif

namespace kestrin::detail::KESTRIN_SIMD_NS {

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
// the wavefront it spans for it not to slow them down: kWrap = R + 2 does. (Each path picks
// the distance with the width; the AVX2 path keeps those measured on a core of half-width
// units.)
template <class V, int C, int K> struct Plan {
    static constexpr int kGroups = V::kLanes / C;
    static constexpr int kRegisters = (K + kGroups - 1) / kGroups;
    static constexpr int kWrap = V::kWrap;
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

// One block of C channels, first .. first + C - 1 of the job and the state, through K
// stages, from the state and back into it.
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
    // The same counts as array extents.
    static constexpr auto kR = static_cast<std::size_t>(R);
    static constexpr auto kD = static_cast<std::size_t>(D);

public:
    KESTRIN_SIMD CWavefront(const KernelJob& job, KernelState& state, int first)
        : m_n(job.n), m_inL(job.in[first]), m_inR(job.in[first + C - 1]), m_outL(job.out[first]),
          m_outR(job.out[first + C - 1]), m_limit(job.limit), m_state(state), m_first(first) {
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
        const Bounds clip = V::ClipBounds(m_limit);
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
    using Bounds = typename V::Bounds;

    struct State {
        Reg y[kD][kR]; // y[d][j]: the result of register j d + 1 steps ago
        Reg x1, x2;    // register 0's last two inputs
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
                f.y1[s % R][lane] = m_state.y1[m_first + c][s];
                f.y2[s % R][lane] = m_state.y2[m_first + c][s];
                if (s % R == 0) {
                    f.x1[lane] = m_state.x1[m_first + c][s];
                    f.x2[lane] = m_state.x2[m_first + c][s];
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
                m_state.y1[m_first + c][s] = f.y1[j][lane];
                m_state.y2[m_first + c][s] = f.y2[j][lane];
                m_state.x1[m_first + c][s] = j == 0 ? f.x1[lane] : f.y1[j - 1][lane];
                m_state.x2[m_first + c][s] = j == 0 ? f.x2[lane] : f.y2[j - 1][lane];
            }
        }
    }

    // A step with few recursions is over in a few nanoseconds, too soon for the processor to
    // see the next cache lines coming: they are asked for a kilobyte ahead of use (near the
    // end, the last sample again; a prefetch is only a hint, never a load).
    KESTRIN_SIMD_INLINE void Prefetch(std::size_t t) const {
        constexpr std::size_t kAhead = 128;
        const std::size_t i = std::min(t + kAhead, m_n - 1);
        __builtin_prefetch(m_inL + i, 0, 3);
        __builtin_prefetch(m_outL + i, 0, 3);
        if constexpr (C == 2) {
            __builtin_prefetch(m_inR + i, 0, 3);
            __builtin_prefetch(m_outR + i, 0, 3);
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

    KESTRIN_SIMD_INLINE void Store(Reg last, std::size_t k, const Bounds& clip) {
        V::template StoreLast<C, P::kLastGroup>(last, m_outL, m_outR, k, clip);
    }

    const std::size_t m_n;
    const double* const m_inL;
    const double* const m_inR;
    double* const m_outL;
    double* const m_outR;
    const double m_limit;
    KernelState& m_state;
    const int m_first;
    RegisterCoefficients m_q[kR];
    // Each lane's y[0], y[1] and register 0's x1, x2 as they were when the lane finished
    // (kept in memory: only the edges touch them).
    struct alignas(64) Finals {
        double y1[kR][8], y2[kR][8];
        double x1[8], x2[8];
    } m_final;
};

// A path's choice of registers (see the path's file): Width<C, K> is the register type for
// C channels through K stages run together, and Together(K) whether two channels run
// together at all (else each runs on its own, as one channel).
//
// The loop of one block: C channels through K stages.
template <class Path, int C, int K>
KESTRIN_SIMD void RunWavefront(const KernelJob& job, KernelState& state) {
    if constexpr (C == 1 || Path::Together(K)) {
        CWavefront<typename Path::template Width<C, K>, C, K> wave(job, state, 0);
        wave.Run();
    } else {
        for (int c = 0; c < C; ++c) {
            CWavefront<typename Path::template Width<1, K>, 1, K> wave(job, state, c);
            wave.Run();
        }
    }
}

template <class Path, int C, int... K>
constexpr std::array<CascadeBlockKernel, kCascadeStages>
KernelRow(std::integer_sequence<int, K...> /*counts less one*/) {
    return {&RunWavefront<Path, C, K + 1>...};
}

// Every loop of the path, built once at compile time.
template <class Path>
inline constexpr CascadeKernelTable kKernels{
    {KernelRow<Path, 1>(std::make_integer_sequence<int, kCascadeStages>{}),
     KernelRow<Path, 2>(std::make_integer_sequence<int, kCascadeStages>{})}};

} // namespace kestrin::detail::KESTRIN_SIMD_NS
