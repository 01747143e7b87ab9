#pragma once
// One second-order section of an IIR filter, the one type for it throughout Kestrin:
//   H(z) = (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2),
// the denominator's leading 1 never stored. Coefficients are plain doubles; where a
// section comes from a Kestrin file or another tool's text they hold float32 values
// widened, but the type does not require it.
//
// Its difference equation is written here and nowhere else:
//   y[k] = a2*x[k-2] + a1*x[k-1] + a0*x[k] - b2*y[k-2] - b1*y[k-1],
// evaluated left to right in double precision (no reassociation, no fused multiply-add).
// Every filtering path, the plain reference of the tests and the benchmarks' loop
// evaluate a step through Output().
//
// A value-initialised Biquad is all zeros (it passes nothing); PassThrough() is the
// section that leaves a signal as it is.

namespace kestrin {

struct Biquad {
    double a0, a1, a2, b1, b2;

    static constexpr Biquad PassThrough() { return {1.0, 0.0, 0.0, 0.0, 0.0}; }

    // x is x[k], x1 x[k-1], x2 x[k-2]; y1 y[k-1], y2 y[k-2].
    double Output(double x, double x1, double x2, double y1, double y2) const {
        return a2 * x2 + a1 * x1 + a0 * x - b2 * y2 - b1 * y1;
    }

    // Equal coefficient by coefficient, as doubles compare (so a NaN section equals none).
    friend bool operator==(const Biquad&, const Biquad&) = default;
};

} // namespace kestrin
