#include "ClipStatistics.h"

#include "WaveFormat.h"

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
        // A number (not NaN) is clamped exactly when it lies beyond either bound.
        const double c = ClipSample(v, limit);
        clipped += c != v ? 1 : 0;
        values[i] = c;
    }
    stats.clipped += clipped;
    stats.nan += nan;
    stats.peak = peak;
}

} // namespace kestrin
