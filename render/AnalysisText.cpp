#include "AnalysisText.h"

#include "AnalysisPicture.h"
#include "FormatLabel.h"

#include <filesystem>

namespace kestrin {
namespace {

std::string WaveText(const CAnalysisState& state, const std::string& waveFile, bool wholePath) {
    if (state.m_bWaveLoaded == 0) {
        return "no wave";
    }
    const std::string name =
        wholePath ? waveFile : std::filesystem::path(waveFile).filename().string();
    const double seconds = state.m_nSamplesPerSec > 0
                               ? static_cast<double>(state.m_nSampleCount) / state.m_nSamplesPerSec
                               : 0.0;
    return FormatLabel(
        "%s: %d Hz, %d bit, %d ch, %.3f s (%d frames)", name.c_str(),
        static_cast<int>(state.m_nSamplesPerSec), static_cast<int>(state.m_nBitsPerSample),
        static_cast<int>(state.m_nChannels), seconds, static_cast<int>(state.m_nSampleCount));
}

} // namespace

std::string StatusInfoText(const CAnalysisState& state, const std::string& waveFile) {
    const std::string verdict = state.m_bCoeffLoaded != 0
                                    ? std::string("cascade ") + CascadeVerdict(state)
                                    : std::string("no coefficients");
    return WaveText(state, waveFile, false) + "  |  " + verdict +
           FormatLabel("  |  fs = %g Hz", state.m_fs);
}

std::vector<std::string> AnalysisPageHeader(const CAnalysisState& state,
                                            const std::string& waveFile, std::time_t when,
                                            const Cascade* shown) {
    char date[64] = {};
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    }
    return {
        "Coefficients: " + (state.m_bCoeffLoaded != 0 ? state.m_strCoeffFile : std::string("none")),
        "Wave: " + WaveText(state, waveFile, true),
        FormatLabel("fs = %g Hz, cascade %s", state.m_fs,
                    state.m_bCoeffLoaded == 0 ? "not loaded"
                    : shown != nullptr        ? CascadeVerdict(*shown)
                                              : CascadeVerdict(state)),
        std::string("Printed: ") + date,
    };
}

} // namespace kestrin
