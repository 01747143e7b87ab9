#pragma once
// The C array coefficient formats (CoefficientFormat.h): cmsis, CMSIS-DSP's five-number
// stages {b0, b1, b2, a1, a2} with the feedback negated, and c-biquad, the same array in the
// standard sign. C comments, preprocessor lines and the declaration before the '{' are passed
// over; numbers may carry an f or L suffix; without braces the text is the list alone. Lines
// of comma-separated numbers, five to a stage, are their shape; C syntax around the numbers,
// or a name only CMSIS-DSP code carries, their marker.

#include "CoefficientAttempt.h"

#include <span>
#include <string>
#include <string_view>

namespace kestrin::coeff {

// format is CoeffFormat::Cmsis or CoeffFormat::CBiquad: the sign the feedback is read in.
Attempt ReadCArray(std::string_view text, const Markers& m, CoeffFormat format);
// A comment naming the layout, the sign and the origin (already sanitised), then the stages
// in braces: the nearest floats, nine digits, each with an f suffix.
std::string WriteCArray(CoeffFormat format, std::span<const ConvertedStage> stages,
                        const std::string& from);

} // namespace kestrin::coeff
