// kestrin-cli: the analysis without a window, for scripts and pipelines.

#include "CliCommon.h"
#include "KestrinVersion.h"
#include "Verbs.h"

#include <cstdio>
#include <string_view>

namespace {

// main tries these in table order and runs the first whose name equals the argument exactly, so
// names must stay distinct.
struct Verb {
    std::string_view name;
    int (*run)(const kestrin::cli::Args&);
};

// One verb a line, also around the optional ones.
// clang-format off
constexpr Verb kVerbs[] = {
    {"response", kestrin::cli::RunResponse},
    {"stages", kestrin::cli::RunStages},
    {"filter", kestrin::cli::RunFilter},
    {"info", kestrin::cli::RunInfo},
    {"convert", kestrin::cli::RunConvert},
    {"check", kestrin::cli::RunCheck},
    {"freqz", kestrin::cli::RunFreqz},
    {"impulse", kestrin::cli::RunImpulse},
    {"spectrum", kestrin::cli::RunSpectrum},
#if KESTRIN_HAVE_DRAW
    {"draw", kestrin::cli::RunDraw},
#endif
};
// clang-format on

} // namespace

int main(int argc, char** argv) {
    using namespace kestrin::cli;
    // Has to come before argv[1] is read: with no arguments that pointer is null, from which no
    // string_view may be built.
    if (argc < 2) {
        return UsageError("no verb given");
    }
    const std::string_view verb = argv[1];
    // Only the first argument is compared here; a --help after a verb goes to that verb's
    // function.
    if (verb == "--help" || verb == "-h") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (verb == "--version") {
        std::printf("kestrin-cli %s\n", KESTRIN_VERSION_STRING);
        return kExitOk;
    }
    for (const Verb& v : kVerbs) {
        if (v.name == verb) {
            // Drops the program name and the verb: with argc 2 the range is empty, with argc 4 it
            // holds argv[2] and argv[3].
            return v.run(Args(argv + 2, argv + argc));
        }
    }
    return UsageError("unknown verb '" + std::string(verb) + "'");
}
