// response and stages: what the analysis computes from a coefficient file.

#include "AnalysisState.h"
#include "CliCommon.h"
#include "FilterOneFile.h"
#include "Verbs.h"

#include <cstdio>

namespace kestrin::cli {
namespace {

// Loads the one coefficient file named in args ("-": standard input) into a fresh state, as
// the window's load command does; a file that cannot be opened or holds no number is an
// error here. A file read with a warning is used as read: the warning goes to standard
// error, the status stays 0.
int LoadFromArgs(const char* verb, const Args& args, CAnalysisState& state) {
    if (args.size() != 1) {
        return UsageError(std::string(verb) + " takes exactly one coefficient file");
    }
    const CoeffLoadResult r = LoadCoefficientsArg(state, args[0]);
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
    CAnalysisState state;
    if (const int rc = LoadFromArgs("response", args, state); rc != kExitOk) {
        return rc;
    }
    state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    std::string out;
    out.reserve(static_cast<std::size_t>(kResponsePoints) * 48);
    for (int j = 0; j < kResponsePoints; ++j) {
        out += std::to_string(j);
        out += ' ';
        out += FormatDouble(state.m_gainDb[j]);
        out += ' ';
        out += FormatDouble(state.m_phaseRad[j]);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return FinishStandardOutput();
}

int RunStages(const Args& args) {
    CAnalysisState state;
    if (const int rc = LoadFromArgs("stages", args, state); rc != kExitOk) {
        return rc;
    }
    std::string out = std::to_string(state.m_nStages) + '\n';
    for (int s = 0; s < kStageCount; ++s) {
        out += FormatDouble(state.m_a0[s]) + ' ' + FormatDouble(state.m_a1[s]) + ' ' +
               FormatDouble(state.m_a2[s]) + ' ' + FormatDouble(state.m_b1[s]) + ' ' +
               FormatDouble(state.m_b2[s]) + '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return FinishStandardOutput();
}

} // namespace kestrin::cli
