/*
 * Computes filter coefficients in double from a shape, a sampling frequency, a frequency, a gain
 * and a width. DesignCookbook checks the parameters, reduces the width to one number alpha, fills
 * in the shape's six values and hands them to Normalised, which scales them or refuses. The
 * Butterworth and Linkwitz-Riley designs work out one Q per second-order section and send each
 * section through DesignCookbook at the same frequency. No state is kept between calls, and a
 * refusal travels back as an empty result with its reason.
 */
#include "CookbookFilter.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>

namespace kestrin {
namespace {

bool IsShelf(CookbookShape shape) {
    return shape == CookbookShape::LowShelf || shape == CookbookShape::HighShelf;
}

// Decides which half of DesignCookbook runs. A shape not listed here goes to the second-order
// switch, so a new first-order shape needs an entry here as well as its formula.
bool IsFirstOrder(CookbookShape shape) {
    switch (shape) {
    case CookbookShape::LowPass1:
    case CookbookShape::HighPass1:
    case CookbookShape::AllPass1:
    case CookbookShape::LowShelf1:
    case CookbookShape::HighShelf1:
        return true;
    default:
        return false;
    }
}

// Gives the shortest decimal text that reads back as the same double, whatever the locale; 64
// characters are enough for it. Infinity and NaN come out as words.
std::string Number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

SectionDesign Refuse(std::string reason) {
    SectionDesign d;
    d.reason = std::move(reason);
    return d;
}

// Divides the cookbook's six values through by its a0. Adding +0 turns a -0 into +0, so
// that a coefficient that is zero prints and compares as one zero.
SectionDesign Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    // The braces fill the numerator first, then the feedback pair. LowPass1 with k = 1 passes 1,
    // 1, 0 over 2, 0, 0 and gets 0.5, 0.5, 0 with feedback 0, 0.
    const Biquad q{b0 / a0 + 0.0, b1 / a0 + 0.0, b2 / a0 + 0.0, a1 / a0 + 0.0, a2 / a0 + 0.0};
    // Also catches an a0 of zero, and a gain whose power of ten overflowed in a shape that uses
    // it, since both leave an infinity or a NaN in a quotient.
    if (!std::isfinite(q.a0) || !std::isfinite(q.a1) || !std::isfinite(q.a2) ||
        !std::isfinite(q.b1) || !std::isfinite(q.b2)) {
        return Refuse("the coefficients are not finite numbers");
    }
    SectionDesign d;
    d.section = q;
    return d;
}

} // namespace

// Tells whether gainDb changes the result. DesignCookbook still demands a finite gain for the
// other shapes.
bool CookbookShapeHasGain(CookbookShape shape) {
    return shape == CookbookShape::Peaking || IsShelf(shape) || shape == CookbookShape::LowShelf1 ||
           shape == CookbookShape::HighShelf1;
}

std::optional<double> ShelfSlopeFromQ(double q, double gainDb) {
    if (!std::isfinite(q) || q <= 0.0 || !std::isfinite(gainDb)) {
        return std::nullopt;
    }
    const double a = std::pow(10.0, gainDb / 40.0);
    // 1/Q^2 - 2 = (A + 1/A)(1/S - 1), so 1/S = 1 + (1/Q^2 - 2) / (A + 1/A).
    const double inverse = 1.0 + (1.0 / (q * q) - 2.0) / (a + 1.0 / a);
    // The negated comparison refuses NaN too. A Q of 1 at 0 dB gives 1 + (1 - 2) / 2 = 0.5 here,
    // hence a slope of 2.
    if (!(inverse > 0.0) || !std::isfinite(inverse)) {
        return std::nullopt;
    }
    return 1.0 / inverse;
}

