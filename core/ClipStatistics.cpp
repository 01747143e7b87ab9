#include "ClipStatistics.h"

#include <cmath>

namespace kestrin {

void ClampAndCount(double* values, std::size_t n, double limit, ClipStatistics& stats) {
    std::uint64_t clipped = 0;
    std::uint64_t nan = 0;
    double peak = stats.peak;
    for (std::size_t i = 0; i < n; ++i) {
        double v = values[i];
        if (std::isnan(v)) {
            ++nan;
            continue;
        }
        peak = std::fmax(peak, std::fabs(v));
        if (v > limit) {
            v = limit;
            ++clipped;
        }
        if (v < -limit) {
            v = -limit;
            ++clipped;
        }
        values[i] = v;
    }
    stats.clipped += clipped;
    stats.nan += nan;
    stats.peak = peak;
}

} // namespace kestrin
