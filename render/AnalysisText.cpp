/*
 * Builds the status line and the printed page's header lines as plain strings from the state and
 * what the caller passes beside it. Both take their wave part from WaveText, which prefers a
 * SoundWave handed in and falls back to the state's own fields; the status line shortens the path
 * to a file name, the header keeps it whole. Nothing is kept between calls.
 */
#include "AnalysisText.h"

#include "AnalysisPicture.h"
#include "FormatLabel.h"

#include <filesystem>

namespace kestrin {
namespace {

std::string WaveText(const SoundWave& wave, bool wholePath) {
    const std::string name =
        wholePath ? wave.name : std::filesystem::path(wave.name).filename().string();
    return FormatLabel("%s: %d Hz, %d bit, %d ch, %.3f s (%zu frames), %s", name.c_str(),
                       wave.samplesPerSec, wave.bitsPerSample, wave.ChannelCount(), wave.Seconds(),
                       wave.Frames(), wave.formatName.c_str());
}

std::string WaveText(const CAnalysisState& state, const std::string& waveFile, bool wholePath,
                     const SoundWave* wave) {
    if (wave != nullptr) {
        return WaveText(*wave, wholePath);
    }
    if (state.m_bWaveLoaded == 0) {
        return "no wave";
    }
    const std::string name =
        wholePath ? waveFile : std::filesystem::path(waveFile).filename().string();
    // The cast comes before the division so that the fraction survives: 66150 samples at 44100 Hz
    // give 1.500 s, where integer division would give 1. A rate of zero or less gives 0 s instead
    // of being divided by.
    const double seconds = state.m_nSamplesPerSec > 0
                               ? static_cast<double>(state.m_nSampleCount) / state.m_nSamplesPerSec
                               : 0.0;
    // FormatLabel is variadic, so nothing converts the fields for it; the casts make each argument
    // the int that %d reads.
    return FormatLabel(
        "%s: %d Hz, %d bit, %d ch, %.3f s (%d frames)", name.c_str(),
        static_cast<int>(state.m_nSamplesPerSec), static_cast<int>(state.m_nBitsPerSample),
        static_cast<int>(state.m_nChannels), seconds, static_cast<int>(state.m_nSampleCount));
}

} // namespace

std::string StatusInfoText(const CAnalysisState& state, const std::string& waveFile,
                           const SoundWave* wave) {
    std::string verdict = state.m_bCoeffLoaded != 0
                              ? std::string("cascade ") + CascadeVerdict(state)
                              : std::string("no coefficients");
    // A cascade longer than the eight stages says how long it is: the verdict is on all of it.
    if (const int sections = state.Cascade().count;
        state.m_bCoeffLoaded != 0 && sections > kStageCount) {
        verdict += FormatLabel(" (%d sections)", sections);
    }
    return WaveText(state, waveFile, false, wave) + "  |  " + verdict +
           FormatLabel("  |  fs = %g Hz", state.m_fs);
}

std::vector<std::string> AnalysisPageHeader(const CAnalysisState& state,
                                            const std::string& waveFile, std::time_t when,
                                            const SoundWave* wave, const Cascade* shown) {
    // Zeroed first, so a time that localtime_r cannot convert leaves an empty string and the last
    // line ends after "Printed: ".
    char date[64] = {};
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    }
    // The loaded flag is tested before `shown`: without coefficients the third line says "not
    // loaded" even when a cascade is passed.
    return {
        "Coefficients: " + (state.m_bCoeffLoaded != 0 ? state.m_strCoeffFile : std::string("none")),
        "Wave: " + WaveText(state, waveFile, true, wave),
        FormatLabel("fs = %g Hz, cascade %s", state.m_fs,
                    state.m_bCoeffLoaded == 0 ? "not loaded"
                    : shown != nullptr        ? CascadeVerdict(*shown)
                                              : CascadeVerdict(state)),
        std::string("Printed: ") + date,
    };
}

} // namespace kestrin
