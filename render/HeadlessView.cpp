#include "HeadlessView.h"

#include "AnalysisState.h"
#include "AnalysisText.h"
#include "PoleZeroChart.h"
#include "ViewPicture.h"

namespace kestrin {

CHeadlessView::CHeadlessView()
    : m_state(std::make_unique<CAnalysisState>()), m_views(std::make_unique<CAnalysisViews>()) {}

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

WaveReadResult CHeadlessView::ReadWave(CByteSource& source, const std::string& name) {
    WaveReadResult r = m_state->ReadWave(source, name);
    if (r.Ok()) {
        m_views->SetStateWaveName(name);
    }
    return r;
}

double CHeadlessView::WaveSeconds() const {
    if (m_state->m_bWaveLoaded == 0 || m_state->m_nSamplesPerSec <= 0) {
        return 0.0;
    }
    return static_cast<double>(m_state->m_nSampleCount) / m_state->m_nSamplesPerSec;
}

int CHeadlessView::WaveChannels() const {
    return m_state->m_bWaveLoaded == 0 ? 0 : m_state->m_nChannels;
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
    PaintAnalysisView(dc, *m_state);
}

void CHeadlessView::PaintPoleZero(CDrawingSurface& dc, int x0, int y0) const {
    DrawPoleZero(dc, x0, y0, *m_state);
}

void CHeadlessView::PaintAnalysis(CDrawingSurface& dc, const AnalysisViewSettings& settings,
                                  const PlotRect& whole) {
    m_views->Paint(dc, *m_state, settings, whole);
}

void CHeadlessView::PaintAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                                      const std::string& wave, std::time_t when,
                                      const AnalysisViewSettings& settings) {
    m_views->DrawPage(dc, pageWidth, pageHeight, AnalysisPageHeader(*m_state, wave, when), *m_state,
                      settings);
}

} // namespace kestrin
