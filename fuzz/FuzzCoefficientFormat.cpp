// libFuzzer target: any bytes as the coefficient text of another tool (code arrays and b/a
// polynomials among them), read in every format
// (parametric EQ text, SoX's named effects and CamillaDSP configurations with and without a
// sampling frequency) and recognised. Checks that the readers keep their promises whatever
// the text: as many stages as the format holds or a one-line reason, stages that the float
// formats write and read back exactly, and the configurations back to the same doubles.
// The configuration readers also run with the options the command line gives them (a
// channel, named filters).

#include "CamillaDspFormat.h"
#include "CoefficientFormat.h"
#include "ConversionWarnings.h"
#include "MiniDspXmlFormat.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace kestrin;

void CheckResult(const CoeffTextResult& r) {
    if (!r.Ok()) {
        if (r.reason.empty() || r.reason.find('\n') != std::string::npos || !r.stages.empty()) {
            std::abort();
        }
        return;
    }
    if (r.stages.empty() || r.stages.size() > CoeffFormatMaxSections(r.format) ||
        !r.reason.empty()) {
        std::abort();
    }
    ConversionWarnings(r.stages, true);
    ConversionWarnings(r.stages, false);
    for (const CoeffFormat to : {CoeffFormat::Kestrin, CoeffFormat::Cmsis, CoeffFormat::CBiquad}) {
        if (r.stages.size() > CoeffFormatMaxSections(to)) {
            continue;
        }
        const std::string written = WriteCoefficientText(to, r.stages, "fuzz");
        const CoeffTextResult back = ParseCoefficientText(written, to);
        if (!back.Ok() || back.stages.size() != r.stages.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < r.stages.size(); ++i) {
            for (int k = 0; k < 5; ++k) {
                if (back.stages[i].single[k] != r.stages[i].single[k]) {
                    std::abort();
                }
            }
        }
    }
    // The configurations carry the doubles: they come back as they went, recognised.
    for (const CoeffFormat to : {CoeffFormat::CamillaDsp, CoeffFormat::MiniDspXml}) {
        const std::string written = WriteCoefficientText(to, r.stages, "fuzz -- <&> 'x'");
        const CoeffTextResult back = ParseCoefficientText(written, std::nullopt);
        if (!back.Ok() || back.format != to || back.stages.size() != r.stages.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < r.stages.size(); ++i) {
            const Biquad& a = r.stages[i].exact;
            const Biquad& b = back.stages[i].exact;
            if (a.a0 != b.a0 || a.a1 != b.a1 || a.a2 != b.a2 || a.b1 != b.b1 || a.b2 != b.b2) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::optional<double> fs :
         {std::optional<double>(), std::optional<double>(48000.0)}) {
        CheckResult(ParseCoefficientText(text, std::nullopt, fs));
        for (const CoeffFormat f : kCoeffFormats) {
            CheckResult(ParseCoefficientText(text, f, fs));
        }
    }
    CamillaDspOptions options;
    options.fs = 48000.0;
    options.channel = 1;
    CheckResult(ParseCamillaDsp(text, options).coeff);
    options.channel.reset();
    options.filterNames = {"peak", "lowpass"};
    CheckResult(ParseCamillaDsp(text, options).coeff);
    CheckResult(ParseMiniDspXml(text, 1));
    return 0;
}
