#include "AnalysisPicture.h"

#include "AnalysisState.h"
#include "PoleZeroChart.h"
#include "ViewPicture.h"

namespace kestrin {

CAnalysisPicture::CAnalysisPicture() : m_state(std::make_unique<CAnalysisState>()) {}

CAnalysisPicture::~CAnalysisPicture() = default;

void CAnalysisPicture::SetDisplayMode(int mode) {
    m_state->m_nDispMode = mode;
}

void CAnalysisPicture::LoadCoefficients(const std::string& file, const CoeffLoadResult& loaded) {
    m_state->m_strCoeffFile = file;
    if (loaded.Read()) {
        for (int s = 0; s < kStageCount; ++s) {
            SetStageAt(*m_state, s, loaded.stages[static_cast<std::size_t>(s)]);
        }
        m_state->m_nStages = loaded.count;
    }
    m_state->m_bCoeffLoaded = 1;
}

WaveReadResult CAnalysisPicture::ReadWave(CByteSource& source, const std::string& name) {
    return m_state->ReadWave(source, name);
}

void CAnalysisPicture::SetSamplingFrequency(double fs) {
    m_state->m_fs = fs;
    m_state->m_fMax = m_state->m_fs / 2.0;
}

void CAnalysisPicture::SetGainRange(double db) {
    m_state->m_gainRange = db;
}

void CAnalysisPicture::SetGainOffset(double db) {
    m_state->m_gainOffset = db;
}

void CAnalysisPicture::Paint(CDrawingSurface& dc) {
    PaintAnalysisView(dc, *m_state);
}

void CAnalysisPicture::PaintPoleZero(CDrawingSurface& dc, int x0, int y0) const {
    DrawPoleZero(dc, x0, y0, *m_state);
}

} // namespace kestrin
