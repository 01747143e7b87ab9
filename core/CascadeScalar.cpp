#include "CascadePaths.h"

#include <algorithm>
#include <cstddef>

namespace kestrin::detail {
namespace {

// The wavefront in plain C++. At step t stage s works on sample t - s. Running the stages
// of a step from the last to the first lets stage s read stage s - 1's newest output before
// stage s - 1 replaces it, so every stage of a step is independent of the others and the
// processor can overlap them, where a sample pushed through all stages in turn would make
// each stage wait for the one before it. The state lives in locals whose address is never
// taken, so the compiler may keep what fits in registers.
template <int C, int K> struct CScalarState {
    double x1[K][C] = {};
    double x2[K][C] = {};
    double y1[K][C] = {};
    double y2[K][C] = {};
};

template <int C, int K>
inline void Stage(CScalarState<C, K>& st, const CascadeStage (&q)[K], int s,
                  const double* const (&in)[C], double* const (&out)[C], std::size_t t,
                  double limit) {
    for (int c = 0; c < C; ++c) {
        const double x = s == 0 ? in[c][t] : st.y1[s > 0 ? s - 1 : 0][c];
        const double y = Section(q[s], x, st.x1[s][c], st.x2[s][c], st.y1[s][c], st.y2[s][c]);
        st.x2[s][c] = st.x1[s][c];
        st.x1[s][c] = x;
        st.y2[s][c] = st.y1[s][c];
        st.y1[s][c] = y;
        if (s == K - 1) {
            out[c][t - (K - 1)] = Clip(y, limit);
        }
    }
}

// Channels first .. first + C - 1 of the job and the state.
template <int C, int K> void RunFor(const CascadeJob& job, CascadeState& state, int first) {
    const std::size_t n = job.n;
    const double limit = job.limit;
    CascadeStage q[K];
    for (int s = 0; s < K; ++s) {
        q[s] = job.stages[s];
    }
    const double* in[C];
    double* out[C];
    CScalarState<C, K> st;
    for (int c = 0; c < C; ++c) {
        in[c] = job.in[first + c];
        out[c] = job.out[first + c];
        for (int s = 0; s < K; ++s) {
            st.x1[s][c] = state.x1[first + c][s];
            st.x2[s][c] = state.x2[first + c][s];
            st.y1[s][c] = state.y1[first + c][s];
            st.y2[s][c] = state.y2[first + c][s];
        }
    }

    // Stage s works on frame t - s at step t, while 0 <= t - s <= n - 1; all of them do for
    // t in [K - 1, n - 1]. A stage that has not started or has finished is left alone, so
    // each one's state goes from the block's first frame to its last.
    const std::size_t fullFrom = std::min<std::size_t>(K - 1, n);
    const std::size_t fullTo = std::max(fullFrom, n);
    for (std::size_t t = 0; t < fullFrom; ++t) {
        for (int s = std::min<int>(K - 1, static_cast<int>(t)); s >= 0; --s) {
            Stage<C, K>(st, q, s, in, out, t, limit);
        }
    }
    for (std::size_t t = fullFrom; t < fullTo; ++t) {
#pragma GCC unroll 8
        for (int s = K - 1; s >= 0; --s) {
            Stage<C, K>(st, q, s, in, out, t, limit);
        }
    }
    for (std::size_t t = fullTo; t < n + K - 1; ++t) {
        for (int s = std::min<int>(K - 1, static_cast<int>(t)); s >= static_cast<int>(t - (n - 1));
             --s) {
            Stage<C, K>(st, q, s, in, out, t, limit);
        }
    }

    for (int c = 0; c < C; ++c) {
        for (int s = 0; s < K; ++s) {
            state.x1[first + c][s] = st.x1[s][c];
            state.x2[first + c][s] = st.x2[s][c];
            state.y1[first + c][s] = st.y1[s][c];
            state.y2[first + c][s] = st.y2[s][c];
        }
    }
}

template <int C> void RunChannels(const CascadeJob& job, CascadeState& state, int first) {
    switch (job.count) {
    case 1:
        return RunFor<C, 1>(job, state, first);
    case 2:
        return RunFor<C, 2>(job, state, first);
    case 3:
        return RunFor<C, 3>(job, state, first);
    case 4:
        return RunFor<C, 4>(job, state, first);
    case 5:
        return RunFor<C, 5>(job, state, first);
    case 6:
        return RunFor<C, 6>(job, state, first);
    case 7:
        return RunFor<C, 7>(job, state, first);
    default:
        return RunFor<C, 8>(job, state, first);
    }
}

} // namespace

void RunCascadeScalar(const CascadeJob& job, CascadeState& state) {
    // Two channels side by side hide the latency of a lone stage; with more stages the
    // stages already do, and the state of both channels no longer fits in registers.
    if (job.channels == 2 && job.count == 1) {
        RunChannels<2>(job, state, 0);
        return;
    }
    for (int c = 0; c < job.channels; ++c) {
        RunChannels<1>(job, state, c);
    }
}

} // namespace kestrin::detail
