#pragma once
// What reading a CamillaDSP configuration (CamillaDspFormat.h) gathers on its way: the
// sections in cascade order, the gain folded into the first of them, the rate the
// frequencies are designed at, and the first reason to refuse the file. The readers of the
// filters and of the pipeline add to it; the first error met is kept, later ones do not
// replace it where a reader checks for that.

#include "Biquad.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::camilla {

// One section on its way out: the doubles, and for Free biquads the floats rounded from the
// decimals as written (rounding the doubles again would round twice).
struct Section {
    Biquad exact{};
    std::optional<std::array<float, 5>> single;
    int line = 0;
};

struct Build {
    std::optional<double> rate;
    std::vector<Section> sections;
    double gain = 1.0;
    int gainLine = 0;
    std::string reason;       // the first error met
    std::string rateNeededBy; // the first filter that wanted a rate the file did not give
};

} // namespace kestrin::camilla
