#include "CamillaDspFormat.h"

#include "Cascade.h"
#include "CoefficientTokens.h"
#include "CookbookFilter.h"
#include "DecimalNumber.h"
#include "PrintableText.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <utility>

namespace kestrin {
namespace {

// One section on its way out: the doubles, and for Free biquads the floats rounded from the
// decimals as written (rounding the doubles again would round twice).
struct Section {
    Biquad exact{};
    std::optional<std::array<float, 5>> single;
    int line = 0;
};

struct Build {
    std::optional<double> rate;
    std::vector<Section> sections;
    double gain = 1.0;
    int gainLine = 0;
    std::string reason;       // the first error met
    std::string rateNeededBy; // the first filter that wanted a rate the file did not give
};

int LineOf(const YAML::Node& n) {
    const YAML::Mark m = n.Mark();
    return m.is_null() ? 0 : m.line + 1;
}

std::string At(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

std::string Quoted(std::string_view s) {
    return "'" + PrintableText(s) + "'";
}

std::optional<std::string> ScalarText(const YAML::Node& n) {
    if (!n.IsDefined() || !n.IsScalar()) {
        return std::nullopt;
    }
    return n.Scalar();
}

std::optional<CDecimalNumber> DecimalOf(const YAML::Node& n) {
    const std::optional<std::string> s = ScalarText(n);
    if (!s) {
        return std::nullopt;
    }
    return CDecimalNumber::Parse(*s);
}

std::optional<double> NumberOf(const YAML::Node& n) {
    const std::optional<CDecimalNumber> d = DecimalOf(n);
    if (!d) {
        return std::nullopt;
    }
    return NearestDouble(*d, CDecimalNumber::One());
}

std::optional<bool> BoolOf(const YAML::Node& n) {
    const std::optional<std::string> s = ScalarText(n);
    if (!s) {
        return std::nullopt;
    }
    if (*s == "true" || *s == "True" || *s == "TRUE") {
        return true;
    }
    if (*s == "false" || *s == "False" || *s == "FALSE") {
        return false;
    }
    return std::nullopt;
}

// A whole number that fits an int (channel numbers, orders).
std::optional<int> IntOf(const YAML::Node& n) {
    const std::optional<double> v = NumberOf(n);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e6) {
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

bool IsAbsent(const YAML::Node& n) {
    return !n.IsDefined() || n.IsNull();
}

// The double nearest each value as a float, or nothing beyond float range.
std::optional<std::array<float, 5>> FloatsOf(const Biquad& b) {
    // Half a float's spacing above the largest float: what still rounds to it.
    const double top =
        static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    const double v[5] = {b.a0, b.a1, b.a2, b.b1, b.b2};
    std::array<float, 5> f{};
    for (int k = 0; k < 5; ++k) {
        if (!(std::fabs(v[k]) < top)) {
            return std::nullopt;
        }
        f[static_cast<std::size_t>(k)] = static_cast<float>(v[k]);
    }
    return f;
}

// Checks that a parameters mapping holds only the keys its type knows.
bool OnlyKeys(const YAML::Node& params, std::initializer_list<const char*> known,
              const std::string& what, Build& b) {
    for (auto it = params.begin(); it != params.end(); ++it) {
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
    if (hasFirst == hasSecond) {
        b.reason = At(LineOf(params)) + what + (hasFirst ? " gives both " : " needs either ") +
                   first + (hasFirst ? " and " : " or ") + second;
        return false;
    }
    request.widthKind = hasFirst ? firstKind : secondKind;
    return Number(params, hasFirst ? first : second, what, b, request.width);
}

void AddSections(const std::vector<Biquad>& sections, int line, Build& b) {
    for (const Biquad& s : sections) {
        b.sections.push_back({s, std::nullopt, line});
    }
}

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
    s.exact = {exact[0], exact[1], exact[2], exact[3], exact[4]};
    s.single = single;
    b.sections.push_back(s);
    return true;
}

struct CookbookType {
    const char* name;
    CookbookShape shape;
    bool gain;
    // The width parameters: none, q alone, q or bandwidth, q or slope.
    enum { None, QOnly, QOrBandwidth, QOrSlope } width;
};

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

bool NeedRate(const std::string& what, Build& b) {
    if (b.rate) {
        return true;
    }
    if (b.rateNeededBy.empty()) {
        b.rateNeededBy = what;
    }
    return false;
}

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
        if (request.widthKind == WidthKind::Slope) {
            request.width /= 12.0; // dB per octave to the cookbook's shelf slope S
        }
        break;
    }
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
    const std::optional<int> order = IntOf(params["order"]);
    if (!order) {
        b.reason = At(LineOf(params)) + full + " needs a whole number order";
        return false;
    }
    if (!NeedRate(full, b)) {
        return true;
    }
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
    factor = linear ? value : std::pow(10.0, value / 20.0);
    if (inverted) {
        factor = -factor;
    }
    return true;
}

bool IsMuted(const YAML::Node& params, const std::string& what, Build& b, bool& muted) {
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

bool GainFilter(const YAML::Node& params, const std::string& what, int line, Build& b) {
    if (!OnlyKeys(params, {"gain", "scale", "inverted", "mute"}, what, b)) {
        return false;
    }
    if (IsAbsent(params["gain"])) {
        b.reason = At(line) + what + " needs the parameter gain";
        return false;
    }
    bool muted = false;
    double factor = 1.0;
    if (!IsMuted(params, what, b, muted) || !GainFactor(params, what, b, factor)) {
        return false;
    }
    if (muted) {
        b.reason = At(line) + what + " mutes the signal: there is no filter to convert";
        return false;
    }
    b.gain *= factor;
    if (b.gainLine == 0) {
        b.gainLine = line;
    }
    return true;
}

bool AddFilter(const YAML::Node& filters, const std::string& name, int useLine, Build& b) {
    // The definition and the line of its name.
    YAML::Node def;
    int line = 0;
    if (filters.IsMap()) {
        for (auto it = filters.begin(); it != filters.end(); ++it) {
            if (ScalarText(it->first) == name) {
                def = it->second;
                line = LineOf(it->first);
                break;
            }
        }
    }
    if (!def.IsDefined() || def.IsNull()) {
        b.reason = At(useLine) + "no filter named " + Quoted(name) + " is defined";
        return false;
    }
    const std::string what = "filter " + Quoted(name);
    if (!def.IsMap()) {
        b.reason = At(line) + what + " is not a mapping";
        return false;
    }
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

struct Use {
    std::string name;
    int line = 0;
};

// Whether a Filter step applies to channel ch; false with a reason when it cannot be read.
bool StepTouches(const YAML::Node& step, int ch, Build& b, bool& touches) {
    const YAML::Node many = step["channels"];
    const YAML::Node one = step["channel"];
    touches = false;
    if (!IsAbsent(one)) {
        if (!IsAbsent(many)) {
            b.reason = At(LineOf(step)) + "a Filter step gives both channel and channels";
            return false;
        }
        const std::optional<int> c = IntOf(one);
        if (!c) {
            b.reason = At(LineOf(one)) + "a Filter step's channel is not a whole number";
            return false;
        }
        touches = *c == ch;
        return true;
    }
    if (IsAbsent(many)) {
        touches = true; // every channel
        return true;
    }
    if (!many.IsSequence()) {
        b.reason = At(LineOf(many)) + "a Filter step's channels is not a list";
        return false;
    }
    for (const YAML::Node& c : many) {
        const std::optional<int> n = IntOf(c);
        if (!n) {
            b.reason = At(LineOf(c)) + "a Filter step's channels holds something other than "
                                       "a whole number";
            return false;
        }
        touches = touches || *n == ch;
    }
    return true;
}

bool Bypassed(const YAML::Node& step, Build& b, bool& bypassed) {
    bypassed = false;
    if (!IsAbsent(step["bypassed"])) {
        const std::optional<bool> v = BoolOf(step["bypassed"]);
        if (!v) {
            b.reason = At(LineOf(step["bypassed"])) + "bypassed must be true or false";
            return false;
        }
        bypassed = *v;
    }
    return true;
}

// Follows channel ch through a mixer to its source. Sets ch to the source and folds the
// source's gain in; sets stop when the channel is a mix the cascade starts with.
bool ThroughMixer(const YAML::Node& mixers, const YAML::Node& step, bool filtersBefore, int& ch,
                  bool& stop, Build& b) {
    const std::optional<std::string> name = ScalarText(step["name"]);
    if (!name) {
        b.reason = At(LineOf(step)) + "a Mixer step has no name";
        return false;
    }
    const std::string what = "mixer " + Quoted(*name);
    const YAML::Node mixer = mixers.IsMap() ? mixers[*name] : YAML::Node();
    if (!mixer.IsDefined() || !mixer.IsMap()) {
        b.reason = At(LineOf(step)) + "no " + what + " is defined";
        return false;
    }
    const YAML::Node mapping = mixer["mapping"];
    if (!mapping.IsDefined() || !mapping.IsSequence()) {
        b.reason = At(LineOf(mixer)) + what + " has no mapping list";
        return false;
    }
    std::vector<YAML::Node> sources;
    for (const YAML::Node& m : mapping) {
        if (!m.IsMap()) {
            b.reason = At(LineOf(m)) + what + ": a mapping entry is not a mapping";
            return false;
        }
        const std::optional<int> dest = IntOf(m["dest"]);
        if (!dest) {
            b.reason = At(LineOf(m)) + what + ": a mapping entry has no whole-number dest";
            return false;
        }
        if (*dest != ch) {
            continue;
        }
        bool muted = false;
        if (!IsMuted(m, what, b, muted)) {
            return false;
        }
        if (muted) {
            b.reason = At(LineOf(m)) + what + " mutes channel " + std::to_string(ch);
            return false;
        }
        const YAML::Node list = m["sources"];
        if (!IsAbsent(list) && !list.IsSequence()) {
            b.reason = At(LineOf(list)) + what + ": sources is not a list";
            return false;
        }
        if (list.IsSequence()) {
            for (const YAML::Node& s : list) {
                sources.push_back(s);
            }
        }
    }
    if (sources.empty()) {
        b.reason = At(LineOf(step)) + what + " gives channel " + std::to_string(ch) +
                   " no source: it is silent";
        return false;
    }
    if (sources.size() > 1) {
        if (filtersBefore) {
            b.reason = At(LineOf(step)) + what + " mixes " + std::to_string(sources.size()) +
                       " channels into channel " + std::to_string(ch) +
                       " after filters: that is not one cascade";
            return false;
        }
        stop = true;
        return true;
    }
    const YAML::Node& s = sources.front();
    if (!s.IsMap()) {
        b.reason = At(LineOf(s)) + what + ": a source is not a mapping";
        return false;
    }
    const std::optional<int> from = IntOf(s["channel"]);
    if (!from) {
        b.reason = At(LineOf(s)) + what + ": a source has no whole-number channel";
        return false;
    }
    bool muted = false;
    double factor = 1.0;
    if (!IsMuted(s, what, b, muted) || !GainFactor(s, what, b, factor)) {
        return false;
    }
    if (muted) {
        b.reason = At(LineOf(s)) + what + " mutes the source of channel " + std::to_string(ch);
        return false;
    }
    if (factor != 1.0) {
        b.gain *= factor;
        if (b.gainLine == 0) {
            b.gainLine = LineOf(s);
        }
    }
    ch = *from;
    return true;
}

// The names of the filters channel ch passes through, in pipeline order.
bool TracePipeline(const YAML::Node& root, const YAML::Node& pipeline, int ch,
                   std::vector<Use>& uses, Build& b) {
    const YAML::Node mixers = root["mixers"];
    std::vector<YAML::Node> steps(pipeline.begin(), pipeline.end());
    std::vector<std::vector<Use>> reversed;
    for (std::size_t i = steps.size(); i-- > 0;) {
        const YAML::Node& step = steps[i];
        if (!step.IsMap()) {
            b.reason = At(LineOf(step)) + "a pipeline step is not a mapping";
            return false;
        }
        bool bypassed = false;
        if (!Bypassed(step, b, bypassed)) {
            return false;
        }
        if (bypassed) {
            continue;
        }
        const std::optional<std::string> type = ScalarText(step["type"]);
        if (type && *type == "Filter") {
            bool touches = false;
            if (!StepTouches(step, ch, b, touches)) {
                return false;
            }
            const YAML::Node names = step["names"];
            if (!names.IsDefined() || !names.IsSequence()) {
                b.reason = At(LineOf(step)) + "a Filter step has no names list";
                return false;
            }
            if (!touches) {
                continue;
            }
            std::vector<Use> here;
            for (const YAML::Node& n : names) {
                const std::optional<std::string> name = ScalarText(n);
                if (!name) {
                    b.reason = At(LineOf(n)) + "a Filter step's names holds a non-name";
                    return false;
                }
                here.push_back({*name, LineOf(n)});
            }
            reversed.push_back(std::move(here));
        } else if (type && *type == "Mixer") {
            bool filtersBefore = false;
            for (std::size_t k = 0; k < i; ++k) {
                bool off = false;
                const std::optional<std::string> t = ScalarText(steps[k]["type"]);
                filtersBefore = filtersBefore || (steps[k].IsMap() && t && *t == "Filter" &&
                                                  Bypassed(steps[k], b, off) && !off);
            }
            b.reason.clear();
            bool stop = false;
            if (!ThroughMixer(mixers, step, filtersBefore, ch, stop, b)) {
                return false;
            }
            if (stop) {
                break;
            }
        } else {
            b.reason = At(LineOf(step)) + "a pipeline step of type " +
                       Quoted(type.value_or("(none)")) +
                       " cannot be converted (Filter and Mixer steps can)";
            return false;
        }
    }
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
        uses.insert(uses.end(), it->begin(), it->end());
    }
    return true;
}

std::string DefinedNames(const YAML::Node& filters) {
    std::string s;
    if (!filters.IsMap()) {
        return s;
    }
    for (auto it = filters.begin(); it != filters.end(); ++it) {
        const std::optional<std::string> n = ScalarText(it->first);
        if (n) {
            s += (s.empty() ? "" : ", ") + PrintableText(*n);
        }
    }
    return s;
}

CamillaDspResult Refused(CamillaDspResult r, std::string reason) {
    r.coeff.status = CoeffTextStatus::Refused;
    r.coeff.stages.clear();
    r.coeff.reason = std::move(reason);
    return r;
}

void Read(const YAML::Node& root, const CamillaDspOptions& options, CamillaDspResult& r, Build& b) {
    if (!root.IsMap()) {
        b.reason = "not a CamillaDSP configuration: the YAML is not a mapping";
        return;
    }
    const YAML::Node devices = root["devices"];
    if (devices.IsDefined() && devices.IsMap() && !IsAbsent(devices["samplerate"])) {
        const std::optional<double> fs = NumberOf(devices["samplerate"]);
        if (!fs || !(*fs > 0.0)) {
            b.reason =
                At(LineOf(devices["samplerate"])) + "devices: samplerate is not a positive number";
            return;
        }
        r.fileRate = fs;
    }
    b.rate = r.fileRate ? r.fileRate : options.fs;
    r.rate = b.rate;
    if (r.fileRate && options.fs && *options.fs != *r.fileRate) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "the file's samplerate %.17g Hz is used, not %.17g Hz",
                      *r.fileRate, *options.fs);
        r.warnings.emplace_back(buf);
    }

