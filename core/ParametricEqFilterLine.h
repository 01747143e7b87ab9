#pragma once
// One filter line of parametric EQ text (ParametricEqFormat.h), from after its colon: its
// state, type and parameters, checked and turned into the cookbook design of its section at
// the sampling frequency fs. The types, their parameters and the shelves' corners are those
// ParametricEqFormat.h lists; the design itself (and its refusals) is the caller's, through
// DesignCookbook.

#include "CookbookFilter.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrin::peq {

struct ParametricEqFilterLine {
    // The section's design; nothing for a filter that is OFF or REW's "ON None" placeholder,
    // or when the line is refused.
    std::optional<CookbookSpec> request;
    std::string reason; // why the line is refused (without its line number); empty when not
};

ParametricEqFilterLine ReadParametricEqFilterLine(std::string_view body, double fs);

} // namespace kestrin::peq
