/*
 * Reads numbers into one flat list, each with its line number, and leaves it to GroupStages to
 * form stages; writing puts one stage on each line.
 */
#include "KestrinTextFormat.h"

#include "CoefficientTokens.h"

namespace kestrin::coeff {

Attempt ReadKestrin(std::string_view text, const Markers& m) {
    Attempt a;
    a.format = CoeffFormat::Kestrin;
    // Set by any other format's marker and handed on with the failure or the grouping.
    const bool foreign = m.sox || m.minidsp || m.cmsis || m.cmsisName || m.code;
    std::vector<std::pair<CDecimalNumber, int>> numbers;
    std::string failure;
    int lineNo = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNo;
        int onLine = 0;
        bool stop = false;
        for (const std::string_view tok : SplitAt(line, " \t\r\v\f")) {
            if (tok.front() == '#') {
                stop = true; // the reader stops here too
                break;
            }
            std::string reason;
            const std::optional<CDecimalNumber> d = Number(tok, lineNo, reason);
            if (!d) {
                if (failure.empty()) {
                    failure = reason;
                }
                stop = true;
                break;
            }
            numbers.emplace_back(*d, lineNo);
            ++onLine;
        }
        // Only a line of exactly five numbers counts towards the shape; a comment after them does
        // no harm, a sixth number does.
        if (onLine == 5 && failure.empty()) {
            ++a.shape;
        }
        if (stop) {
            break;
        }
    }
    // One unreadable token fails the whole attempt: the numbers gathered before it are not
    // grouped.
    if (!failure.empty()) {
        Fail(a, failure, true, foreign);
        return a;
    }
    GroupStages(a, numbers, false, "a0 a1 a2 b1 b2", foreign);
    return a;
}

std::string WriteKestrin(std::span<const ConvertedStage> stages, const std::string& from) {
    std::string out;
    for (const ConvertedStage& s : stages) {
        for (int k = 0; k < 5; ++k) {
            out += (k == 0 ? "" : " ") + NineDigits(s.single[k]);
        }
        out += '\n';
    }
    // The comment goes last because reading stops at its '#'; placed first, it would hide every
    // stage.
    out += "# converted by kestrin-cli from " + from + "\n";
    return out;
}

} // namespace kestrin::coeff
