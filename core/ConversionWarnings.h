#pragma once
// What a filter run with converted coefficients (CoefficientFormat.h) should be warned of.

#include "CoefficientFormat.h"

#include <span>
#include <string>
#include <vector>

namespace kestrin {

inline constexpr double kPoleShiftWarning = 1e-6;

// What a filter run with the converted stages should be warned of, one line each ("stage 2:
// ..."; stages counted from 1): every stage that is not stable as written (the nearest floats
// when singlePrecision, else the nearest doubles), whatever the cause, with a hint when the
// feedback's other sign or the numerator and denominator swapped would make it stable; and
// when singlePrecision, a pole that rounding to 32-bit floats moves by more than
// kPoleShiftWarning, and a stage that only the rounding makes unstable.
std::vector<std::string> ConversionWarnings(std::span<const ConvertedStage> stages,
                                            bool singlePrecision);

} // namespace kestrin
