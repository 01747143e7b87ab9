/*
 * Collects the characters of one float into a string and lets strtof_l turn that text into the
 * value. ScanFloat skips white space, takes a sign, then branches to nan, inf or a digit loop,
 * reading one character ahead. The collecting decides where the reader stops; Convert decides the
 * value and may use only the front of the text.
 */
#include "FloatScanner.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kestrin {
namespace {

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsXDigit(int c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int ToLower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// A "C" locale object made once: strtof_l then ignores whatever setlocale() has done,
// which Qt does from the environment when its application object starts.
locale_t CLocale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Matches the rest of a keyword after its first letter; false leaves the reading stopped
// at the mismatch, as the library does.
bool MatchRest(CCharReader& in, std::string& text, const char* rest) {
    for (const char* p = rest; *p != '\0'; ++p) {
        const int c = in.Get();
        if (c < 0 || ToLower(c) != *p) {
            return false;
        }
        text.push_back(static_cast<char>(c));
    }
    return true;
}

ScanResult Convert(const std::string& text) {
    char* end = nullptr;
    const float value = ::strtof_l(text.c_str(), &end, CLocale());
    // Text such as "." or "-." gets past the length test in ScanFloat and is turned down here. A
    // tail that strtof_l cannot use is dropped: "1e+" gives 1.
    if (end == text.c_str()) {
        return {ScanStatus::NotANumber, 0.0f};
    }
    return {ScanStatus::Value, value};
}

} // namespace

ScanResult ScanFloat(CCharReader& in) {
    int c = in.Get();
    while (IsSpace(c)) {
        c = in.Get();
    }
    if (c < 0) {
        return {ScanStatus::EndOfInput, 0.0f};
    }

    std::string text;
    bool gotSign = false;
    if (c == '-' || c == '+') {
        gotSign = true;
        text.push_back(static_cast<char>(c));
        c = in.Get();
        if (c < 0) {
            return {ScanStatus::NotANumber, 0.0f};
        }
    }

    if (ToLower(c) == 'n') {
        text.push_back(static_cast<char>(c));
        if (!MatchRest(in, text, "an")) {
            return {ScanStatus::NotANumber, 0.0f};
        }
        return Convert(text);
    }
    if (ToLower(c) == 'i') {
        text.push_back(static_cast<char>(c));
        if (!MatchRest(in, text, "nf")) {
            return {ScanStatus::NotANumber, 0.0f};
        }
        c = in.Get();
        // An i here commits to the long form: "infix" fails at the x instead of giving infinity
        // with "ix" left over.
        if (ToLower(c) == 'i') {
            text.push_back(static_cast<char>(c));
            if (!MatchRest(in, text, "nity")) {
                return {ScanStatus::NotANumber, 0.0f};
            }
        } else {
            in.Unget(c);
        }
        return Convert(text);
    }

    char expChar = 'e';
    bool hex = false;
    bool gotDigit = false;
    bool gotDot = false;
    bool gotE = false;
    if (c == '0') {
        text.push_back('0');
        c = in.Get();
        if (ToLower(c) == 'x') {
            text.push_back(static_cast<char>(c));
            hex = true;
            expChar = 'p';
            c = in.Get();
        } else {
            // The zero counts as a digit, so "0e5" may go on to an exponent; after "0x" a further
            // digit has to come first.
            gotDigit = true;
        }
    }

    for (;;) {
        // In hex, e is a digit and p opens the exponent, whose own digits are decimal.
        if (IsDigit(c) || (!gotE && hex && IsXDigit(c))) {
            text.push_back(static_cast<char>(c));
            gotDigit = true;
        } else if (gotE && text.back() == expChar && (c == '-' || c == '+')) {
            // A sign fits only right behind the exponent letter: "1e-5" is taken whole, "1e5-3"
            // stops before the minus.
            text.push_back(static_cast<char>(c));
        } else if (gotDigit && !gotE && ToLower(c) == expChar) {
            // Stored in lower case even for E or P, because the sign test compares text.back()
            // with expChar.
            text.push_back(expChar);
            gotE = gotDot = true;
        } else if (!gotDot && c == '.') {
            text.push_back('.');
            gotDot = true;
        } else {
            // c can be negative here, as after a lone "0" that ends the input.
            in.Unget(c);
            break;
        }
        c = in.Get();
        if (c < 0) {
            break;
        }
    }

    const std::size_t signLen = gotSign ? 1 : 0;
    if (text.size() == signLen || (hex && text.size() == 2 + signLen)) {
        return {ScanStatus::NotANumber, 0.0f};
    }
    return Convert(text);
}

} // namespace kestrin
