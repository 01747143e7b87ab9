// check: the stages a coefficient file sets, as a filter designer looks at them first:
// poles and zeros, stability, the sign-convention hint, gains; then the cascade's.

#include "AnalysisState.h"
#include "ByteSource.h"
#include "CliCommon.h"
#include "StageAnalysis.h"
#include "Verbs.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::cli {
namespace {

constexpr int kExitNotStable = 3;      // a stage is marginal or unstable
constexpr double kDefaultFs = 22050.0; // the window's sampling frequency at start

struct CheckOptions {
    std::string coeff;
    double fs = kDefaultFs;
    bool json = false;
};

std::optional<double> ParsePositive(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || !(value > 0.0)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseArgs(const Args& args, CheckOptions& o) {
    bool haveCoeff = false;
    bool haveFs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            if (o.json) {
                return UsageError("check: --json given twice");
            }
            o.json = true;
        } else if (a == "--fs") {
            if (haveFs) {
                return UsageError("check: --fs given twice");
            }
            if (i + 1 >= args.size()) {
                return UsageError("check: --fs needs a sampling frequency in Hz");
            }
            const std::optional<double> fs = ParsePositive(args[++i]);
            if (!fs) {
                return UsageError("check: --fs: '" + args[i] + "' is not a positive number");
            }
            o.fs = *fs;
            haveFs = true;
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

std::string Json(double v) {
    return std::isfinite(v) ? FormatDouble(v) : "null";
}

std::string JsonRoots(const QuadraticRoots& roots, double fs) {
    std::string out = "[";
    for (int i = 0; i < roots.count; ++i) {
        const ComplexRoot& r = roots.root[i];
        const bool finite = r.finite && std::isfinite(r.re) && std::isfinite(r.im);
        out += i == 0 ? "" : ", ";
        if (finite) {
            out += "{\"re\": " + Json(r.re) + ", \"im\": " + Json(r.im) +
                   ", \"radius\": " + Json(r.radius) + ", \"hz\": " + Json(RootHz(r, fs)) + "}";
        } else {
            out += "{\"re\": null, \"im\": null, \"radius\": null, \"hz\": null}";
        }
    }
    return out + "]";
}

std::string JsonReport(const CascadeAnalysis& c) {
    std::string out = "{\n  \"fs\": " + Json(c.fs) + ",\n  \"stages\": [";
    for (std::size_t i = 0; i < c.stages.size(); ++i) {
        const StageAnalysis& s = c.stages[i];
        const BiquadCoefficients& k = s.coefficients;
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n";
        out += "      \"stage\": " + std::to_string(i + 1) + ",\n";
        out += "      \"a\": [" + Json(k.a0) + ", " + Json(k.a1) + ", " + Json(k.a2) + "],\n";
        out += "      \"b\": [" + Json(k.b1) + ", " + Json(k.b2) + "],\n";
        out += "      \"poles\": " + JsonRoots(s.poles, c.fs) + ",\n";
        out += "      \"zeros\": " + JsonRoots(s.zeros, c.fs) + ",\n";
        out += "      \"stability\": \"" + std::string(StabilityName(s.stability)) + "\",\n";
        out += "      \"flipped_feedback_stable\": " +
               std::string(s.flippedFeedbackStable ? "true" : "false") + ",\n";
        out += "      \"dc_gain_db\": " + Json(s.dcGainDb) + ",\n";
        out += "      \"nyquist_gain_db\": " + Json(s.nyquistGainDb) + ",\n";
        out += "      \"peak_gain_db\": " + Json(s.peakGainDb) + ",\n";
        out += "      \"peak_hz\": " + Json(s.peakHz) + "\n";
        out += "    }";
    }
    out += "\n  ],\n  \"cascade\": {\n";
    out += "    \"stable\": " + std::string(c.stable ? "true" : "false") + ",\n";
    out += "    \"peak_gain_db\": " + Json(c.peakGainDb) + ",\n";
    out += "    \"peak_hz\": " + Json(c.peakHz) + ",\n";
    out += "    \"headroom_db\": " + Json(c.headroomDb) + "\n";
    out += "  }\n}\n";
    return out;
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
        const BiquadCoefficients& k = s.coefficients;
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
        out += "  gain      DC " + Fixed(s.dcGainDb, 2) + " dB, half fs " +
               Fixed(s.nyquistGainDb, 2) + " dB, peak " + Fixed(s.peakGainDb, 2) + " dB at " +
               Fixed(s.peakHz, 1) + " Hz\n";
    }
    out += "\ncascade: ";
    if (c.stable) {
        out += "stable";
    } else {
        out += "not stable (";
        for (std::size_t i = 0; i < notStable.size(); ++i) {
            out += (i == 0 ? "" : ", ") + notStable[i];
        }
        out += ")";
    }
    out += "; peak gain " + Fixed(c.peakGainDb, 2) + " dB at " + Fixed(c.peakHz, 1) + " Hz\n";
    if (c.headroomDb > 0.0) {
        // However little it is: a ripple of 1e-7 dB above 0 dB still clips a full-scale sine.
        std::string by = Fixed(c.headroomDb, 2);
        if (c.headroomDb < 0.005) {
            char buf[32];
            const auto r =
                std::to_chars(buf, buf + sizeof buf, c.headroomDb, std::chars_format::general, 2);
            by.assign(buf, r.ptr);
        }
        out += "a full-scale sine at " + Fixed(c.peakHz, 1) + " Hz would exceed full scale by " +
               by + " dB: it will clip\n";
    } else if (c.headroomDb == 0.0) {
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
    CAnalysisState state;
    CoeffLoadResult loaded;
    errno = 0;
    if (o.coeff == "-") {
        const std::unique_ptr<CFileByteSource> in = CFileByteSource::OpenStandardInput();
        if (!in) {
            const int err = errno;
            return Fail(std::string("-: cannot open: ") +
                        (err != 0 ? std::strerror(err) : "unknown error"));
        }
        loaded = state.LoadCoefficients(*in, "-");
    } else {
        loaded = state.LoadCoefficients(o.coeff);
    }
    const int err = errno;
    switch (loaded.status) {
    case CoeffStatus::Ok:
        break;
    case CoeffStatus::CannotOpen:
        return Fail(o.coeff +
                    ": cannot open: " + (err != 0 ? std::strerror(err) : "unknown error"));
    case CoeffStatus::ReadError:
        return Fail(o.coeff + ": cannot read: " +
                    (err != 0 ? std::string(std::strerror(err)) : loaded.message));
    case CoeffStatus::NoNumber:
        return Fail(o.coeff + ": holds no number (a file of another tool is read with"
                              " kestrin-cli convert first)");
    }

    std::vector<BiquadCoefficients> stages;
    stages.reserve(static_cast<std::size_t>(state.m_nStages));
    for (int s = 0; s < state.m_nStages; ++s) {
        stages.push_back(
            {state.m_a0[s], state.m_a1[s], state.m_a2[s], state.m_b1[s], state.m_b2[s]});
    }
    const CascadeAnalysis report = AnalyseCascade(stages, o.fs);
    const std::string text = o.json ? JsonReport(report) : TableReport(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return Fail("-: cannot write to standard output");
    }
    return report.stable ? kExitOk : kExitNotStable;
}

} // namespace kestrin::cli
