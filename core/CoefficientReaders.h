#pragma once
// Each coefficient format's reading of a whole text, by its CoeffFormat (CoefficientFormat.h).

#include "CoefficientAttempt.h"
#include "CoefficientFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrin::coeff {

// A list format's reader, its sections converted (Convert). Not for peq, camilladsp and
// minidsp-xml, which read whole documents (an empty NotThis attempt).
Attempt ReadAs(CoeffFormat f, std::string_view text, const Markers& m, std::optional<double> fs);

// A camilladsp or minidsp-xml document, through its own parser (CamillaDSP at the file's
// rate or fs, channel 0 of its pipeline; miniDSP the one channel in use).
CoeffTextResult ReadConfiguration(CoeffFormat f, std::string_view text, std::optional<double> fs);

// Parametric EQ text at fs; NeedsSampleRate without one.
CoeffTextResult ReadParametric(std::string_view text, std::optional<double> fs);

// The result for a text of format f that cannot be read without a sampling frequency.
CoeffTextResult NeedsSampleRate(CoeffFormat f, std::string why);

} // namespace kestrin::coeff
