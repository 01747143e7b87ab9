/*
 * Turns one named filter of a CamillaDSP configuration into biquad sections, or into a factor on
 * the overall gain. AddFilter finds the definition, checks its outer keys and hands the parameters
 * to the reader for its type; biquads and combos append to b.sections, gains multiply b.gain.
 * Readers check keys and values first and ask for the sampling rate last, so a configuration
 * without a rate still has its parameters checked. A false return comes with b.reason set, while a
 * missing rate returns true and is noted in b.rateNeededBy.
 */
#include "CamillaDspFilters.h"

#include "CamillaDspYaml.h"
#include "CookbookFilter.h"
#include "DecimalNumber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

namespace kestrin::camilla {
namespace {

// Checks that a parameters mapping holds only the keys its type knows.
bool OnlyKeys(const YAML::Node& params, std::initializer_list<const char*> known,
              const std::string& what, Build& b) {
    for (auto it = params.begin(); it != params.end(); ++it) {
        // A key that is not a scalar has no text to compare; it is refused as well and shown as
        // "?".
        const std::optional<std::string> key = ScalarText(it->first);
        const bool ok = key && std::any_of(known.begin(), known.end(),
                                           [&](const char* k) { return *key == k; });
        if (!ok) {
            b.reason = At(LineOf(it->first)) + what + " has an unknown parameter " +
                       Quoted(key.value_or("?"));
            return false;
        }
    }
    return true;
}

// Reads a required number into out, which keeps its old value on failure. A missing parameter has
// no line of its own, so that message points to the mapping instead.
bool Number(const YAML::Node& params, const char* key, const std::string& what, Build& b,
            double& out) {
    const YAML::Node v = params[key];
    if (IsAbsent(v)) {
        b.reason = At(LineOf(params)) + what + " needs the parameter " + key;
        return false;
    }
    const std::optional<double> d = NumberOf(v);
    if (!d) {
        b.reason = At(LineOf(v)) + what + ": " + key + " " +
                   Quoted(ScalarText(v).value_or("(not a scalar)")) + " is not a number";
        return false;
    }
    out = *d;
    return true;
}

// The width of a filter given by one of two parameters, never both.
bool Width(const YAML::Node& params, const char* first, WidthKind firstKind, const char* second,
           WidthKind secondKind, const std::string& what, Build& b, CookbookSpec& request) {
    const bool hasFirst = !IsAbsent(params[first]);
    const bool hasSecond = !IsAbsent(params[second]);
    // Equal flags mean both or neither was given, and both cases are refused; the message picks
    // its wording by hasFirst.
    if (hasFirst == hasSecond) {
        b.reason = At(LineOf(params)) + what + (hasFirst ? " gives both " : " needs either ") +
                   first + (hasFirst ? " and " : " or ") + second;
        return false;
    }
    request.widthKind = hasFirst ? firstKind : secondKind;
    // The value is stored in the unit of the file. A slope is still in dB per octave at this point
    // and BiquadFilter rescales it.
    return Number(params, hasFirst ? first : second, what, b, request.width);
}

// Designed sections carry no floats of their own: ParseCamillaDsp rounds them from the doubles
// once the gain has been applied. The sections of one filter share the line of its name.
void AddSections(const std::vector<Biquad>& sections, int line, Build& b) {
    for (const Biquad& s : sections) {
        b.sections.push_back({s, std::nullopt, line});
    }
}

// Takes the coefficients as written, with no design step, so it needs no sampling rate.
bool FreeBiquad(const YAML::Node& params, const std::string& what, int line, Build& b) {
    if (!OnlyKeys(params, {"type", "a1", "a2", "b0", "b1", "b2"}, what, b)) {
        return false;
    }
    // Kestrin's a0 a1 a2 are CamillaDSP's b0 b1 b2, its b1 b2 CamillaDSP's a1 a2, same signs.
    const char* keys[5] = {"b0", "b1", "b2", "a1", "a2"};
    Section s;
    s.line = line;
    std::array<float, 5> single{};
    double exact[5] = {};
    for (int k = 0; k < 5; ++k) {
        const YAML::Node v = params[keys[k]];
        if (IsAbsent(v)) {
            b.reason = At(LineOf(params)) + what + " needs the parameter " + keys[k];
            return false;
        }
        const std::optional<CDecimalNumber> d = DecimalOf(v);
        if (!d) {
            b.reason = At(LineOf(v)) + what + ": " + keys[k] + " " +
                       Quoted(ScalarText(v).value_or("(not a scalar)")) + " is not a number";
            return false;
        }
        // Float and double are each rounded from the decimal itself. Going through the double can
        // miss the nearest float: a decimal a hair above 1 + 2^-24 may become exactly 1 + 2^-24 as
        // a double, and that tie then rounds down to 1, although the nearest float is 1 + 2^-23.
        const std::optional<float> f = NearestFloat(*d, CDecimalNumber::One());
        const std::optional<double> e = NearestDouble(*d, CDecimalNumber::One());
        if (!f || !e) {
            b.reason =
                At(LineOf(v)) + what + ": " + keys[k] + " lies beyond the range of 32-bit floats";
            return false;
        }
        single[static_cast<std::size_t>(k)] = *f;
        exact[k] = *e;
    }
    // The order must match Biquad's a0, a1, a2, b1, b2, which is why keys lists b0 b1 b2 before a1
    // a2.
    s.exact = {exact[0], exact[1], exact[2], exact[3], exact[4]};
    s.single = single;
    b.sections.push_back(s);
    return true;
}

// One row per designed Biquad type. The gain flag decides both whether the gain key is allowed and
// whether it is required; width does the same for the width keys.
struct CookbookType {
    const char* name;
    CookbookShape shape;
    bool gain;
    // The width parameters: none, q alone, q or bandwidth, q or slope.
    enum { None, QOnly, QOrBandwidth, QOrSlope } width;
};

// Names are matched exactly, case included. Free is absent because BiquadFilter handles it before
// the lookup. A new row with QOrSlope must have gain set, since the key check for that width
// accepts gain without looking at the flag.
constexpr CookbookType kBiquadTypes[] = {
    {"Peaking", CookbookShape::Peaking, true, CookbookType::QOrBandwidth},
    {"Lowshelf", CookbookShape::LowShelf, true, CookbookType::QOrSlope},
    {"Highshelf", CookbookShape::HighShelf, true, CookbookType::QOrSlope},
    {"Lowpass", CookbookShape::LowPass, false, CookbookType::QOnly},
    {"Highpass", CookbookShape::HighPass, false, CookbookType::QOnly},
    {"Notch", CookbookShape::Notch, false, CookbookType::QOrBandwidth},
    {"Bandpass", CookbookShape::BandPassPeak, false, CookbookType::QOrBandwidth},
    {"Allpass", CookbookShape::AllPass, false, CookbookType::QOrBandwidth},
    {"LowpassFO", CookbookShape::LowPass1, false, CookbookType::None},
    {"HighpassFO", CookbookShape::HighPass1, false, CookbookType::None},
    {"AllpassFO", CookbookShape::AllPass1, false, CookbookType::None},
    {"LowshelfFO", CookbookShape::LowShelf1, true, CookbookType::None},
    {"HighshelfFO", CookbookShape::HighShelf1, true, CookbookType::None},
};

// False here is no refusal: b.reason stays empty and the caller returns true without adding
// sections. Later filters are thus still read, and an error in one of them is reported ahead of
// the missing rate.
bool NeedRate(const std::string& what, Build& b) {
    if (b.rate) {
        return true;
    }
    if (b.rateNeededBy.empty()) {
        b.rateNeededBy = what;
    }
    return false;
}

// Looks the type up in kBiquadTypes and lets the row steer two switches: the first rejects keys
// the type does not take, the second reads the width. Only then is the rate asked for and the
// section designed.
bool BiquadFilter(const YAML::Node& params, const std::string& what, int line, Build& b) {
    const std::optional<std::string> type = ScalarText(params["type"]);
    if (!type) {
        b.reason = At(line) + what + " is a Biquad without a parameters type";
        return false;
    }
    if (*type == "Free") {
        return FreeBiquad(params, what, line, b);
    }
    const auto* t = std::find_if(std::begin(kBiquadTypes), std::end(kBiquadTypes),
                                 [&](const CookbookType& c) { return *type == c.name; });
    if (t == std::end(kBiquadTypes)) {
        b.reason = At(LineOf(params["type"])) + what + " is a Biquad of type " + Quoted(*type) +
                   ", which cannot be converted (Free, Peaking, Lowshelf, Highshelf, Lowpass, "
                   "Highpass, Notch, Bandpass, Allpass and their FO forms can)";
        return false;
    }
    const std::string full = what + " (" + *type + ")";
    // A parameter the type has no use for is refused rather than ignored, for example a gain on a
    // Lowpass or a q on a LowpassFO.
    switch (t->width) {
    case CookbookType::None:
        if (!(t->gain ? OnlyKeys(params, {"type", "freq", "gain"}, full, b)
                      : OnlyKeys(params, {"type", "freq"}, full, b))) {
            return false;
        }
        break;
    case CookbookType::QOnly:
        if (!OnlyKeys(params, {"type", "freq", "q"}, full, b)) {
            return false;
        }
        break;
    case CookbookType::QOrBandwidth:
        if (!(t->gain ? OnlyKeys(params, {"type", "freq", "gain", "q", "bandwidth"}, full, b)
                      : OnlyKeys(params, {"type", "freq", "q", "bandwidth"}, full, b))) {
            return false;
        }
        break;
    case CookbookType::QOrSlope:
        if (!OnlyKeys(params, {"type", "freq", "gain", "q", "slope"}, full, b)) {
            return false;
        }
        break;
    }
    CookbookSpec request;
    request.shape = t->shape;
    // The gain is read just for types that have one; for the others request.gainDb keeps its
    // default.
    if (!Number(params, "freq", full, b, request.f0) ||
        (t->gain && !Number(params, "gain", full, b, request.gainDb))) {
        return false;
    }
    switch (t->width) {
    case CookbookType::None:
        break;
    case CookbookType::QOnly:
        request.widthKind = WidthKind::Q;
        if (!Number(params, "q", full, b, request.width)) {
            return false;
        }
        break;
    case CookbookType::QOrBandwidth:
        if (!Width(params, "q", WidthKind::Q, "bandwidth", WidthKind::Octaves, full, b, request)) {
            return false;
        }
        break;
    case CookbookType::QOrSlope:
        if (!Width(params, "q", WidthKind::Q, "slope", WidthKind::Slope, full, b, request)) {
            return false;
        }
        // The test matters because a shelf given by q must keep its value. A slope of 12 dB per
        // octave becomes S = 1, and 6 becomes 0.5.
        if (request.widthKind == WidthKind::Slope) {
            request.width /= 12.0; // dB per octave to the cookbook's shelf slope S
        }
        break;
    }
    // True although nothing was added: the parameters were fine, and ParseCamillaDsp refuses the
    // file later through b.rateNeededBy.
    if (!NeedRate(full, b)) {
        return true;
    }
    request.fs = *b.rate;
    const SectionDesign d = DesignCookbook(request);
    if (!d.Ok()) {
        b.reason = At(line) + full + ": " + d.reason;
        return false;
    }
    AddSections({*d.section}, line, b);
    return true;
}

// Reads a Butterworth or Linkwitz-Riley filter, which the design functions return as a cascade of
// sections, appended in their order.
bool ComboFilter(const YAML::Node& params, const std::string& what, int line, Build& b) {
    const std::optional<std::string> type = ScalarText(params["type"]);
    if (!type) {
        b.reason = At(line) + what + " is a BiquadCombo without a parameters type";
        return false;
    }
    const bool butterworth = *type == "ButterworthLowpass" || *type == "ButterworthHighpass";
    const bool linkwitz = *type == "LinkwitzRileyLowpass" || *type == "LinkwitzRileyHighpass";
    if (!butterworth && !linkwitz) {
        b.reason = At(LineOf(params["type"])) + what + " is a BiquadCombo of type " +
                   Quoted(*type) +
                   ", which cannot be converted (ButterworthLowpass, ButterworthHighpass, "
                   "LinkwitzRileyLowpass and LinkwitzRileyHighpass can)";
        return false;
    }
    const std::string full = what + " (" + *type + ")";
    if (!OnlyKeys(params, {"type", "freq", "order"}, full, b)) {
        return false;
    }
    double f0 = 0.0;
    if (!Number(params, "freq", full, b, f0)) {
        return false;
    }
    // Here the order just has to be a whole number; what the design does not accept comes back
    // through d.reason, and so only when a rate is known.
    const std::optional<int> order = IntOf(params["order"]);
    if (!order) {
        b.reason = At(LineOf(params)) + full + " needs a whole number order";
        return false;
    }
    if (!NeedRate(full, b)) {
        return true;
    }
    // The type is one of the four names by now, so finding "Highpass" in it is enough to tell the
    // two directions apart.
    const bool high = type->find("Highpass") != std::string::npos;
    const CascadeDesign d = butterworth ? DesignButterworth(high, *order, *b.rate, f0)
                                        : DesignLinkwitzRiley(high, *order, *b.rate, f0);
    if (!d.Ok()) {
        b.reason = At(line) + full + ": " + d.reason;
        return false;
    }
    AddSections(d.sections, line, b);
    return true;
}

bool GainFilter(const YAML::Node& params, const std::string& what, int line, Build& b) {
    if (!OnlyKeys(params, {"gain", "scale", "inverted", "mute"}, what, b)) {
        return false;
    }
    // GainFactor takes an absent gain as 0, which suits mixer sources; a Gain filter has to state
    // it, hence this check before the call.
    if (IsAbsent(params["gain"])) {
        b.reason = At(line) + what + " needs the parameter gain";
        return false;
    }
    bool muted = false;
    double factor = 1.0;
    // Both are read before muted is acted on, so a malformed gain is reported even when the filter
    // is muted.
    if (!IsMuted(params, what, b, muted) || !GainFactor(params, what, b, factor)) {
        return false;
    }
    if (muted) {
        b.reason = At(line) + what + " mutes the signal: there is no filter to convert";
        return false;
    }
    // Gains multiply wherever they stand in the chain, as the filters are linear: two inverted
    // gains of 0 dB give -1 * -1 = 1. ParseCamillaDsp puts the product on the first section.
    b.gain *= factor;
    // The first Gain filter's line is kept. A nonzero value also tells ParseCamillaDsp that there
    // was a Gain filter, even if the product is 1.
    if (b.gainLine == 0) {
        b.gainLine = line;
    }
    return true;
}

} // namespace

// A gain as CamillaDSP writes it in Gain filters and mixer sources: dB unless
// scale: linear, negated when inverted.
bool GainFactor(const YAML::Node& params, const std::string& what, Build& b, double& factor) {
    double value = 0.0;
    if (IsAbsent(params["gain"])) {
        value = 0.0;
    } else if (!Number(params, "gain", what, b, value)) {
        return false;
    }
    bool linear = false;
    if (!IsAbsent(params["scale"])) {
        const std::optional<std::string> s = ScalarText(params["scale"]);
        if (!s || (*s != "dB" && *s != "linear")) {
            b.reason = At(LineOf(params["scale"])) + what + ": scale must be dB or linear";
            return false;
        }
        linear = *s == "linear";
    }
    bool inverted = false;
    if (!IsAbsent(params["inverted"])) {
        const std::optional<bool> i = BoolOf(params["inverted"]);
        if (!i) {
            b.reason = At(LineOf(params["inverted"])) + what + ": inverted must be true or false";
            return false;
        }
        inverted = *i;
    }
    // 20 dB gives 10 and -20 dB gives 0.1, while a linear 0.5 stays 0.5. Inversion comes after the
    // conversion, since a negative factor has no value in dB.
    factor = linear ? value : std::pow(10.0, value / 20.0);
    if (inverted) {
        factor = -factor;
    }
    return true;
}

bool IsMuted(const YAML::Node& params, const std::string& what, Build& b, bool& muted) {
    // Set first, so that muted holds a defined value on the error path too.
    muted = false;
    if (!IsAbsent(params["mute"])) {
        const std::optional<bool> m = BoolOf(params["mute"]);
        if (!m) {
            b.reason = At(LineOf(params["mute"])) + what + ": mute must be true or false";
            return false;
        }
        muted = *m;
    }
    return true;
}

bool AddFilter(const YAML::Node& filters, const std::string& name, int useLine, Build& b) {
    // The definition and the line of its name.
    YAML::Node def;
    int line = 0;
    // The map is walked instead of indexed because the line of the key is wanted, not just the
    // value. If a name occurs twice, the first definition is taken.
    if (filters.IsMap()) {
        for (auto it = filters.begin(); it != filters.end(); ++it) {
            if (ScalarText(it->first) == name) {
                def = it->second;
                line = LineOf(it->first);
                break;
            }
        }
    }
    // A default-constructed YAML node counts as null, so this covers a name that was not found as
    // well as one with an empty definition. The message uses useLine, as there is no definition to
    // point to.
    if (!def.IsDefined() || def.IsNull()) {
        b.reason = At(useLine) + "no filter named " + Quoted(name) + " is defined";
        return false;
    }
    const std::string what = "filter " + Quoted(name);
    if (!def.IsMap()) {
        b.reason = At(line) + what + " is not a mapping";
        return false;
    }
    // A description is accepted but not read.
    if (!OnlyKeys(def, {"type", "parameters", "description"}, what, b)) {
        return false;
    }
    const std::optional<std::string> type = ScalarText(def["type"]);
    if (!type) {
        b.reason = At(line) + what + " has no type";
        return false;
    }
    const YAML::Node params = def["parameters"];
    if (!params.IsDefined() || !params.IsMap()) {
        b.reason = At(line) + what + " has no parameters mapping";
        return false;
    }
    if (*type == "Biquad") {
        return BiquadFilter(params, what, line, b);
    }
    if (*type == "BiquadCombo") {
        return ComboFilter(params, what, line, b);
    }
    if (*type == "Gain") {
        return GainFilter(params, what, line, b);
    }
    b.reason = At(LineOf(def["type"])) + what + " is a " + Quoted(*type) +
               " filter, which cannot be converted (Biquad, BiquadCombo and Gain filters can)";
    return false;
}

} // namespace kestrin::camilla
