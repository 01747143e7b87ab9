/*
 * Turns the filter elements of an XML configuration into the stages of one channel, and writes
 * stages back as such a document. Reading goes in steps: the text is parsed, each filter element
 * is checked and collected, a channel is chosen, and that channel's sections are rounded to floats
 * and doubles. Values stay decimals until the last step, so channels are compared before any
 * rounding. A failure at any step gives a refusal with its reason instead of a partial result.
 */
#include "MiniDspXmlFormat.h"

#include "Cascade.h"
#include "CoefficientTokens.h"
#include "DecimalNumber.h"
#include "PrintableText.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

// One filter element after its checks. The line is that of the element itself and travels with its
// sections, so that a coefficient refused later can still be located.
struct Filter {
    std::string name;
    int channel = 0;
    int line = 0;
    bool bypassed = false;
    std::vector<std::array<CDecimalNumber, 5>> sections; // b0 b1 b2 a1 a2 as written
};

// A line of zero or less gives an empty prefix, so a message without a known place simply starts
// with its text.
std::string At(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

std::string Quoted(std::string_view s) {
    return "'" + PrintableText(s) + "'";
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The channel of a name BLOCK_CHANNEL_INDEX, both numbers plain decimal digits.
std::optional<int> ChannelOf(std::string_view name) {
    // For "PEQ_3_10" the underscores are at 3 and 5, which leaves "3" as the channel and "10" as
    // the index. A missing underscore or an empty block name is refused below; a third underscore
    // falls into the index and fails its digit test.
    const std::size_t first = name.find('_');
    const std::size_t second = first == std::string_view::npos ? first : name.find('_', first + 1);
    if (first == 0 || second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto digits = [](std::string_view d) {
        // Six digits at most keep the value at 999999 or less, so the stoi below cannot throw for
        // range; the digit test rules out its other exception.
        if (d.empty() || d.size() > 6) {
            return false;
        }
        for (const char c : d) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    };
    const std::string_view ch = name.substr(first + 1, second - first - 1);
    if (!digits(ch) || !digits(name.substr(second + 1))) {
        return std::nullopt;
    }
    return std::stoi(std::string(ch));
}

// An element without text gives an empty view rather than a null pointer. The view points into the
// document's own memory, so it must not outlive the document.
std::string_view TextOf(const tinyxml2::XMLElement* e) {
    const char* t = e->GetText();
    return t ? Trim(t) : std::string_view();
}

// Fills f from one element. On false the reason is set and f may be half filled, so the caller
// must discard it. A bypassed filter goes through the same checks as one in use, which means a
// malformed dec refuses the text even where its values would not be used.
bool ReadFilter(const tinyxml2::XMLElement* e, Filter& f, std::string& reason) {
    f.line = e->GetLineNum();
    const char* name = e->Attribute("name");
    if (!name) {
        reason = At(f.line) + "a filter has no name";
        return false;
    }
    f.name = name;
    const std::optional<int> ch = ChannelOf(f.name);
    if (!ch) {
        reason = At(f.line) + "filter " + Quoted(f.name) +
                 " is not named BLOCK_CHANNEL_INDEX (PEQ_1_1, BPF_3_1, ...)";
        return false;
    }
    f.channel = *ch;
    const tinyxml2::XMLElement* bypass = e->FirstChildElement("bypass");
    const tinyxml2::XMLElement* dec = e->FirstChildElement("dec");
    // With both elements absent the message names bypass; dec is named only when bypass is there.
    if (!bypass || !dec) {
        reason = At(f.line) + "filter " + Quoted(f.name) + " has no " + (bypass ? "dec" : "bypass");
        return false;
    }
    const std::string_view flag = TextOf(bypass);
    if (flag != "0" && flag != "1") {
        reason = At(bypass->GetLineNum()) + "filter " + Quoted(f.name) + ": bypass " +
                 Quoted(flag) + " is neither 0 nor 1";
        return false;
    }
    f.bypassed = flag == "1";
    // Numbers separated by commas; one trailing comma (as the plug-ins write) is fine.
    std::string_view list = TextOf(dec);
    // Just one comma is taken off. "1,2,3,4,5," becomes five clean items, while a second trailing
    // comma survives and is caught in the loop as an empty item. A lone comma leaves nothing and
    // is refused by the count below.
    if (!list.empty() && list.back() == ',') {
        list.remove_suffix(1);
    }
    std::vector<CDecimalNumber> values;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // At the last item comma is npos, and substr then takes all that remains.
        const std::string_view item = Trim(list.substr(0, comma));
        const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(item);
        if (!d) {
            reason = At(dec->GetLineNum()) + "filter " + Quoted(f.name) + ": " + Quoted(item) +
                     " in dec is not a number";
            return false;
        }
        values.push_back(*d);
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
        // A comma was just removed, so an item must follow it. Without this test a blank remainder
        // would reach the number parser and be reported less clearly, or end the loop unnoticed
        // when nothing at all is left.
        if (Trim(list).empty()) {
            reason = At(dec->GetLineNum()) + "filter " + Quoted(f.name) +
                     ": dec ends with an empty item";
            return false;
        }
    }
    // Zero is a multiple of five, so an empty dec needs its own test. Ten numbers make two
    // sections; eleven are refused instead of dropping the odd one.
    if (values.empty() || values.size() % 5 != 0) {
        reason = At(dec->GetLineNum()) + "filter " + Quoted(f.name) + ": dec holds " +
                 std::to_string(values.size()) +
                 " numbers, not five (b0 b1 b2 a1 a2) for each section";
        return false;
    }
    for (std::size_t i = 0; i < values.size(); i += 5) {
        f.sections.push_back(
            {values[i], values[i + 1], values[i + 2], values[i + 3], values[i + 4]});
    }
    return true;
}

// Gives null both for a missing root and for one with another name; the caller asks the document
// again to tell the two apart in its message. The comparison is case-sensitive.
const tinyxml2::XMLElement* Root(const tinyxml2::XMLDocument& doc) {
    const tinyxml2::XMLElement* root = doc.RootElement();
    return root && std::strcmp(root->Name(), "setting") == 0 ? root : nullptr;
}

bool Parse(std::string_view text, tinyxml2::XMLDocument& doc) {
    // A leading UTF-8 byte order mark is skipped before parsing. For text shorter than three bytes
    // substr just returns what there is, so the test needs no length check.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return doc.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

CoeffTextResult Refused(std::string reason) {
    CoeffTextResult r;
    r.format = CoeffFormat::MiniDspXml;
    r.status = CoeffTextStatus::Refused;
    r.reason = std::move(reason);
    return r;
}

} // namespace

CoeffTextResult ParseMiniDspXml(std::string_view text, std::optional<int> channel) {
    // The size is checked before parsing, so an oversized text costs no document tree.
    if (text.size() > kMaxCoeffTextBytes) {
        return Refused("longer than " + std::to_string(kMaxCoeffTextBytes) + " bytes");
    }
    tinyxml2::XMLDocument doc;
    if (!Parse(text, doc)) {
        const char* why = doc.ErrorStr();
        return Refused(At(doc.ErrorLineNum()) + "not XML: " + PrintableText(why ? why : "?"));
    }
    const tinyxml2::XMLElement* root = Root(doc);
    if (!root) {
        const tinyxml2::XMLElement* r = doc.RootElement();
        return Refused("not a miniDSP configuration: the root element is " +
                       (r ? Quoted(r->Name()) : std::string("missing")) + ", not 'setting'");
    }
    std::vector<Filter> filters;
    std::string reason;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("filter"); e;
         e = e->NextSiblingElement("filter")) {
        Filter f;
        // One bad filter refuses the whole text, whichever channel it belongs to, since the
        // channel is chosen only after all filters are read.
        if (!ReadFilter(e, f, reason)) {
            return Refused(reason);
        }
        filters.push_back(std::move(f));
    }
    if (filters.empty()) {
        return Refused("the configuration holds no filter element");
    }

    // The channels that hold filters in use, in the order they first appear.
    std::vector<int> active;
    // Filters on channels 3 (bypassed), 1, 2 and 1 give the list 1, 2: a channel enters at its
    // first filter in use and is not repeated.
    for (const Filter& f : filters) {
        if (!f.bypassed && std::find(active.begin(), active.end(), f.channel) == active.end()) {
            active.push_back(f.channel);
        }
    }
    // Gathers the sections of a channel's filters in use, in file order, each paired with the line
    // of its filter. The order matters, because the channel comparison below goes position by
    // position.
    const auto sectionsOf = [&](int ch) {
        std::vector<std::pair<int, std::array<CDecimalNumber, 5>>> out;
        for (const Filter& f : filters) {
            if (f.channel == ch && !f.bypassed) {
                for (const auto& s : f.sections) {
                    out.emplace_back(f.line, s);
                }
            }
        }
        return out;
    };
    const auto list = [](const std::vector<int>& chs) {
        std::string s;
        for (const int c : chs) {
            s += (s.empty() ? "" : ", ") + std::to_string(c);
        }
        return s;
    };
    int chosen = 0;
    if (channel) {
        // An unknown channel and one whose filters are all bypassed are told apart, so that the
        // reason says which it was.
        const bool known = std::any_of(filters.begin(), filters.end(),
                                       [&](const Filter& f) { return f.channel == *channel; });
        if (!known) {
            return Refused("the configuration has no filter on channel " +
                           std::to_string(*channel));
        }
        if (std::find(active.begin(), active.end(), *channel) == active.end()) {
            return Refused("every filter of channel " + std::to_string(*channel) +
                           " is bypassed: nothing to convert");
        }
        chosen = *channel;
    } else if (active.empty()) {
        return Refused("every filter is bypassed: nothing to convert");
    } else {
        chosen = active.front();
        const auto first = sectionsOf(chosen);
        for (const int other : active) {
            const auto theirs = sectionsOf(other);
            // Equal counts must be established first: the inner loops index both lists by the same
            // i, and the loop condition stops them from running when the counts differ. The lines
            // are left out of the comparison, as linked channels stand at different places in the
            // file.
            bool same = theirs.size() == first.size();
            for (std::size_t i = 0; same && i < first.size(); ++i) {
                for (std::size_t k = 0; k < 5; ++k) {
                    // Equal as decimals: the same exact values, however written.
                    same = same && first[i].second[k] == theirs[i].second[k];
                }
            }
            if (!same) {
                return Refused("channels " + list(active) +
                               " hold different filters: choose one with --channel");
            }
        }
    }

    const auto sections = sectionsOf(chosen);
    // Counted for the chosen channel alone, so a configuration may hold more sections in total.
    if (sections.size() > Cascade::kMaxSections) {
        return Refused(std::to_string(sections.size()) + " sections on channel " +
                       std::to_string(chosen) + ": Kestrin holds at most " +
                       std::to_string(Cascade::kMaxSections) + "; nothing converted");
    }
    CoeffTextResult r;
    r.format = CoeffFormat::MiniDspXml;
    for (const auto& [line, s] : sections) {
        // Kestrin's a0 a1 a2 are b0 b1 b2; its b1 b2 are a1 a2 negated.
        const CDecimalNumber v[5] = {s[0], s[1], s[2], s[3].Negated(), s[4].Negated()};
        ConvertedStage out;
        out.line = line;
        double exact[5] = {};
        for (int k = 0; k < 5; ++k) {
            // The float and the double are each taken from the decimal itself; deriving the float
            // from the double would round it twice. If either has no result the whole conversion
            // is refused, so no stage is left with a gap.
            const std::optional<float> f = NearestFloat(v[k], CDecimalNumber::One());
            const std::optional<double> d = NearestDouble(v[k], CDecimalNumber::One());
            if (!f || !d) {
                return Refused(At(line) + "a coefficient lies beyond the range of 32-bit floats");
            }
            out.single[k] = *f;
            exact[k] = *d;
        }
        out.exact = {exact[0], exact[1], exact[2], exact[3], exact[4]};
        r.stages.push_back(out);
    }
    r.status = CoeffTextStatus::Ok;
    return r;
}

std::string WriteMiniDspXml(std::span<const ConvertedStage> stages, const std::string& from) {
    using coeff::ShortestDouble;
    std::string out;
    std::string safe = from;
    // XML forbids "--" inside a comment. The search resumes at p, not behind the replacement,
    // because the new text ends in a dash that may pair with the next one: "---" becomes "- --"
    // and then "- - -".
    for (std::size_t p = safe.find("--"); p != std::string::npos; p = safe.find("--", p)) {
        safe.replace(p, 2, "- -");
    }
    out += "<?xml version=\"1.0\"?>\n<!-- filter elements only (b0 b1 b2 a1 a2, feedback "
           "negated); converted by kestrin-cli from " +
           safe + " -->\n<setting>\n";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Biquad& c = stages[i].exact;
        // Each stage becomes a filter of its own on channel 1, with bypass 0 and five numbers, a
        // form the reader above accepts. Subtracting from 0.0 keeps a zero feedback coefficient
        // from being written as minus zero.
        out += "  <filter name=\"PEQ_1_" + std::to_string(i + 1) +
               "\">\n    <bypass>0</bypass>\n    <dec>" + ShortestDouble(c.a0) + ',' +
               ShortestDouble(c.a1) + ',' + ShortestDouble(c.a2) + ',' +
               ShortestDouble(0.0 - c.b1) + ',' + ShortestDouble(0.0 - c.b2) +
               ",</dec>\n  </filter>\n";
    }
    out += "</setting>\n";
    return out;
}

} // namespace kestrin