SectionDesign DesignCookbook(const CookbookSpec& request) {
    const double fs = request.fs;
    const double f0 = request.f0;
    if (!std::isfinite(fs) || fs <= 0.0) {
        return Refuse("sampling frequency " + Number(fs) +
                      " Hz: it must be a finite number above 0");
    }
    // The upper bound is strict: at half the sampling frequency w0 would be pi, where the sine
    // vanishes and the tangent used for first-order shapes has its pole.
    if (!std::isfinite(f0) || f0 <= 0.0 || f0 >= fs / 2.0) {
        return Refuse("frequency " + Number(f0) + " Hz: it must lie above 0 and below half the " +
                      "sampling frequency (" + Number(fs / 2.0) + " Hz)");
    }
    if (!std::isfinite(request.gainDb)) {
        return Refuse("gain " + Number(request.gainDb) + " dB is not a finite number");
    }
    const bool firstOrder = IsFirstOrder(request.shape);
    // First-order shapes never read the width, so theirs may hold any value, even NaN.
    if (!firstOrder) {
        if (!std::isfinite(request.width) || request.width <= 0.0) {
            const char* what = request.widthKind == WidthKind::Q         ? "Q "
                               : request.widthKind == WidthKind::Octaves ? "bandwidth "
                                                                         : "shelf slope ";
            return Refuse(std::string(what) + Number(request.width) +
                          ": it must be a finite number above 0");
        }
        if (request.widthKind == WidthKind::Slope && !IsShelf(request.shape)) {
            return Refuse("a shelf slope is a width for shelves only");
        }
    }

    // The range check on f0 keeps w0 between 0 and pi, so s is positive and can be a divisor in
    // the octave formula. For 12000 Hz at 48000 Hz, w0 is pi/2, c about 0 and s 1.
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double a = std::pow(10.0, request.gainDb / 40.0);

    if (firstOrder) {
        const double k = std::tan(w0 / 2.0);
        // The first-order shelves take the whole amplitude gain and split it by its square root.
        // 20 dB gives v = 10, and LowShelf1 reaches rv / (1 / rv) = 10 at zero frequency.
        const double v = std::pow(10.0, request.gainDb / 20.0);
        const double rv = std::sqrt(v);
        switch (request.shape) {
        case CookbookShape::LowPass1:
            return Normalised(k, k, 0.0, k + 1.0, k - 1.0, 0.0);
        case CookbookShape::HighPass1:
            return Normalised(1.0, -1.0, 0.0, k + 1.0, k - 1.0, 0.0);
        case CookbookShape::AllPass1:
            return Normalised(k - 1.0, k + 1.0, 0.0, k + 1.0, k - 1.0, 0.0);
        case CookbookShape::LowShelf1:
            return Normalised(k * rv + 1.0, k * rv - 1.0, 0.0, k / rv + 1.0, k / rv - 1.0, 0.0);
        default: // HighShelf1
            return Normalised(v * (k / rv + 1.0), v * (k / rv - 1.0), 0.0, k * rv + 1.0,
                              k * rv - 1.0, 0.0);
        }
    }

    // From here on the width counts only through alpha, so the formulas below need not know which
    // kind it came from.
    double alpha = 0.0;
    switch (request.widthKind) {
    case WidthKind::Q:
        alpha = s / (2.0 * request.width);
        break;
    case WidthKind::Octaves:
        // The factor w0 / s makes up for the frequency warping of the bilinear transform: it is
        // near 1 at low frequencies and grows towards half the sampling frequency.
        alpha = s * std::sinh(std::numbers::ln2 / 2.0 * request.width * w0 / s);
        break;
    case WidthKind::Slope: {
        const double root = (a + 1.0 / a) * (1.0 / request.width - 1.0) + 2.0;
        // A slope above 1 makes the first term negative. At 40 dB, a = 10 and a slope of 2 gives
        // 10.1 * -0.5 + 2 = -3.05, which has no real root; at 0 dB the same slope gives 1 and
        // passes. NaN is refused as well.
        if (!(root >= 0.0)) {
            return Refuse("shelf slope " + Number(request.width) + " is too steep for a gain of " +
                          Number(request.gainDb) + " dB");
        }
        alpha = s / 2.0 * std::sqrt(root);
        break;
    }
    }

    switch (request.shape) {
    case CookbookShape::LowPass:
        return Normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c,
                          1.0 - alpha);
    case CookbookShape::HighPass:
        return Normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c,
                          1.0 - alpha);
    case CookbookShape::BandPassSkirt:
        // The cookbook also writes s/2 as Q alpha; s/2 holds for every kind of width.
        return Normalised(s / 2.0, 0.0, -s / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case CookbookShape::BandPassPeak:
        return Normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case CookbookShape::Notch:
        return Normalised(1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case CookbookShape::AllPass:
        return Normalised(1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    // The gain multiplies alpha above and divides it below, so a cut of equal size swaps numerator
    // and denominator and undoes the boost, apart from rounding.
    case CookbookShape::Peaking:
        return Normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c,
                          1.0 - alpha / a);
    case CookbookShape::LowShelf: {
        // t carries the whole effect of the width: it is added in the first value and subtracted
        // in the third, in numerator and denominator alike.
        const double t = 2.0 * std::sqrt(a) * alpha;
        return Normalised(a * ((a + 1.0) - (a - 1.0) * c + t),
                          2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                          a * ((a + 1.0) - (a - 1.0) * c - t), (a + 1.0) + (a - 1.0) * c + t,
                          -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - t);
    }
    // The low shelf with c negated and the signs of the middle values flipped, which mirrors the
    // spectrum. Any shape without a case above would land here too.
    default: { // HighShelf
        const double t = 2.0 * std::sqrt(a) * alpha;
        return Normalised(a * ((a + 1.0) + (a - 1.0) * c + t),
                          -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                          a * ((a + 1.0) + (a - 1.0) * c - t), (a + 1.0) - (a - 1.0) * c + t,
                          2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - t);
    }
    }
}

