#include "ParametricEqFormat.h"

#include "Cascade.h"
#include "CookbookFilter.h"
#include "DecimalNumber.h"
#include "PrintableText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && !IsBlank(s[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::string Quoted(std::string_view s) {
    constexpr std::size_t kShown = 60;
    std::string out = "'" + PrintableText(s.substr(0, kShown));
    return out + (s.size() > kShown ? "...'" : "'");
}

std::string At(int line) {
    return "line " + std::to_string(line) + ": ";
}

// A plain decimal, as the other coefficient formats spell numbers, as the nearest double.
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

// "Filter", "Filter 3", "filter  12" before a colon: the rest after the colon, or nothing.
std::optional<std::string_view> FilterBody(std::string_view line) {
    if (line.size() < 6 || LowerCopy(line.substr(0, 6)) != "filter") {
        return std::nullopt;
    }
    std::size_t i = 6;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
    }
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    if (i >= line.size() || line[i] != ':') {
        return std::nullopt;
    }
    return line.substr(i + 1);
}

bool IsFilterLine(std::string_view line) {
    const std::optional<std::string_view> body = FilterBody(Trim(line));
    if (!body) {
        return false;
    }
    const std::vector<std::string_view> w = Words(*body);
    if (w.empty()) {
        return false;
    }
    const std::string state = LowerCopy(w[0]);
    return state == "on" || state == "off";
}

bool IsPreampLine(std::string_view line) {
    line = Trim(line);
    return line.size() >= 7 && LowerCopy(line.substr(0, 7)) == "preamp:";
}

bool IsRewHeading(std::string_view line) {
    return LowerCopy(Trim(line)) == "filter settings file";
}

// "6dB" or "12dB" and the like: a slope in dB per octave written as one word.
std::optional<double> JoinedDb(std::string_view word) {
    const std::string w = LowerCopy(word);
    if (w.size() <= 2 || w.substr(w.size() - 2) != "db") {
        return std::nullopt;
    }
    return Decimal(word.substr(0, word.size() - 2));
}

enum class Kind { Peaking, LowPass, HighPass, LowPass1, HighPass1, BandPass, Notch, AllPass };

struct TypeInfo {
    std::string_view name;
    Kind kind;
};

constexpr TypeInfo kTypes[] = {
    {"pk", Kind::Peaking},   {"peq", Kind::Peaking},  {"modal", Kind::Peaking},
    {"lp", Kind::LowPass},   {"lpq", Kind::LowPass},  {"hp", Kind::HighPass},
    {"hpq", Kind::HighPass}, {"lp1", Kind::LowPass1}, {"hp1", Kind::HighPass1},
    {"bp", Kind::BandPass},  {"no", Kind::Notch},     {"ap", Kind::AllPass},
};

struct Parameters {
    std::optional<double> fc, gain, q, bw, slopeDb;
};

class CReader {
public:
    explicit CReader(double fs) : m_fs(fs) {}

