#pragma once
// Filtered samples compared bit for bit. Which NaN comes out of an operation on two NaNs is
// not specified (IEEE 754 leaves it open, and on x86 it follows the operand order the
// compiler happened to pick), whereas whether a result is NaN is fixed: so every NaN counts
// as one, and everything else by its exact bits (0.0 and -0.0 differ).

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin::test {

// The bits of each of the n values at p, every NaN as the one quiet NaN.
inline std::vector<std::uint64_t> Bits(const double* p, std::size_t n) {
    std::vector<std::uint64_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = std::isnan(p[i]) ? 0x7FF8000000000000u : std::bit_cast<std::uint64_t>(p[i]);
    }
    return out;
}

// The same bits, or NaN in both.
inline bool SameSample(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

} // namespace kestrin::test
