#pragma once
// The minidsp coefficient format (CoefficientFormat.h), the biquad export of miniDSP's
// plug-ins: "biquadN," headings, each followed by b0=, b1=, b2=, a1=, a2= (any order, each
// once), a1 and a2 of the opposite sign of Kestrin's b1, b2. Its marker: a heading, or one of
// its keys given a number. (miniDSP's XML configurations are MiniDspXmlFormat.h.)

#include "CoefficientAttempt.h"

#include <span>
#include <string>
#include <string_view>

namespace kestrin::coeff {

// "biquad" (any case) followed by digits only.
bool IsMiniDspHeading(std::string_view item);
// The index of b0, b1, b2, a1, a2 (0 to 4; any case, blanks around it) or -1.
int MiniDspKey(std::string_view key);

Attempt ReadMiniDsp(std::string_view text, const Markers& m);
// The headings biquad1, biquad2, ... with their five items: the nearest doubles, shortest.
std::string WriteMiniDsp(std::span<const ConvertedStage> stages);

} // namespace kestrin::coeff
