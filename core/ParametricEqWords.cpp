/*
 * Splits parametric EQ text into lines and words, recognises its kinds of line and converts its
 * numbers. Keywords are compared through LowerCopy, while the views handed back point into the
 * caller's text and must not outlive it. FilterBody does the matching for IsFilterLine, and
 * JoinedDb leaves its number to Decimal, so numbers with and without a joined unit obey the same
 * rules.
 */
#include "ParametricEqWords.h"

#include "DecimalNumber.h"
#include "PrintableText.h"

#include <algorithm>
#include <cmath>

namespace kestrin::peq {

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A line feed is not a blank, since Lines already splits on it; a carriage return is, which lets
// Trim drop the CR of a CR LF ending.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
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
        // Blanks at the end of s leave start at s.size(), which would otherwise add an empty word.
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

// A text that ends in a line feed yields a last empty line, and an empty text yields one empty
// line, so the result is never empty.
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

// Needs the line without leading blanks, as it compares from the first character. 'Filter 12 : ON
// PK' returns ' ON PK', 'Filter:' an empty body, and 'Filter 1 2:' nothing, because only one run
// of digits is skipped.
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

std::optional<double> JoinedDb(std::string_view word) {
    const std::string w = LowerCopy(word);
    // A bare 'dB' has no number and fails the length test. Lowering keeps the length, so the unit
    // can be cut from the original word.
    if (w.size() <= 2 || w.substr(w.size() - 2) != "db") {
        return std::nullopt;
    }
    return Decimal(word.substr(0, word.size() - 2));
}

} // namespace kestrin::peq
