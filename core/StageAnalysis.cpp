#include "StageAnalysis.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

namespace kestrin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// a * b as an unevaluated sum hi + lo, exactly (Dekker's product; no fused multiply-add,
// which the build forbids).
struct TwoDouble {
    double hi, lo;
};

TwoDouble Split(double a) {
    const double c = 134217729.0 * a; // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

TwoDouble ExactProduct(double a, double b) {
    const double p = a * b;
    const TwoDouble sa = Split(a);
    const TwoDouble sb = Split(b);
    const double err = ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo;
    return {p, err};
}

// c1^2 - 4 c2 c0 with the two products exact, so the cancellation of nearly equal products
// (nearly coincident roots) leaves the correct small difference.
double Discriminant(double c2, double c1, double c0) {
    const TwoDouble p = ExactProduct(c1, c1);
    const TwoDouble q = ExactProduct(4.0 * c2, c0);
    if (!std::isfinite(p.hi) || !std::isfinite(q.hi)) {
        return c1 * c1 - 4.0 * c2 * c0;
    }
    return (p.hi - q.hi) + (p.lo - q.lo);
}

ComplexRoot Real(double x) {
    // +0 imaginary part, so that a negative real root lies at +fs/2, not -fs/2.
    return {x, 0.0, std::fabs(x), true};
}

ComplexRoot AtInfinity() {
    return {kInf, 0.0, kInf, false};
}

// What |P(e^jw)|^2 of p0 + p1 z^-1 + p2 z^-2 needs: its values at z = 1 and z = -1 and
// the symmetric parts of p0 and p2.
struct Polynomial {
    double atOne;    // S = p0 + p1 + p2
    double atMinus;  // T = p0 - p1 + p2
    double sum02;    // p0 + p2
    double diff02sq; // (p0 - p2)^2
    double prod16;   // 16 p0 p2
};

Polynomial PolynomialOf(double p0, double p1, double p2) {
    return {(p0 + p1) + p2, (p0 - p1) + p2, p0 + p2, (p0 - p2) * (p0 - p2), 16.0 * (p0 * p2)};
}

struct StagePrep {
    Polynomial n, d;
};

StagePrep Prepare(const Biquad& c) {
    return {PolynomialOf(c.a0, c.a1, c.a2), PolynomialOf(1.0, c.b1, c.b2)};
}

// cos^2(w/2) and sin^2(w/2) of grid point k, exact at both ends.
struct HalfAngle {
    double u, v;
};

HalfAngle GridPoint(int k) {
    if (k == 0) {
        return {1.0, 0.0};
    }
    if (k == kGainGridIntervals) {
        return {0.0, 1.0};
    }
    const double half = (std::numbers::pi * k) / (2.0 * kGainGridIntervals);
    const double c = std::cos(half);
    const double s = std::sin(half);
    return {c * c, s * s};
}

// |P|^2 = S^2 - 4v (S (p0 + p2) - (p0 - p2)^2) + 16 p0 p2 v^2 with v = sin^2(w/2), and the
// same with T and u = cos^2(w/2) in the upper half of the band. Every term is small where
// the response is (near a zero close to DC or to fs/2), so nothing large cancels; at the
// ends the value is exactly S^2 or T^2.
double SquaredMagnitude(const Polynomial& p, const HalfAngle& h) {
    const bool low = h.v <= 0.5;
    const double end = low ? p.atOne : p.atMinus;
    const double x = low ? h.v : h.u;
    const double m =
        ((end * end) - (4.0 * x) * ((end * p.sum02) - p.diff02sq)) + (p.prod16 * x) * x;
    return m > 0.0 ? m : (std::isnan(m) ? m : 0.0);
}

double GainDb(const StagePrep& p, const HalfAngle& h) {
    return 10.0 * std::log10(SquaredMagnitude(p.n, h) / SquaredMagnitude(p.d, h));
}

} // namespace

QuadraticRoots SolveQuadratic(double c2, double c1, double c0) {
    QuadraticRoots r;
    if (c2 == 0.0) {
        if (c1 == 0.0) {
            if (c0 == 0.0) {
                r.count = 0;
                return r;
            }
            r.root[0] = AtInfinity();
            r.root[1] = AtInfinity();
            return r;
        }
        r.root[0] = Real(-c0 / c1);
        r.root[1] = AtInfinity();
        return r;
    }
    const double disc = Discriminant(c2, c1, c0);
    if (std::isnan(disc)) {
        r.root[0] = {kNaN, kNaN, kNaN, true};
        r.root[1] = r.root[0];
        return r;
    }
    if (disc >= 0.0) {
        const double s = std::sqrt(disc);
        const double q = -0.5 * (c1 + std::copysign(s, c1));
        if (q == 0.0) {
            // c1 = 0 and disc = 0, so c0 = 0: a double root at 0.
            r.root[0] = Real(0.0);
            r.root[1] = Real(0.0);
            return r;
        }
        const double big = q / c2;
        const double small = c0 / q;
        r.root[0] = Real(std::fabs(big) >= std::fabs(small) ? big : small);
        r.root[1] = Real(std::fabs(big) >= std::fabs(small) ? small : big);
        return r;
    }
    const double re = -c1 / (2.0 * c2);
    const double im = std::fabs(std::sqrt(-disc) / (2.0 * c2));
    const double radius = std::sqrt(c0 / c2);
    r.root[0] = {re, im, radius, true};
    r.root[1] = {re, -im, radius, true};
    return r;
}

