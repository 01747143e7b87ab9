/*
 * Runs a unit impulse or step through the cascade sample by sample and decides where the response
 * may be cut. The cascade is first classified from its coefficients; a quiet run is derived from
 * its slowest pole only when the length is automatic, the verdict is stable and the final value is
 * finite. One loop then filters, checks for overflow and counts quiet samples.
 */
#include "ImpulseResponse.h"

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

struct SectionState {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// The largest pole radius over the sections (inf when a pole is not finite).
double SlowestPoleRadius(const Cascade& cascade) {
    double largest = 0.0;
    for (const Biquad& q : cascade.Sections()) {
        const QuadraticRoots p = SolveQuadratic(1.0, q.b1, q.b2);
        for (const ComplexRoot& root : p.root) {
            // Tested before the maximum is taken, because std::max would keep the old value when
            // the radius is NaN and so lose it.
            if (!std::isfinite(root.radius)) {
                return INFINITY;
            }
            largest = std::max(largest, root.radius);
        }
    }
    return largest;
}

Stability WorstStability(const Cascade& cascade) {
    Stability worst = Stability::Stable;
    for (const Biquad& q : cascade.Sections()) {
        const Stability s = StabilityOf(q.b1, q.b2);
        // Nothing is worse than unstable, so the search ends here; a marginal section is only
        // noted, since a later one may still be unstable.
        if (s == Stability::Unstable) {
            return s;
        }
        if (s == Stability::Marginal) {
            worst = s;
        }
    }
    return worst;
}

// Samples the slowest mode needs to fall by 120 dB; the cap when it never does within it.
std::size_t QuietRun(double radius, std::size_t cap) {
    if (!(radius > 0.0)) {
        return kMinQuietRun;
    }
    // A radius of 0.9 gives -6 / -0.04576 = 131.1, so 132 samples.
    const double samples = std::ceil(-6.0 / std::log10(radius));
    // Compared as doubles before the cast: a pole very near the circle can ask for more samples
    // than the cap.
    if (!(samples < static_cast<double>(cap))) {
        return cap;
    }
    return std::max(kMinQuietRun, static_cast<std::size_t>(samples));
}

} // namespace

double DcGain(const Cascade& cascade) {
    double gain = 1.0;
    for (const Biquad& q : cascade.Sections()) {
        gain *= ((q.a0 + q.a1) + q.a2) / ((1.0 + q.b1) + q.b2);
    }
    return gain;
}

TimeResponseResult ComputeTimeResponse(const Cascade& cascade, const TimeResponseOptions& options) {
    TimeResponseResult result;
    if (options.length > kMaxTimeResponseLength || options.cap > kMaxTimeResponseLength) {
        result.reason =
            "the length is limited to " + std::to_string(kMaxTimeResponseLength) + " samples";
        return result;
    }
    if (options.length == 0 && options.cap == 0) {
        result.reason = "the cap on the length must be at least one sample";
        return result;
    }
    TimeResponse& r = result.response;
    r.stability = WorstStability(cascade);
    const bool step = options.kind == TimeResponseKind::Step;
    r.finalValue = step ? DcGain(cascade) : 0.0;

    const bool automatic = options.length == 0;
    const std::size_t limit = automatic ? options.cap : options.length;
    // A cascade that is not stable cannot settle, and neither can a step whose final value
    // is not a number: both run to the limit.
    const bool canSettle =
        automatic && r.stability == Stability::Stable && std::isfinite(r.finalValue);
    const std::size_t quietRun = canSettle ? QuietRun(SlowestPoleRadius(cascade), limit) : 0;

    std::vector<SectionState> state(cascade.Size());
    // The limit can be 2^24 samples, so at most 65536 are reserved up front and longer responses
    // grow as they run.
    r.values.reserve(std::min<std::size_t>(limit, std::size_t{1} << 16));
    double peak = 0.0;
    std::size_t lastLoud = 0; // one past the last sample above the threshold
    std::size_t quiet = 0;
    r.end = automatic ? TimeResponseEnd::CapReached : TimeResponseEnd::LengthGiven;
    for (std::size_t k = 0; k < limit; ++k) {
        double x = (step || k == 0) ? 1.0 : 0.0;
        for (std::size_t s = 0; s < cascade.Size(); ++s) {
            SectionState& st = state[s];
            const double y = cascade[s].Output(x, st.x1, st.x2, st.y1, st.y2);
            // The older value is shifted before the newer one is overwritten; in the other order
            // both delays would hold the same sample.
            st.x2 = st.x1;
            st.x1 = x;
            st.y2 = st.y1;
            st.y1 = y;
            x = y;
        }
        if (!std::isfinite(x)) {
            r.end = TimeResponseEnd::Overflowed;
            break;
        }
        r.values.push_back(x);
        peak = std::max(peak, std::abs(x));
        if (!canSettle) {
            continue;
        }
        // The peak never falls, so a sample once judged quiet stays under every later threshold.
        // For a lone gain of 1 and an impulse, k = 0 is loud, the 16 zeros after it are quiet, and
        // the loop stops at k = 16 with one value kept.
        if (std::abs(x - r.finalValue) > kSettleRatio * peak) {
            lastLoud = k + 1;
            quiet = 0;
        } else if (++quiet >= quietRun) {
            r.end = TimeResponseEnd::Settled;
            r.values.resize(std::max<std::size_t>(lastLoud, 1));
            break;
        }
    }
    // Taken again from the values kept, since the running peak also covered the tail that settling
    // cuts off.
    r.peak = 0.0;
    for (const double v : r.values) {
        r.peak = std::max(r.peak, std::abs(v));
    }
    result.ok = true;
    return result;
}

} // namespace kestrin
