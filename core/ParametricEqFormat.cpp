/*
 * Reads a whole parametric EQ text into filter stages at one sampling frequency. Run splits the
 * text and gives the lines that matter to Line, which sums decibels through Preamp or has a filter
 * body read and then designed through Add. Only after the last line is the summed preamp folded
 * into the first section and each coefficient checked and rounded to float. The first refused line
 * stops the reading. ReadParametricEq gathers a byte source into memory and then takes the same
 * path.
 */
#include "ParametricEqFormat.h"

#include "Cascade.h"
#include "CookbookFilter.h"
#include "ParametricEqFilterLine.h"
#include "ParametricEqWords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

using peq::At;
using peq::IsFilterLine;
using peq::IsPreampLine;
using peq::IsRewHeading;
using peq::kBom;
using peq::Lines;
using peq::LowerCopy;
using peq::Quoted;
using peq::Trim;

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
        // The heading counts only as the first line with content; further down, Line refuses it
        // like other unknown text.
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
            // Within the header a preamp is still read but does not end the header; only a filter
            // line with ON or OFF does. After that, free text is refused again.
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
        // OFF filters add no section, so a text holding only those ends here too.
        if (m_sections.empty() && !m_preamp) {
            r.reason = "holds no filter and no preamp";
            return r;
        }
        if (m_sections.size() > Cascade::kMaxSections) {
            r.reason = std::to_string(m_sections.size()) + " filters: at most " +
                       std::to_string(Cascade::kMaxSections) + " sections; nothing converted";
            return r;
        }
        // A text with only preamps needs a section to carry the gain. Here m_preamp is set, since
        // the check above refused a text with neither.
        if (m_sections.empty()) {
            m_sections.emplace_back(Biquad::PassThrough(), m_preampLine);
        }
        if (m_preamp) {
            // The preamp multiplies the whole filter; section 0's numerator carries it.
            const double g = std::pow(10.0, *m_preamp / 20.0);
            Biquad& b = m_sections[0].first;
            // In this Biquad a0 to a2 form the numerator, so scaling just these three changes the
            // level and leaves the poles alone. A preamp of -20 dB gives g = 0.1.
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
                // The test precedes the cast so that no infinity is stored. NaN needs isfinite,
                // because comparing it with the limit yields false.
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

    // Returns true for a line that was used or may be passed over. It needs t trimmed and not
    // empty, as Run ensures, because front() on an empty view is undefined. 'Filter 1: maybe' gets
    // past FilterBody, so the filter reader refuses it with a message about its state.
    bool Line(std::string_view t, int line) {
        if (t.front() == '#') {
            return true;
        }
        if (IsPreampLine(t)) {
            return Preamp(t.substr(7), line);
        }
        if (const std::optional<std::string_view> body = peq::FilterBody(t)) {
            const peq::ParametricEqFilterLine filter = peq::ReadParametricEqFilterLine(*body, m_fs);
            if (!filter.reason.empty()) {
                return Fail(line, filter.reason);
            }
            return !filter.request || Add(*filter.request, line);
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
        std::vector<std::string_view> w = peq::Words(rest);
        std::optional<double> db;
        // The unit is required here, unlike for a filter's gain: '-6.1 dB' and '-6.1dB' are read,
        // a bare '-6.1' is refused.
        if (w.size() == 1) {
            db = peq::JoinedDb(w[0]);
        } else if (w.size() == 2 && LowerCopy(w[1]) == "db") {
            db = peq::Decimal(w[0]);
        }
        if (!db) {
            return Fail(line, "a preamp is written 'Preamp: GAIN dB', not " + Quoted(rest));
        }
        // Preamps of -6 and -2 dB sum to -8 dB, the same as multiplying their gains. The line kept
        // is that of the first; 0 means none yet, since lines count from 1.
        m_preamp = m_preamp.value_or(0.0) + *db;
        if (m_preampLine == 0) {
            m_preampLine = line;
        }
        return true;
    }

    bool Add(const CookbookSpec& request, int line) {
        SectionDesign d = DesignCookbook(request);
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

// Checks no parameters, so a text that passes may still be refused by ParseParametricEq. Filter
// and Preamp lines count anywhere, the REW heading only as the first line with content.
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
        // Checked before the append, so the collected text never grows past the limit; exactly the
        // limit is allowed.
        if (text.size() + got > kMaxCoeffTextBytes) {
            CoeffTextResult r;
            r.format = CoeffFormat::Peq;
            r.reason = "longer than " + std::to_string(kMaxCoeffTextBytes >> 20) +
                       " MiB: not a coefficient file";
            return r;
        }
        text.append(buf, got);
    }
    // A Read that returns 0 ends the loop whatever the cause, so the source is asked whether it
    // failed; otherwise a cut-off text would be parsed as complete.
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
