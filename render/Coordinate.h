#pragma once
// Conversion of computed positions to logical coordinates.
//
// Positions computed as doubles are truncated toward zero, as the charts require. A double
// that is NaN or lies beyond what a coordinate may hold has no integer value at all, so the
// conversion refuses it instead of invoking undefined behaviour; the charts then leave the
// element out (or clamp earlier, where their rules say so).

#include <cassert>
#include <cmath>
#include <optional>

namespace kestrin {

// Logical coordinates stay within +-2^27 units; an origin plus an offset of this size still
// fits an int with room to spare.
inline constexpr int kCoordinateLimit = 1 << 27;

// trunc(value) as an int, or nothing when value is NaN or |trunc(value)| > kCoordinateLimit.
inline std::optional<int> TruncToCoordinate(double value) {
    if (!(value > -(kCoordinateLimit + 1.0) && value < kCoordinateLimit + 1.0)) {
        return std::nullopt; // NaN fails both comparisons
    }
    return static_cast<int>(value);
}

// Origins handed to the charts are real positions on a page, never near the int limits.
inline void AssertOrigin(int x0, int y0) {
    assert(x0 >= -kCoordinateLimit && x0 <= kCoordinateLimit);
    assert(y0 >= -kCoordinateLimit && y0 <= kCoordinateLimit);
    (void)x0;
    (void)y0;
}

} // namespace kestrin
