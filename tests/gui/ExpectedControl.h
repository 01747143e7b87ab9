#pragma once
// A control as a dialog template places it, in dialog units, and the pixels that units come
// to, worked out here on their own (exact rational, halves rounded up) rather than by the
// dialog code under test.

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

// units * base / div, rounded to the nearest pixel, halves up.
inline int Pixels(int units, int base, int div) {
    return static_cast<int>(std::floor(static_cast<double>(units) * base / div + 0.5));
}

} // namespace kestrin::test
