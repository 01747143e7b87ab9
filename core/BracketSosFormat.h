#pragma once
// Second-order sections as they are shared in code: a Python list, a numpy array or a
// MATLAB/Octave matrix of rows b0 b1 b2 a0 a1 a2 (scipy's sos layout: b the numerator, the
// denominator's signs as Kestrin's), read into Kestrin's stages. The format's name is
// "sos-literal".
//
//   sos = np.array([[0.0675, 0.135, 0.0675, 1.0, -1.143, 0.4128],
//                   [1.0, 2.0, 1.0, 1.0, -1.4, 0.75]], dtype=np.float64)
//   sos = [[0.0675, 0.135, 0.0675, 1, -1.143, 0.4128], [1, 2, 1, 1, -1.4, 0.75]]
//   sos = [0.0675 0.135 0.0675 1 -1.143 0.4128; ...   % MATLAB, "..." continues
//          1 2 1 1 -1.4 0.75];
//   [[ 0.0675  0.135   0.0675  1.     -1.143   0.4128]   (numpy's print)
//    [ 1.      2.      1.      1.     -1.4     0.75  ]]
//
// The text is one array (ArrayLiteral.h gives the syntax), optionally assigned to a name
// and after import lines; each row holds six numbers; a flat list of six is one row.
// Every value is taken exactly as written, divided exactly by its row's a0 and rounded once
// (to the nearest float and the nearest double). Refused, with the line: a0 = 0, a row of
// another length, more than Cascade::kMaxSections rows, more than one array, arrays named
// as b/a polynomials (PolynomialFormat.h reads those), a value beyond float range once
// divided, and anything that is not an array of numbers.

#include "CoefficientFormat.h"

#include <string_view>

namespace kestrin {

// *recognised tells whether the text is array code throughout (or calls numpy's array):
// then a refusal is this format's own, else the text is simply of another kind.
CoeffTextResult ParseBracketSos(std::string_view text, bool* recognised = nullptr);

} // namespace kestrin
