#pragma once
// Biquad coefficients in the text formats of the tools people design filters with, read into
// Kestrin's stages and written back out.
//
// Conventions (Kestrin's stage is (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2)):
// - kestrin: a0 a1 a2 b1 b2 per stage, white-space separated, as the coefficient reader takes
//   them. Reading stops at a '#' (the comment this unit writes after the numbers); any other
//   text that is not a number is refused, where the window would silently stop there.
// - sos: rows b0 b1 b2 a0 a1 a2 (b the numerator, the signs as Kestrin's), numbers separated
//   by commas, semicolons, blanks or tabs; text from '#' or '%' to the end of a line is a
//   comment. A line may hold several rows (a multiple of six numbers).
// - sox: a chain of SoX "biquad b0 b1 b2 a0 a1 a2" effects, optionally as a whole "sox ..."
//   (or "play", "rec") command line whose options and file names before the first effect are
//   passed over; quotes, '#' comments and backslash line continuations as a shell has them.
//   The filter effects given by frequencies (equalizer, bass, treble, lowpass, highpass,
//   bandpass, bandreject, allpass; SoxEffect.h) are computed at the sampling frequency: the
//   first "-r RATE" / "--rate RATE" option of the command line (given before the input
//   file, the rate SoX runs the effects at; a different rate from the caller gives a
//   warning), else the one the caller gives (--fs), else the text is refused with
//   NeedsSampleRate. Any other effect (rate included: the effects after
//   it would run at another rate) is refused with its name.
// - minidsp: "biquadN," headings, each followed by b0=, b1=, b2=, a1=, a2= (any order, each
//   once), items separated by commas and line ends; a1 and a2 have the opposite sign of b1, b2.
// - cmsis: the numbers of a C array, {b0, b1, b2, a1, a2} per stage, a1 and a2 of the
//   opposite sign of b1, b2 (the feedback of a direct-form-I cascade written as additions);
//   C comments, preprocessor lines and the declaration before the '{' are passed over;
//   numbers may carry an f or L suffix; without braces the text is the list alone.
// - c-biquad: the same C array in the standard sign, {b0, b1, b2, a1, a2} with a1, a2 the
//   denominator's (Teensy's setCoefficients, most design tools' output).
// - sos-literal: sos rows as code arrays, Python lists, numpy arrays, MATLAB/Octave
//   matrices (BracketSosFormat.h). It cannot be written.
// - ba: b and a polynomials of any order, factored into sections as scipy's tf2sos does
//   (PolynomialFormat.h). It cannot be written.
// - peq: parametric EQ text of Equalizer APO, AutoEQ and REW (ParametricEqFormat.h), computed
//   at the sampling frequency the caller gives; without one, NeedsSampleRate. It cannot be
//   written (CoeffFormatWritable).
// - camilladsp: a CamillaDSP YAML configuration, read by CamillaDspFormat.h (here at
//   the file's samplerate or the caller's fs, channel 0 of the pipeline; its warnings, a
//   different caller's rate among them, come in the result's warnings). Written as Free
//   biquads and a pipeline.
// - minidsp-xml: a miniDSP XML configuration, read by MiniDspXmlFormat.h (the one channel in
//   use). Written as the filter elements of a setting document only (PEQ_1_1, ...), which
//   Kestrin reads back; the plug-ins want a whole configuration of their device.
//
// Every value is taken exactly as written. A section whose leading denominator coefficient a0
// is not 1 (sos, sox) is divided through by it exactly, and each value is rounded once: to
// the nearest float for Kestrin (single) and to the nearest double (exact). A zero result is
// +0. Sections computed from frequencies hold the doubles the formulas give, each rounded
// once to the nearest float. Refused: a0 = 0, more than CoeffFormatMaxSections sections
// (kStageCount for a Kestrin file, Cascade::kMaxSections for the others), no section, a
// truncated row or stage, any text that is not part of the format, a value beyond float
// range once divided. A UTF-8 byte-order mark at the start is passed over.
//
// Recognising the format (no format given) never guesses between conventions that give
// different filters. A C array is cmsis only where the text carries one of CMSIS-DSP's own
// names (an arm_biquad_ function, arm_math, pCoeffs, float32_t, q31_t, q15_t, the word
// CMSIS in any case); without one, a C array (or a bare comma-separated list) of five-number
// stages is refused, naming --from cmsis and --from c-biquad; c-biquad is never recognised.
// A brace alone is no sign of a C array (Python and YAML have them): it must open a number,
// or the text must have a C comment, a #define or #include line, or a number with a suffix.
//
// A text with the marks of a configuration (ConfigurationFormatOf) is that configuration,
// however it reads. Otherwise each other format's reader runs on the text. When
// exactly one accepts it and no other format finds an error in what looks like its own
// text, that one is used; when several accept it (or one accepts it and another finds an
// error) the text is ambiguous and refused with a request to name the format. When none
// accepts it, the error of the format the text most looks like is reported (when no format
// has a sign of its own or lines of its shape there, none is named and every format is
// listed): a format with
// a marker of its own (the word "biquad", "b0=" items, braces, C comments or number
// suffixes) before the plain number formats, then the one with more lines of its shape
// (five numbers for kestrin and cmsis, six for sos). Text with a line of parametric EQ's own
// ("Filter N: ON ...", "Preamp: ...", REW's heading) is peq unless another format reads it
// too (then it is ambiguous).
//
// Each list format has a file of its own with its reader and its writer (KestrinTextFormat.h,
// SosFormat.h, SoxFormat.h, MiniDspFormat.h, CArrayFormat.h), recognition is
// CoefficientDetection.h, and what a converted filter is warned of ConversionWarnings.h.
//
// The input is read through a byte source (a pipe is fine) and may be at most
// kMaxCoeffTextBytes long. Locale independent; the configurations are parsed with yaml-cpp
// and tinyxml2, everything else with the standard library.

