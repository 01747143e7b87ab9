#include "CoefficientImport.h"

#include "CamillaDspFormat.h"
#include "ConversionWarnings.h"
#include "ShellWords.h"

#include <charconv>
#include <utility>

namespace kestrin {
namespace {

// Two rates far apart: a text whose sections come out the same at both does not depend on
// the rate given.
constexpr double kProbeRateA = 44100.0;
constexpr double kProbeRateB = 96000.0;

bool SameStages(const std::vector<ConvertedStage>& x, const std::vector<ConvertedStage>& y) {
    if (x.size() != y.size()) {
        return false;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i].exact == y[i].exact)) {
            return false;
        }
        for (int k = 0; k < 5; ++k) {
            // Compared as bits would: a NaN is never the same, which only makes a probe
            // count a text as depending on the rate.
            if (!(x[i].single[k] == y[i].single[k])) {
                return false;
            }
        }
    }
    return true;
}

bool DependsOnRate(std::string_view text, CoeffFormat format) {
    const CoeffTextResult a = ParseCoefficientText(text, format, kProbeRateA);
    const CoeffTextResult b = ParseCoefficientText(text, format, kProbeRateB);
    return !a.Ok() || !b.Ok() || !SameStages(a.stages, b.stages);
}

// The rate of a SoX command line's "-r RATE" / "--rate RATE" ("48k" for kHz), if the text
// has one; the caller checks that the reader took the same.
std::optional<double> SoxRateWord(std::string_view text) {
    std::vector<coeff::ShellToken> words;
    std::string reason;
    if (!coeff::ShellWords(text, words, reason)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].text != "-r" && words[i].text != "--rate") {
            continue;
        }
        std::string v = words[i + 1].text;
        double scale = 1.0;
        if (!v.empty() && v.back() == 'k') {
            v.pop_back();
            scale = 1000.0;
        }
        double hz = 0.0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), hz);
        if (ec != std::errc() || end != v.data() + v.size()) {
            return std::nullopt;
        }
        return hz * scale;
    }
    return std::nullopt;
}

void TakeStages(CoeffImportResult& out, CoeffTextResult&& read) {
    out.status = CoeffTextStatus::Ok;
    out.format = read.format;
    out.sections.reserve(read.stages.size());
    for (const ConvertedStage& s : read.stages) {
        out.sections.push_back({s.single[0], s.single[1], s.single[2], s.single[3], s.single[4]});
    }
    // What convert --to kestrin says of the same stages: instability, and what rounding to
    // floats did to them.
    for (std::string& w : ConversionWarnings(read.stages, true)) {
        out.warnings.push_back(std::move(w));
    }
}

CoeffImportResult Refusal(std::string_view text, CoeffTextResult&& read, std::optional<double> fs) {
    CoeffImportResult out;
    out.status = read.status;
    out.format = read.format;
    out.reason = std::move(read.reason);
    if (out.status != CoeffTextStatus::Refused) {
        return out;
    }
    // Which formats read the text when it is named: the choices of an ambiguous text. A
    // format given by frequencies is tried at the rate given, or at one of its own.
    for (const CoeffFormat f : kCoeffFormats) {
        if (ParseCoefficientText(text, f, fs.value_or(kProbeRateA)).Ok()) {
            out.fits.push_back(f);
        }
    }
    return out;
}

CoeffImportResult ImportCamillaDsp(std::string_view text, std::optional<double> fs) {
    CamillaDspOptions options;
    options.fs = fs;
    CamillaDspResult r = ParseCamillaDsp(text, options);
    if (r.needsRate) {
        r.coeff.status = CoeffTextStatus::NeedsSampleRate;
    }
    if (!r.coeff.Ok()) {
        return Refusal(text, std::move(r.coeff), fs);
    }
    CoeffImportResult out;
    out.warnings = std::move(r.warnings);
    TakeStages(out, std::move(r.coeff));
    // The file's rate is the window's from now on, even where only Free biquads came out of
    // it: the file says what rate its filter runs at.
    if (r.fileRate) {
        out.rate = r.fileRate;
        out.rateFromFile = true;
    } else {
        out.rate = r.rate;
    }
    return out;
}

} // namespace

CoeffImportResult ImportCoefficientText(std::string_view text, std::optional<double> fs) {
    if (ConfigurationFormatOf(text) == CoeffFormat::CamillaDsp) {
        return ImportCamillaDsp(text, fs);
    }
    CoeffTextResult read = ParseCoefficientText(text, std::nullopt, fs);
    if (!read.Ok()) {
        return Refusal(text, std::move(read), fs);
    }
    const CoeffFormat format = read.format;
    CoeffImportResult out;
    TakeStages(out, std::move(read));
    if (!DependsOnRate(text, format)) {
        return out;
    }
    if (fs) {
        out.rate = fs;
        return out;
    }
    // Read without a rate given, yet made from frequencies: the text holds its own rate.
    if (const std::optional<double> own = SoxRateWord(text)) {
        const CoeffTextResult at = ParseCoefficientText(text, format, own);
        const CoeffTextResult none = ParseCoefficientText(text, format, std::nullopt);
        if (at.Ok() && none.Ok() && SameStages(at.stages, none.stages)) {
            out.rate = own;
            out.rateFromFile = true;
        }
    }
    return out;
}

} // namespace kestrin
