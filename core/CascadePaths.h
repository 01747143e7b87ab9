#pragma once
// The per-path loops behind CascadeKernel.h, for its dispatch only. Each takes a block that
// the dispatch has checked (count 1 .. 8, channels 1 or 2, n >= 1) and a state past the
// first two frames (state.frames >= 2, so every stage runs its recursion on every frame of
// the block); it writes out[c][0 .. n-1] and moves the x and y of the state's channels
// 0 .. channels - 1 on by n frames (not state.frames, which the dispatch counts).

#include "CascadeKernel.h"

namespace kestrin::detail {

void RunCascadeScalar(const CascadeJob& job, CascadeState& state);

// Defined only where the compiler can target x86-64 AVX2; run only where the CPU has it.
void RunCascadeAvx2(const CascadeJob& job, CascadeState& state);
bool Avx2Compiled();

// Evaluates one stage's difference equation left to right, exactly as the description
// writes it.
inline double Section(const CascadeStage& q, double x, double x1, double x2, double y1, double y2) {
    return q.a2 * x2 + q.a1 * x1 + q.a0 * x - q.b2 * y2 - q.b1 * y1;
}

// The single clip after the last stage: first the top, then the bottom; NaN fails both
// tests and passes.
inline double Clip(double v, double limit) {
    if (v > limit) {
        v = limit;
    }
    if (v < -limit) {
        v = -limit;
    }
    return v;
}

} // namespace kestrin::detail
