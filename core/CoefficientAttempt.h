#pragma once
// What one list format's reader makes of a text, and the steps the readers share. A reader
// takes the text apart into sections as written (exact decimals, in Kestrin's signs, not yet
// divided by their leading denominator coefficient) and ends in one of three outcomes: Ok,
// the text is this format's; Error, it is this format's but wrong (reason says why); NotThis,
// it is not this format at all. Convert then turns the sections into Kestrin's stages with
// the checks CoefficientFormat.h lists (the count, a0 = 0, float range), each value rounded
// once. Recognition (CoefficientDetection.h) weighs the outcomes of all the readers by their
// marker and shape.

#include "Biquad.h"
#include "CoefficientFormat.h"
#include "DecimalNumber.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::coeff {

// A section's text as written, the decimal numbers exactly, already in Kestrin's convention
// (signs flipped where the format wants it) but not yet divided by lead, the leading
// denominator coefficient: what becomes a Biquad once it is rounded.
struct WrittenSection {
    std::array<CDecimalNumber, 5> v; // a0 a1 a2 b1 b2
    CDecimalNumber lead = CDecimalNumber::One();
    int line = 0;
    std::optional<Biquad> designed; // a section computed from frequencies, v and lead unused
};

enum class Outcome { Ok, Error, NotThis };

// What one format's reader made of the text.
struct Attempt {
    CoeffFormat format = CoeffFormat::Kestrin;
    Outcome outcome = Outcome::NotThis;
    std::vector<WrittenSection> sections;
    std::vector<ConvertedStage> stages;
    std::string reason;
    bool marker = false;               // the text carries a sign of this format of its own
    int shape = 0;                     // lines shaped as this format's unit
    bool needsRate = false;            // refused only for want of a sampling frequency
    std::vector<std::string> warnings; // what an Ok reading wants told (CoeffTextResult)
    std::optional<double> rate;        // the rate the sections were designed at, if any
};

// Which formats' own signs the text carries; a plain number format does not claim a text
// with a word in it when another format's sign is there.
struct Markers {
    bool sox = false;
    bool minidsp = false;
    bool cmsis = false;     // C syntax around the numbers: either sign of C array
    bool cmsisName = false; // a name only CMSIS-DSP code carries: the feedback is negated
    bool code = false;      // brackets or an array call: code arrays
};

// The end of a reader's pass: a failure is this format's error when the text carries the
// format's own sign, or when it has lines of the format's shape and the failure is not a
// word (lexical) that another format's sign (foreignMarker) explains; otherwise the text is
// not of this format. The first failure stands.
void Fail(Attempt& a, std::string reason, bool lexical, bool foreignMarker);
bool Failed(const Attempt& a);

// Five numbers (each with its line) to a section, in file order; b1 and b2 negated when
// negateFeedback. A count that is no multiple of five fails, naming the five (names).
void GroupStages(Attempt& a, const std::vector<std::pair<CDecimalNumber, int>>& numbers,
                 bool negateFeedback, const char* names, bool foreignMarker);
// A row b0 b1 b2 a0 a1 a2 (six numbers at n) with Kestrin's signs.
WrittenSection FromSixNumbers(const CDecimalNumber* n, int line);

// The content checks once a reader has taken the text apart, and the rounding: a count
// Kestrin can hold, a0 not zero, values that survive the division. No section is NotThis.
void Convert(Attempt& a);

} // namespace kestrin::coeff
