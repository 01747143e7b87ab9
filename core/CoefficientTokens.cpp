/*
 * Cuts text into lines and tokens, parses tokens as exact decimals and writes numbers and input
 * excerpts back out. The splitting functions return views into the caller's text, which must
 * outlive them. Parsing failures come back as an empty optional plus a reason built from the line
 * number and the quoted token.
 */
#include "CoefficientTokens.h"

#include "PrintableText.h"

#include <algorithm>
#include <charconv>

namespace kestrin::coeff {
namespace {

// Plain arithmetic on A to Z, so neither the locale nor a negative char matters, as both would
// with std::tolower.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsSpace(char c) {
    return IsBlank(c) || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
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

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

std::string Shown(std::string_view s) {
    std::size_t n = std::min<std::size_t>(s.size(), 40);
    // Steps back while the first byte left out is a UTF-8 continuation byte (10xxxxxx). With a
    // two-byte character at bytes 39 and 40, n goes from 40 to 39 and the character is dropped
    // whole. Text of 40 bytes or fewer never enters the loop, so s[n] stays in range.
    while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    return "'" + PrintableText(s.substr(0, n)) + (s.size() > n ? "...'" : "'");
}

std::string At(int line) {
    return "line " + std::to_string(line) + ": ";
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The test includes start == size, so a text that ends in a line feed yields a last empty
    // line: "a\n" gives "a" and "", and an empty text gives one empty line.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> SplitAt(std::string_view line, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && separators.find(line[i]) != std::string_view::npos) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && separators.find(line[i]) == std::string_view::npos) {
            ++i;
        }
        // False only when trailing separators ran to the end of the line. Runs count as one
        // separator, so "a,,b" split at "," gives "a" and "b", and an empty field leaves no trace.
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

std::optional<CDecimalNumber> Number(std::string_view token, int line, std::string& reason) {
    CDecimalNumber::ParseStatus status = CDecimalNumber::ParseStatus::NotANumber;
    std::optional<CDecimalNumber> d = CDecimalNumber::Parse(token, &status);
    if (!d) {
        switch (status) {
        case CDecimalNumber::ParseStatus::OutOfRange:
            reason = At(line) + Shown(token) + " is out of range (beyond 1e400)";
            break;
        case CDecimalNumber::ParseStatus::TooManyDigits:
            reason = At(line) + Shown(token) + " has more than " +
                     std::to_string(CDecimalNumber::kMaxDigits) + " significant digits";
            break;
        default:
            reason = At(line) + Shown(token) + " is not a number";
            break;
        }
    }
    return d;
}

std::optional<CDecimalNumber> CNumber(std::string_view token, int line, std::string& reason,
                                      bool* suffixed) {
    std::string_view body = token;
    // One suffix letter is taken off: "1.5f" is parsed as "1.5". The flag is set before the parse
    // and is never cleared here, so the caller must start it at false and heed it only when a
    // number comes back.
    if (!body.empty() && std::string_view("fFlL").find(body.back()) != std::string_view::npos) {
        body.remove_suffix(1);
        if (suffixed != nullptr) {
            *suffixed = true;
        }
    }
    std::optional<CDecimalNumber> d = Number(body, line, reason);
    if (!d) {
        // Replaces the reason from Number, which would quote the token without its suffix.
        reason = At(line) + Shown(token) + " is not a number";
    }
    return d;
}

bool IsCNumber(std::string_view token, bool* suffixed) {
    std::string unused;
    return CNumber(token, 0, unused, suffixed).has_value();
}

std::string ShortestDouble(double v) {
    // Negative zero compares equal to 0.0 as well; to_chars would write it as "-0".
    if (v == 0.0) {
        return "0";
    }
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back exactly, at most 24
    // characters for a double, so the buffer cannot run out.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string NineDigits(float v) {
    if (v == 0.0f) {
        return "0";
    }
    char buf[64];
    // Nine significant digits tell any two floats apart: 0.1f becomes 0.100000001.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    return std::string(buf, r.ptr);
}

std::string Sanitised(std::string_view s) {
    std::string out;
    for (const char c : s) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character without this cast.
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return out;
}

} // namespace kestrin::coeff