    CoeffTextResult Run(std::string_view text) {
        CoeffTextResult r;
        r.format = CoeffFormat::Peq;
        if (!std::isfinite(m_fs) || m_fs <= 0.0) {
            r.reason = "the sampling frequency must be a finite number of Hz above 0";
            return r;
        }
        if (text.substr(0, kBom.size()) == kBom) {
            text.remove_prefix(kBom.size());
        }
        const std::vector<std::string_view> lines = Lines(text);
        bool header = false;
        bool seenContent = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int line = static_cast<int>(i) + 1;
            const std::string_view t = Trim(lines[i]);
            if (t.empty()) {
                continue;
            }
            if (!seenContent) {
                seenContent = true;
                if (IsRewHeading(t)) {
                    header = true;
                    continue;
                }
            }
            if (header && !IsFilterLine(t) && !IsPreampLine(t)) {
                continue;
            }
            if (IsFilterLine(t)) {
                header = false;
            }
            if (!Line(t, line)) {
                r.reason = std::move(m_reason);
                return r;
            }
        }
        if (m_sections.empty() && !m_preamp) {
            r.reason = "holds no filter and no preamp";
            return r;
        }
        if (m_sections.size() > Cascade::kMaxSections) {
            r.reason = std::to_string(m_sections.size()) + " filters: at most " +
                       std::to_string(Cascade::kMaxSections) + " sections; nothing converted";
            return r;
        }
        if (m_sections.empty()) {
            m_sections.emplace_back(Biquad::PassThrough(), m_preampLine);
        }
        if (m_preamp) {
            // The preamp multiplies the whole filter; section 0's numerator carries it.
            const double g = std::pow(10.0, *m_preamp / 20.0);
            Biquad& b = m_sections[0].first;
            b.a0 *= g;
            b.a1 *= g;
            b.a2 *= g;
        }
        for (std::size_t i = 0; i < m_sections.size(); ++i) {
            const auto& [b, line] = m_sections[i];
            ConvertedStage s;
            s.line = line;
            s.exact = b;
            const double v[5] = {b.a0, b.a1, b.a2, b.b1, b.b2};
            // A double at or beyond FLT_MAX + half its spacing rounds to infinity.
            const double limit =
                static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
            for (int k = 0; k < 5; ++k) {
                if (!std::isfinite(v[k]) || std::fabs(v[k]) >= limit) {
                    r.reason = At(line) + "section " + std::to_string(i + 1) +
                               ": a coefficient lies beyond the range of 32-bit floats";
                    return r;
                }
                s.single[k] = static_cast<float>(v[k]);
            }
            r.stages.push_back(s);
        }
        r.status = CoeffTextStatus::Ok;
        return r;
    }

