// impulse: the cascade's zero-state impulse or step response, "n value" a row
// (ImpulseResponse.h for the length rule). Whatever keeps the response from settling (the
// cap, a cascade that is not stable) is said on standard error; the values are printed all
// the same and the exit status is 0.

#include "AnalysisOutput.h"
#include "CliCommon.h"
#include "FileMessage.h"
#include "ImpulseResponse.h"
#include "Verbs.h"

#include <string>

namespace kestrin::cli {
namespace {

// Computes a cascade's response over time and prints it as JSON, CSV or plain text rows. The
// arguments are checked first, then the cascade is loaded and run, and warnings about how the
// response ended go out before the values are written. How the run ended and whether the cascade
// is stable are separate facts, each with its own warning and its own JSON key. The CSV columns
// point at local vectors, which live until the output is formatted.
const char* EndName(TimeResponseEnd e) {
    switch (e) {
    case TimeResponseEnd::Settled:
        return "settled";
    case TimeResponseEnd::LengthGiven:
        return "length";
    case TimeResponseEnd::CapReached:
        return "cap";
    case TimeResponseEnd::Overflowed:
        return "overflow";
    }
    // Reached only when e holds none of the values listed above; it gives the function a result on
    // that path too.
    return "settled";
}

} // namespace

int RunImpulse(const Args& args) {
    CommonAnalysisOptions common;
    TimeResponseOptions o;
    std::string coeff;
    bool haveCoeff = false;
    bool haveLength = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string usage;
        if (ParseCommonOption("impulse", args, i, common, usage)) {
            if (!usage.empty()) {
                return UsageError(usage);
            }
        } else if (a == "--step") {
            o.kind = TimeResponseKind::Step;
        } else if (a == "--length") {
            if (haveLength) {
                return UsageError("impulse: --length given twice");
            }
            if (i + 1 >= args.size()) {
                return UsageError("impulse: --length needs a number of samples");
            }
            // The increment happens inside the call, so args[i] in the message below is already
            // the value, not "--length".
            const std::optional<std::size_t> n = ParseCount(args[++i], 1, kMaxTimeResponseLength);
            if (!n) {
                return UsageError("impulse: --length: '" + args[i] +
                                  "' is not a whole number from 1 to " +
                                  std::to_string(kMaxTimeResponseLength));
            }
            o.length = *n;
            haveLength = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("impulse: unknown option '" + a + "'");
        } else {
            // A lone "-" also arrives here, since the option test asks for more than one
            // character.
            if (haveCoeff) {
                return UsageError("impulse takes exactly one coefficient file");
            }
            coeff = a;
            haveCoeff = true;
        }
    }
    if (!haveCoeff) {
        return UsageError("impulse takes exactly one coefficient file");
    }

    std::optional<Cascade> cascade;
    // No sampling frequency is passed: this verb has no --fs, and its rows are counted in samples.
    if (const int rc = LoadCascadeArg(coeff, common.from, std::nullopt, cascade); rc != kExitOk) {
        return rc;
    }
    const TimeResponseResult r = ComputeTimeResponse(*cascade, o);
    if (!r.ok) {
        return UsageError("impulse: " + r.reason);
    }
    const TimeResponse& t = r.response;
    const std::string name = coeff == "-" ? std::string(kStandardInputName) : coeff;
    const std::string samples = std::to_string(t.values.size());
    // Tested apart from the end of the run, so one cascade can draw two warnings, such as unstable
    // and then overflowed.
    if (t.stability != Stability::Stable) {
        Warn(FileMessage(name, std::string("the cascade is ") + StabilityName(t.stability) +
                                   ": its response does not decay"));
    }
    if (t.end == TimeResponseEnd::CapReached) {
        Warn(FileMessage(name, "the response had not settled after " + samples +
                                   " samples, the cap; --length N sets the length"));
    } else if (t.end == TimeResponseEnd::Overflowed) {
        Warn(FileMessage(name, "the response is no longer a finite number after " + samples +
                                   " samples"));
    }

    // Table columns are vectors of double, so the sample index gets one of its own, counted from
    // 0.
    std::vector<double> n(t.values.size());
    for (std::size_t k = 0; k < n.size(); ++k) {
        n[k] = static_cast<double>(k);
    }
    if (common.format == TableFormat::Json) {
        Json report;
        report["kind"] = o.kind == TimeResponseKind::Step ? "step" : "impulse";
        report["end"] = EndName(t.end);
        report["stability"] = StabilityName(t.stability);
        report["final_value"] = JsonNumber(t.finalValue);
        report["peak"] = JsonNumber(t.peak);
        // No index is written in JSON: the place in the array is n. The final value and the peak
        // appear in this form only.
        report["value"] = JsonColumn(t.values);
        return WriteStandardOutput(JsonText(report));
    }
    if (common.format == TableFormat::Csv) {
        return WriteStandardOutput(FormatTable({{"n", &n}, {"value", &t.values}}, common.format));
    }
    // Text: plain "n value" rows, as the response verb prints its points.
    std::string out;
    // Merely a size hint of 28 bytes a row, so 1000 values reserve 28000; longer rows make the
    // string grow and lose nothing.
    out.reserve(t.values.size() * 28);
    for (std::size_t k = 0; k < t.values.size(); ++k) {
        out += std::to_string(k);
        out += ' ';
        out += FormatDouble(t.values[k]);
        out += '\n';
    }
    return WriteStandardOutput(out);
}

} // namespace kestrin::cli
