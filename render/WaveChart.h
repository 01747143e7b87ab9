#pragma once
// The waveform chart: m_nWavePoints samples (500) of one channel as a blue polyline over a
// dotted green grid 500 units wide and 200 high, whose zero line starts at (x0, y0), with
// the amplitude scale at its left edge and the time scale under it.
//
// A sample v is drawn at y0 + d, d = trunc(-100.0 * v / m_nWaveAmp) limited to -100 .. 100,
// so m_nWaveAmp lands on the top edge and larger magnitudes stay on the edges. A NaN sample
// (or 0 / 0 from an amplitude of 0) has no position and is drawn on the zero line.
//
// Samples start at trunc(m_nWaveStartPct / 100.0 * m_nSampleCount). A sample whose index is
// at or beyond m_nSampleCount, or beyond the end of the array handed in, is drawn as 0: the
// chart never reads past either. The time labels are (m_nWavePoints / 2) / m_fs and
// m_nWavePoints / m_fs seconds in "%7.4f", long for a tiny m_fs and "inf" for 0, drawn whole.
//
// Pens: green dotted grid, then blue solid curve, each created, selected, used, the previous
// pen selected back and the new one deleted. Fonts, colours and mapping are not touched.

#include "AnalysisState.h"
#include "DrawingSurface.h"

#include <cstddef>
#include <span>

namespace kestrin {

void DrawWave(CDrawingSurface& dc, int x0, int y0, std::span<const double> samples,
              const CAnalysisState& state);

// How many leading samples of its array DrawWave reads for this state: up to the last index
// it reads below m_nSampleCount (it draws later indices as 0 without reading them); 0 when
// it reads none, as with fewer than two points or a start at or past the end. A span of at
// least this many samples draws the same picture as the whole array.
std::size_t WaveSamplesRead(const CAnalysisState& state);

} // namespace kestrin