private:
    bool Fail(int line, std::string why) {
        m_reason = At(line) + std::move(why);
        return false;
    }

    bool Line(std::string_view t, int line) {
        if (t.front() == '#') {
            return true;
        }
        if (IsPreampLine(t)) {
            return Preamp(t.substr(7), line);
        }
        if (const std::optional<std::string_view> body = FilterBody(t)) {
            return Filter(*body, line);
        }
        const std::size_t colon = t.find(':');
        const std::string_view command = Trim(t.substr(0, colon));
        const bool isCommand = colon != std::string_view::npos && !command.empty() &&
                               std::all_of(command.begin(), command.end(), [](char c) {
                                   return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                               });
        if (isCommand) {
            const std::string name = LowerCopy(command);
            if (name == "channel" && LowerCopy(Trim(t.substr(colon + 1))) == "all") {
                return true;
            }
            return Fail(line, "the command " + Quoted(t.substr(0, colon + 1)) +
                                  " cannot be converted: only Preamp and Filter lines can");
        }
        return Fail(line, Quoted(t) + " is not a Preamp or Filter line");
    }

    bool Preamp(std::string_view rest, int line) {
        std::vector<std::string_view> w = Words(rest);
        std::optional<double> db;
        if (w.size() == 1) {
            db = JoinedDb(w[0]);
        } else if (w.size() == 2 && LowerCopy(w[1]) == "db") {
            db = Decimal(w[0]);
        }
        if (!db) {
            return Fail(line, "a preamp is written 'Preamp: GAIN dB', not " + Quoted(rest));
        }
        m_preamp = m_preamp.value_or(0.0) + *db;
        if (m_preampLine == 0) {
            m_preampLine = line;
        }
        return true;
    }

    bool Filter(std::string_view body, int line) {
        const std::vector<std::string_view> w = Words(body);
        if (w.empty()) {
            return Fail(line, "a filter line names ON or OFF and a type");
        }
        const std::string state = LowerCopy(w[0]);
        if (state == "off") {
            return true;
        }
        if (state != "on") {
            return Fail(line, "a filter is ON or OFF, not " + Quoted(w[0]));
        }
        if (w.size() < 2) {
            return Fail(line, "the filter has no type");
        }
        const std::string type = LowerCopy(w[1]);
        if (type == "none") {
            return w.size() == 2 ? true : Fail(line, "a 'None' filter has no parameters");
        }
        std::size_t i = 2;
        Parameters p;
        const bool shelf = type == "ls" || type == "hs" || type == "lsc" || type == "hsc";
        if (shelf && i < w.size()) {
            // A slope in dB per octave after the type: "LS 12dB", "LSC 6 dB".
            if (const std::optional<double> joined = JoinedDb(w[i])) {
                p.slopeDb = joined;
                i += 1;
            } else if (i + 1 < w.size() && LowerCopy(w[i + 1]) == "db") {
                p.slopeDb = Decimal(w[i]);
                if (!p.slopeDb) {
                    return Fail(line, "the shelf slope " + Quoted(w[i]) + " is not a number");
                }
                i += 2;
            }
        }
        const auto it = std::find_if(std::begin(kTypes), std::end(kTypes),
                                     [&](const TypeInfo& t) { return t.name == type; });
        if (it == std::end(kTypes) && !shelf) {
            if (type == "iir") {
                return Fail(line, "IIR filters cannot be converted: only the named types can");
            }
            return Fail(line, Quoted(w[1]) + " is not a filter type");
        }
        if (!Parse(w, i, p, line)) {
            return false;
        }
        if (!p.fc) {
            return Fail(line, "the filter has no Fc");
        }
        if (shelf) {
            return Shelf(type, p, line);
        }
        CookbookSpec spec;
        spec.fs = m_fs;
        spec.f0 = *p.fc;
        const std::string name = std::string(w[1]);
        const bool width = p.q || p.bw;
        const auto needWidth = [&] {
            return Fail(line, "a " + PrintableText(name) + " filter needs a Q or a BW Oct");
        };
        const auto noGain = [&] {
            return p.gain ? Fail(line, "a " + PrintableText(name) + " filter has no Gain") : true;
        };
        switch (it->kind) {
        case Kind::Peaking:
            if (!p.gain) {
                return Fail(line, "a " + PrintableText(name) + " filter needs a Gain");
            }
            if (!width) {
                return needWidth();
            }
            spec.shape = CookbookShape::Peaking;
            spec.gainDb = *p.gain;
            break;
        case Kind::LowPass:
        case Kind::HighPass:
            if (!noGain()) {
                return false;
            }
            if (p.bw) {
                return Fail(line, "a " + PrintableText(name) + " filter takes a Q, not a BW Oct");
            }
            spec.shape =
                it->kind == Kind::LowPass ? CookbookShape::LowPass : CookbookShape::HighPass;
            spec.width = p.q.value_or(kButterworthQ);
            return Add(spec, line);
        case Kind::LowPass1:
        case Kind::HighPass1:
            if (!noGain()) {
                return false;
            }
            if (width) {
                return Fail(line, "a first-order " + PrintableText(name) + " filter has no width");
            }
            spec.shape =
                it->kind == Kind::LowPass1 ? CookbookShape::LowPass1 : CookbookShape::HighPass1;
            return Add(spec, line);
        case Kind::BandPass:
        case Kind::Notch:
        case Kind::AllPass:
            if (!noGain()) {
                return false;
            }
            if (!width) {
                return needWidth();
            }
            spec.shape = it->kind == Kind::BandPass ? CookbookShape::BandPassPeak
                         : it->kind == Kind::Notch  ? CookbookShape::Notch
                                                    : CookbookShape::AllPass;
            break;
        }
        if (p.q) {
            spec.widthKind = WidthKind::Q;
            spec.width = *p.q;
        } else {
            spec.widthKind = WidthKind::Octaves;
            spec.width = *p.bw;
        }
        return Add(spec, line);
    }

    bool Shelf(const std::string& type, const Parameters& p, int line) {
        if (!p.gain) {
            return Fail(line, "a shelf needs a Gain");
        }
        if (p.bw) {
            return Fail(line, "a shelf takes a Q or a slope in dB, not a BW Oct");
        }
        if (p.q && p.slopeDb) {
            return Fail(line, "a shelf takes a Q or a slope in dB, not both");
        }
        const bool low = type[0] == 'l';
        const bool corner = type.size() == 2 && (p.q || p.slopeDb);
        CookbookSpec spec;
        spec.shape = low ? CookbookShape::LowShelf : CookbookShape::HighShelf;
        spec.fs = m_fs;
        spec.f0 = *p.fc;
        spec.gainDb = *p.gain;
        double slope = 0.9;
        if (p.q) {
            spec.widthKind = WidthKind::Q;
            spec.width = *p.q;
            if (corner) {
                const std::optional<double> s = ShelfSlopeFromQ(*p.q, *p.gain);
                if (!s) {
                    return Fail(line, "the Q of the shelf gives it no slope at this gain");
                }
                slope = *s;
            }
        } else {
            spec.widthKind = WidthKind::Slope;
            slope = p.slopeDb ? *p.slopeDb / 12.0 : 0.9;
            spec.width = slope;
        }
        if (corner && std::isfinite(slope) && slope > 0.0) {
            // From the corner to the mid-point of the shelf's slope.
            const double shift = std::pow(10.0, std::fabs(*p.gain) / 80.0 / slope);
            spec.f0 = low ? spec.f0 * shift : spec.f0 / shift;
        }
        return Add(spec, line);
    }

    bool Parse(const std::vector<std::string_view>& w, std::size_t i, Parameters& p, int line) {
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
                    return Fail(line, "a bandwidth is written 'BW Oct N'");
                }
                slot = &p.bw;
                ++i;
            } else {
                return Fail(line,
                            Quoted(w[i]) + " is not a filter parameter (Fc, Gain, Q, BW Oct)");
            }
            if (slot->has_value()) {
                return Fail(line, Quoted(w[i]) + " is given twice");
            }
            if (i + 1 >= w.size()) {
                return Fail(line, Quoted(w[i]) + " has no value");
            }
            std::string_view value = w[i + 1];
            std::optional<double> v = Decimal(value);
            std::size_t used = 2;
            if (!v && !unit.empty() && LowerCopy(value).ends_with(unit)) {
                v = Decimal(value.substr(0, value.size() - unit.size()));
            } else if (v && !unit.empty() && i + 2 < w.size() && LowerCopy(w[i + 2]) == unit) {
                used = 3;
            }
            if (!v) {
                return Fail(line, "the value " + Quoted(value) + " of " + PrintableText(w[i]) +
                                      " is not a number");
            }
            *slot = v;
            i += used;
        }
        return true;
    }

    bool Add(const CookbookSpec& spec, int line) {
        SectionDesign d = DesignCookbook(spec);
        if (!d.Ok()) {
            return Fail(line, d.reason);
        }
        m_sections.emplace_back(*d.section, line);
        return true;
    }

    double m_fs;
    std::vector<std::pair<Biquad, int>> m_sections;
    std::optional<double> m_preamp;
    int m_preampLine = 0;
    std::string m_reason;
};

} // namespace

