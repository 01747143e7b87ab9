/*
 * Checks the words after a filter line's colon and turns them into a CookbookSpec or a reason for
 * refusing the line. Filter settles the state and type, takes a shelf's slope words and lets Parse
 * collect the parameters; it then builds the request itself or, for shelves, hands over to Shelf.
 * Refusals go through Fail, which stores the reason and returns false up to Read. An OFF or None
 * filter succeeds with neither request nor reason, so a caller recognises a refusal by its reason.
 * A reader serves one line, because Read moves its result out.
 */
#include "ParametricEqFilterLine.h"

#include "ParametricEqWords.h"
#include "PrintableText.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace kestrin::peq {
namespace {

enum class Kind { Peaking, LowPass, HighPass, LowPass1, HighPass1, BandPass, Notch, AllPass };

struct TypeInfo {
    std::string_view name;
    Kind kind;
};

// Names are in lower case because Filter compares them with a lowered word. The shelf types are
// absent: they bypass the switch and go to Shelf.
constexpr TypeInfo kTypes[] = {
    {"pk", Kind::Peaking},   {"peq", Kind::Peaking},  {"modal", Kind::Peaking},
    {"lp", Kind::LowPass},   {"lpq", Kind::LowPass},  {"hp", Kind::HighPass},
    {"hpq", Kind::HighPass}, {"lp1", Kind::LowPass1}, {"hp1", Kind::HighPass1},
    {"bp", Kind::BandPass},  {"no", Kind::Notch},     {"ap", Kind::AllPass},
};

struct Parameters {
    // An empty optional means the parameter was not written, which differs from a written zero:
    // 'Gain 0 dB' satisfies a peaking filter's need for a gain. Filter sets slopeDb, Parse the
    // other four.
    std::optional<double> fc, gain, q, bw, slopeDb;
};

class CFilterLineReader {
public:
    explicit CFilterLineReader(double fs) : m_fs(fs) {}

    ParametricEqFilterLine Read(std::string_view body) {
        if (!Filter(body)) {
            m_result.request.reset();
        }
        return std::move(m_result);
    }

private:
    bool Fail(std::string why) {
        m_result.reason = std::move(why);
        return false;
    }

    bool Done(const CookbookSpec& request) {
        m_result.request = request;
        return true;
    }

