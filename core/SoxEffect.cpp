/*
 * Designs one section from a SoX filter effect's name and argument words. DesignSoxEffect picks a
 * branch by name, checks the argument count, parses the words and fills a CookbookSpec, which
 * FromCookbook hands to the cookbook. The one-pole lowpass and highpass are computed here instead,
 * after the cookbook has accepted their frequency. A refusal comes back as a result without a
 * section but with a reason, to which the caller can add a line number. The frequency has to be in
 * the request before the width is applied, because a width in Hz or kHz is converted to a Q with
 * it.
 */
#include "SoxEffect.h"

#include "CookbookFilter.h"
#include "DecimalNumber.h"
#include "PrintableText.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

namespace kestrin {
namespace {

// Each name here needs a branch in DesignSoxEffect, or a word accepted by IsSoxFilterEffect would
// end in the final refusal there.
constexpr std::string_view kFilterEffects[] = {"equalizer", "bass",     "treble",     "lowpass",
                                               "highpass",  "bandpass", "bandreject", "allpass"};

// Keeps a message short whatever the input: a word of 41 bytes shows its first 40 and then "...".
std::string Quoted(std::string_view s) {
    return "'" + PrintableText(s.substr(0, 40)) + (s.size() > 40 ? "...'" : "'");
}

// Gives nullopt both for a word that is not a number and for one without a finite nearest double,
// so callers need a single test.
std::optional<double> Decimal(std::string_view token) {
    const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(token);
    if (!d) {
        return std::nullopt;
    }
    const std::optional<double> v = NearestDouble(*d, CDecimalNumber::One());
    if (!v || !std::isfinite(*v)) {
        return std::nullopt;
    }
    return v;
}

// Leaves section empty, which is what makes Ok() false.
SoxEffectDesign Refuse(std::string reason) {
    SoxEffectDesign d;
    d.reason = std::move(reason);
    return d;
}

struct Width {
    char unit = 'q';
    double value = 0.0;
};

// FREQ[k] in Hz.
std::optional<double> Frequency(std::string_view word) {
    // The suffix is cut off before parsing: "1.5k" is read as 1.5 and gives 1500.
    if (!word.empty() && word.back() == 'k') {
        const std::optional<double> v = Decimal(word.substr(0, word.size() - 1));
        return v ? std::optional<double>(*v * 1000.0) : std::nullopt;
    }
    return Decimal(word);
}

// WIDTH[unit] with the units the effect allows; the first of them is the default.
std::optional<Width> ParseWidth(std::string_view word, std::string_view units) {
    // units must not be empty, since its first letter is the default. With "qohk", "2o" gives 2
    // octaves and "0.7" a Q of 0.7; "0.5s" is refused because s is not in the list.
    Width w;
    w.unit = units.front();
    // The cast matters: isalpha is undefined for a negative char, which a non-ASCII byte can be.
    if (!word.empty() && std::isalpha(static_cast<unsigned char>(word.back()))) {
        w.unit = word.back();
        word.remove_suffix(1);
        if (units.find(w.unit) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    const std::optional<double> v = Decimal(word);
    if (!v) {
        return std::nullopt;
    }
    w.value = *v;
    return w;
}

// Sets the request's width from a SoX width; Hz and kHz bandwidths become a Q at f0.
void ApplyWidth(CookbookSpec& request, const Width& w) {
    // Reads request.f0 for h and k, so the caller sets it first. At f0 = 1000, both "200h" and
    // "0.2k" give Q = 1000 / 200 = 5.
    switch (w.unit) {
    case 'o':
        request.widthKind = WidthKind::Octaves;
        request.width = w.value;
        break;
    case 's':
        request.widthKind = WidthKind::Slope;
        request.width = w.value;
        break;
    case 'h':
        request.widthKind = WidthKind::Q;
        request.width = request.f0 / w.value;
        break;
    case 'k':
        request.widthKind = WidthKind::Q;
        request.width = request.f0 / (w.value * 1000.0);
        break;
    // Only q arrives here: ParseWidth has already refused letters outside the effect's list.
    default:
        request.widthKind = WidthKind::Q;
        request.width = w.value;
        break;
    }
}

SoxEffectDesign FromCookbook(const CookbookSpec& request) {
    SectionDesign d = DesignCookbook(request);
    if (!d.Ok()) {
        return Refuse(std::move(d.reason));
    }
    SoxEffectDesign out;
    out.section = d.section;
    return out;
}

} // namespace

bool IsSoxFilterEffect(std::string_view name) {
    return std::find(std::begin(kFilterEffects), std::end(kFilterEffects), name) !=
           std::end(kFilterEffects);
}

SoxEffectDesign DesignSoxEffect(std::string_view name, std::span<const std::string> args,
                                double fs) {
    const std::string effect(name);
    const auto usage = [&](const char* form) {
        return Refuse("effect " + effect + " is written '" + effect + " " + form + "'");
    };
    const auto badNumber = [&](std::string_view word, const char* what) {
        return Refuse("effect " + effect + ": " + Quoted(word) + " is not a " + what);
    };
    // The finite test also catches NaN, which the comparison with 0 alone would let through.
    if (!std::isfinite(fs) || fs <= 0.0) {
        return Refuse("effect " + effect + " needs a sampling frequency above 0");
    }
    CookbookSpec request;
    request.fs = fs;
    // Index of the first positional argument; the branches that take a leading switch move it past
    // that switch.
    std::size_t i = 0;

    if (name == "equalizer") {
        if (args.size() != 3) {
            return usage("FREQ WIDTH GAIN");
        }
        const std::optional<double> f = Frequency(args[0]);
        if (!f) {
            return badNumber(args[0], "frequency");
        }
        request.f0 = *f;
        const std::optional<Width> w = ParseWidth(args[1], "qohk");
        if (!w) {
            return badNumber(args[1], "width (a number ending in q, o, h or k)");
        }
        const std::optional<double> g = Decimal(args[2]);
        if (!g) {
            return badNumber(args[2], "gain in dB");
        }
        request.shape = CookbookShape::Peaking;
        request.gainDb = *g;
        ApplyWidth(request, *w);
        return FromCookbook(request);
    }

    if (name == "bass" || name == "treble") {
        if (args.empty() || args.size() > 3) {
            return usage("GAIN [FREQ [WIDTH]]");
        }
        const std::optional<double> g = Decimal(args[0]);
        if (!g) {
            return badNumber(args[0], "gain in dB");
        }
        request.shape = name == "bass" ? CookbookShape::LowShelf : CookbookShape::HighShelf;
        request.gainDb = *g;
        // The default corner stands unless a second argument replaces it below; it has to be set
        // before ApplyWidth in either case.
        request.f0 = name == "bass" ? 100.0 : 3000.0;
        if (args.size() >= 2) {
            const std::optional<double> f = Frequency(args[1]);
            if (!f) {
                return badNumber(args[1], "frequency");
            }
            request.f0 = *f;
        }
        // A slope of 0.5, used when the third argument is absent.
        Width w{'s', 0.5};
        if (args.size() == 3) {
            const std::optional<Width> parsed = ParseWidth(args[2], "shkoq");
            if (!parsed) {
                return badNumber(args[2], "width (a number ending in s, h, k, o or q)");
            }
            w = *parsed;
        }
        ApplyWidth(request, w);
        return FromCookbook(request);
    }

    if (name == "lowpass" || name == "highpass") {
        bool onePole = false;
        if (i < args.size() && (args[i] == "-1" || args[i] == "-2")) {
            onePole = args[i] == "-1";
            ++i;
        }
        // The first test keeps the unsigned subtraction from wrapping. After -1 only the frequency
        // may follow, so "-1 1000 0.7q" leaves two words and is refused; without -1 a width may
        // follow as well.
        if (i >= args.size() || args.size() - i > (onePole ? 1u : 2u)) {
            return usage(onePole ? "-1 FREQ" : "[-1|-2] FREQ [WIDTH]");
        }
        const std::optional<double> f = Frequency(args[i]);
        if (!f) {
            return badNumber(args[i], "frequency");
        }
        request.f0 = *f;
        if (onePole) {
            // SoX's one-pole filter; the cookbook checks the frequency on a first-order shape.
            request.shape = CookbookShape::LowPass1;
            // Only a refusal matters here and the designed section is dropped, so highpass can go
            // through the same low-pass shape.
            if (SoxEffectDesign check = FromCookbook(request); !check.Ok()) {
                return check;
            }
            // The pole's position. For 1000 Hz at fs = 48000, p = exp(-0.1309) = 0.877: lowpass
            // gets a0 = 0.123 and b1 = -0.877, a gain of 0.123 / (1 - 0.877) = 1 at DC.
            const double p = std::exp(-2.0 * std::numbers::pi * request.f0 / fs);
            SoxEffectDesign out;
            if (name == "lowpass") {
                out.section = Biquad{1.0 - p, 0.0, 0.0, -p, 0.0};
            } else {
                // Scales the gain at fs/2 to 1: there the numerator is 2g = 1 + p and so is the
                // denominator. At DC, g and -g cancel.
                const double g = (1.0 + p) / 2.0;
                out.section = Biquad{g, -g, 0.0, -p, 0.0};
            }
            return out;
        }
        request.shape = name == "lowpass" ? CookbookShape::LowPass : CookbookShape::HighPass;
        Width w{'q', kButterworthQ};
        if (i + 1 < args.size()) {
            const std::optional<Width> parsed = ParseWidth(args[i + 1], "qohk");
            if (!parsed) {
                return badNumber(args[i + 1], "width (a number ending in q, o, h or k)");
            }
            w = *parsed;
        }
        ApplyWidth(request, w);
        return FromCookbook(request);
    }

    if (name == "bandpass" || name == "bandreject" || name == "allpass") {
        bool skirt = false;
        // For bandreject and allpass "-c" is not a switch; it stays a positional word and counts
        // in the check below.
        if (name == "bandpass" && i < args.size() && args[i] == "-c") {
            skirt = true;
            ++i;
        }
        // i is at most args.size() here, so an empty list gives 0 and no wrap.
        if (args.size() - i != 2) {
            return usage(name == "bandpass" ? "[-c] FREQ WIDTH" : "FREQ WIDTH");
        }
        const std::optional<double> f = Frequency(args[i]);
        if (!f) {
            return badNumber(args[i], "frequency");
        }
        request.f0 = *f;
        const std::optional<Width> w = ParseWidth(args[i + 1], "qohk");
        if (!w) {
            return badNumber(args[i + 1], "width (a number ending in q, o, h or k)");
        }
        // skirt can be true only for bandpass, so testing it after the other two names is enough.
        request.shape = name == "bandreject" ? CookbookShape::Notch
                        : name == "allpass"  ? CookbookShape::AllPass
                        : skirt              ? CookbookShape::BandPassSkirt
                                             : CookbookShape::BandPassPeak;
        ApplyWidth(request, *w);
        return FromCookbook(request);
    }
    return Refuse(Quoted(name) + " is not a SoX filter effect");
}

} // namespace kestrin
