#pragma once
// The filtering of one wave file into another, the one place where kestrin-cli filters a
// file: the single form `filter COEFF IN OUT` and every file of a batch come through here.
//
// The coefficients are read once (LoadFilterCoefficients) and shared, read-only, by any
// number of calls; each call keeps its own state, so calls may run on separate threads.

#include "AnalysisState.h"

#include <string>

namespace kestrin::cli {

// The cascade as the coefficient reader left it: all eight stages and the count in use.
struct FilterCoefficients {
    double a0[kStageCount] = {};
    double a1[kStageCount] = {};
    double a2[kStageCount] = {};
    double b1[kStageCount] = {};
    double b2[kStageCount] = {};
    int stages = 0;
};

// Reads the coefficient file as the window's load command does. Anything but a file that
// holds at least one number is a failure here (the window would stay silent about it).
CoeffLoadResult LoadFilterCoefficients(const std::string& path, FilterCoefficients& out);

struct FilterFileResult {
    bool ok = false;
    std::string message; // empty when ok; otherwise "FILE: reason", FILE the input or the output
};

// Reads the wave at inPath, filters it through the cascade and writes the result to outPath,
// byte for byte what the window's read, repaint and write commands would make of it. The
// output is touched only by the write, and only when it succeeds; outPath may be inPath.
FilterFileResult FilterOneFile(const FilterCoefficients& coeffs, const std::string& inPath,
                               const std::string& outPath);

} // namespace kestrin::cli
