#pragma once
// Which coefficient format a text is in, when none is named: the rules of recognition
// CoefficientFormat.h gives. FindMarkers tells the signs of their own that the list formats'
// texts carry; RecogniseCoefficientText runs the readers and weighs what they made of the
// text: a configuration's marks first, then parametric EQ's own lines, then the one list
// format that reads it, refusing a text that fits several or that another format finds an
// error in; when none reads it, the error of the format the text looks most like.

#include "CoefficientAttempt.h"
#include "CoefficientFormat.h"

#include <optional>
#include <string_view>

namespace kestrin::coeff {

Markers FindMarkers(std::string_view text);

// text is without its byte-order mark; m is what FindMarkers found in it.
CoeffTextResult RecogniseCoefficientText(std::string_view text, const Markers& m,
                                         std::optional<double> fs);

} // namespace kestrin::coeff
