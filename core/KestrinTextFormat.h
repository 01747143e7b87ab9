#pragma once
// The kestrin coefficient format (CoefficientFormat.h): five numbers a0 a1 a2 b1 b2 per
// stage, white-space separated, as the window's coefficient reader takes them; reading stops
// at a '#'. Lines of five numbers are its shape; it has no marker of its own.

#include "CoefficientAttempt.h"

#include <span>
#include <string>
#include <string_view>

namespace kestrin::coeff {

Attempt ReadKestrin(std::string_view text, const Markers& m);
// One stage a line, each value the nearest float with nine significant digits, then a
// comment line naming the origin (already sanitised).
std::string WriteKestrin(std::span<const ConvertedStage> stages, const std::string& from);

} // namespace kestrin::coeff
