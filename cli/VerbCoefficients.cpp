// response and stages: what the analysis computes from a coefficient file. response takes
// a file of any format (CoefficientArg.h) and prints the 360 points of the whole cascade;
// stages shows the eight stages the window's loader leaves.

#include "CliCommon.h"
#include "CoefficientArg.h"
#include "CoefficientReader.h"
#include "FilterOneFile.h"
#include "FrequencyResponse.h"
#include "Verbs.h"

#include <cstdio>

namespace kestrin::cli {
int RunResponse(const Args& args) {
    std::string coeff;
    bool haveCoeff = false;
    std::optional<CoeffFormat> from;
    std::optional<double> fs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--fs") {
            const std::optional<std::string> wrong =
                a == "--from" ? ParseFromOption("response", args, i, from)
                              : ParseFsOption("response", args, i, fs);
            if (wrong) {
                return UsageError(*wrong);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("response: unknown option '" + a + "'");
        } else {
            if (haveCoeff) {
                return UsageError("response takes exactly one coefficient file");
            }
            coeff = a;
            haveCoeff = true;
        }
    }
    if (!haveCoeff) {
        return UsageError("response takes exactly one coefficient file");
    }
    CoefficientArg read;
    if (const int rc = ReadCoefficientArgOrFail(coeff, from, fs, read); rc != kExitOk) {
        return rc;
    }
    double gainDb[kResponsePoints];
    double phaseRad[kResponsePoints];
    const Cascade cascade = read.InUse();
    ComputeResponse(cascade.Sections(), kResponsePi, gainDb, phaseRad);
    std::string out;
    out.reserve(static_cast<std::size_t>(kResponsePoints) * 48);
    for (int j = 0; j < kResponsePoints; ++j) {
        out += std::to_string(j);
        out += ' ';
        out += FormatDouble(gainDb[j]);
        out += ' ';
        out += FormatDouble(phaseRad[j]);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return FinishStandardOutput();
}

// Reads the one coefficient file of stages as the window's load command does (stages shows
// the eight stages the window holds); a file that cannot be opened or holds no number is an
// error here. A file read with a warning is used as read: the warning goes to standard
// error, the status stays 0.
int RunStages(const Args& args) {
    if (args.size() != 1) {
        return UsageError("stages takes exactly one coefficient file");
    }
    const CoeffLoadResult loaded = LoadCoefficientsArg(args[0]);
    if (!loaded.Ok()) {
        return Fail(loaded.message);
    }
    if (const std::string warning = CoefficientWarning(args[0], loaded); !warning.empty()) {
        std::fprintf(stderr, "kestrin-cli: %s\n", warning.c_str());
    }
    std::string out = std::to_string(loaded.count) + '\n';
    for (const Biquad& q : loaded.stages) {
        out += FormatDouble(q.a0) + ' ' + FormatDouble(q.a1) + ' ' + FormatDouble(q.a2) + ' ' +
               FormatDouble(q.b1) + ' ' + FormatDouble(q.b2) + '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return FinishStandardOutput();
}

} // namespace kestrin::cli
