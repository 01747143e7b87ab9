#pragma once
// What the dialog tests expect of a control built from a template (in dialog units, as the
// template gives it), and the pixels of dialog units computed independently of the
// platform's conversion.

#include "ResourceTypes.h"

#include <cmath>
#include <cstdint>

namespace kestrin::test {

struct ExpectedControl {
    ControlKind kind;
    int id;
    const char* text;
    int x, y, cx, cy;
    std::uint32_t style;
};

// Pixels for dialog units, computed independently: exact rational, halves rounded up.
inline int DialogPixels(int units, int base, int div) {
    return static_cast<int>(std::floor(static_cast<double>(units) * base / div + 0.5));
}

} // namespace kestrin::test
