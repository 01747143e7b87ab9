/*
 * Runs the analysis drawing without a window: loading calls fill a CAnalysisState, setters change
 * its scales, and the paint calls hand it to the chart code or to the kept CAnalysisViews. The
 * state has room for kStageCount stages only, so a longer cascade is also held whole in m_longer.
 * The state's Cascade() and the paint calls look there first, which is how the analysis views see
 * every section.
 */
#include "HeadlessView.h"

#include "AnalysisState.h"
#include "AnalysisText.h"
#include "PoleZeroChart.h"
#include "ViewPicture.h"

#include <algorithm>

namespace kestrin {

namespace {

// The state whose cascade is the longer one when there is one: the analysis views, the
// filtering and the page header then take all of it, as in the window.
class CHeldState : public CAnalysisState {
public:
    // Keeps a reference to the optional, not a copy, so a cascade stored or reset later shows in
    // the next Cascade() call; the optional must outlive this state.
    explicit CHeldState(const std::optional<kestrin::Cascade>& longer) : m_held(longer) {}
    CascadeCoefficients Cascade() const override {
        return m_held ? CascadeCoefficients::Of(m_held->Sections()) : CAnalysisState::Cascade();
    }

private:
    const std::optional<kestrin::Cascade>& m_held;
};

} // namespace

CHeadlessView::CHeadlessView()
    : m_state(std::make_unique<CHeldState>(m_longer)), m_views(std::make_unique<CAnalysisViews>()) {
}

CHeadlessView::~CHeadlessView() = default;

void CHeadlessView::SetDisplayMode(int mode) {
    m_state->m_nDispMode = mode;
}

void CHeadlessView::LoadCoefficients(const std::string& file, const CoeffLoadResult& loaded) {
    m_state->m_strCoeffFile = file;
    // Coefficients that were not read leave the stages and their count as they were; the file name
    // and the loaded flag are set either way.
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
    // Ten sections put the first eight into the state and all ten into m_longer; six give a count
    // of 6 and leave m_longer empty.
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
    WaveReadResult r = m_state->ReadWave(source, name);
    // A failed read leaves the name shown by the wave view unchanged.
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
    // m_fMax follows fs as its half, 24000 for 48000 Hz, so fs should be changed through here.
    m_state->m_fMax = m_state->m_fs / 2.0;
}

void CHeadlessView::SetGainRange(double db) {
    m_state->m_gainRange = db;
}

void CHeadlessView::SetGainOffset(double db) {
    m_state->m_gainOffset = db;
}

void CHeadlessView::Paint(CDrawingSurface& dc) {
    // The stage view has no room for a longer cascade, so one line naming its length replaces it.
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

void CHeadlessView::PaintAnalysis(CDrawingSurface& dc, const AnalysisViewSettings& settings,
                                  const PlotRect& whole) {
    m_views->Paint(dc, *m_state, settings, whole);
}

void CHeadlessView::PaintAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                                      const std::string& wave, std::time_t when,
                                      const AnalysisViewSettings& settings) {
    // No separate wave is passed, so the header describes the state's own; the verdict covers the
    // longer cascade when one is held.
    m_views->DrawPage(
        dc, pageWidth, pageHeight,
        AnalysisPageHeader(*m_state, wave, when, nullptr, m_longer ? &*m_longer : nullptr),
        *m_state, settings);
}

} // namespace kestrin