    bool Filter(std::string_view body) {
        const std::vector<std::string_view> w = Words(body);
        if (w.empty()) {
            return Fail("a filter line names ON or OFF and a type");
        }
        const std::string state = LowerCopy(w[0]);
        // The words after OFF are not looked at, so a switched-off filter passes even with values
        // that would be refused when ON.
        if (state == "off") {
            return true;
        }
        if (state != "on") {
            return Fail("a filter is ON or OFF, not " + Quoted(w[0]));
        }
        if (w.size() < 2) {
            return Fail("the filter has no type");
        }
        const std::string type = LowerCopy(w[1]);
        if (type == "none") {
            return w.size() == 2 ? true : Fail("a 'None' filter has no parameters");
        }
        std::size_t i = 2;
        Parameters p;
        const bool shelf = type == "ls" || type == "hs" || type == "lsc" || type == "hsc";
        // 'LS 12dB' moves i from 2 to 3 and 'LS 12 dB' moves it to 4. Without the unit i stays
        // put, and Parse refuses the 12 of 'LS 12 Fc 100' as an unknown parameter.
        if (shelf && i < w.size()) {
            // A slope in dB per octave after the type: "LS 12dB", "LSC 6 dB".
            if (const std::optional<double> joined = JoinedDb(w[i])) {
                p.slopeDb = joined;
                i += 1;
            } else if (i + 1 < w.size() && LowerCopy(w[i + 1]) == "db") {
                p.slopeDb = Decimal(w[i]);
                if (!p.slopeDb) {
                    return Fail("the shelf slope " + Quoted(w[i]) + " is not a number");
                }
                i += 2;
            }
        }
        // For a shelf the search ends at std::end, so the iterator must not be dereferenced before
        // the shelf branch below has returned.
        const auto it = std::find_if(std::begin(kTypes), std::end(kTypes),
                                     [&](const TypeInfo& t) { return t.name == type; });
        if (it == std::end(kTypes) && !shelf) {
            if (type == "iir") {
                return Fail("IIR filters cannot be converted: only the named types can");
            }
            return Fail(Quoted(w[1]) + " is not a filter type");
        }
        if (!Parse(w, i, p)) {
            return false;
        }
        if (!p.fc) {
            return Fail("the filter has no Fc");
        }
        if (shelf) {
            return Shelf(type, p);
        }
        CookbookSpec request;
        request.fs = m_fs;
        request.f0 = *p.fc;
        const std::string name = std::string(w[1]);
        const bool width = p.q || p.bw;
        const auto needWidth = [&] {
            return Fail("a " + PrintableText(name) + " filter needs a Q or a BW Oct");
        };
        const auto noGain = [&] {
            return p.gain ? Fail("a " + PrintableText(name) + " filter has no Gain") : true;
        };
        switch (it->kind) {
        case Kind::Peaking:
            if (!p.gain) {
                return Fail("a " + PrintableText(name) + " filter needs a Gain");
            }
            if (!width) {
                return needWidth();
            }
            request.shape = CookbookShape::Peaking;
            request.gainDb = *p.gain;
            break;
        case Kind::LowPass:
        case Kind::HighPass:
            if (!noGain()) {
                return false;
            }
            if (p.bw) {
                return Fail("a " + PrintableText(name) + " filter takes a Q, not a BW Oct");
            }
            request.shape =
                it->kind == Kind::LowPass ? CookbookShape::LowPass : CookbookShape::HighPass;
            // Without a Q the Butterworth value applies. The case returns here because the shared
            // ending after the switch would then read p.bw, which is empty for this type.
            request.width = p.q.value_or(kButterworthQ);
            return Done(request);
        case Kind::LowPass1:
        case Kind::HighPass1:
            if (!noGain()) {
                return false;
            }
            if (width) {
                return Fail("a first-order " + PrintableText(name) + " filter has no width");
            }
            request.shape =
                it->kind == Kind::LowPass1 ? CookbookShape::LowPass1 : CookbookShape::HighPass1;
            return Done(request);
        case Kind::BandPass:
        case Kind::Notch:
        case Kind::AllPass:
            if (!noGain()) {
                return false;
            }
            if (!width) {
                return needWidth();
            }
            request.shape = it->kind == Kind::BandPass ? CookbookShape::BandPassPeak
                            : it->kind == Kind::Notch  ? CookbookShape::Notch
                                                       : CookbookShape::AllPass;
            break;
        }
        if (p.q) {
            request.widthKind = WidthKind::Q;
            request.width = *p.q;
        } else {
            request.widthKind = WidthKind::Octaves;
            request.width = *p.bw;
        }
        return Done(request);
    }