    const YAML::Node filters = root["filters"];
    if (filters.IsDefined() && !filters.IsNull() && !filters.IsMap()) {
        b.reason = At(LineOf(filters)) + "filters is not a mapping";
        return;
    }
    std::vector<Use> uses;
    if (!options.filterNames.empty()) {
        for (const std::string& n : options.filterNames) {
            uses.push_back({n, 0});
        }
    } else {
        const YAML::Node pipeline = root["pipeline"];
        if (IsAbsent(pipeline)) {
            const std::string names = DefinedNames(filters);
            b.reason = names.empty()
                           ? "the configuration has neither a pipeline nor filters"
                           : "the configuration has no pipeline: name the filters to take "
                             "(it defines " +
                                 names + ")";
            return;
        }
        if (!pipeline.IsSequence()) {
            b.reason = At(LineOf(pipeline)) + "pipeline is not a list";
            return;
        }
        const int ch = options.channel.value_or(0);
        if (!TracePipeline(root, pipeline, ch, uses, b)) {
            return;
        }
        if (uses.empty()) {
            b.reason = "the pipeline runs channel " + std::to_string(ch) + " through no filter";
            return;
        }
    }
    for (const Use& u : uses) {
        if (!AddFilter(filters, u.name, u.line, b)) {
            return;
        }
        if (b.sections.size() > Cascade::kMaxSections) {
            b.reason = "more than " + std::to_string(Cascade::kMaxSections) +
                       " sections: Kestrin holds at most " + std::to_string(Cascade::kMaxSections) +
                       "; nothing converted";
            return;
        }
    }
}

} // namespace

