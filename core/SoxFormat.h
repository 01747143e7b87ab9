#pragma once
// The sox coefficient format (CoefficientFormat.h): a chain of SoX effects, biquad with six
// numbers and the filter effects given by frequencies (SoxEffect.h), optionally as a whole
// sox, play or rec command line, split into words as a shell does (ShellWords.h). Its marker:
// a command line of SoX's programs, or "biquad" (or a filter effect) before a number.

#include "CoefficientAttempt.h"
#include "ShellWords.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrin::coeff {

// The effects SoX knows, so that another effect is refused by name and not taken for a file
// name of the command line.
bool IsSoxEffect(std::string_view word);
// "sox", "play" or "rec", with or without a folder before it.
bool IsSoxProgram(std::string_view word);

// The sampling frequency of the filter effects is the command line's "-r RATE" / "--rate
// RATE" before the first effect, else fs; a command line's rate and a different fs give a
// warning (the command line's rate is what SoX would run the effects at).
Attempt ReadSox(std::string_view text, const Markers& m, std::optional<double> fs);
// One line of biquad effects: the nearest doubles, shortest, with a0 = 1.
std::string WriteSox(std::span<const ConvertedStage> stages);

} // namespace kestrin::coeff
