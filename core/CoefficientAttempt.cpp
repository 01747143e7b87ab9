/*
 * Turns the numbers a list reader collected into stages, and settles whether the text counts as
 * the reader's format. Readers build sections from groups of five or rows of six and report
 * trouble through Fail, which records a reason in the shared Attempt. Convert comes last: it does
 * nothing once a reason stands, and otherwise checks the sections and rounds them into stages.
 */
#include "CoefficientAttempt.h"

#include "Cascade.h"
#include "CoefficientTokens.h"

#include <cmath>
#include <limits>

namespace kestrin::coeff {

void Fail(Attempt& a, std::string reason, bool lexical, bool foreignMarker) {
    if (a.outcome == Outcome::Error || !a.reason.empty()) {
        return; // the first failure stands
    }
    a.reason = std::move(reason);
    // With shape 3 and no marker, a lexical failure beside a foreign marker gives NotThis; the
    // same failure without that marker gives Error.
    const bool claimed = a.marker || (a.shape > 0 && !(lexical && foreignMarker));
    a.outcome = claimed ? Outcome::Error : Outcome::NotThis;
}

bool Failed(const Attempt& a) {
    return !a.reason.empty();
}

void GroupStages(Attempt& a, const std::vector<std::pair<CDecimalNumber, int>>& numbers,
                 bool negateFeedback, const char* names, bool foreignMarker) {
    // 12 numbers leave 12 % 5 = 2 and fail; an empty list passes and adds no section, which
    // Convert then reports as NotThis.
    if (numbers.size() % 5 != 0) {
        Fail(a,
             std::to_string(numbers.size()) + " numbers: the last stage has " +
                 std::to_string(numbers.size() % 5) + " of its five (" + names + ")",
             false, foreignMarker);
        return;
    }
    for (std::size_t i = 0; i < numbers.size(); i += 5) {
        WrittenSection s;
        for (std::size_t k = 0; k < 5; ++k) {
            s.v[k] = numbers[i + k].first;
        }
        if (negateFeedback) {
            // The cascade subtracts its b1 and b2 terms, so feedback written to be added changes
            // sign here.
            s.v[3] = s.v[3].Negated();
            s.v[4] = s.v[4].Negated();
        }
        s.line = numbers[i].second;
        a.sections.push_back(std::move(s));
    }
}

WrittenSection FromSixNumbers(const CDecimalNumber* n, int line) {
    WrittenSection s;
    // n[3] is skipped because it is the divisor, kept in lead; the division waits for Convert.
    s.v = {n[0], n[1], n[2], n[4], n[5]};
    s.lead = n[3];
    s.line = line;
    return s;
}

void Convert(Attempt& a) {
    if (Failed(a)) {
        return;
    }
    if (a.sections.empty()) {
        a.outcome = Outcome::NotThis;
        a.reason = "holds no section";
        return;
    }
    // Set before the checks so that each early return below leaves an Error; stages converted
    // before a failing section stay in the list, so only Ok means it is whole.
    a.outcome = Outcome::Error;
    // A Kestrin file holds what the window's reader takes; the other formats are read into
    // cascades of up to Cascade::kMaxSections.
    const std::size_t limit = a.format == CoeffFormat::Kestrin
                                  ? static_cast<std::size_t>(kStageCount)
                                  : Cascade::kMaxSections;
    if (a.sections.size() > limit) {
        a.reason = std::to_string(a.sections.size()) + " sections: " +
                   (a.format == CoeffFormat::Kestrin ? "a Kestrin file holds" : "Kestrin holds") +
                   " at most " + std::to_string(limit) + "; nothing converted";
        return;
    }
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        const WrittenSection& s = a.sections[i];
        const std::string which = At(s.line) + "section " + std::to_string(i + 1);
        if (s.designed) {
            // Computed in double: each value rounded once more, to the nearest float.
            const Biquad& b = *s.designed;
            const double v[5] = {b.a0, b.a1, b.a2, b.b1, b.b2};
            // This is 2^128 - 2^103, the first magnitude that rounds to infinity instead of to the
            // largest float.
            const double top = static_cast<double>(std::numeric_limits<float>::max()) +
                               std::ldexp(1.0, 103); // half a float's spacing above its max
            ConvertedStage out;
            out.line = s.line;
            out.exact = b;
            for (int k = 0; k < 5; ++k) {
                // Written as a negated less-than so that a NaN is refused too.
                if (!(std::fabs(v[k]) < top)) {
                    a.reason = which + ": a coefficient lies beyond the range of 32-bit floats";
                    return;
                }
                out.single[k] = static_cast<float>(v[k]);
            }
            a.stages.push_back(out);
            continue;
        }
        if (s.lead.IsZero()) {
            a.reason = which + " has a0 = 0: its transfer function is not defined";
            return;
        }
        ConvertedStage out;
        out.line = s.line;
        double exact[5];
        for (std::size_t k = 0; k < 5; ++k) {
            // Float and double each come from the written decimals; narrowing the double would
            // round twice.
            const std::optional<float> f = NearestFloat(s.v[k], s.lead);
            const std::optional<double> d = NearestDouble(s.v[k], s.lead);
            if (!f || !d) {
                a.reason = which + ": a coefficient lies beyond the range of 32-bit floats";
                return;
            }
            out.single[k] = *f;
            exact[k] = *d;
        }
        out.exact = {exact[0], exact[1], exact[2], exact[3], exact[4]};
        a.stages.push_back(out);
    }
    a.outcome = Outcome::Ok;
}

} // namespace kestrin::coeff