#include "AnalysisState.h"
#include "ByteSource.h"
#include "StageAnalysis.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

enum class CoeffFormat {
    Kestrin,
    Sos,
    Sox,
    MiniDsp,
    Cmsis,
    Peq,
    CamillaDsp,
    MiniDspXml,
    SosLiteral,
    Polynomial,
    CBiquad
};

inline constexpr CoeffFormat kCoeffFormats[] = {
    CoeffFormat::Kestrin,    CoeffFormat::Sos,        CoeffFormat::Sox,
    CoeffFormat::MiniDsp,    CoeffFormat::Cmsis,      CoeffFormat::Peq,
    CoeffFormat::CamillaDsp, CoeffFormat::MiniDspXml, CoeffFormat::SosLiteral,
    CoeffFormat::Polynomial, CoeffFormat::CBiquad};

inline constexpr std::size_t kMaxCoeffTextBytes = std::size_t{1} << 20;

// "kestrin", "sos", "sox", "minidsp", "cmsis", "peq", "camilladsp", "minidsp-xml",
// "sos-literal", "ba", "c-biquad"
const char* CoeffFormatName(CoeffFormat f);
std::optional<CoeffFormat> CoeffFormatFromName(std::string_view name);

bool CoeffFormatWritable(CoeffFormat f);           // every format but peq, sos-literal and ba
bool CoeffFormatNeedsRate(CoeffFormat f);          // peq (sox, camilladsp only for some filters)
std::size_t CoeffFormatMaxSections(CoeffFormat f); // kestrin 8, the others 64

// One section in Kestrin's convention.
struct ConvertedStage {
    Biquad exact = Biquad::PassThrough(); // each value the double nearest to the exact one
    float single[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // a0 a1 a2 b1 b2, each the nearest float
    int line = 0; // line of the input (from 1) where the section begins
};

enum class CoeffTextStatus {
    Ok,
    Refused,        // the text cannot be used; reason says why
    ReadError,      // the source failed
    NeedsSampleRate // the text is given by frequencies and no sampling frequency was given
};

struct CoeffTextResult {
    CoeffTextStatus status = CoeffTextStatus::Refused;
    CoeffFormat format = CoeffFormat::Kestrin; // the format read (meaningless when ambiguous)
    std::vector<ConvertedStage> stages;        // 1 .. CoeffFormatMaxSections(format) when Ok
    std::string reason;                        // one line for anything but Ok, no file name
    // When Ok: what the reading wants the user told, one line each, no file name, without
    // the word "warning" (a file's rate used instead of a different one the caller gave).
    std::vector<std::string> warnings;
    // When Ok: the sampling frequency the sections were computed at, for a text given by
    // frequencies (the file's own rate or the caller's); nullopt for a text of numbers.
    std::optional<double> rate;
    // When refused: the text fits several formats, or conventions that give different
    // filters, and the reason lists the --from choices.
    bool ambiguous = false;
    bool Ok() const { return status == CoeffTextStatus::Ok; }
};

// The configuration format whose marks the text carries, if any: minidsp-xml for XML (after
// an optional byte-order mark and white space, a '<') holding a "<setting" tag, camilladsp
// for a line that begins with one of CamillaDSP's top-level keys (filters:, pipeline:,
// devices:, mixers:). No other format can hold either.
std::optional<CoeffFormat> ConfigurationFormatOf(std::string_view text);

// Reads the whole source into text: Ok, or ReadError or Refused (too long) with a reason.
CoeffTextResult ReadWholeText(CByteSource& source, std::string& text);

// Reads the whole source as coefficient text, in the format given or the one recognised.
// fs, the sampling frequency in Hz, is used by the formats given by frequencies only.
CoeffTextResult ReadCoefficientText(CByteSource& source, std::optional<CoeffFormat> format,
                                    std::optional<double> fs = std::nullopt);
CoeffTextResult ParseCoefficientText(std::string_view text, std::optional<CoeffFormat> format,
                                     std::optional<double> fs = std::nullopt);

// The stages as text of the format. kestrin: one stage a line, each value the nearest float
// printed with nine significant digits (so it reads back as that float), then one comment
// line naming the origin. sos, sox and minidsp: the nearest doubles, in the shortest form
// that reads back as them. cmsis: the nearest floats with an f suffix, in braces, after a
// comment naming the origin. peq is not writable: its sections go out as sos. origin is a short
// description ("sos: filter.txt"); control characters in it are replaced.
std::string WriteCoefficientText(CoeffFormat format, std::span<const ConvertedStage> stages,
                                 std::string_view origin);

} // namespace kestrin
