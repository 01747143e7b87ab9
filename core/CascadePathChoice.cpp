#include "CascadePathChoice.h"

#include "CascadePaths.h"

#include <cassert>
#include <thread>

namespace kestrin {
namespace {

bool CpuHasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The AVX-512 subsets the path is compiled for (which also tells that the system saves the
// 512-bit registers).
bool CpuHasAvx512() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool TwoCores() {
    static const bool has = std::thread::hardware_concurrency() >= 2;
    return has;
}

} // namespace

bool CascadePathSupported(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        return true;
    case CascadePath::Avx2:
        return detail::Avx2Compiled() && CpuHasAvx2();
    case CascadePath::Avx2TwoThreads:
        return detail::Avx2Compiled() && CpuHasAvx2() && TwoCores();
    case CascadePath::Avx512:
        return detail::Avx512Compiled() && CpuHasAvx512();
    case CascadePath::Avx512TwoThreads:
        return detail::Avx512Compiled() && CpuHasAvx512() && TwoCores();
    }
    return false;
}

CascadePath SelectedCascadePath(const CascadeOptions& options) {
    if (options.path) {
        if (CascadePathSupported(*options.path)) {
            return *options.path;
        }
        assert(false && "the cascade path asked for is not supported here");
    }
    for (const CascadePath path : {CascadePath::Avx512TwoThreads, CascadePath::Avx512,
                                   CascadePath::Avx2TwoThreads, CascadePath::Avx2}) {
        if (CascadePathSupported(path)) {
            return path;
        }
    }
    return CascadePath::Scalar;
}

namespace detail {

// Looking at a silent second channel and copying its period costs a pass over its input
// and its output. On one thread that pays once the stages keep the processor busy; with
// fewer, the vector path runs the second channel in lanes that would otherwise idle, for
// nothing.
PathKernel KernelOf(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        break;
    case CascadePath::Avx2:
        return {&Avx2Kernels(), 4, false, 4};
    case CascadePath::Avx2TwoThreads:
        return {&Avx2FullWidthKernels(), 4, true, 4};
    case CascadePath::Avx512:
        return {&Avx512Kernels(), 8, false, 5};
    case CascadePath::Avx512TwoThreads:
        return {&Avx512Kernels(), 8, true, 5};
    }
    return {&PortableKernels(), 1, false, 2};
}

} // namespace detail
} // namespace kestrin
