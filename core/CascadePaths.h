#pragma once
// The per-path loops behind CascadeKernel.h, for its dispatch only. Each takes a job that
// RunCascade has checked (count 0 .. 8, channels 1 or 2, n >= 3) and writes out[c][0 .. n-1].

#include "CascadeKernel.h"

namespace kestrin::detail {

void RunCascadeScalar(const CascadeJob& job);

// Defined only where the compiler can target x86-64 AVX2; run only where the CPU has it.
void RunCascadeAvx2(const CascadeJob& job);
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
