#include "FrequencyAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <system_error>
#include <thread>

namespace kestrin {
namespace {

using Complex = std::complex<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// e^(-j pi r) for r in [0, 2], exact where the circle meets the axes: the library's cosine
// of pi/2 is 6e-17, not 0, and a zero at z = -1 would then give -600 dB instead of -inf.
Complex UnitPoint(double r) {
    if (r == 0.0 || r == 2.0) {
        return {1.0, 0.0};
    }
    if (r == 0.5) {
        return {0.0, -1.0};
    }
    if (r == 1.0) {
        return {-1.0, 0.0};
    }
    if (r == 1.5) {
        return {0.0, 1.0};
    }
    const double w = std::numbers::pi * r;
    return {std::cos(w), -std::sin(w)};
}

// p0 + p1 z1 + p2 z2 and its derivative term p1 z1 + 2 p2 z2, written out so that the
// order of the additions is fixed.
struct Evaluated {
    Complex value;
    Complex slope;
};

Evaluated Evaluate(double p0, double p1, double p2, Complex z1, Complex z2) {
    const Complex t1 = p1 * z1;
    const Complex t2 = p2 * z2;
    return {p0 + t1 + t2, t1 + 2.0 * t2};
}

// -d arg P / dw = Re(P' conj P) / |P|^2.
double DelayOf(const Evaluated& e) {
    const double num = e.slope.real() * e.value.real() + e.slope.imag() * e.value.imag();
    const double den = e.value.real() * e.value.real() + e.value.imag() * e.value.imag();
    return num / den;
}

// atan2 gives -pi for a negative real value with a negative zero imaginary part; the
// phase is kept in (-pi, pi].
double Wrapped(double phase) {
    return phase == -std::numbers::pi ? std::numbers::pi : phase;
}

bool IsZero(Complex c) {
    return c.real() == 0.0 && c.imag() == 0.0;
}

// Keeps the running product within a few hundred binary orders of 1; the exponent taken
// out is kept aside.
void Rescale(Complex& p, long& exponent) {
    const double m = std::max(std::abs(p.real()), std::abs(p.imag()));
    if (!(m > 0.0) || !std::isfinite(m)) {
        return;
    }
    int e = 0;
    std::frexp(m, &e);
    if (e > 256 || e < -256) {
        p = {std::ldexp(p.real(), -e), std::ldexp(p.imag(), -e)};
        exponent += e;
    }
}

void Reserve(ResponseCurves& c, std::size_t n) {
    c.gainDb.reserve(n);
    c.phaseRad.reserve(n);
    c.groupDelaySamples.reserve(n);
    c.groupDelaySeconds.reserve(n);
}

void Push(ResponseCurves& c, double gain, double phase, double delay, double fs) {
    c.gainDb.push_back(gain);
    c.phaseRad.push_back(phase);
    c.groupDelaySamples.push_back(delay);
    c.groupDelaySeconds.push_back(delay / fs);
}

void Resize(ResponseCurves& c, std::size_t n) {
    c.gainDb.resize(n);
    c.phaseRad.resize(n);
    c.groupDelaySamples.resize(n);
    c.groupDelaySeconds.resize(n);
}

// Points [first, last) of the curves, the rest of each curve as it was.
void CopyRange(ResponseCurves& to, const ResponseCurves& from, std::size_t first) {
    const std::size_t n = from.gainDb.size();
    std::copy_n(from.gainDb.data(), n, to.gainDb.data() + first);
    std::copy_n(from.phaseRad.data(), n, to.phaseRad.data() + first);
    std::copy_n(from.groupDelaySamples.data(), n, to.groupDelaySamples.data() + first);
    std::copy_n(from.groupDelaySeconds.data(), n, to.groupDelaySeconds.data() + first);
}

// Fraction of half the sampling frequency at each grid point, exactly 0 (linear) and
// exactly 1 at the ends.
std::vector<double> GridFractions(std::size_t n, FrequencyScale scale) {
    std::vector<double> r(n);
    const double last = static_cast<double>(n - 1);
    const double decades = std::log10(kLogDecades);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / last;
        r[k] = scale == FrequencyScale::Linear ? t : std::pow(10.0, decades * (t - 1.0));
    }
    r[n - 1] = 1.0;
    return r;
}

bool OptionsUsable(double fs, std::size_t points) {
    return std::isfinite(fs) && fs > 0.0 && points >= kMinAnalysisPoints &&
           points <= kMaxAnalysisPoints;
}

// numpy's floating-point mod: the remainder takes the sign of the divisor.
double FloorMod(double a, double b) {
    double m = std::fmod(a, b);
    if (m != 0.0) {
        if ((b < 0.0) != (m < 0.0)) {
            m += b;
        }
    } else {
        m = std::copysign(0.0, b);
    }
    return m;
}

struct PointValues {
    double gain, phase, delay;
};

// The cascade at e^(j pi r); each section's own values pushed onto `sections` when given.
PointValues EvaluatePoint(const Cascade& cascade, double r, double fs,
                          std::vector<ResponseCurves>* sections) {
    const double log2InDb = 20.0 * std::log10(2.0);
    const Complex z1 = UnitPoint(r);
    const Complex z2 = UnitPoint(2.0 * r);
    Complex product{1.0, 0.0};
    long exponent = 0;
    double delay = 0.0;
    bool zero = false;
    bool pole = false;
    bool undefined = false;
    for (std::size_t s = 0; s < cascade.Size(); ++s) {
        const Biquad& q = cascade[s];
        const Evaluated b = Evaluate(q.a0, q.a1, q.a2, z1, z2);
        const Evaluated d = Evaluate(1.0, q.b1, q.b2, z1, z2);
        const bool bZero = IsZero(b.value);
        const bool dZero = IsZero(d.value);
        double gain = 0.0;
        double phase = kNaN;
        double sectionDelay = kNaN;
        if (bZero && dZero) {
            undefined = true;
            gain = kNaN;
        } else if (dZero) {
            pole = true;
            gain = kInf;
        } else if (bZero) {
            zero = true;
            gain = -kInf;
        } else {
            const Complex h = b.value / d.value;
            product *= h;
            Rescale(product, exponent);
            const double magnitude = std::abs(h);
            // The section's own gain and phase only when asked for: the cascade needs only
            // to know whether the magnitude is a number (log10 of one never is NaN).
            if (sections != nullptr) {
                gain = 20.0 * std::log10(magnitude);
                phase = Wrapped(std::arg(h));
            }
            sectionDelay = DelayOf(b) - DelayOf(d);
            if (std::isnan(magnitude)) {
                undefined = true;
            }
        }
        delay += sectionDelay;
        if (sections != nullptr) {
            Push((*sections)[s], gain, phase, sectionDelay, fs);
        }
    }
    PointValues v{kNaN, kNaN, delay};
    if (undefined || (zero && pole)) {
        // no value: 0/0 in a section, or a zero of one section against a pole of another
    } else if (pole) {
        v.gain = kInf;
    } else if (zero || IsZero(product)) {
        v.gain = -kInf;
    } else {
        v.gain = 20.0 * std::log10(std::abs(product)) + log2InDb * static_cast<double>(exponent);
        v.phase = Wrapped(std::arg(product));
    }
    return v;
}

} // namespace

