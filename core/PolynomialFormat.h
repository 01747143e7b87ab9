#pragma once
// A transfer function given as its numerator b and denominator a, polynomials in z^-1 of any
// order, factored into second-order sections. The format's name is "ba".
//
//   b = [0.0121, -0.0087, 0.0215, -0.0087, 0.0121]      # Python, or np.array([...])
//   a = [1.0, -2.4706, 3.0425, -1.8966, 0.5019]
//
//   b = [0.0121 -0.0087 0.0215 -0.0087 0.0121];          % MATLAB / Octave
//   a = [1 -2.4706 3.0425 -1.8966 0.5019];
//
//   b: 0.0121 -0.0087 0.0215 -0.0087 0.0121               # plain: a name, a colon, numbers
//   a: 1 -2.4706 3.0425 -1.8966 0.5019
//
//   H(z) = (b[0] + b[1] z^-1 + ... + b[M] z^-M) / (a[0] + a[1] z^-1 + ... + a[N] z^-N)
//
// The syntax of the arrays is ArrayLiteral.h's. The numerator is named b, B, num or
// numerator, the denominator a, A, den or denominator (the long names in any case); each
// appears once, as one row (or one column), in either order, after import lines if any.
//
// Factoring follows scipy's tf2sos (zpk2sos with pairing "nearest"): b and a are divided by
// a[0] (each quotient of the values as written rounded once to a double), k = b[0] and
// b / k have their roots found (PolynomialRoots.h); zeros or poles at the origin make the
// counts equal (and even, for an odd count); conjugate pairs are told from real roots with
// scipy's tolerance (100 machine epsilons relative). Then, from the last section to the
// first, the pole closest to the unit circle (and its conjugate, or the next real pole
// closest to the unit circle) forms a section with the zeros nearest to it (a complex pair,
// or the nearest real zero and the next nearest real one), with scipy's two special cases
// for the last real pole and for a last complex pole beside one real pole and one real
// zero. The gain k goes into the first section's numerator. Each section is
// (z - z1)(z - z2) / ((z - p1)(z - p2)) expanded in double as numpy's poly does.
//
// Beyond scipy: exact leading zeros of b (a pure delay, which scipy's normalisation drops
// with a warning) are kept: each delay moves the numerator of a section with a zero at the
// origin one place later ([b0 b1 0] -> [0 b0 b1]), from the last section back, or adds a
// section [0 1 0 | 1 0 0] when none is left.
//
// Each section's exact field holds the doubles of the factoring (not the doubles nearest
// the mathematically exact factors: the roots are found numerically), its single field each
// of them rounded once to the nearest float; the format field is Polynomial.
//
// Refused, with a reason: a[0] = 0, a numerator of zeros only, an order above
// 2 * Cascade::kMaxSections (or a delay that needs a section past that count), a value
// beyond double range once divided by a[0], factors that are not finite or lie beyond
// float range, a missing or repeated b or a, an array of another name, a matrix, and
// anything that is not array code.

#include "CoefficientFormat.h"

#include <string_view>

namespace kestrin {

// True for the names of a numerator or a denominator (see above).
bool IsPolynomialName(std::string_view name);

// *recognised tells whether the text is array code naming b or a: then a refusal is this
// format's own, else the text is of another kind.
CoeffTextResult ParsePolynomial(std::string_view text, bool* recognised = nullptr);

} // namespace kestrin
