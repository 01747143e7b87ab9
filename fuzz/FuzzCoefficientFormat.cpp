// libFuzzer target: any bytes as the coefficient text of another tool (code arrays and b/a
// polynomials among them), read in every format
// (parametric EQ text and SoX's named effects with and without a sampling frequency) and
// recognised. Checks that the reader keeps its promises whatever the text: as many stages
// as the format holds or a one-line reason, and stages that the float formats write and
// read back exactly.

#include "CoefficientFormat.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

void Check(std::string_view text, std::optional<kestrin::CoeffFormat> format,
           std::optional<double> fs) {
    using namespace kestrin;
    const CoeffTextResult r = ParseCoefficientText(text, format, fs);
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::optional<double> fs :
         {std::optional<double>(), std::optional<double>(48000.0)}) {
        Check(text, std::nullopt, fs);
        for (const kestrin::CoeffFormat f : kestrin::kCoeffFormats) {
            Check(text, f, fs);
        }
    }
    return 0;
}
