// response and stages: what the analysis computes from a coefficient file.

#include "CliCommon.h"
#include "CoefficientReader.h"
#include "FilterOneFile.h"
#include "FrequencyResponse.h"
#include "Verbs.h"

#include <cstdio>

namespace kestrin::cli {
namespace {

// Reads the one coefficient file named in args ("-": standard input) as the window's load
// command does; a file that cannot be opened or holds no number is an error here. A file
// read with a warning is used as read: the warning goes to standard error, the status
// stays 0.
int LoadFromArgs(const char* verb, const Args& args, CoeffLoadResult& r) {
    if (args.size() != 1) {
        return UsageError(std::string(verb) + " takes exactly one coefficient file");
    }
    r = LoadCoefficientsArg(args[0]);
    if (!r.Ok()) {
        return Fail(r.message);
    }
    if (const std::string warning = CoefficientWarning(args[0], r); !warning.empty()) {
        std::fprintf(stderr, "kestrin-cli: %s\n", warning.c_str());
    }
    return kExitOk;
}

} // namespace

int RunResponse(const Args& args) {
    CoeffLoadResult loaded;
    if (const int rc = LoadFromArgs("response", args, loaded); rc != kExitOk) {
        return rc;
    }
    double gainDb[kResponsePoints];
    double phaseRad[kResponsePoints];
    const Cascade cascade = loaded.InUse();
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

int RunStages(const Args& args) {
    CoeffLoadResult loaded;
    if (const int rc = LoadFromArgs("stages", args, loaded); rc != kExitOk) {
        return rc;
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
