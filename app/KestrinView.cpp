#include "KestrinView.h"

#include "AnalysisText.h"
#include "DlgDisp.h"
#include "DlgFs.h"
#include "DlgRng.h"
#include "DlgWrErr.h"
#include "FileChooser.h"
#include "FrameBase.h"
#include "MessageBox.h"
#include "PrintPage.h"
#include "ReaderNotice.h"
#include "Resource.h"
#include "StandardIds.h"
#include "StatusBar.h"
#include "ViewPicture.h"
#include "WaitCursor.h"
#include "WaveView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

namespace kestrin {

namespace {

constexpr std::uint32_t kFileDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

} // namespace

CKestrinView::CKestrinView() = default;

CKestrinView::~CKestrinView() = default;

bool CKestrinView::OnCommand(int id) {
    static const CCommandTable<CKestrinView> table{
        {ID_COEFF_LOAD, &CKestrinView::OnCoeffLoad},
        {ID_SAMPLING_FREQ, &CKestrinView::OnSamplingFreq},
        {ID_WAVE_LOAD, &CKestrinView::OnWaveLoad},
        {ID_WAVE_SAVE, &CKestrinView::OnWaveSave},
        {ID_DISP_SWITCH, &CKestrinView::OnDispSwitch},
        {ID_RANGE, &CKestrinView::OnRange},
        {ID_FILE_PRINT, &CViewBase::OnFilePrint},
        {ID_FILE_PRINT_DIRECT, &CViewBase::OnFilePrint},
        {ID_FILE_PRINT_PREVIEW, &CViewBase::OnFilePrintPreview},
        {ID_ANALYSIS_FREQUENCY, &CKestrinView::OnAnalysisFrequency},
        {ID_ANALYSIS_IMPULSE, &CKestrinView::OnAnalysisImpulse},
        {ID_ANALYSIS_STEP, &CKestrinView::OnAnalysisStep},
        {ID_ANALYSIS_POLES, &CKestrinView::OnAnalysisPoles},
        {ID_ANALYSIS_SPECTRUM, &CKestrinView::OnAnalysisSpectrum},
        {ID_ANALYSIS_WAVE, &CKestrinView::OnAnalysisWave},
        {ID_ANALYSIS_WAVE_AUTOSCALE, &CKestrinView::OnAnalysisWaveAutoScale},
        {ID_ANALYSIS_WAVE_CHANNEL, &CKestrinView::OnAnalysisWaveChannel},
        {ID_ANALYSIS_LOG_AXIS, &CKestrinView::OnAnalysisLogAxis},
        {ID_ANALYSIS_UNWRAP, &CKestrinView::OnAnalysisUnwrap},
        {ID_ANALYSIS_SECTIONS, &CKestrinView::OnAnalysisSections},
        {ID_ANALYSIS_ZOOM_RESET, &CKestrinView::OnAnalysisZoomReset},
        {ID_ANALYSIS_ZOOM_ONE, &CKestrinView::OnAnalysisZoomOne},
        {ID_ANALYSIS_CLOSE, &CKestrinView::OnAnalysisClose},
    };
    return table.Dispatch(*this, id) || CViewBase::OnCommand(id);
}

bool CKestrinView::OnUpdateCommand(CCommandState& state) {
    using Table = CCommandTable<CKestrinView>;
    static const Table table{
        Table::Update(ID_ANALYSIS_FREQUENCY, &CKestrinView::OnUpdateAnalysisView),
        Table::Update(ID_ANALYSIS_IMPULSE, &CKestrinView::OnUpdateAnalysisView),
        Table::Update(ID_ANALYSIS_STEP, &CKestrinView::OnUpdateAnalysisView),
        Table::Update(ID_ANALYSIS_POLES, &CKestrinView::OnUpdateAnalysisView),
        Table::Update(ID_ANALYSIS_SPECTRUM, &CKestrinView::OnUpdateAnalysisView),
        Table::Update(ID_ANALYSIS_WAVE, &CKestrinView::OnUpdateAnalysisView),
        Table::Update(ID_ANALYSIS_WAVE_AUTOSCALE, &CKestrinView::OnUpdateAnalysisChoice),
        Table::Update(ID_ANALYSIS_LOG_AXIS, &CKestrinView::OnUpdateAnalysisChoice),
        Table::Update(ID_ANALYSIS_UNWRAP, &CKestrinView::OnUpdateAnalysisChoice),
        Table::Update(ID_ANALYSIS_SECTIONS, &CKestrinView::OnUpdateAnalysisChoice),
    };
    return table.DispatchUpdate(*this, state) || CViewBase::OnUpdateCommand(state);
}

bool CKestrinView::PreCreateWindow(CCreateParams& cs) {
    return CViewBase::PreCreateWindow(cs);
}

void CKestrinView::OnDraw(CDrawingSurface& dc) {
    // The document holds nothing the picture needs.
    static_cast<void>(GetDocument());
    if (m_analysis.view != AnalysisView::None) {
        UseWaveOfModel();
        m_views.Paint(dc, *this, m_analysis, AnalysisArea());
        return;
    }
    PaintAnalysisView(dc, *this);
}

bool CKestrinView::OnPreparePrinting(CPrintInfo& info) {
    return DoPreparePrinting(info);
}

void CKestrinView::OnBeginPrinting(CDrawingSurface& /*dc*/, CPrintInfo& /*info*/) {}

void CKestrinView::OnPrint(CDrawingSurface& dc, CPrintInfo& info) {
    if (m_analysis.view != AnalysisView::None) {
        UseWaveOfModel();
        m_views.DrawPage(dc, info.nDrawWidth, info.nDrawHeight,
                         AnalysisPageHeader(*this, m_strWaveFile, std::time(nullptr)), *this,
                         m_analysis);
        return;
    }
    DrawPrintPage(dc, [&](CDrawingSurface& page) { CViewBase::OnPrint(page, info); });
}

void CKestrinView::OnEndPrinting(CDrawingSurface& /*dc*/, CPrintInfo& /*info*/) {}

void CKestrinView::OnCoeffLoad() {
    CFileChooser dlg(true, {}, m_strCoeffFile, kFileDialogFlags);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    m_strCoeffFile = dlg.GetPathName();
    // A file that cannot be opened leaves the coefficients as they are, and one read as
    // something else than it holds (another format's commas, a header) is used as read; the
    // state is the reader's either way, and the box only tells the user about it before the
    // repaint shows the result.
    const CoeffLoadResult loaded = [&] {
        const CWaitCursor busy;
        return LoadCoefficients(m_strCoeffFile);
    }();
    m_bCoeffLoaded = 1;
    // The roots moved: the plane fits them anew.
    m_analysis.plane.reset();
    UpdateStatusInfo();
    if (const std::string notice = CoefficientLoadNotice(loaded, m_strCoeffFile); !notice.empty()) {
        AppMessageBox(notice, MB_OK | MB_ICONEXCLAMATION);
    }
    Invalidate(true);
}

void CKestrinView::OnSamplingFreq() {
    CDlgFs dlg;
    dlg.m_dFs = m_fs;
    if (dlg.DoModal() == IDOK) {
        m_fs = dlg.m_dFs;
        m_fMax = m_fs / 2.0;
        // The frequency axis is another one now.
        m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
        UpdateStatusInfo();
        Invalidate(true);
    }
}

void CKestrinView::OnWaveLoad() {
    CFileChooser dlg(true, {}, "*.wav", kFileDialogFlags);
    if (dlg.DoModal() == IDOK) {
        // A file that cannot be read leaves the wave as it was, and the write command would
        // write that earlier wave under the name the user chooses next: the box says so.
        const bool hadWave = m_bWaveLoaded == 1;
        const WaveReadResult read = [&] {
            const CWaitCursor busy;
            return ReadWave(dlg.GetPathName());
        }();
        if (read.Ok()) {
            m_strWaveFile = dlg.GetPathName();
            m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
            // Another wave: its time starts afresh.
            m_analysis.waveFrom = m_analysis.waveTo = 0.0;
            m_analysis.waveCursor = 0.0;
            m_analysis.waveSelection.reset();
            m_views.SetStateWaveName(m_strWaveFile);
        }
        UpdateStatusInfo();
        if (const std::string notice = WaveReadNotice(read, hadWave); !notice.empty()) {
            AppMessageBox(notice, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    Invalidate(true);
}

void CKestrinView::OnWaveSave() {
    if (m_bWaveLoaded == 1) {
        CFileChooser dlg(false, {}, "test1.wav", kFileDialogFlags);
        if (dlg.DoModal() == IDOK) {
            // Whatever kept the file from being written (the path cannot be opened, writing
            // or replacing failed, no memory to filter), nothing was written: the user hears
            // of it.
            const CWaitCursor busy;
            if (!WriteWave(dlg.GetPathName()).Ok()) {
                CDlgWrErr err;
                static_cast<void>(err.DoModal());
            }
        }
    } else {
        AppMessageBox(kReadWaveHint, MB_OK | MB_ICONEXCLAMATION);
    }
    Invalidate(true);
}

void CKestrinView::OnDispSwitch() {
    CDlgDisp dlg;
    dlg.m_nDisp = m_nDispMode;
    if (dlg.DoModal() == IDOK) {
        m_nDispMode = dlg.m_nDisp;
        // A display chosen here is one of the view's own pictures, not an analysis view.
        m_analysis.view = AnalysisView::None;
        SetPointerText({});
        Invalidate(true);
    }
}

void CKestrinView::OnRange() {
    CDlgRng dlg;
    dlg.m_dCoeffMax = m_coeffRange;
    dlg.m_dGainMax = m_gainRange;
    dlg.m_dGainOffset = m_gainOffset;
    if (dlg.DoModal() == IDOK) {
        m_coeffRange = dlg.m_dCoeffMax;
        m_gainRange = dlg.m_dGainMax;
        m_gainOffset = dlg.m_dGainOffset;
        Invalidate(true);
    }
}

void CKestrinView::ShowAnalysis(AnalysisView view) {
    m_analysis.view = view;
    SetPointerText({});
    Invalidate(true);
}

void CKestrinView::OnAnalysisFrequency() {
    ShowAnalysis(AnalysisView::Frequency);
}

void CKestrinView::OnAnalysisImpulse() {
    ShowAnalysis(AnalysisView::Impulse);
}

void CKestrinView::OnAnalysisStep() {
    ShowAnalysis(AnalysisView::Step);
}

void CKestrinView::OnAnalysisPoles() {
    ShowAnalysis(AnalysisView::PoleZero);
}

void CKestrinView::OnAnalysisSpectrum() {
    ShowAnalysis(AnalysisView::Spectrum);
}

void CKestrinView::OnAnalysisLogAxis() {
    m_analysis.logAxis = !m_analysis.logAxis;
    // A zoom is a range of one axis; on the other one it would mean something else.
    m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
    Invalidate(true);
}

void CKestrinView::OnAnalysisUnwrap() {
    m_analysis.unwrapPhase = !m_analysis.unwrapPhase;
    Invalidate(true);
}

void CKestrinView::OnAnalysisSections() {
    m_analysis.perSection = !m_analysis.perSection;
    Invalidate(true);
}

void CKestrinView::OnAnalysisZoomReset() {
    m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
    m_analysis.waveFrom = m_analysis.waveTo = 0.0;
    m_analysis.plane.reset();
    Invalidate(true);
}

void CKestrinView::OnAnalysisZoomOne() {
    // Where a high-pass or low-pass at a low frequency piles its roots.
    m_analysis.view = AnalysisView::PoleZero;
    m_analysis.plane = PlaneAroundOne(0.02);
    Invalidate(true);
}

void CKestrinView::OnAnalysisClose() {
    ShowAnalysis(AnalysisView::None);
}

void CKestrinView::OnUpdateAnalysisView(CCommandState& state) {
    AnalysisView view = AnalysisView::None;
    switch (state.Id()) {
    case ID_ANALYSIS_FREQUENCY:
        view = AnalysisView::Frequency;
        break;
    case ID_ANALYSIS_IMPULSE:
        view = AnalysisView::Impulse;
        break;
    case ID_ANALYSIS_STEP:
        view = AnalysisView::Step;
        break;
    case ID_ANALYSIS_POLES:
        view = AnalysisView::PoleZero;
        break;
    case ID_ANALYSIS_SPECTRUM:
        view = AnalysisView::Spectrum;
        break;
    case ID_ANALYSIS_WAVE:
        view = AnalysisView::Wave;
        break;
    default:
        break;
    }
    state.SetCheck(m_analysis.view == view);
}

void CKestrinView::OnUpdateAnalysisChoice(CCommandState& state) {
    switch (state.Id()) {
    case ID_ANALYSIS_LOG_AXIS:
        state.SetCheck(m_analysis.logAxis);
        break;
    case ID_ANALYSIS_UNWRAP:
        state.SetCheck(m_analysis.unwrapPhase);
        break;
    case ID_ANALYSIS_SECTIONS:
        state.SetCheck(m_analysis.perSection);
        break;
    case ID_ANALYSIS_WAVE_AUTOSCALE:
        state.SetCheck(m_analysis.waveAutoScale);
        break;
    default:
        break;
    }
}

PlotRect CKestrinView::AnalysisArea() const {
    const int w = ClientWidth();
    const int h = ClientHeight();
    if (w <= 0 || h <= 0) {
        return {0, 0, 720, 560};
    }
    return {0, 0, w, h};
}

void CKestrinView::UpdateStatusInfo() {
    if (CFrameBase* frame = GetParentFrame()) {
        if (auto* bar = dynamic_cast<CStatusBar*>(frame->GetControlBar(ID_VIEW_STATUS_BAR))) {
            bar->SetInfoText(StatusInfoText(*this, m_strWaveFile));
        }
    }
}

void CKestrinView::SetPointerText(const std::string& text) {
    if (CFrameBase* frame = GetParentFrame()) {
        if (auto* bar = dynamic_cast<CStatusBar*>(frame->GetControlBar(ID_VIEW_STATUS_BAR))) {
            bar->SetPointerText(text);
        }
    }
}

void CKestrinView::Zoom(double factor, int x, int y) {
    if (ZoomWave(factor, x)) {
        return;
    }
    if (m_analysis.view == AnalysisView::Frequency || m_analysis.view == AnalysisView::Spectrum) {
        ZoomFrequency(m_analysis, m_fs, AnalysisArea(), x, factor);
    } else if (m_analysis.view == AnalysisView::PoleZero) {
        ZoomPlane(m_analysis, *this, AnalysisArea(), x, y, factor);
    } else {
        return;
    }
    Invalidate(true);
}

void CKestrinView::Pan(int dx, int dy) {
    if (PanWave(dx)) {
        return;
    }
    if (m_analysis.view == AnalysisView::Frequency || m_analysis.view == AnalysisView::Spectrum) {
        PanFrequency(m_analysis, m_fs, AnalysisArea(), dx);
    } else if (m_analysis.view == AnalysisView::PoleZero) {
        PanPlane(m_analysis, *this, AnalysisArea(), dx, dy);
    } else {
        return;
    }
    Invalidate(true);
}

void CKestrinView::OnMouseMove(int flags, int x, int y) {
    if (m_analysis.view == AnalysisView::None || m_bCoeffLoaded == 0) {
        return;
    }
    if (m_bDragging && (flags & MK_LBUTTON) != 0 && !WavePointerMove(x)) {
        Pan(x - m_nDragX, y - m_nDragY);
        m_nDragX = x;
        m_nDragY = y;
    }
    UseWaveOfModel();
    SetPointerText(m_views.Describe(*this, m_analysis, AnalysisArea(), x, y));
}

void CKestrinView::OnLButtonDown(int flags, int x, int y) {
    m_bDragging = m_analysis.view != AnalysisView::None;
    m_nDragX = x;
    m_nDragY = y;
    static_cast<void>(WavePointerDown(flags, x));
}

void CKestrinView::OnLButtonUp(int /*flags*/, int x, int /*y*/) {
    if (m_bDragging) {
        static_cast<void>(WavePointerUp(x));
    }
    m_bDragging = false;
}

void CKestrinView::OnMouseLeave() {
    SetPointerText({});
}

bool CKestrinView::OnMouseWheel(int /*flags*/, int delta, int x, int y) {
    if (m_analysis.view == AnalysisView::Impulse || m_analysis.view == AnalysisView::Step ||
        m_analysis.view == AnalysisView::None) {
        return false;
    }
    // Each notch away from the user zooms in by a fifth.
    Zoom(std::pow(0.8, static_cast<double>(delta) / WHEEL_DELTA), x, y);
    return true;
}

bool CKestrinView::OnKeyDown(int key) {
    if (m_analysis.view == AnalysisView::None) {
        return false;
    }
    const PlotRect area = AnalysisArea();
    // The keys zoom about the middle of the plot.
    PlotRect plot = LayoutFrequencyView(area).gain;
    if (m_analysis.view == AnalysisView::Wave) {
        plot = LayoutWaveView(area).input;
    } else if (m_analysis.view == AnalysisView::PoleZero) {
        plot = CPlaneMapping(area, ShownPlaneWindow(m_analysis, *this)).Square();
    }
    const int cx = plot.x + plot.w / 2;
    const int cy = plot.y + plot.h / 2;
    const int step = std::max(1, plot.w / 10);
    switch (key) {
    case ViewKeys::VK_ADD:
        Zoom(0.5, cx, cy);
        return true;
    case ViewKeys::VK_SUBTRACT:
        Zoom(2.0, cx, cy);
        return true;
    case ViewKeys::VK_LEFT:
        Pan(step, 0);
        return true;
    case ViewKeys::VK_RIGHT:
        Pan(-step, 0);
        return true;
    case ViewKeys::VK_UP:
        Pan(0, step);
        return true;
    case ViewKeys::VK_DOWN:
        Pan(0, -step);
        return true;
    case ViewKeys::VK_HOME:
        OnAnalysisZoomReset();
        return true;
    case '1':
        OnAnalysisZoomOne();
        return true;
    default:
        return false;
    }
}

// ----- the wave view -----

void CKestrinView::OnAnalysisWave() {
    ShowAnalysis(AnalysisView::Wave);
}

void CKestrinView::OnAnalysisWaveAutoScale() {
    m_analysis.waveAutoScale = !m_analysis.waveAutoScale;
    Invalidate(true);
}

void CKestrinView::OnAnalysisWaveChannel() {
    UseWaveOfModel();
    const CAnalysisViews::Waves waves = m_views.CurrentWaves(*this);
    const int channels = waves.input != nullptr ? std::max(1, waves.input->ChannelCount()) : 1;
    m_analysis.waveChannel = (std::clamp(m_analysis.waveChannel, 0, channels - 1) + 1) % channels;
    m_analysis.view = AnalysisView::Wave;
    Invalidate(true);
}

void CKestrinView::UseWaveOfModel() {
    if (!m_model.wave) {
        m_views.SetWaves(nullptr, nullptr, 0);
        return;
    }
    // The model's wave is replaced whole by a read: its first samples' address, length,
    // channels and name tell one wave from the next without looking at the samples.
    const SoundWave& w = *m_model.wave;
    std::uint64_t generation = std::hash<std::string>{}(w.name);
    const auto mix = [&](std::uint64_t v) {
        generation ^= v + 0x9e3779b97f4a7c15ULL + (generation << 6) + (generation >> 2);
    };
    mix(reinterpret_cast<std::uintptr_t>(w.channels.empty() ? nullptr : w.channels[0].data()));
    mix(w.Frames());
    mix(static_cast<std::uint64_t>(w.ChannelCount()));
    m_views.SetWaves(&w, nullptr, generation);
}

double CKestrinView::WaveTimeAt(int x) {
    UseWaveOfModel();
    const CAnalysisViews::Waves waves = m_views.CurrentWaves(*this);
    const double seconds = waves.input != nullptr ? waves.input->Seconds() : 0.0;
    return TimeAt(m_analysis, seconds, AnalysisArea(), x);
}

bool CKestrinView::ZoomWave(double factor, int x) {
    if (m_analysis.view != AnalysisView::Wave) {
        return false;
    }
    UseWaveOfModel();
    const CAnalysisViews::Waves waves = m_views.CurrentWaves(*this);
    if (waves.input != nullptr) {
        ZoomTime(m_analysis, waves.input->Seconds(), waves.input->samplesPerSec, AnalysisArea(), x,
                 factor);
        Invalidate(true);
    }
    return true;
}

bool CKestrinView::PanWave(int dx) {
    if (m_analysis.view != AnalysisView::Wave) {
        return false;
    }
    UseWaveOfModel();
    const CAnalysisViews::Waves waves = m_views.CurrentWaves(*this);
    if (waves.input != nullptr && dx != 0) {
        PanTime(m_analysis, waves.input->Seconds(), AnalysisArea(), dx);
        Invalidate(true);
    }
    return true;
}

bool CKestrinView::WavePointerDown(int flags, int x) {
    if (m_analysis.view != AnalysisView::Wave) {
        return false;
    }
    m_bWaveSelecting = (flags & MK_SHIFT) != 0;
    m_bWaveMoved = false;
    m_nWaveDownX = x;
    return true;
}

bool CKestrinView::WavePointerMove(int x) {
    if (m_analysis.view != AnalysisView::Wave) {
        return false;
    }
    m_bWaveMoved = m_bWaveMoved || x != m_nWaveDownX;
    if (!m_bWaveSelecting) {
        return false; // a plain drag pans
    }
    const double a = WaveTimeAt(m_nWaveDownX);
    const double b = WaveTimeAt(x);
    m_analysis.waveSelection = std::make_pair(std::min(a, b), std::max(a, b));
    Invalidate(true);
    return true;
}

bool CKestrinView::WavePointerUp(int x) {
    if (m_analysis.view != AnalysisView::Wave) {
        return false;
    }
    if (!m_bWaveMoved && x == m_nWaveDownX) {
        // A click: the cursor goes there, and a click without Shift drops the selection.
        m_analysis.waveCursor = WaveTimeAt(x);
        if (!m_bWaveSelecting) {
            m_analysis.waveSelection.reset();
        }
        Invalidate(true);
    }
    m_bWaveSelecting = false;
    return true;
}

} // namespace kestrin
