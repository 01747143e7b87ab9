/*
 * Turns the one array found by the array parser into filter stages, or into a single refusal that
 * names the line where one is known. Checks run from the whole text down to the single row, so the
 * conversion loop can count on one array with at least one row and no more than the cascade holds.
 * Stages gather in a local result whose status becomes Ok only after the last row, so a bad row
 * discards those converted before it.
 */
#include "BracketSosFormat.h"

#include "ArrayLiteral.h"
#include "Cascade.h"
#include "DecimalNumber.h"
#include "PolynomialFormat.h"

#include <algorithm>
#include <string>

namespace kestrin {
namespace {

std::string At(int line) {
    return "line " + std::to_string(line) + ": ";
}

CoeffTextResult Refused(std::string reason) {
    CoeffTextResult r;
    r.format = CoeffFormat::SosLiteral;
    r.reason = std::move(reason);
    return r;
}

} // namespace

CoeffTextResult ParseBracketSos(std::string_view text, bool* recognised) {
    const ArrayLiteralText parsed = ParseArrayLiterals(text);
    const bool named =
        std::any_of(parsed.statements.begin(), parsed.statements.end(),
                    [](const ArrayStatement& s) { return IsPolynomialName(s.name); });
    // Set ahead of every return, so the caller gets an answer with refusals too. Polynomial names
    // outweigh a numpy call.
    if (recognised != nullptr) {
        // A numpy call marks code even where the rest fails to parse.
        *recognised = !named && ((parsed.ok && !parsed.statements.empty()) ||
                                 text.find("np.array(") != std::string_view::npos ||
                                 text.find("numpy.array(") != std::string_view::npos);
    }
    if (!parsed.ok) {
        return Refused(parsed.reason);
    }
    if (named) {
        return Refused("arrays named as polynomials (b, a): these are read with --from ba");
    }
    if (parsed.statements.empty()) {
        return Refused("holds no array");
    }
    if (parsed.statements.size() > 1) {
        return Refused(At(parsed.statements[1].line) +
                       "a second array; the text holds one array of sections");
    }
    const ArrayStatement& st = parsed.statements.front();
    if (st.rows.empty()) {
        return Refused(At(st.line) + "the array is empty");
    }
    if (st.rows.size() > Cascade::kMaxSections) {
        return Refused(std::to_string(st.rows.size()) + " sections: Kestrin holds at most " +
                       std::to_string(Cascade::kMaxSections) + "; nothing converted");
    }
    CoeffTextResult r;
    r.format = CoeffFormat::SosLiteral;
    for (std::size_t i = 0; i < st.rows.size(); ++i) {
        const std::vector<CDecimalNumber>& row = st.rows[i];
        const int line = st.rowLines[i];
        const std::string which = At(line) + "section " + std::to_string(i + 1);
        if (row.size() != 6) {
            return Refused(At(line) + "row " + std::to_string(i + 1) + " holds " +
                           std::to_string(row.size()) +
                           " numbers; a row holds six (b0 b1 b2 a0 a1 a2)");
        }
        // Must come before the conversions, which all divide by row[3].
        if (row[3].IsZero()) {
            return Refused(which + " has a0 = 0: its transfer function is not defined");
        }
        // Skips row[3], the divisor, leaving the order of Biquad's a0, a1, a2, b1, b2. The row 2 4
        // 2 2 -1 0.5 gives 1, 2, 1, -0.5, 0.25.
        const CDecimalNumber* v[5] = {&row[0], &row[1], &row[2], &row[4], &row[5]};
        ConvertedStage out;
        out.line = line;
        double exact[5];
        for (int k = 0; k < 5; ++k) {
            // Float and double are each rounded from the decimals; taking one from the other could
            // round twice.
            const std::optional<float> f = NearestFloat(*v[k], row[3]);
            const std::optional<double> d = NearestDouble(*v[k], row[3]);
            if (!f || !d) {
                return Refused(which + ": a coefficient lies beyond the range of 32-bit floats");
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

} // namespace kestrin