const char* StabilityName(Stability s) {
    switch (s) {
    case Stability::Stable:
        return "stable";
    case Stability::Marginal:
        return "marginal";
    case Stability::Unstable:
        return "unstable";
    case Stability::NonFinite:
        break;
    }
    return "non-finite";
}

Stability StabilityOf(double b1, double b2) {
    const QuadraticRoots p = SolveQuadratic(1.0, b1, b2);
    Stability worst = Stability::Stable;
    for (const ComplexRoot& root : p.root) {
        if (!std::isfinite(root.radius)) {
            return Stability::Unstable;
        }
        if (root.radius > 1.0 + kUnitCircleTolerance) {
            return Stability::Unstable;
        }
        if (root.radius >= 1.0 - kUnitCircleTolerance) {
            worst = Stability::Marginal;
        }
    }
    return worst;
}

const char* UnboundedOutput(Stability s) {
    switch (s) {
    case Stability::Stable:
        return "";
    case Stability::Marginal:
        return "a pole lies on the unit circle, so the output can grow without bound";
    case Stability::Unstable:
        return "a pole lies outside the unit circle, so the output grows without bound";
    case Stability::NonFinite:
        break;
    }
    return "a coefficient is not a finite number, so the output is not a number";
}

Stability StageStability(const Biquad& c) {
    for (const double v : {c.a0, c.a1, c.a2, c.b1, c.b2}) {
        if (!std::isfinite(v)) {
            return Stability::NonFinite;
        }
    }
    return StabilityOf(c.b1, c.b2);
}

bool CascadeAnalysis::NonFinite() const {
    for (const StageAnalysis& s : stages) {
        if (s.stability == Stability::NonFinite) {
            return true;
        }
    }
    return false;
}

double RootHz(const ComplexRoot& r, double fs) {
    assert(r.finite);
    double angle = std::atan2(r.im, r.re);
    if (angle == -std::numbers::pi) {
        angle = std::numbers::pi;
    }
    return angle / (2.0 * std::numbers::pi) * fs;
}

double StageGainDbAt(const Biquad& c, int k) {
    assert(k >= 0 && k <= kGainGridIntervals);
    return GainDb(Prepare(c), GridPoint(k));
}

CascadeAnalysis AnalyseCascade(std::span<const Biquad> stages, double fs) {
    assert(fs > 0.0 && std::isfinite(fs));
    CascadeAnalysis out;
    out.fs = fs;
    std::vector<StagePrep> prep;
    prep.reserve(stages.size());
    for (const Biquad& c : stages) {
        StageAnalysis s;
        s.coefficients = c;
        s.poles = SolveQuadratic(1.0, c.b1, c.b2);
        s.zeros = SolveQuadratic(c.a0, c.a1, c.a2);
        s.stability = StageStability(c);
        s.flippedFeedbackStable =
            StageStability({c.a0, c.a1, c.a2, -c.b1, -c.b2}) == Stability::Stable;
        s.peakGainDb = kNaN;
        out.stable = out.stable && s.stability == Stability::Stable;
        out.stages.push_back(s);
        prep.push_back(Prepare(c));
    }

    const auto hzOf = [fs](int k) { return fs * k / (2.0 * kGainGridIntervals); };
    double peakGainDb = kNaN;
    double peakHz = 0.0;
    for (int k = 0; k <= kGainGridIntervals; ++k) {
        const HalfAngle h = GridPoint(k);
        double sum = 0.0;
        for (std::size_t i = 0; i < prep.size(); ++i) {
            const double g = GainDb(prep[i], h);
            StageAnalysis& s = out.stages[i];
            if (k == 0) {
                s.dcGainDb = g;
            }
            if (k == kGainGridIntervals) {
                s.nyquistGainDb = g;
            }
            if (!std::isnan(g) && (std::isnan(s.peakGainDb) || g > s.peakGainDb)) {
                s.peakGainDb = g;
                s.peakHz = hzOf(k);
            }
            sum = g + sum;
        }
        if (!std::isnan(sum) && (std::isnan(peakGainDb) || sum > peakGainDb)) {
            peakGainDb = sum;
            peakHz = hzOf(k);
        }
    }
    // Stable stages have no pole on the grid, so no point is NaN and the peak exists; the
    // sum of the stages' gains is the cascade's only then.
    if (out.stable && !std::isnan(peakGainDb)) {
        out.peak = CascadePeak{peakGainDb, peakHz, peakGainDb > 0.0 ? peakGainDb : 0.0};
    }
    return out;
}

} // namespace kestrin
