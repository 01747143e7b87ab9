#pragma once
// The sos coefficient format (CoefficientFormat.h): rows b0 b1 b2 a0 a1 a2, separated by
// commas, semicolons, blanks or tabs, several rows to a line allowed; '#' and '%' comment out
// the rest of a line. Lines of whole rows are its shape; it has no marker of its own.

#include "CoefficientAttempt.h"

#include <span>
#include <string>
#include <string_view>

namespace kestrin::coeff {

Attempt ReadSos(std::string_view text, const Markers& m);
// A comment line naming the layout and the origin (already sanitised), then one row a
// section: the nearest doubles, shortest, with a0 = 1.
std::string WriteSos(std::span<const ConvertedStage> stages, const std::string& from);

} // namespace kestrin::coeff