bool HasParametricEqMarker(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) {
        text.remove_prefix(kBom.size());
    }
    bool first = true;
    for (const std::string_view line : Lines(text)) {
        if (Trim(line).empty()) {
            continue;
        }
        if (first && IsRewHeading(line)) {
            return true;
        }
        first = false;
        if (IsFilterLine(line) || IsPreampLine(line)) {
            return true;
        }
    }
    return false;
}

CoeffTextResult ParseParametricEq(std::string_view text, double fs) {
    return CReader(fs).Run(text);
}

CoeffTextResult ReadParametricEq(CByteSource& source, double fs) {
    std::string text;
    char buf[4096];
    for (;;) {
        const std::size_t got = source.Read(buf, sizeof buf);
        if (got == 0) {
            break;
        }
        if (text.size() + got > kMaxCoeffTextBytes) {
            CoeffTextResult r;
            r.format = CoeffFormat::Peq;
            r.reason = "longer than " + std::to_string(kMaxCoeffTextBytes >> 20) +
                       " MiB: not a coefficient file";
            return r;
        }
        text.append(buf, got);
    }
    if (source.Failed()) {
        CoeffTextResult r;
        r.format = CoeffFormat::Peq;
        r.status = CoeffTextStatus::ReadError;
        r.reason = "read error after " + std::to_string(text.size()) + " bytes";
        return r;
    }
    return ParseParametricEq(text, fs);
}

} // namespace kestrin
