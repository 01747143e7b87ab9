// freqz: the cascade's frequency response in Hz, one row a grid point (FrequencyAnalysis.h).
// With --sections each section's five curves follow the cascade's as further columns,
// s1_gain_db .. s1_group_delay_s, then s2_..., sections counted from 1, so that every row
// stays one frequency and a table reader gets one array per curve.

#include "AnalysisOutput.h"
#include "CliCommon.h"
#include "FileMessage.h"
#include "FrequencyAnalysis.h"
#include "Verbs.h"

#include <string>

namespace kestrin::cli {
namespace {

// Turns a coefficient file and a sampling frequency into a table or a JSON report of response
// curves over a frequency grid. The whole argument list is checked before the file is opened, so a
// usage mistake costs no reading; then the cascade is loaded, analysed and written in one go.
// Names and curves are paired by index, this array against the pointers from Curves, which keeps
// the labels equal in both output forms. The table columns only borrow vectors inside the analysis
// result, so that result has to stay alive until the text is formatted.
constexpr const char* kCurveNames[] = {"gain_db", "phase_rad", "phase_unwrapped_rad",
                                       "group_delay_samples", "group_delay_s"};

// The order here must match kCurveNames entry for entry. The pointers lead into c, so c has to
// outlive them; a temporary would leave them dangling.
std::vector<const std::vector<double>*> Curves(const ResponseCurves& c) {
    return {&c.gainDb, &c.phaseRad, &c.phaseUnwrappedRad, &c.groupDelaySamples,
            &c.groupDelaySeconds};
}

// The loop is bounded by the pointers, not by the names: a curve added to Curves needs its name
// too, or the index runs past kCurveNames.
void AddCurves(Json& into, const ResponseCurves& c) {
    const auto curves = Curves(c);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        into[kCurveNames[i]] = JsonColumn(*curves[i]);
    }
}

} // namespace

int RunFreqz(const Args& args) {
    CommonAnalysisOptions common;
    FrequencyAnalysisOptions o;
    std::string coeff;
    bool haveCoeff = false;
    bool haveFs = false;
    bool havePoints = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string usage;
        if (ParseCommonOption("freqz", args, i, common, usage)) {
            // A recognised option with a filled usage text was given wrongly; an empty text means
            // it was taken.
            if (!usage.empty()) {
                return UsageError(usage);
            }
        } else if (a == "--fs" || a == "--points") {
            if ((a == "--fs" && haveFs) || (a == "--points" && havePoints)) {
                return UsageError("freqz: " + a + " given twice");
            }
            if (i + 1 >= args.size()) {
                return UsageError("freqz: " + a +
                                  (a == "--fs" ? " needs a sampling frequency in Hz"
                                               : " needs a number of points"));
            }
            // Stepping i here consumes the value, so "--fs -5" reaches the number check instead of
            // being read as an unknown option.
            const std::string& value = args[++i];
            if (a == "--fs") {
                const std::optional<double> fs = ParseFiniteNumber(value);
                // Written as a negated comparison so that a NaN would be refused as well as zero
                // and negatives.
                if (!fs || !(*fs > 0.0)) {
                    return UsageError("freqz: --fs: '" + value + "' is not a positive number");
                }
                o.fs = *fs;
                haveFs = true;
            } else {
                const std::optional<std::size_t> n =
                    ParseCount(value, kMinAnalysisPoints, kMaxAnalysisPoints);
                if (!n) {
                    return UsageError("freqz: --points: '" + value +
                                      "' is not a whole number from " +
                                      std::to_string(kMinAnalysisPoints) + " to " +
                                      std::to_string(kMaxAnalysisPoints));
                }
                o.points = *n;
                havePoints = true;
            }
        } else if (a == "--log") {
            o.scale = FrequencyScale::Log;
        } else if (a == "--sections") {
            o.perSection = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("freqz: unknown option '" + a + "'");
        } else {
            // A lone "-" is too short for the option test above and lands here as the file
            // argument.
            if (haveCoeff) {
                return UsageError("freqz takes exactly one coefficient file");
            }
            coeff = a;
            haveCoeff = true;
        }
    }
    if (!haveCoeff) {
        return UsageError("freqz takes exactly one coefficient file");
    }
    if (!haveFs) {
        return UsageError("freqz: --fs HZ is needed: the frequencies are in Hz");
    }

    std::optional<Cascade> cascade;
    // The rate that sets the grid also goes to the loader, so both work from one --fs.
    if (const int rc = LoadCascadeArg(coeff, common.from, o.fs, cascade); rc != kExitOk) {
        return rc;
    }
    const FrequencyAnalysisResult r = AnalyseFrequency(*cascade, o);
    if (!r.ok) {
        return UsageError("freqz: " + r.reason);
    }
    const FrequencyAnalysis& fa = r.analysis;

    if (common.format == TableFormat::Json) {
        Json report;
        report["fs"] = JsonNumber(fa.fs);
        report["scale"] = fa.scale == FrequencyScale::Log ? "log" : "linear";
        // Counted from the grid that was computed, not from the number asked for.
        report["points"] = fa.hz.size();
        report["sections_count"] = cascade->Size();
        report["hz"] = JsonColumn(fa.hz);
        AddCurves(report, fa.cascade);
        if (o.perSection) {
            Json sections = Json::array();
            for (std::size_t s = 0; s < fa.sections.size(); ++s) {
                Json one;
                one["section"] = s + 1;
                AddCurves(one, fa.sections[s]);
                sections.push_back(std::move(one));
            }
            report["sections"] = std::move(sections);
        }
        return WriteStandardOutput(JsonText(report));
    }

    std::vector<Column> columns = {{"hz", &fa.hz}};
    const auto curves = Curves(fa.cascade);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        columns.push_back({kCurveNames[i], curves[i]});
    }
    // Two sections give 1 + 5 + 2 * 5 = 16 columns; s = 1 with i = 0 is named "s2_gain_db".
    for (std::size_t s = 0; s < fa.sections.size(); ++s) {
        const auto sc = Curves(fa.sections[s]);
        for (std::size_t i = 0; i < sc.size(); ++i) {
            columns.push_back({"s" + std::to_string(s + 1) + "_" + kCurveNames[i], sc[i]});
        }
    }
    return WriteStandardOutput(FormatTable(columns, common.format));
}

} // namespace kestrin::cli
