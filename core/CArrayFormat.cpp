/*
 * Reads biquad stages from a C array of numbers and writes stages out as one. Reading works on a
 * copy with comments and preprocessor lines blanked: it counts the lines shaped like stages,
 * narrows the text to the inside of the outermost braces, then walks it token by token with a flag
 * for whether a number may come next. The numbers go with their lines to GroupStages, told by the
 * format which sign the feedback has. Blanking replaces characters one for one, so offsets in the
 * copy still yield the right line for messages.
 */
#include "CArrayFormat.h"

#include "CoefficientTokens.h"

#include <algorithm>

namespace kestrin::coeff {

Attempt ReadCArray(std::string_view text, const Markers& m, CoeffFormat format) {
    Attempt a;
    a.format = format;
    a.marker = m.cmsis || m.cmsisName;
    const bool foreign = m.sox || m.minidsp;

    // Comments and preprocessor lines become blanks; line ends stay, so lines still count.
    std::string clean(text);
    int lineNo = 1;
    bool lineStart = true;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const char c = clean[i];
        if (c == '\n') {
            ++lineNo;
            lineStart = true;
            continue;
        }
        // A '#' counts here when nothing but blanks precedes it on its line. The step back after
        // the blanking lets the loop's own ++i land on the line end, which the branch above must
        // see to count it.
        if (lineStart && c == '#') {
            while (i < clean.size() && clean[i] != '\n') {
                clean[i++] = ' ';
            }
            --i;
            continue;
        }
        if (!IsBlank(c)) {
            lineStart = false;
        }
        if (c == '/' && i + 1 < clean.size() && clean[i + 1] == '/') {
            while (i < clean.size() && clean[i] != '\n') {
                clean[i++] = ' ';
            }
            --i;
        } else if (c == '/' && i + 1 < clean.size() && clean[i + 1] == '*') {
            const std::size_t end = clean.find("*/", i + 2);
            if (end == std::string::npos) {
                Fail(a, At(lineNo) + "unclosed comment", false, foreign);
                return a;
            }
            // Line ends inside the comment are counted here, because i then jumps past them.
            for (std::size_t k = i; k < end + 2; ++k) {
                if (clean[k] == '\n') {
                    ++lineNo;
                } else {
                    clean[k] = ' ';
                }
            }
            i = end + 1;
        }
    }

    // Lines of comma-separated numbers, five to a stage, are this format's shape.
    int shapeLine = 0;
    // Done before the list is checked, so an attempt that fails further down still carries its
    // shape. Braces and semicolons separate tokens: "{1.0f, 0.5f, 0.2f, -1.1f, 0.3f}," gives five
    // and counts once, as does a line of ten numbers.
    for (const std::string_view line : SplitLines(clean)) {
        ++shapeLine;
        const std::vector<std::string_view> toks = SplitAt(line, ", \t\r\v\f{};");
        if (!toks.empty() && toks.size() % 5 == 0 && line.find(',') != std::string_view::npos &&
            std::all_of(toks.begin(), toks.end(),
                        [](std::string_view t) { return IsCNumber(t); })) {
            ++a.shape;
        }
    }

    std::vector<std::size_t> lineEnds; // offsets of the line ends, for line numbers
    for (std::size_t p = clean.find('\n'); p != std::string::npos; p = clean.find('\n', p + 1)) {
        lineEnds.push_back(p);
    }
    const auto lineOf = [&](std::size_t pos) {
        return 1 + static_cast<int>(std::lower_bound(lineEnds.begin(), lineEnds.end(), pos) -
                                    lineEnds.begin());
    };
    std::size_t begin = 0;
    std::size_t end = clean.size();
    const std::size_t open = clean.find('{');
    if (open != std::string::npos) {
        int depth = 0;
        std::size_t closeAt = std::string::npos;
        for (std::size_t i = open; i < clean.size(); ++i) {
            if (clean[i] == '{') {
                ++depth;
            } else if (clean[i] == '}' && --depth == 0) {
                closeAt = i;
                break;
            }
        }
        if (closeAt == std::string::npos) {
            Fail(a, At(lineOf(open)) + "the '{' is never closed", false, foreign);
            return a;
        }
        // One array per text: a second one after the closing brace is refused rather than dropped.
        for (std::size_t i = closeAt + 1; i < clean.size(); ++i) {
            if (!IsSpace(clean[i]) && clean[i] != ';') {
                Fail(a, At(lineOf(i)) + "text after the array: " + Shown(clean.substr(i, 20)), true,
                     foreign);
                return a;
            }
        }
        begin = open + 1;
        end = closeAt;
    } else if (const std::size_t stray = clean.find('}'); stray != std::string::npos) {
        Fail(a, At(lineOf(stray)) + "'}' without '{'", false, foreign);
        return a;
    }