namespace {

// The Q of each second-order section of a Butterworth filter of the order, in increasing
// Q; for odd orders the first-order section is not among them.
std::vector<double> ButterworthQs(int order) {
    std::vector<double> qs;
    for (int k = 1; k <= order / 2; ++k) {
        // theta stays below pi/2, so the cosine is positive. Order 5 gives pi/5 and 2 pi/5, hence
        // Q 0.618 and 1.618; order 1 gives an empty list.
        const double theta = order % 2 == 0 ? (2.0 * k - 1.0) * std::numbers::pi / (2.0 * order)
                                            : k * std::numbers::pi / order;
        qs.push_back(1.0 / (2.0 * std::cos(theta)));
    }
    return qs;
}

CascadeDesign RefuseCascade(std::string reason) {
    CascadeDesign d;
    d.reason = std::move(reason);
    return d;
}

// Appends one section, or on refusal empties the cascade and takes over the reason, so the caller
// can return d at once. The clearing matters because CascadeDesign::Ok only looks for a non-empty
// list.
bool AddSection(CascadeDesign& d, const CookbookSpec& request) {
    SectionDesign s = DesignCookbook(request);
    if (!s.Ok()) {
        d.sections.clear();
        d.reason = std::move(s.reason);
        return false;
    }
    d.sections.push_back(*s.section);
    return true;
}

} // namespace

CascadeDesign DesignButterworth(bool highPass, int order, double fs, double f0) {
    if (order < 1 || order > 128) {
        return RefuseCascade("Butterworth order " + std::to_string(order) +
                             ": it must be 1 to 128");
    }
    CascadeDesign d;
    // widthKind keeps its default, Q, which the plain Q values written to width below rely on.
    CookbookSpec request;
    request.fs = fs;
    request.f0 = f0;
    if (order % 2 == 1) {
        request.shape = highPass ? CookbookShape::HighPass1 : CookbookShape::LowPass1;
        if (!AddSection(d, request)) {
            return d;
        }
    }
    request.shape = highPass ? CookbookShape::HighPass : CookbookShape::LowPass;
    for (const double q : ButterworthQs(order)) {
        request.width = q;
        if (!AddSection(d, request)) {
            return d;
        }
    }
    return d;
}

CascadeDesign DesignLinkwitzRiley(bool highPass, int order, double fs, double f0) {
    if (order < 2 || order > 128 || order % 2 != 0) {
        return RefuseCascade("Linkwitz-Riley order " + std::to_string(order) +
                             ": it must be even, 2 to 128");
    }
    const int half = order / 2;
    CascadeDesign d;
    CookbookSpec request;
    request.fs = fs;
    request.f0 = f0;
    request.shape = highPass ? CookbookShape::HighPass : CookbookShape::LowPass;
    // Squaring 1/(p+1) gives 1/(p^2 + 2p + 1), whose middle factor is 1/Q, hence 0.5. Order 6 has
    // half = 3 and yields Q 0.5, then 1.0 twice.
    if (half % 2 == 1) {
        request.width = 0.5; // the first-order section squared
        if (!AddSection(d, request)) {
            return d;
        }
    }
    for (const double q : ButterworthQs(half)) {
        request.width = q;
        // Adding the same section twice is the squaring. The || stops at the first refusal, so a
        // cleared list is not filled again.
        if (!AddSection(d, request) || !AddSection(d, request)) {
            return d;
        }
    }
    return d;
}

} // namespace kestrin
