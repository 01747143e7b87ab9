// check: the stages a coefficient file sets, as a filter designer looks at them first:
// poles and zeros, stability, the sign-convention hint, gains; then the cascade's. The file
// may be of any format (CoefficientArg.h) and hold up to 64 sections, each reported. The
// frequencies are at the rate the sections were computed at when the file is given by
// frequencies, else at --fs, else at the window's first 22050 Hz.

#include "CliCommon.h"
#include "CoefficientArg.h"
#include "CoefficientReader.h"
#include "StageAnalysis.h"
#include "Verbs.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::cli {
namespace {

constexpr int kExitNotStable = 3;      // a stage is marginal, unstable or non-finite
constexpr double kDefaultFs = 22050.0; // the window's sampling frequency at start

struct CheckOptions {
    std::string coeff;
    std::optional<double> fs;
    std::optional<CoeffFormat> from;
    bool json = false;
};

std::optional<int> ParseArgs(const Args& args, CheckOptions& o) {
    bool haveCoeff = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            if (o.json) {
                return UsageError("check: --json given twice");
            }
            o.json = true;
        } else if (a == "--fs" || a == "--from") {
            const std::optional<std::string> wrong = a == "--from"
                                                         ? ParseFromOption("check", args, i, o.from)
                                                         : ParseFsOption("check", args, i, o.fs);
            if (wrong) {
                return UsageError(*wrong);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("check: unknown option '" + a + "'");
        } else {
            if (haveCoeff) {
                return UsageError("check takes exactly one coefficient file");
            }
            o.coeff = a;
            haveCoeff = true;
        }
    }
    if (!haveCoeff) {
        return UsageError("check takes exactly one coefficient file");
    }
    return std::nullopt;
}

// ----- JSON: finite numbers in their shortest exact form, everything else null -----

using Json = nlohmann::ordered_json;

Json Number(double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// A gain is the output's only for a stable stage.
Json Gain(const StageAnalysis& s, double v) {
    return s.stability == Stability::Stable ? Number(v) : Json(nullptr);
}

Json JsonRoots(const QuadraticRoots& roots, double fs) {
    Json out = Json::array();
    for (int i = 0; i < roots.count; ++i) {
        const ComplexRoot& r = roots.root[i];
        const bool finite = r.finite && std::isfinite(r.re) && std::isfinite(r.im);
        Json root;
        root["re"] = finite ? Number(r.re) : Json(nullptr);
        root["im"] = finite ? Number(r.im) : Json(nullptr);
        root["radius"] = finite ? Number(r.radius) : Json(nullptr);
        root["hz"] = finite ? Number(RootHz(r, fs)) : Json(nullptr);
        out.push_back(std::move(root));
    }
    return out;
}

std::string JsonReport(const CascadeAnalysis& c) {
    Json report;
    report["fs"] = Number(c.fs);
    Json stages = Json::array();
    for (std::size_t i = 0; i < c.stages.size(); ++i) {
        const StageAnalysis& s = c.stages[i];
        const Biquad& k = s.coefficients;
        Json stage;
        stage["stage"] = i + 1;
        stage["a"] = {Number(k.a0), Number(k.a1), Number(k.a2)};
        stage["b"] = {Number(k.b1), Number(k.b2)};
        stage["poles"] = JsonRoots(s.poles, c.fs);
        stage["zeros"] = JsonRoots(s.zeros, c.fs);
        stage["stability"] = StabilityName(s.stability);
        stage["flipped_feedback_stable"] = s.flippedFeedbackStable;
        stage["dc_gain_db"] = Gain(s, s.dcGainDb);
        stage["nyquist_gain_db"] = Gain(s, s.nyquistGainDb);
        stage["peak_gain_db"] = Gain(s, s.peakGainDb);
        stage["peak_hz"] = Gain(s, s.peakHz);
        stages.push_back(std::move(stage));
    }
    report["stages"] = std::move(stages);
    Json cascade;
    cascade["stable"] = c.stable;
    cascade["peak_gain_db"] = c.peak ? Number(c.peak->gainDb) : Json(nullptr);
    cascade["peak_hz"] = c.peak ? Number(c.peak->hz) : Json(nullptr);
    cascade["headroom_db"] = c.peak ? Number(c.peak->headroomDb) : Json(nullptr);
    report["cascade"] = std::move(cascade);
    // Strings here are ASCII; the replacing handler keeps dump from throwing on any other.
    return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// ----- the table for people -----

// Fixed decimals, the same in every locale; infinities and NaN spelled out.
std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1); // a tiny negative value reads as 0, not -0
    }
    return s;
}

std::string Signed(double v, int decimals) {
    const std::string s = Fixed(v, decimals);
    return (s.front() == '-' || s == "nan") ? s : "+" + s;
}

std::string Padded(std::string s, std::size_t width) {
    if (s.size() < width) {
        s.insert(0, width - s.size(), ' ');
    }
    return s;
}

std::string RootLine(const ComplexRoot& r, double fs) {
    if (!r.finite) {
        return "at infinity";
    }
    if (!std::isfinite(r.re) || !std::isfinite(r.im)) {
        return "not a number";
    }
    return Padded(Fixed(r.re, 6), 10) + " " + Signed(r.im, 6) + "i   radius " + Fixed(r.radius, 6) +
           "   " + Padded(Fixed(RootHz(r, fs), 1), 9) + " Hz";
}

