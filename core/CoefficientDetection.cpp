#include "CoefficientDetection.h"

#include "ArrayLiteral.h"
#include "CoefficientReaders.h"
#include "CoefficientTokens.h"
#include "MiniDspFormat.h"
#include "ParametricEqFormat.h"
#include "ShellWords.h"
#include "SoxEffect.h"
#include "SoxFormat.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {

namespace coeff {

Markers FindMarkers(std::string_view text) {
    Markers m;
    // sox: the word "biquad" before a number, or a command line of SoX's programs. A
    // comment that merely mentions biquads is no sign.
    std::vector<ShellToken> words;
    std::string unused;
    ShellWords(text, words, unused);
    m.sox = !words.empty() && IsSoxProgram(words.front().text);
    for (std::size_t i = 0; i + 1 < words.size() && !m.sox; ++i) {
        m.sox = words[i].text == "biquad" && CDecimalNumber::Parse(words[i + 1].text);
        // A named filter effect and its first argument (a number, a k frequency, an option).
        const std::string& next = words[i + 1].text;
        m.sox = m.sox || (IsSoxFilterEffect(words[i].text) && !next.empty() &&
                          (IsDigit(next[0]) || next[0] == '-' || next[0] == '+' || next[0] == '.'));
    }
    // minidsp: a "biquadN" heading, or one of its keys given a number.
    for (const std::string_view line : SplitLines(text)) {
        for (const std::string_view item : SplitAt(line, ",;")) {
            const std::string_view t = Trim(item);
            const std::size_t eq = t.find('=');
            if (IsMiniDspHeading(t) ||
                (eq != std::string_view::npos && MiniDspKey(t.substr(0, eq)) >= 0 &&
                 CDecimalNumber::Parse(Trim(t.substr(eq + 1))))) {
                m.minidsp = true;
            }
        }
    }
    // A C array: a brace opening numbers, a C comment or preprocessor line, or a number with
    // a C suffix. Braces alone are no sign (Python and YAML have them too).
    m.cmsis = text.find("/*") != std::string_view::npos;
    for (const std::string_view line : SplitLines(text)) {
        const std::string_view t = Trim(line);
        m.cmsis =
            m.cmsis || t.starts_with("//") || t.starts_with("#define") || t.starts_with("#include");
    }
    for (std::size_t open = text.find('{'); open != std::string_view::npos && !m.cmsis;
         open = text.find('{', open + 1)) {
        std::size_t i = open;
        while (i < text.size() && (IsSpace(text[i]) || text[i] == '{')) {
            ++i;
        }
        std::size_t j = i;
        while (j < text.size() && !IsSpace(text[j]) && text[j] != ',' && text[j] != '}') {
            ++j;
        }
        m.cmsis = j > i && IsCNumber(text.substr(i, j - i));
    }
    // CMSIS-DSP itself: its function and type names, its coefficient member, its name.
    const std::string lower = LowerCopy(text);
    for (const char* name :
         {"cmsis", "arm_biquad", "pcoeffs", "arm_math", "float32_t", "q31_t", "q15_t"}) {
        m.cmsisName = m.cmsisName || lower.find(name) != std::string::npos;
    }
    m.code = HasArrayLiteralMarker(text);
    if (!m.cmsis) {
        for (const std::string_view tok : SplitAt(text, ", \t\r\n\v\f;")) {
            bool suffixed = false;
            if (IsCNumber(tok, &suffixed) && suffixed) {
                m.cmsis = true;
                break;
            }
        }
    }
    return m;
}

CoeffTextResult RecogniseCoefficientText(std::string_view text, const Markers& m,
                                         std::optional<double> fs) {
    CoeffTextResult r;
    // A configuration file's marks are its own: no coefficient list has them.
    if (const std::optional<CoeffFormat> config = ConfigurationFormatOf(text)) {
        return ReadConfiguration(*config, text, fs);
    }
    std::vector<Attempt> ok;
    std::vector<Attempt> errors;
    if (HasParametricEqMarker(text)) {
        // Its own lines mark parametric EQ text; it is taken as that unless another format
        // reads the very same text as well.
        for (const CoeffFormat f : kCoeffFormats) {
            if (f == CoeffFormat::Peq) {
                continue;
            }
            if (Attempt a = ReadAs(f, text, m, fs); a.outcome == Outcome::Ok) {
                r.reason = std::string("fits more than one format (peq, ") + CoeffFormatName(f) +
                           "): say which with --from";
                r.ambiguous = true;
                return r;
            }
        }
        return ReadParametric(text, fs);
    }
    for (const CoeffFormat f : kCoeffFormats) {
        // Only CMSIS-DSP's own names tell a C array's feedback sign; with them the
        // standard-sign reading steps aside.
        if (f == CoeffFormat::Peq || f == CoeffFormat::CamillaDsp || f == CoeffFormat::MiniDspXml ||
            (f == CoeffFormat::CBiquad && m.cmsisName)) {
            continue;
        }
        Attempt a = ReadAs(f, text, m, fs);
        if (a.outcome == Outcome::Ok) {
            ok.push_back(std::move(a));
        } else if (a.outcome == Outcome::Error) {
            errors.push_back(std::move(a));
        }
    }
    const auto isC = [](const Attempt& a) {
        return a.format == CoeffFormat::Cmsis || a.format == CoeffFormat::CBiquad;
    };
    if (std::count_if(ok.begin(), ok.end(), isC) == 2) {
        r.reason = "a C array of five-number stages {b0, b1, b2, a1, a2} without a sign of "
                   "CMSIS-DSP (an arm_biquad_ name, pCoeffs, float32_t, a CMSIS comment): the "
                   "sign of its feedback cannot be told; say which with --from cmsis (a1, a2 "
                   "negated) or --from c-biquad (the standard sign, as Teensy's and most "
                   "designs')";
        r.ambiguous = true;
        return r;
    }
    // Both C readings fail alike: one message for the two.
    const bool bothC = std::count_if(errors.begin(), errors.end(), isC) == 2;
    if (bothC) {
        errors.erase(std::find_if(errors.begin(), errors.end(), [](const Attempt& a) {
            return a.format == CoeffFormat::CBiquad;
        }));
    }
    const auto shownName = [&](const Attempt& a) {
        return std::string(bothC && a.format == CoeffFormat::Cmsis ? "cmsis or c-biquad"
                                                                   : CoeffFormatName(a.format));
    };
    const auto names = [](const std::vector<Attempt>& list) {
        std::string s;
        for (const Attempt& a : list) {
            s += (s.empty() ? "" : ", ") + std::string(CoeffFormatName(a.format));
        }
        return s;
    };
    if (ok.size() >= 2) {
        r.reason = "fits more than one format (" + names(ok) + "): say which with --from";
        r.ambiguous = true;
        return r;
    }
    // The text looks at least as much like another format that finds an error in it.
    const auto key = [](const Attempt& a) { return std::pair(a.marker, a.shape); };
    if (ok.size() == 1) {
        for (const Attempt& e : errors) {
            if (key(e) >= key(ok[0])) {
                r.reason = "reads as " + std::string(CoeffFormatName(ok[0].format)) +
                           ", but could be " + shownName(e) + " with an error (" + e.reason +
                           "): say which with --from";
                r.ambiguous = true;
                return r;
            }
        }
    }
    if (ok.size() == 1) {
        r.status = CoeffTextStatus::Ok;
        r.format = ok[0].format;
        r.stages = std::move(ok[0].stages);
        r.warnings = std::move(ok[0].warnings);
        r.rate = ok[0].rate;
        return r;
    }
    if (errors.empty()) {
        // No format's own sign is there: name none of them as the culprit.
        std::string all;
        for (const CoeffFormat f : kCoeffFormats) {
            all += (all.empty() ? "" : ", ") + std::string(CoeffFormatName(f));
        }
        r.reason = "not coefficients in any of the formats " + all + ": name one with --from";
        return r;
    }
    // The format the text looks most like: its own sign first, then more lines of its shape.
    const auto best =
        std::max_element(errors.begin(), errors.end(),
                         [&](const Attempt& x, const Attempt& y) { return key(x) < key(y); });
    std::vector<Attempt> top;
    for (Attempt& a : errors) {
        if (key(a) == key(*best)) {
            top.push_back(std::move(a));
        }
    }
    r.format = top[0].format;
    if (top.size() == 1 && top[0].needsRate) {
        return NeedsSampleRate(top[0].format, top[0].reason);
    }
    for (const Attempt& a : top) {
        r.reason += (r.reason.empty() ? "" : "; ") + shownName(a) + ": " + a.reason;
    }
    if (top.size() > 1) {
        r.reason += "; say which with --from";
        r.ambiguous = true;
    }
    return r;
}

} // namespace coeff

std::optional<CoeffFormat> ConfigurationFormatOf(std::string_view text) {
    std::string_view t = text;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") {
        t.remove_prefix(3);
    }
    const std::size_t first = t.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && t[first] == '<' &&
        t.find("<setting") != std::string_view::npos) {
        return CoeffFormat::MiniDspXml;
    }
    // CamillaDSP's top-level keys, at the start of a line.
    for (const std::string_view key : {"filters:", "pipeline:", "devices:", "mixers:"}) {
        for (std::size_t p = t.find(key); p != std::string_view::npos; p = t.find(key, p + 1)) {
            if (p == 0 || t[p - 1] == '\n') {
                return CoeffFormat::CamillaDsp;
            }
        }
    }
    return std::nullopt;
}

} // namespace kestrin
