#pragma once
// The coefficient file of a verb (response, check, filter, draw, freqz, impulse, spectrum):
// a Kestrin file as the window's load command reads it, or a file of another tool's format.
//
// With --from FMT the file is read in that format (CoefficientImport.h). Without it:
// - a file the window's loader reads cleanly (numbers only, a whole number of stages, ending
//   at the end of the file or at a comment; CoeffDiagnostic::Warns is false) is read by that
//   loader, exactly as the window reads it: a Kestrin file keeps every stage, message and
//   warning it had;
// - any other file is recognised (CoefficientFormat.h): a file another format reads is read
//   as that one (up to Cascade::kMaxSections sections); content that fits several formats
//   or sign conventions is refused with the --from choices; one given by frequencies
//   without a sampling frequency is refused with needsFs (the verb exits 2 naming --fs);
// - a file that no format reads either keeps the window's loader's reading, its warning
//   and its failure ("holds no number"), as before.
// fs is --fs: the sampling frequency for the formats given by frequencies (the file's own
// rate wins, with a warning when they differ).

#include "CliCommon.h"
#include "CoefficientImport.h"
#include "CoefficientReader.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrin::cli {

struct CoefficientArg {
    bool byWindowLoader = false; // read by the window's loader: `loaded` holds the reading
    CoeffLoadResult loaded;      // when byWindowLoader
    CoefficientImport imported;  // otherwise

    bool Ok() const { return byWindowLoader ? loaded.Ok() : imported.Ok(); }
    // The sections in use; requires Ok().
    Cascade InUse() const { return byWindowLoader ? loaded.InUse() : *imported.cascade; }
    // "NAME: reason" when not Ok.
    const std::string& Failure() const { return byWindowLoader ? loaded.message : imported.reason; }
    // kExitUsage when only a sampling frequency was missing, else kExitFailure.
    int FailureStatus() const {
        return !byWindowLoader && imported.needsFs ? kExitUsage : kExitFailure;
    }
    // The rate the sections were computed at, for a file given by frequencies.
    std::optional<double> Rate() const { return byWindowLoader ? std::nullopt : imported.rate; }
};

// Reads the coefficient argument ("-": standard input) as the header says.
CoefficientArg ReadCoefficientArg(const std::string& arg, std::optional<CoeffFormat> from,
                                  std::optional<double> fs);

// The one warning line for a coefficient file the window's loader read but probably not as
// meant, "COEFF: warning: line 1: reading stopped at ..." (CoefficientDiagnostic.h), or
// nothing.
std::string CoefficientWarning(const std::string& path, const CoeffLoadResult& loaded);

// Prints the warnings of a reading that is used on standard error: the window's loader's one
// line (CoefficientWarning), or the other format's lines.
void PrintCoefficientWarnings(const std::string& arg, const CoefficientArg& read);

// Reads, prints the warnings and, on failure, the message: the exit status (kExitOk when the
// cascade can be used).
int ReadCoefficientArgOrFail(const std::string& arg, std::optional<CoeffFormat> from,
                             std::optional<double> fs, CoefficientArg& read);

// The names of --from, "kestrin sos sox ... c-biquad", for usage messages.
std::string FormatNames();

// Parses "--from FMT" at args[i] (i moves past the value); returns the usage message when
// it is wrong, nothing when it was taken.
std::optional<std::string> ParseFromOption(const std::string& verb,
                                           const std::vector<std::string>& args, std::size_t& i,
                                           std::optional<CoeffFormat>& from);
// Parses "--fs HZ" at args[i] the same way.
std::optional<std::string> ParseFsOption(const std::string& verb,
                                         const std::vector<std::string>& args, std::size_t& i,
                                         std::optional<double>& fs);

} // namespace kestrin::cli
