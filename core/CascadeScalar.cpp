#include "CascadePaths.h"

#include <algorithm>
#include <cstddef>

namespace kestrin::detail {
namespace {

// The wavefront in plain C++. At step t stage s works on sample t - s. Running the stages
// of a step from the last to the first lets stage s read stage s - 1's newest output before
// stage s - 1 replaces it, so every stage of a step is independent of the others and the
// processor can overlap them, where a sample pushed through all stages in turn would make
// each stage wait for the one before it.
template <int C, int K> class CScalarWavefront {
public:
    explicit CScalarWavefront(const CascadeJob& job) : m_job(job) {
        for (int s = 0; s < K; ++s) {
            m_q[s] = job.stages[s];
        }
        // Stage 0 starts from the first two input samples; every later stage from the zero
        // outputs y[0], y[1] of the stage before it.
        for (int c = 0; c < C; ++c) {
            m_x1[0][c] = job.in[c][1];
            m_x2[0][c] = job.in[c][0];
        }
    }

    void Run() {
        const std::size_t n = m_job.n;
        // Stage s is at work while 2 <= t - s <= n - 1; all of them are for t in
        // [K + 1, n - 1].
        const std::size_t fullFrom = std::min<std::size_t>(K + 1, n);
        const std::size_t fullTo = std::max(fullFrom, n);
        for (std::size_t t = 2; t < fullFrom; ++t) {
            Step(t, 0, std::min<int>(K - 1, static_cast<int>(t) - 2));
        }
        for (std::size_t t = fullFrom; t < fullTo; ++t) {
            StepAll(t);
        }
        for (std::size_t t = fullTo; t < n + K - 1; ++t) {
            Step(t, static_cast<int>(t - (n - 1)), std::min<int>(K - 1, static_cast<int>(t) - 2));
        }
    }

private:
    void Stage(std::size_t t, int s) {
        for (int c = 0; c < C; ++c) {
            const double x = s == 0 ? m_job.in[c][t] : m_y1[s - 1][c];
            const double y = Section(m_q[s], x, m_x1[s][c], m_x2[s][c], m_y1[s][c], m_y2[s][c]);
            m_x2[s][c] = m_x1[s][c];
            m_x1[s][c] = x;
            m_y2[s][c] = m_y1[s][c];
            m_y1[s][c] = y;
            if (s == K - 1) {
                m_job.out[c][t - (K - 1)] = Clip(y, m_job.limit);
            }
        }
    }

    void Step(std::size_t t, int first, int last) {
        for (int s = last; s >= first; --s) {
            Stage(t, s);
        }
    }

    void StepAll(std::size_t t) {
        for (int s = K - 1; s >= 0; --s) {
            Stage(t, s);
        }
    }

    const CascadeJob& m_job;
    CascadeStage m_q[K];
    double m_x1[K][C] = {};
    double m_x2[K][C] = {};
    double m_y1[K][C] = {};
    double m_y2[K][C] = {};
};

template <int C, int K> void RunFor(const CascadeJob& job) {
    CScalarWavefront<C, K> wave(job);
    wave.Run();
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
    if (job.channels == 1) {
        RunChannels<1>(job);
    } else {
        RunChannels<2>(job);
    }
}

} // namespace kestrin::detail