std::vector<double> CascadeGainDb(const Cascade& cascade, double fs, std::span<const double> hz) {
    std::vector<double> gain;
    if (!std::isfinite(fs) || !(fs > 0.0)) {
        return gain;
    }
    gain.reserve(hz.size());
    for (const double f : hz) {
        gain.push_back(EvaluatePoint(cascade, f / (fs / 2.0), fs, nullptr).gain);
    }
    return gain;
}

std::vector<double> UnwrapPhase(const std::vector<double>& wrapped) {
    constexpr double kPi = std::numbers::pi;
    constexpr double kPeriod = 2.0 * kPi;
    std::vector<double> out(wrapped.size(), kNaN);
    double correction = 0.0;
    bool havePrevious = false;
    double previous = 0.0;
    for (std::size_t k = 0; k < wrapped.size(); ++k) {
        const double p = wrapped[k];
        if (std::isnan(p)) {
            continue;
        }
        if (havePrevious) {
            // The steps of numpy.unwrap, one by one in its order.
            const double dd = p - previous;
            double ddmod = FloorMod(dd - -kPi, kPeriod) + -kPi;
            if (ddmod == -kPi && dd > 0.0) {
                ddmod = kPi;
            }
            double step = ddmod - dd;
            if (std::abs(dd) < kPi) {
                step = 0.0;
            }
            correction += step;
        }
        out[k] = p + correction;
        previous = p;
        havePrevious = true;
    }
    return out;
}

std::vector<double> AnalysisGridHz(double fs, std::size_t points, FrequencyScale scale) {
    if (!OptionsUsable(fs, points)) {
        return {};
    }
    std::vector<double> hz = GridFractions(points, scale);
    const double half = fs / 2.0;
    for (double& f : hz) {
        f *= half;
    }
    return hz;
}

