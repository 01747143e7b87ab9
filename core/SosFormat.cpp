/*
 * Turns rows of six plain numbers into sections and writes converted stages back in the same
 * layout. The reader goes on through the text after an error but keeps the first failure. It
 * reports that failure once at the end, after dropping the sections gathered so far.
 */
#include "SosFormat.h"

#include "CoefficientTokens.h"

namespace kestrin::coeff {

Attempt ReadSos(std::string_view text, const Markers& m) {
    Attempt a;
    a.format = CoeffFormat::Sos;
    const bool foreign = m.sox || m.minidsp || m.cmsis || m.cmsisName || m.code;
    std::string failure;
    bool lexical = false;
    int lineNo = 0;
    for (std::string_view line : SplitLines(text)) {
        ++lineNo;
        const std::size_t comment = line.find_first_of("#%");
        if (comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        std::vector<CDecimalNumber> row;
        bool bad = false;
        for (const std::string_view tok : SplitAt(line, ",; \t\r\v\f")) {
            std::string reason;
            const std::optional<CDecimalNumber> d = Number(tok, lineNo, reason);
            if (!d) {
                if (failure.empty()) {
                    failure = reason;
                    lexical = true;
                }
                bad = true;
                break;
            }
            row.push_back(*d);
        }
        // A bad line does not stop the reading: later whole rows still count towards the shape.
        if (bad) {
            continue;
        }
        // A blank or comment-only line has 0 numbers and passes, adding nothing; 12 numbers make
        // two sections but one line of shape; 7 are an error.
        if (row.size() % 6 != 0) {
            if (failure.empty()) {
                failure = At(lineNo) + std::to_string(row.size()) +
                          " numbers; a row holds six (b0 b1 b2 a0 a1 a2)";
            }
            continue;
        }
        if (!row.empty()) {
            ++a.shape;
        }
        for (std::size_t i = 0; i < row.size(); i += 6) {
            a.sections.push_back(FromSixNumbers(&row[i], lineNo));
        }
    }
    if (!failure.empty()) {
        a.sections.clear();
        Fail(a, failure, lexical, foreign);
    }
    return a;
}

std::string WriteSos(std::span<const ConvertedStage> stages, const std::string& from) {
    std::string out;
    out += "# b0 b1 b2 a0 a1 a2, one section a row; converted by kestrin-cli from " + from + "\n";
    for (const ConvertedStage& s : stages) {
        // Biquad calls its feedforward part a0 a1 a2 and its feedback part b1 b2, the reverse of
        // the row's names, so a0 goes into the b0 column and b1 into the a1 column.
        const Biquad& c = s.exact;
        out += ShortestDouble(c.a0) + ' ' + ShortestDouble(c.a1) + ' ' + ShortestDouble(c.a2) +
               " 1 " + ShortestDouble(c.b1) + ' ' + ShortestDouble(c.b2) + '\n';
    }
    return out;
}

} // namespace kestrin::coeff
