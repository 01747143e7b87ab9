#include "WaveChart.h"

#include "Coordinate.h"
#include "FormatLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrin {
namespace {

constexpr int kWidth = 500;
constexpr int kHalfHeight = 100;

// Offset of a sample from the zero line, in units, y downward.
int Offset(double value, int amplitude) {
    const double d = -100.0 * value / amplitude;
    if (std::isnan(d)) {
        return 0;
    }
    // The limits are whole numbers, so limiting before the truncation gives the same value
    // as truncating first, and keeps huge and infinite values out of the conversion.
    return static_cast<int>(std::clamp(d, -100.0, 100.0));
}

std::optional<int> CoordinateOf(std::int64_t v) {
    if (v < -kCoordinateLimit || v > kCoordinateLimit) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

// The first sample drawn. |pct / 100 * count| < 2^31 * 2^31 / 100, well inside int64.
std::int64_t FirstSample(const CAnalysisState& state) {
    return static_cast<std::int64_t>(state.m_nWaveStartPct / 100.0 * state.m_nSampleCount);
}

} // namespace

std::size_t WaveSamplesRead(const CAnalysisState& state) {
    if (state.m_nWavePoints < 2) {
        return 0;
    }
    // The curve reads start + 0 .. start + m_nWavePoints - 1, those below the count only.
    const std::int64_t start = FirstSample(state);
    const std::int64_t count = std::max<std::int32_t>(state.m_nSampleCount, 0);
    if (start >= count) {
        return 0;
    }
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(start + state.m_nWavePoints, 0, count));
}

void DrawWave(CDrawingSurface& dc, int x0, int y0, std::span<const double> samples,
              const CAnalysisState& state) {
    AssertOrigin(x0, y0);

    // 1. Amplitude and time labels. The amplitude is negated in 64 bits so that no value
    // of the member can overflow.
    dc.TextOut(x0 - 55, y0 - 108, FormatLabel("%7d", state.m_nWaveAmp));
    dc.TextOut(x0 - 55, y0 + 92, FormatLabel("%6lld", -static_cast<long long>(state.m_nWaveAmp)));
    dc.TextOut(x0 - 20, y0 - 8, "0");
    // The middle time is that of the middle sample, an integer division of the count.
    const int middle = state.m_nWavePoints / 2;
    dc.TextOut(x0 + 220, y0 + 108, FormatLabel("%7.4f", static_cast<double>(middle) / state.m_fs));
    dc.TextOut(x0 + 470, y0 + 108, FormatLabel("%7.4f", state.m_nWavePoints / state.m_fs));

    // 2. Grid: zero line, top and bottom edges, then five verticals.
    PenHandle pen = dc.CreatePen(PS_DOT, 1, Rgb(0, 255, 0));
    PenHandle kept = dc.SelectPen(pen);
    for (const int dy : {0, -kHalfHeight, kHalfHeight}) {
        dc.MoveTo(x0, y0 + dy);
        dc.LineTo(x0 + kWidth, y0 + dy);
    }
    for (const int dx : {0, kWidth / 4, 2 * kWidth / 4, 3 * kWidth / 4, kWidth}) {
        dc.MoveTo(x0 + dx, y0 - kHalfHeight);
        dc.LineTo(x0 + dx, y0 + kHalfHeight);
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // 3. Curve, one move and one line per segment.
    pen = dc.CreatePen(PS_SOLID, 1, Rgb(0, 0, 255));
    kept = dc.SelectPen(pen);
    const std::int64_t start = FirstSample(state);
    const std::int64_t count = std::min<std::int64_t>(
        std::max<std::int32_t>(state.m_nSampleCount, 0), static_cast<std::int64_t>(samples.size()));
    const auto sampleAt = [&](std::int64_t index) {
        return index >= 0 && index < count ? samples[static_cast<std::size_t>(index)] : 0.0;
    };
    const std::int64_t step = state.m_nWaveStep;
    for (std::int64_t i = 0; i + 2 <= state.m_nWavePoints; ++i) {
        const std::optional<int> xa = CoordinateOf(i * step);
        const std::optional<int> xb = CoordinateOf((i + 1) * step);
        if (!xa || !xb) {
            continue;
        }
        dc.MoveTo(x0 + *xa, y0 + Offset(sampleAt(start + i), state.m_nWaveAmp));
        dc.LineTo(x0 + *xb, y0 + Offset(sampleAt(start + i + 1), state.m_nWaveAmp));
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
}

} // namespace kestrin