FrequencyAnalysisResult AnalyseFrequency(const Cascade& cascade,
                                         const FrequencyAnalysisOptions& options) {
    FrequencyAnalysisResult result;
    const double fs = options.fs;
    const std::size_t n = options.points;
    if (!std::isfinite(fs) || !(fs > 0.0)) {
        result.reason = "the sampling frequency must be a finite number above 0 Hz";
        return result;
    }
    if (n < kMinAnalysisPoints || n > kMaxAnalysisPoints) {
        result.reason = "the number of points must be from " + std::to_string(kMinAnalysisPoints) +
                        " to " + std::to_string(kMaxAnalysisPoints);
        return result;
    }
    const std::size_t sections = cascade.Size();
    if (options.perSection && n * (1 + sections) > kMaxAnalysisValues) {
        result.reason = "per-section values for " + std::to_string(sections) +
                        " sections are limited to " +
                        std::to_string(kMaxAnalysisValues / (1 + sections)) + " points";
        return result;
    }

    FrequencyAnalysis& a = result.analysis;
    a.fs = fs;
    a.scale = options.scale;
    const std::vector<double> r = GridFractions(n, options.scale);
    a.hz.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        a.hz[k] = r[k] * (fs / 2.0);
    }
    Reserve(a.cascade, n);
    if (options.perSection) {
        a.sections.resize(sections);
        for (ResponseCurves& c : a.sections) {
            Reserve(c, n);
        }
    }

    // Points outside [first, last) are NaN, as if their sections had no value there.
    const std::size_t first = std::min(options.first, n);
    const std::size_t last = std::clamp(options.last, first, n);
    const auto fill = [&](ResponseCurves& c, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            Push(c, kNaN, kNaN, kNaN, fs);
        }
    };
    const auto pad = [&](std::size_t count) {
        fill(a.cascade, count);
        for (ResponseCurves& c : a.sections) {
            fill(c, count);
        }
    };
    pad(first);
    // The points in contiguous parts, one a thread; each part's curves are made as a whole
    // grid's would be and then set in place.
    const std::size_t computed = last - first;
    const std::size_t parts = std::clamp<std::size_t>(
        std::min<std::size_t>(options.threads, computed / kPointsPerThread), 1, 64);
    const auto evaluate = [&](std::size_t first, std::size_t last, ResponseCurves& cascadeOut,
                              std::vector<ResponseCurves>* sectionsOut) {
        for (std::size_t k = first; k < last; ++k) {
            const PointValues v = EvaluatePoint(cascade, r[k], fs, sectionsOut);
            Push(cascadeOut, v.gain, v.phase, v.delay, fs);
        }
    };
    if (parts == 1) {
        evaluate(first, last, a.cascade, options.perSection ? &a.sections : nullptr);
    } else {
        struct Part {
            ResponseCurves cascade;
            std::vector<ResponseCurves> sections;
        };
        std::vector<Part> done(parts);
        const auto bound = [&](std::size_t p) { return first + computed * p / parts; };
        {
            std::vector<std::jthread> workers;
            workers.reserve(parts - 1);
            const auto work = [&](std::size_t p) {
                Part& part = done[p];
                part.sections.resize(options.perSection ? sections : 0);
                evaluate(bound(p), bound(p + 1), part.cascade,
                         options.perSection ? &part.sections : nullptr);
            };
            for (std::size_t p = 1; p < parts; ++p) {
                try {
                    workers.emplace_back(work, p);
                } catch (const std::system_error&) {
                    work(p); // no thread to be had: this one does the part
                }
            }
            work(0);
        }
        Resize(a.cascade, last);
        for (ResponseCurves& c : a.sections) {
            Resize(c, last);
        }
        for (std::size_t p = 0; p < parts; ++p) {
            CopyRange(a.cascade, done[p].cascade, bound(p));
            for (std::size_t s = 0; s < a.sections.size(); ++s) {
                CopyRange(a.sections[s], done[p].sections[s], bound(p));
            }
        }
    }
    pad(n - last);
    a.cascade.phaseUnwrappedRad = UnwrapPhase(a.cascade.phaseRad);
    for (ResponseCurves& c : a.sections) {
        c.phaseUnwrappedRad = UnwrapPhase(c.phaseRad);
    }
    result.ok = true;
    return result;
}

} // namespace kestrin