    bool Shelf(const std::string& type, const Parameters& p) {
        if (!p.gain) {
            return Fail("a shelf needs a Gain");
        }
        if (p.bw) {
            return Fail("a shelf takes a Q or a slope in dB, not a BW Oct");
        }
        if (p.q && p.slopeDb) {
            return Fail("a shelf takes a Q or a slope in dB, not both");
        }
        const bool low = type[0] == 'l';
        // Only the two-letter LS and HS with a written Q or slope give Fc as the corner; for LSC,
        // HSC and a shelf with no width, Fc goes into the request as it is.
        const bool corner = type.size() == 2 && (p.q || p.slopeDb);
        CookbookSpec request;
        request.shape = low ? CookbookShape::LowShelf : CookbookShape::HighShelf;
        request.fs = m_fs;
        request.f0 = *p.fc;
        request.gainDb = *p.gain;
        double slope = 0.9;
        if (p.q) {
            request.widthKind = WidthKind::Q;
            request.width = *p.q;
            // The slope is needed only to move the corner, so an LSC or HSC with a Q skips this
            // conversion and its refusal. The request keeps the Q as its width either way.
            if (corner) {
                const std::optional<double> s = ShelfSlopeFromQ(*p.q, *p.gain);
                if (!s) {
                    return Fail("the Q of the shelf gives it no slope at this gain");
                }
                slope = *s;
            }
        } else {
            request.widthKind = WidthKind::Slope;
            slope = p.slopeDb ? *p.slopeDb / 12.0 : 0.9;
            request.width = slope;
        }
        // A zero slope would divide by zero and a negative one would reverse the shift; f0 then
        // stays as written and the request goes to the caller with its width unchanged.
        if (corner && std::isfinite(slope) && slope > 0.0) {
            // From the corner to the mid-point of the shelf's slope.
            const double shift = std::pow(10.0, std::fabs(*p.gain) / 80.0 / slope);
            // For 'LS 12dB Fc 100 Hz Gain 8 dB' the shift is 10^(8 / 80 / 1), about 1.259, so f0
            // becomes about 125.9 Hz; HS gives about 79.4 Hz. Because of fabs, a gain of -8 dB
            // moves it just as far.
            request.f0 = low ? request.f0 * shift : request.f0 / shift;
        }
        return Done(request);
    }

    // Takes keys and values from word i to the end, in whatever order they come. Each round leaves
    // i on the next key, and an unknown word there is refused.
    bool Parse(const std::vector<std::string_view>& w, std::size_t i, Parameters& p) {
        while (i < w.size()) {
            const std::string key = LowerCopy(w[i]);
            std::optional<double>* slot = nullptr;
            std::string_view unit;
            if (key == "fc") {
                slot = &p.fc;
                unit = "hz";
            } else if (key == "gain") {
                slot = &p.gain;
                unit = "db";
            } else if (key == "q") {
                slot = &p.q;
            } else if (key == "bw") {
                if (i + 1 >= w.size() || LowerCopy(w[i + 1]) != "oct") {
                    return Fail("a bandwidth is written 'BW Oct N'");
                }
                slot = &p.bw;
                // Stepping onto 'Oct' lets the code below find the value at i + 1, as for the
                // other keys.
                ++i;
            } else {
                return Fail(Quoted(w[i]) + " is not a filter parameter (Fc, Gain, Q, BW Oct)");
            }
            if (slot->has_value()) {
                return Fail(Quoted(w[i]) + " is given twice");
            }
            if (i + 1 >= w.size()) {
                return Fail(Quoted(w[i]) + " has no value");
            }
            std::string_view value = w[i + 1];
            std::optional<double> v = Decimal(value);
            std::size_t used = 2;
            // Accepts '105', '105 Hz' and '105Hz'; from the last, the final two characters are cut
            // off and '105' is tried. Q and BW have an empty unit, so in 'Q 0.7 dB' the 'dB' is
            // left over and refused as a key.
            if (!v && !unit.empty() && LowerCopy(value).ends_with(unit)) {
                v = Decimal(value.substr(0, value.size() - unit.size()));
            } else if (v && !unit.empty() && i + 2 < w.size() && LowerCopy(w[i + 2]) == unit) {
                used = 3;
            }
            if (!v) {
                return Fail("the value " + Quoted(value) + " of " + PrintableText(w[i]) +
                            " is not a number");
            }
            *slot = v;
            i += used;
        }
        return true;
    }

    double m_fs;
    ParametricEqFilterLine m_result;
};

} // namespace

ParametricEqFilterLine ReadParametricEqFilterLine(std::string_view body, double fs) {
    return CFilterLineReader(fs).Read(body);
}

} // namespace kestrin::peq
