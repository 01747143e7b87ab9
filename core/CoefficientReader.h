#pragma once
// The coefficient file reader as a value: a path (or a byte source) in, the eight stages as
// the reader fills them, the count in use and what to tell the user out. It needs no
// analysis state; CAnalysisState::LoadCoefficients stores a result into its arrays.
//
// The reading: resets all eight stages to pass-through (a0 = 1, the rest 0), then reads up
// to 40 numbers as the C library's "%f" reads a float (in the "C" locale), number n going to
// field n mod 5 (a0 a1 a2 b1 b2) of stage n / 5, widened from float to double. Reading stops
// at the end of the file or at text that is not a number. The count becomes ceil(n / 5), or
// 1 when the file holds no number. Beside the numbers the result says what the reading
// stopped at (the diagnostic, which looks on beyond the stop without changing what is read).
//
// A path that cannot be opened gives CannotOpen and no stages (count 0): whoever holds
// earlier coefficients keeps them. Every other outcome carries all eight stages, a read
// error's the numbers read before the failure.

#include "Biquad.h"
#include "Cascade.h"
#include "CoefficientDiagnostic.h"

#include <array>
#include <string>

namespace kestrin {

inline constexpr int kStageCount = 8;
inline constexpr int kMaxCoefficients = 5 * kStageCount;

enum class CoeffStatus {
    Ok,         // at least one number was read
    CannotOpen, // the path could not be opened; there are no stages
    NoNumber,   // the file holds no number: eight pass-through stages, one stage in use
    ReadError   // reading failed part-way; the numbers before the failure stand
};

struct CoeffLoadResult {
    CoeffStatus status = CoeffStatus::Ok;
    std::string message; // empty for Ok; otherwise "PATH: cause" (FileMessage.h)
    // What the reading met besides the numbers (CoefficientDiagnostic.h), for Ok, NoNumber
    // and ReadError; a warning beside an Ok result when diagnostic.Warns().
    CoeffDiagnostic diagnostic;
    // All eight stages, those after the count included, as the reader leaves them (eight
    // pass-through stages for CannotOpen, which leaves nothing).
    std::array<Biquad, kStageCount> stages = PassThroughStages();
    int count = 0; // stages in use: 1 .. kStageCount, 0 for CannotOpen

    bool Ok() const { return status == CoeffStatus::Ok; }
    // Whether the reading replaced what was held before (anything but CannotOpen).
    bool Read() const { return status != CoeffStatus::CannotOpen; }
    // Stages 0 .. count - 1; requires Read().
    Cascade InUse() const;

    static constexpr std::array<Biquad, kStageCount> PassThroughStages() {
        std::array<Biquad, kStageCount> all{};
        all.fill(Biquad::PassThrough());
        return all;
    }
};

class CByteSource;

// Opens the path as text and reads it; CannotOpen (with the system's reason) when it cannot.
CoeffLoadResult LoadCoefficients(const std::string& path);
// Reads the source to its end or to the 40th number; name is the file's name in messages.
CoeffLoadResult LoadCoefficients(CByteSource& source, const std::string& name);

} // namespace kestrin
