#pragma once
// The roots of a real polynomial of any degree, for factoring a transfer function into
// second-order sections.
//
// c holds the coefficients from the highest power down (numpy's order):
//   c[0] x^n + c[1] x^(n-1) + ... + c[n],  c[0] != 0, every value finite.
// The result holds n roots. Trailing zero coefficients give roots exactly 0; the others are
// the eigenvalues of the balanced companion matrix (Eigen's polynomial solver), each then
// polished by Newton steps on the polynomial in long double, a step taken only when it
// lowers the residual and stays well inside the distance to the nearest other root (so
// that two close roots do not fall onto one). Complex roots come in exact conjugate pairs
// (x + iy and x - iy with the very same doubles); real roots have an imaginary part of
// exactly 0.

#include <complex>
#include <span>
#include <vector>

namespace kestrin {

std::vector<std::complex<double>> PolynomialRoots(std::span<const double> c);

} // namespace kestrin
