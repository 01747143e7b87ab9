#pragma once
// The benchmarks' common counters. "ns_per_step" is the time of one evaluation of the
// difference equation (one sample, one stage, one channel of the wave: a mono wave counts
// one channel); "steps" is how many one iteration makes.

#include "AnalysisState.h"

#include <benchmark/benchmark.h>

namespace kestrin::bench {

// The steps of filtering the state's wave through its m_nStages stages.
inline double Steps(const CAnalysisState& s, int channels) {
    return static_cast<double>(s.m_nSampleCount) * s.m_nStages * channels;
}

inline void SetStepCounter(benchmark::State& st, double steps) {
    st.counters["ns_per_step"] = benchmark::Counter(
        steps * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    st.counters["steps"] = steps;
}

} // namespace kestrin::bench
