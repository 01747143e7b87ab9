// The machine's own limits for the difference equation: the latency of one recursion (a
// multiply, then a subtract on its result: y = c - b*y, the shape of "... - b1*y[k-1]") and
// the time of one double multiplication when as many run side by side as the widest unit
// allows. A bit-exact cascade of N frames cannot take less than N times the first.

#include "CascadeKernel.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using namespace kestrin;

void BM_ChainLatency(benchmark::State& st) {
    double y = 1.0;
    const double b = 0.5;
    const double c = 0.25;
    constexpr int kSteps = 1 << 20;
    for (auto _ : st) {
        for (int i = 0; i < kSteps; ++i) {
            y = c - b * y;
#if defined(__x86_64__)
            __asm__ volatile("" : "+x"(y)); // kept in its register, not folded away
#else
            benchmark::DoNotOptimize(y);
#endif
        }
    }
    benchmark::DoNotOptimize(y);
    st.counters["ns_per_step"] = benchmark::Counter(
        kSteps * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainLatency);

#if defined(__x86_64__)
__attribute__((target("avx2"))) double Multiplies(long n) {
    __m256d a0 = _mm256_set1_pd(1.0), a1 = _mm256_set1_pd(1.1), a2 = _mm256_set1_pd(1.2);
    __m256d a3 = _mm256_set1_pd(1.3), a4 = _mm256_set1_pd(1.4), a5 = _mm256_set1_pd(1.5);
    __m256d a6 = _mm256_set1_pd(1.6), a7 = _mm256_set1_pd(1.7), a8 = _mm256_set1_pd(1.8);
    __m256d a9 = _mm256_set1_pd(1.9);
    const __m256d m = _mm256_set1_pd(0.9999999);
    for (long i = 0; i < n; ++i) {
        a0 = _mm256_mul_pd(a0, m);
        a1 = _mm256_mul_pd(a1, m);
        a2 = _mm256_mul_pd(a2, m);
        a3 = _mm256_mul_pd(a3, m);
        a4 = _mm256_mul_pd(a4, m);
        a5 = _mm256_mul_pd(a5, m);
        a6 = _mm256_mul_pd(a6, m);
        a7 = _mm256_mul_pd(a7, m);
        a8 = _mm256_mul_pd(a8, m);
        a9 = _mm256_mul_pd(a9, m);
        __asm__ volatile(""
                         : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6),
                           "+x"(a7), "+x"(a8), "+x"(a9));
    }
    const __m256d s =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                      _mm256_add_pd(_mm256_add_pd(a4, a5),
                                    _mm256_add_pd(_mm256_add_pd(a6, a7), _mm256_add_pd(a8, a9))));
    return _mm256_cvtsd_f64(s);
}

void BM_MultiplyThroughput(benchmark::State& st) {
    if (!CascadePathSupported(CascadePath::Avx2)) {
        st.SkipWithError("no AVX2 on this machine");
        return;
    }
    constexpr long kRounds = 1 << 18;
    for (auto _ : st) {
        benchmark::DoNotOptimize(Multiplies(kRounds));
    }
    // Ten four-lane multiplies a round: the time of one double multiplication.
    st.counters["ns_per_multiply"] =
        benchmark::Counter(kRounds * 40 * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_MultiplyThroughput);
#endif

} // namespace
