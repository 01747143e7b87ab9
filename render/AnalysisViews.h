#pragma once
// The analysis views of a window, with the values they draw kept between paints: each view's
// values (the frequency grid's curves, the time responses, the roots, the Welch spectra, the
// wave summaries) are computed when what they come from changes -- the cascade (compared
// coefficient by coefficient, bit for bit), fs, the settings that choose the grid, the wave
// read -- and a paint only draws them. The pictures are those of PaintAnalysisPicture
// (AnalysisPicture.h) for the same state and settings, bit for bit.
//
// The wave view draws the waves handed to SetWaves when there are any (a wave the model
// holds in another format), else the state's own: its input arrays, and the output as the
// write command writes it (filtered whole with the cascade of now, which brings the state's
// output arrays up to date when the cascade or the wave changed). Each channel's summary
// (WaveSummary.h) is the one its reader built while reading, where there is one -- handed to
// SetWaves beside the wave, or the state's (CAnalysisState::InputSummaries) -- else built
// here once per wave, while the state's arrays are copied to floats, and kept. A summary
// that does not fit its wave (another channel count or length) is not taken.
//
// Not thread-safe; the waves handed in must outlive their use here (until the next SetWaves).

#include "AnalysisPicture.h"
#include "SoundWave.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

class CWaveSummary;

class CAnalysisViews {
public:
    CAnalysisViews();
    ~CAnalysisViews();
    CAnalysisViews(const CAnalysisViews&) = delete;
    CAnalysisViews& operator=(const CAnalysisViews&) = delete;

    // The waves the wave view shows instead of the state's; output may be null (nothing
    // filtered yet). generation must change whenever either wave's samples change.
    // SetWaves(nullptr, nullptr, 0) goes back to the state's wave. inputSummaries and
    // outputSummaries: each wave's channels' summaries when its reader built them (null:
    // built here); they must outlive their use as the waves do.
    void SetWaves(const SoundWave* input, const SoundWave* output, std::uint64_t generation,
                  const std::vector<CWaveSummary>* inputSummaries = nullptr,
                  const std::vector<CWaveSummary>* outputSummaries = nullptr);

    // The name the wave view gives the state's wave (its file as read).
    void SetStateWaveName(const std::string& name);

    // The waves the wave view shows now, brought up to date (null when there is none).
    struct Waves {
        const SoundWave* input = nullptr;
        const SoundWave* output = nullptr;
    };
    Waves CurrentWaves(CAnalysisState& state);

    // PaintAnalysisPicture from the kept values.
    void Paint(CDrawingSurface& dc, CAnalysisState& state, const AnalysisViewSettings& settings,
               const PlotRect& whole);
    // DescribePoint from the kept values; for the wave view the time and the samples in and
    // out at the frame under x.
    std::string Describe(CAnalysisState& state, const AnalysisViewSettings& settings,
                         const PlotRect& whole, int x, int y);
    // DrawAnalysisPage from the kept values.
    void DrawPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                  const std::vector<std::string>& header, CAnalysisState& state,
                  const AnalysisViewSettings& settings);

    // How many times each kind of value was computed (for tests and benchmarks).
    struct Computations {
        int frequency = 0;
        int timeResponse = 0;
        int roots = 0;
        int spectrum = 0;
        int waves = 0;
        int summaries = 0; // channels whose summary was built here, not taken from a reader
    };
    const Computations& Counts() const;

private:
    struct Kept;
    std::unique_ptr<Kept> m_kept;
};

} // namespace kestrin
