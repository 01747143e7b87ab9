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

template <int C, int K> void RunFor(const CascadeJob& job) {
    const std::size_t n = job.n;
    const double limit = job.limit;
    CascadeStage q[K];
    for (int s = 0; s < K; ++s) {
        q[s] = job.stages[s];
    }
    const double* in[C];
    double* out[C];
    CScalarState<C, K> st;
    // Stage 0 starts from the first two input samples; every later stage from the zero
    // outputs y[0], y[1] of the stage before it.
    for (int c = 0; c < C; ++c) {
        in[c] = job.in[c];
        out[c] = job.out[c];
        st.x1[0][c] = in[c][1];
        st.x2[0][c] = in[c][0];
    }

    // Stage s is at work while 2 <= t - s <= n - 1; all of them are for t in [K + 1, n - 1].
    const std::size_t fullFrom = std::min<std::size_t>(K + 1, n);
    const std::size_t fullTo = std::max(fullFrom, n);
    for (std::size_t t = 2; t < fullFrom; ++t) {
        for (int s = std::min<int>(K - 1, static_cast<int>(t) - 2); s >= 0; --s) {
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
        for (int s = std::min<int>(K - 1, static_cast<int>(t) - 2);
             s >= static_cast<int>(t - (n - 1)); --s) {
            Stage<C, K>(st, q, s, in, out, t, limit);
        }
    }
}

template <int C> void RunChannels(const CascadeJob& job) {
    switch (job.count) {
    case 1:
        return RunFor<C, 1>(job);
    case 2:
        return RunFor<C, 2>(job);
    case 3:
        return RunFor<C, 3>(job);
    case 4:
        return RunFor<C, 4>(job);
    case 5:
        return RunFor<C, 5>(job);
    case 6:
        return RunFor<C, 6>(job);
    case 7:
        return RunFor<C, 7>(job);
    default:
        return RunFor<C, 8>(job);
    }
}

} // namespace

void RunCascadeScalar(const CascadeJob& job) {
    // Two channels side by side hide the latency of a lone stage; with more stages the
    // stages already do, and the state of both channels no longer fits in registers.
    if (job.channels == 2 && job.count == 1) {
        RunChannels<2>(job);
        return;
    }
    for (int c = 0; c < job.channels; ++c) {
        CascadeJob one = job;
        one.in[0] = job.in[c];
        one.out[0] = job.out[c];
        one.channels = 1;
        RunChannels<1>(one);
    }
}

} // namespace kestrin::detail
