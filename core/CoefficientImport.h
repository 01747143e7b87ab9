#pragma once
// A coefficient file of any format (CoefficientFormat.h) read into the cascade that the
// response, the analysis and the filter run: what the command line's verbs and the window's
// import command share.
//
// The format is the one given, or the one recognised (CoefficientFormat.h's rules; content
// that fits several formats, or conventions that give different filters, is refused with
// the --from choices listed and ambiguous set). Each section holds the nearest floats of its
// values, widened to double, as a Kestrin file of them would: the cascade filtered is the
// one `convert` writes. Up to Cascade::kMaxSections sections.
//
// The sampling frequency: a text given by frequencies takes the rate the file holds
// (CamillaDSP's devices.samplerate, SoX's -r), else fs; with neither it is refused with
// needsFs set (the caller asks for --fs, or for a rate). A file's rate and a different fs
// give a warning. rate is the one the sections were computed at (nullopt for numbers).
//
// Messages carry the file's name: reason "NAME: why" (FileMessage.h; "NAME: cannot read:
// <the system's reason>" for a source that failed), each warning "NAME: warning: what".
// The warnings are the reader's (a rate used instead of the caller's) and those of
// ConversionWarnings.h for the float sections (a stage not stable as written, a pole that
// the rounding to floats moves).

#include "ByteSource.h"
#include "Cascade.h"
#include "CoefficientFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct CoefficientImport {
    std::optional<Cascade> cascade;            // the sections, when the file could be used
    CoeffFormat format = CoeffFormat::Kestrin; // the format read (meaningless when ambiguous)
    std::string reason;                        // "NAME: why" when there is no cascade
    std::vector<std::string> warnings;         // "NAME: warning: what", one line each
    bool needsFs = false;                      // refused only for want of a sampling frequency
    bool ambiguous = false;     // refused: the content fits several formats or conventions
    std::optional<double> rate; // the rate the sections were computed at, if any
    bool Ok() const { return cascade.has_value(); }
};

// Reads the whole source (at most kMaxCoeffTextBytes) as coefficient text.
CoefficientImport ImportCoefficients(CByteSource& source, std::string_view name,
                                     std::optional<CoeffFormat> from, std::optional<double> fs);

// The same for text already read.
CoefficientImport ImportCoefficientText(std::string_view text, std::string_view name,
                                        std::optional<CoeffFormat> from, std::optional<double> fs);

} // namespace kestrin
