/*
 * Compares the stages as given with the same stages rounded to floats and words a warning for what
 * a user should know. For each stage it first checks how far rounding moves the poles, then
 * whether the stage as written is stable. An unstable one may also get a hint at a likely mistake
 * in the file.
 */
#include "ConversionWarnings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrin {
namespace {

// The two roots come in no agreed order, so both pairings are tried, each judged by its larger
// distance, and the better one counts. Roots 0.5 and 0.9 against 0.9 and 0.5 give 0.4 straight and
// 0 crossed, hence a shift of 0.
double PoleShift(const QuadraticRoots& p, const QuadraticRoots& q) {
    const auto dist = [](const ComplexRoot& x, const ComplexRoot& y) {
        return std::hypot(x.re - y.re, x.im - y.im);
    };
    const double straight = std::max(dist(p.root[0], q.root[0]), dist(p.root[1], q.root[1]));
    const double crossed = std::max(dist(p.root[0], q.root[1]), dist(p.root[1], q.root[0]));
    return std::min(straight, crossed);
}

} // namespace

std::vector<std::string> ConversionWarnings(std::span<const ConvertedStage> stages,
                                            bool singlePrecision) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const ConvertedStage& s = stages[i];
        const Biquad single{static_cast<double>(s.single[0]), static_cast<double>(s.single[1]),
                            static_cast<double>(s.single[2]), static_cast<double>(s.single[3]),
                            static_cast<double>(s.single[4])};
        const std::string stage = "stage " + std::to_string(i + 1) + ": ";
        if (singlePrecision) {
            // The poles are the roots of z^2 + b1 z + b2, so rounding of the numerator plays no
            // part in the shift.
            const QuadraticRoots exact = SolveQuadratic(1.0, s.exact.b1, s.exact.b2);
            const QuadraticRoots rounded = SolveQuadratic(1.0, single.b1, single.b2);
            const double shift = PoleShift(exact, rounded);
            if (shift > kPoleShiftWarning) {
                char buf[32];
                const auto r =
                    std::to_chars(buf, buf + sizeof buf, shift, std::chars_format::general, 3);
                out.push_back(stage + "rounding to 32-bit floats moves a pole by " +
                              std::string(buf, r.ptr));
            }
        }
        // The stage as it is written out is what a filter will run.
        const Stability given = StageStability(s.exact);
        // Without singlePrecision both values are the same, and the branch for a stage that only
        // rounding made unstable cannot be reached.
        const Stability written = singlePrecision ? StageStability(single) : given;
        if (written == Stability::Stable) {
            continue;
        }
        if (given == Stability::Stable) {
            out.push_back(stage + "stable as given, but " + StabilityName(written) +
                          " with 32-bit coefficients: " + UnboundedOutput(written));
            continue;
        }
        std::string line = stage + StabilityName(written) + ": " + UnboundedOutput(written);
        // Two common slips of a hand-made file: the feedback with the other sign, and the
        // denominator's three values before the numerator's (then the zeros are the poles).
        const Biquad& e = s.exact;
        // At most one hint is given, the sign first. With b1 = 1.8 and b2 = -0.81 one pole lies
        // near -2.17; negated, both lie at 0.9, which is stable. For the swap, dividing by a0
        // gives the numerator the leading 1 that a denominator has. A numerator with a1 and a2
        // both 0 is passed over, since its roots at 0 would look stable whatever the file meant.
        if (written != Stability::NonFinite) {
            if (StageStability({e.a0, e.a1, e.a2, -e.b1, -e.b2}) == Stability::Stable) {
                line += "; stable with b1 and b2 negated: the file may use the other sign"
                        " convention for the feedback";
            } else if (e.a0 != 0.0 && (e.a1 != 0.0 || e.a2 != 0.0) &&
                       StabilityOf(e.a1 / e.a0, e.a2 / e.a0) == Stability::Stable) {
                line += "; stable with numerator and denominator swapped: the rows may hold"
                        " the denominator first";
            }
        }
        out.push_back(line);
    }
    return out;
}

} // namespace kestrin
