#include "HeadlessView.h"

#include "AnalysisState.h"
#include "AnalysisText.h"
#include "PoleZeroChart.h"
#include "ViewPicture.h"

#include <algorithm>

namespace kestrin {

CHeadlessView::CHeadlessView() : m_state(std::make_unique<CAnalysisState>()) {}

CHeadlessView::~CHeadlessView() = default;

void CHeadlessView::SetDisplayMode(int mode) {
    m_state->m_nDispMode = mode;
}

void CHeadlessView::LoadCoefficients(const std::string& file, const CoeffLoadResult& loaded) {
    m_state->m_strCoeffFile = file;
    if (loaded.Read()) {
        for (int s = 0; s < kStageCount; ++s) {
            SetStageAt(*m_state, s, loaded.stages[static_cast<std::size_t>(s)]);
        }
        m_state->m_nStages = loaded.count;
    }
    m_state->m_bCoeffLoaded = 1;
}

void CHeadlessView::LoadCascade(const std::string& file, const Cascade& cascade) {
    CoeffLoadResult held;
    held.status = CoeffStatus::Ok;
    const std::size_t kept = std::min(cascade.Size(), static_cast<std::size_t>(kStageCount));
    for (std::size_t s = 0; s < kept; ++s) {
        held.stages[s] = cascade[s];
    }
    held.count = static_cast<int>(kept);
    LoadCoefficients(file, held);
    m_longer.reset();
    if (cascade.Size() > kept) {
        m_longer = cascade;
    }
}

WaveReadResult CHeadlessView::ReadWave(CByteSource& source, const std::string& name) {
    return m_state->ReadWave(source, name);
}

void CHeadlessView::SetSamplingFrequency(double fs) {
    m_state->m_fs = fs;
    m_state->m_fMax = m_state->m_fs / 2.0;
}

void CHeadlessView::SetGainRange(double db) {
    m_state->m_gainRange = db;
}

void CHeadlessView::SetGainOffset(double db) {
    m_state->m_gainOffset = db;
}

void CHeadlessView::Paint(CDrawingSurface& dc) {
    if (m_longer) {
        PaintLongerCascadeLine(dc, m_longer->Size());
        return;
    }
    PaintAnalysisView(dc, *m_state);
}

void CHeadlessView::PaintPoleZero(CDrawingSurface& dc, int x0, int y0) const {
    if (m_longer) {
        DrawPoleZero(dc, x0, y0, *m_longer);
        return;
    }
    DrawPoleZero(dc, x0, y0, *m_state);
}

AnalysisViewSettings CHeadlessView::Shown(const AnalysisViewSettings& settings) const {
    AnalysisViewSettings shown = settings;
    if (m_longer) {
        shown.cascade = m_longer;
    }
    return shown;
}

void CHeadlessView::PaintAnalysis(CDrawingSurface& dc, const AnalysisViewSettings& settings,
                                  const PlotRect& whole) {
    PaintAnalysisPicture(dc, *m_state, Shown(settings), whole);
}

void CHeadlessView::PaintAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                                      const std::string& wave, std::time_t when,
                                      const AnalysisViewSettings& settings) {
    DrawAnalysisPage(
        dc, pageWidth, pageHeight,
        AnalysisPageHeader(*m_state, wave, when, nullptr, m_longer ? &*m_longer : nullptr),
        *m_state, Shown(settings));
}

} // namespace kestrin