CamillaDspResult ParseCamillaDsp(std::string_view text, const CamillaDspOptions& options) {
    CamillaDspResult r;
    r.coeff.format = CoeffFormat::CamillaDsp;
    if (text.size() > kMaxCoeffTextBytes) {
        return Refused(r, "longer than " + std::to_string(kMaxCoeffTextBytes) + " bytes");
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    Build b;
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        Read(root, options, r, b);
    } catch (const YAML::Exception& e) {
        std::string what = e.msg;
        return Refused(r, At(e.mark.is_null() ? 0 : e.mark.line + 1) +
                              "not YAML: " + PrintableText(what));
    }
    if (!b.reason.empty()) {
        return Refused(r, b.reason);
    }
    if (!b.rateNeededBy.empty()) {
        r.needsRate = true;
        return Refused(r, b.rateNeededBy +
                              " is given by frequencies: it needs a sampling frequency "
                              "(devices: samplerate in the file, or --fs)");
    }
    if (b.sections.empty()) {
        if (b.gainLine == 0) {
            return Refused(r, "no filter to convert");
        }
        b.sections.push_back({Biquad::PassThrough(), std::nullopt, b.gainLine});
    }
    if (b.gain != 1.0) {
        Section& s = b.sections.front();
        s.exact.a0 *= b.gain;
        s.exact.a1 *= b.gain;
        s.exact.a2 *= b.gain;
        s.single.reset(); // rounded from the scaled doubles below
    }
    for (const Section& s : b.sections) {
        ConvertedStage out;
        out.line = s.line;
        const std::optional<std::array<float, 5>> f = s.single ? s.single : FloatsOf(s.exact);
        if (!f) {
            return Refused(r, At(s.line) + "a coefficient lies beyond the range of 32-bit floats");
        }
        out.exact = {s.exact.a0, s.exact.a1, s.exact.a2, s.exact.b1, s.exact.b2};
        for (int k = 0; k < 5; ++k) {
            // A zero is +0, whatever sign the arithmetic left on it.
            out.single[k] = (*f)[static_cast<std::size_t>(k)] + 0.0f;
        }
        double* e[5] = {&out.exact.a0, &out.exact.a1, &out.exact.a2, &out.exact.b1, &out.exact.b2};
        for (double* v : e) {
            *v += 0.0;
        }
        r.coeff.stages.push_back(out);
    }
    r.coeff.status = CoeffTextStatus::Ok;
    return r;
}

std::string WriteCamillaDsp(std::span<const ConvertedStage> stages, const std::string& from) {
    using coeff::ShortestDouble;
    std::string out;
    out += "# " + std::to_string(stages.size()) +
           " Free biquads (a1 a2 of the feedback as Kestrin's b1 b2); converted by "
           "kestrin-cli from " +
           from + "\nfilters:\n";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Biquad& c = stages[i].exact;
        out += "  section_" + std::to_string(i + 1) +
               ":\n    type: Biquad\n    parameters:\n      type: Free\n      a1: " +
               ShortestDouble(c.b1) + "\n      a2: " + ShortestDouble(c.b2) +
               "\n      b0: " + ShortestDouble(c.a0) + "\n      b1: " + ShortestDouble(c.a1) +
               "\n      b2: " + ShortestDouble(c.a2) + "\n";
    }
    out += "pipeline:\n  - type: Filter\n    names:\n";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        out += "      - section_" + std::to_string(i + 1) + "\n";
    }
    return out;
}

} // namespace kestrin
