/*
 * Turns what the coefficient reader noticed into the one-line warning. CoeffDiagnostic::Warns
 * decides whether there is one, the stop reason picks the wording, and the helpers add the count
 * and the stage left incomplete.
 */
#include "CoefficientDiagnostic.h"

#include "AnalysisState.h"
#include "PrintableText.h"

namespace kestrin {

namespace {

std::string Count(int n) {
    return std::to_string(n) + (n == 1 ? " number" : " numbers");
}

// "; stage 4 lacks 2 of its five (kept pass-through)" for a count that fills no whole
// number of stages, nothing otherwise.
std::string IncompleteStage(int n) {
    // Zero counts as whole too, so nothing is added for it. For 18 numbers, 18 / 5 + 1 names stage
    // 4 and 5 - 18 % 5 says it lacks 2.
    if (n % 5 == 0) {
        return {};
    }
    return ", not a multiple of five: stage " + std::to_string(n / 5 + 1) + " lacks " +
           std::to_string(5 - n % 5) + " of its five (kept pass-through)";
}

} // namespace

std::string CoeffDiagnostic::QuotedText() const {
    return '"' + PrintableText(text) + (cut ? "\"..." : "\"");
}

std::string CoeffWarningReason(const CoeffDiagnostic& d) {
    if (!d.Warns()) {
        return {};
    }
    const std::string line = "line " + std::to_string(d.line) + ": ";
    switch (d.stop) {
    case CoeffStop::Text: {
        std::string why = line + "reading stopped at " + d.QuotedText() + ", which is not a number";
        if (d.numbers > 0) {
            why += "; " + Count(d.numbers) + " read" + IncompleteStage(d.numbers);
        }
        return why + "; " + std::string(kForeignCoefficientsAdvice);
    }
    case CoeffStop::Limit:
        return line + "reading stopped after " + Count(kMaxCoefficients) + " (" +
               std::to_string(kStageCount) + " stages, the most there is room for); " +
               d.QuotedText() + " and what follows are not read";
    case CoeffStop::End:
        // Warns() lets this case through only for a count that is no multiple of five, so
        // IncompleteStage has something to say below.
        break;
    }
    return Count(d.numbers) + " read" + IncompleteStage(d.numbers) + "; the last one is on line " +
           std::to_string(d.line) + "; " + std::string(kForeignCoefficientsAdvice);
}

} // namespace kestrin