void AppendRoots(std::string& out, const char* label, const QuadraticRoots& roots, double fs) {
    if (roots.count == 0) {
        out += std::string(label) + "none: the numerator is 0\n";
        return;
    }
    for (int i = 0; i < roots.count; ++i) {
        out += std::string(i == 0 ? label : "          ") + RootLine(roots.root[i], fs) + "\n";
    }
}

std::string TableReport(const CascadeAnalysis& c) {
    std::string out = "sampling frequency " + FormatDouble(c.fs) + " Hz, " +
                      std::to_string(c.stages.size()) +
                      (c.stages.size() == 1 ? " stage\n" : " stages\n");
    std::vector<std::string> notStable;
    for (std::size_t i = 0; i < c.stages.size(); ++i) {
        const StageAnalysis& s = c.stages[i];
        const Biquad& k = s.coefficients;
        const std::string name = "IIR " + std::to_string(i + 1);
        out += "\n" + name + ": " + StabilityName(s.stability);
        if (s.stability != Stability::Stable) {
            notStable.push_back(name);
            if (s.flippedFeedbackStable) {
                out += "; stable with b1 and b2 negated: the file may use the other sign"
                       " convention for the feedback";
            }
        }
        out += "\n  a0 a1 a2  " + FormatDouble(k.a0) + " " + FormatDouble(k.a1) + " " +
               FormatDouble(k.a2) + "\n  b1 b2     " + FormatDouble(k.b1) + " " +
               FormatDouble(k.b2) + "\n";
        AppendRoots(out, "  poles   ", s.poles, c.fs);
        AppendRoots(out, "  zeros   ", s.zeros, c.fs);
        if (s.stability == Stability::Stable) {
            out += "  gain      DC " + Fixed(s.dcGainDb, 2) + " dB, half fs " +
                   Fixed(s.nyquistGainDb, 2) + " dB, peak " + Fixed(s.peakGainDb, 2) + " dB at " +
                   Fixed(s.peakHz, 1) + " Hz\n";
        } else {
            out += std::string("  gain      none: ") + UnboundedOutput(s.stability) + "\n";
        }
    }
    out += "\ncascade: ";
    if (c.stable && !c.peak) {
        return out + "stable; its gain is not a number (coefficients too large to square)\n";
    }
    if (!c.peak) {
        // The worst stage says what the output does: NaN swamps everything, a pole outside
        // the circle outgrows one on it.
        Stability worst = Stability::Marginal;
        for (const StageAnalysis& s : c.stages) {
            if (s.stability == Stability::NonFinite ||
                (s.stability == Stability::Unstable && worst != Stability::NonFinite)) {
                worst = s.stability;
            }
        }
        out += "not stable (";
        for (std::size_t i = 0; i < notStable.size(); ++i) {
            out += (i == 0 ? "" : ", ") + notStable[i];
        }
        out += std::string("): ") + UnboundedOutput(worst) + "; no peak gain or headroom\n";
        return out;
    }
    const CascadePeak& p = *c.peak;
    out += "stable; peak gain " + Fixed(p.gainDb, 2) + " dB at " + Fixed(p.hz, 1) + " Hz\n";
    if (p.headroomDb > 0.0) {
        // However little it is: a ripple of 1e-7 dB above 0 dB still clips a full-scale sine.
        std::string by = Fixed(p.headroomDb, 2);
        if (p.headroomDb < 0.005) {
            char buf[32];
            const auto r =
                std::to_chars(buf, buf + sizeof buf, p.headroomDb, std::chars_format::general, 2);
            by.assign(buf, r.ptr);
        }
        out += "a full-scale sine at " + Fixed(p.hz, 1) + " Hz would exceed full scale by " + by +
               " dB: it will clip\n";
    } else {
        out += "no full-scale sine exceeds full scale\n";
    }
    return out;
}

} // namespace

int RunCheck(const Args& args) {
    CheckOptions o;
    if (const std::optional<int> rc = ParseArgs(args, o)) {
        return *rc;
    }
    const CoefficientArg read = ReadCoefficientArg(o.coeff, o.from, o.fs);
    if (read.byWindowLoader && read.loaded.status == CoeffStatus::NoNumber) {
        return Fail(read.loaded.message + " (a file of another tool is read with kestrin-cli"
                                          " convert first)");
    }
    if (!read.Ok()) {
        Warn(read.Failure());
        return read.FailureStatus();
    }
    PrintCoefficientWarnings(o.coeff, read);

    // Frequencies in Hz at the rate the sections were computed at, where they were.
    const double fs = read.Rate().value_or(o.fs.value_or(kDefaultFs));
    const CascadeAnalysis report = AnalyseCascade(read.InUse().Sections(), fs);
    if (const int rc = WriteStandardOutput(o.json ? JsonReport(report) : TableReport(report));
        rc != kExitOk) {
        return rc;
    }
    return report.stable ? kExitOk : kExitNotStable;
}

} // namespace kestrin::cli
