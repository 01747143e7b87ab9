#pragma once
// The ways the cascade filter can run (CascadeKernel.h), which of them this machine and
// this build can take, and which one a filtering takes: the one its options name, or else
// the fastest this machine has. Every path gives the same bits.

#include <optional>

namespace kestrin {

// A recursion is one stage of one channel. A bit-exact run cannot take less than one
// multiply-subtract latency a frame, however many recursions run beside each other; a path
// gets near that while its registers hold the recursions without the step running out of
// room for their multiplications. Where one thread cannot, the two-thread paths give long
// blocks a second thread: the channels apart, or a single channel's stages in two halves,
// the second half a sub-block behind the first.
enum class CascadePath {
    Scalar,           // plain C++, any machine
    Avx2,             // two or four doubles a register; x86-64 with AVX2
    Avx2TwoThreads,   // AVX2, with a second thread for long blocks of more than 4 recursions
    Avx512,           // up to eight doubles a register; x86-64 with AVX-512 F, DQ and VL
    Avx512TwoThreads, // AVX-512, with a second thread for long blocks of more than 8
};

// How a filtering is run. The default is the automatic choice.
struct CascadeOptions {
    // The path to take (tests, benchmarks); nullopt: the first supported of
    // Avx512TwoThreads, Avx512, Avx2TwoThreads, Avx2, Scalar (the two-thread ones need a
    // second hardware thread). Naming an unsupported path is misuse (assertion); the
    // automatic choice is then taken.
    std::optional<CascadePath> path;
    // When set, receives the path each filtering with these options takes, on the thread
    // that calls it (so that a benchmark or a test knows what it measured); it must outlive
    // those filterings.
    std::optional<CascadePath>* taken = nullptr;
};

// Whether this machine (and this build) can run the path.
bool CascadePathSupported(CascadePath path);

// The path a filtering with these options takes (which `taken` is not told).
CascadePath SelectedCascadePath(const CascadeOptions& options = {});

} // namespace kestrin
