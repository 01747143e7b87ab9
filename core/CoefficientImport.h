#pragma once
// Coefficients of any format for the window's import: the text read as CoefficientFormat.h
// recognises it (a configuration by its marks, then the one format that reads it), together
// with what the window needs beside the sections to use them: whether a sampling frequency is
// still wanted, the rate the sections were designed at and whether the file gave it, what
// converting them is warned of, and, for a text refused, which formats read it on their own.
//
// The sections are each coefficient rounded once to the nearest float and widened, the values
// a Kestrin file written from them (convert --to kestrin) reads back as.
//
// The rate: a CamillaDSP configuration's devices.samplerate, or a SoX command line's
// "-r RATE", is the file's own and wins; else the rate given. A text whose sections do not
// depend on a sampling frequency (a list of numbers) has none, and the window keeps its own.
// A text given by frequencies, with neither its own rate nor one given, is NeedsSampleRate.

#include "Biquad.h"
#include "CoefficientFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct CoeffImportResult {
    CoeffTextStatus status = CoeffTextStatus::Refused; // Ok, Refused or NeedsSampleRate
    CoeffFormat format = CoeffFormat::Kestrin;         // the format read, when Ok
    std::vector<Biquad> sections;                      // 1 .. Cascade::kMaxSections when Ok
    std::optional<double> rate;        // Hz the sections were designed at, when they depend on one
    bool rateFromFile = false;         // the rate is the file's own
    std::vector<std::string> warnings; // one line each, no file name
    std::vector<CoeffFormat> fits;     // refused: the formats that read the text when named
    std::string reason;                // one line for anything but Ok, no file name
    bool Ok() const { return status == CoeffTextStatus::Ok; }
    // Refused because more than one format reads the text and nothing tells which is meant.
    bool Ambiguous() const { return status == CoeffTextStatus::Refused && fits.size() >= 2; }
};

// fs: the sampling frequency the user gave, if any (only texts given by frequencies use it).
CoeffImportResult ImportCoefficientText(std::string_view text, std::optional<double> fs);

} // namespace kestrin