    std::vector<std::pair<CDecimalNumber, int>> numbers;
    bool expectElement = true;
    bool anyElement = false;
    std::size_t i = begin;
    while (i < end) {
        const char c = clean[i];
        // Inner braces are skipped like spaces, so {{1, 2}, {3, 4}} reads the same as {1, 2, 3,
        // 4}.
        if (IsSpace(c) || c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (c == ',') {
            if (expectElement) {
                Fail(a, At(lineOf(i)) + (anyElement ? "two commas in a row" : "a comma first"),
                     false, foreign);
                return a;
            }
            // Nothing checks this flag after the loop, which is what lets a list end in a comma,
            // as WriteCArray's does.
            expectElement = true;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < end && !IsSpace(clean[j]) && clean[j] != ',' && clean[j] != '{' &&
               clean[j] != '}') {
            ++j;
        }
        const std::string_view tok = std::string_view(clean).substr(i, j - i);
        if (!expectElement) {
            Fail(a, At(lineOf(i)) + "no comma before " + Shown(tok), false, foreign);
            return a;
        }
        std::string why;
        const std::optional<CDecimalNumber> d = CNumber(tok, lineOf(i), why);
        if (!d) {
            Fail(a, why, true, foreign);
            return a;
        }
        numbers.emplace_back(*d, lineOf(i));
        expectElement = false;
        anyElement = true;
        i = j;
    }
    GroupStages(a, numbers, format == CoeffFormat::Cmsis, "b0 b1 b2 a1 a2", foreign);
    return a;
}

std::string WriteCArray(CoeffFormat format, std::span<const ConvertedStage> stages,
                        const std::string& from) {
    std::string out;
    std::string safe = from;
    for (std::size_t p = safe.find("*/"); p != std::string::npos; p = safe.find("*/", p)) {
        safe.replace(p, 2, "* /");
    }
    // The comment names the sign, so that the text reads back as what it is.
    const bool cmsis = format == CoeffFormat::Cmsis;
    out += "/* " + std::to_string(stages.size()) +
           (cmsis ? " CMSIS-DSP biquad stages {b0, b1, b2, a1, a2}, feedback negated"
                  : " stages {b0, b1, b2, a1, a2} in the standard sign (a1, a2 as the "
                    "denominator's)") +
           "; converted by kestrin-cli from " + safe + " */\n{\n";
    const float sign = cmsis ? -1.0f : 1.0f;
    for (const ConvertedStage& s : stages) {
        // Adding 0.0f turns a negative zero into +0: with sign -1, a feedback of 0 would otherwise
        // come out as -0. For CMSIS a feedback of -1.8 is written as 1.8.
        const float v[5] = {s.single[0], s.single[1], s.single[2], 0.0f + sign * s.single[3],
                            0.0f + sign * s.single[4]};
        out += "   ";
        for (const float x : v) {
            std::string t = NineDigits(x);
            if (t.find_first_of(".e") == std::string::npos) {
                t += ".0"; // "1f" is no C literal
            }
            out += " " + t + "f,";
        }
        out += '\n';
    }
    out += "}\n";
    return out;
}

} // namespace kestrin::coeff
