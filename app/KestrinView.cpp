#include "KestrinView.h"

#include "AnalysisText.h"
#include "ByteSource.h"
#include "CoefficientImport.h"
#include "DlgDisp.h"
#include "DlgFs.h"
#include "DlgRng.h"
#include "DlgWrErr.h"
#include "FileChooser.h"
#include "FileMessage.h"
#include "FrameBase.h"
#include "MessageBox.h"
#include "PrintPage.h"
#include "PrintableText.h"
#include "ReaderNotice.h"
#include "Resource.h"
#include "SoundRoad.h"
#include "SoundWaveFile.h"
#include "StandardIds.h"
#include "StatusBar.h"
#include "ViewPicture.h"
#include "WaitCursor.h"
#include "WaveView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kestrin {

namespace {

constexpr std::uint32_t kFileDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

bool SameCascade(const CascadeCoefficients& a, const CascadeCoefficients& b) {
    // Bit for bit: a NaN coefficient is the same as itself, -0 is not 0.
    return a.count == b.count &&
           std::memcmp(a.stages, b.stages,
                       sizeof(Biquad) *
                           static_cast<std::size_t>(std::clamp(a.count, 0, kCascadeSections))) == 0;
}

// The save dialog's first name for a model wave: "test1" with the input's extension, so that
// the file written says what it holds.
std::string SaveNameFor(const std::string& input) {
    const std::string ext = std::filesystem::path(input).extension().string();
    return "test1" + (ext.empty() ? std::string(".wav") : ext);
}

} // namespace

CKestrinView::CKestrinView() = default;

CKestrinView::~CKestrinView() = default;

bool CKestrinView::OnCommand(int id) {
    static const CCommandTable<CKestrinView> table{
        {ID_COEFF_LOAD, &CKestrinView::OnCoeffLoad},
        {ID_COEFF_IMPORT, &CKestrinView::OnCoeffImport},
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
        {ID_PLAY_INPUT, &CKestrinView::OnPlayInput},
        {ID_PLAY_OUTPUT, &CKestrinView::OnPlayOutput},
        {ID_PLAY_SWITCH, &CKestrinView::OnPlaySwitch},
        {ID_PLAY_LOOP, &CKestrinView::OnPlayLoop},
        {ID_PLAY_STOP, &CKestrinView::OnPlayStop},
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
        Table::Update(ID_PLAY_LOOP, &CKestrinView::OnUpdatePlayLoop),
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
    if (m_model.wave && m_bCoeffLoaded != 0 && m_nDispMode != 0 && m_nDispMode != 1) {
        // The wave charts draw 8- and 16-bit samples of one or two channels; the model's wave
        // is for the analysis views.
        dc.TextOut(50, 110, kOtherFormatWaveLine);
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
        const SoundWave* wave = m_model.wave ? &*m_model.wave : nullptr;
        UseWaveOfModel();
        m_views.DrawPage(dc, info.nDrawWidth, info.nDrawHeight,
                         AnalysisPageHeader(*this, m_strWaveFile, std::time(nullptr), wave), *this,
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
        CoeffLoadResult r = LoadCoefficients(m_strCoeffFile);
        // A model wave is filtered anew now, not at the next paint that needs it.
        static_cast<void>(ModelOutput());
        return r;
    }();
    m_bCoeffLoaded = 1;
    // A file read replaces the whole filter, a longer imported one too; one that could not be
    // opened keeps the filter held, whichever it is, as it keeps the stages.
    if (loaded.status != CoeffStatus::CannotOpen) {
        m_model.cascade.reset();
    }
    // The roots moved: the plane fits them anew.
    m_analysis.plane.reset();
    UpdateStatusInfo();
    if (const std::string notice = CoefficientLoadNotice(loaded, m_strCoeffFile); !notice.empty()) {
        AppMessageBox(notice, MB_OK | MB_ICONEXCLAMATION);
    }
    Invalidate(true);
}

CascadeCoefficients CKestrinView::Cascade() const {
    if (m_model.cascade) {
        return CascadeCoefficients::Of(m_model.cascade->Sections());
    }
    return CAnalysisState::Cascade();
}

namespace {

// The whole file as text; an empty optional, with the reason in `failure`, when it cannot be
// opened or read.
std::optional<std::string> ReadImportText(const std::string& path, std::string& failure) {
    errno = 0;
    const std::unique_ptr<CFileByteSource> source = CFileByteSource::Open(path);
    if (!source) {
        failure = FileMessage(path, std::string("cannot open: ") + std::strerror(errno));
        return std::nullopt;
    }
    std::string text;
    const CoeffTextResult read = ReadWholeText(*source, text);
    if (!read.Ok()) {
        failure = FileMessage(path, read.reason);
        return std::nullopt;
    }
    return text;
}

} // namespace

void CKestrinView::OnCoeffImport() {
    CFileChooser dlg(true, {}, m_strCoeffFile, kFileDialogFlags);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    const std::string path = dlg.GetPathName();
    std::string failure;
    const std::optional<std::string> text = [&] {
        const CWaitCursor busy;
        return ReadImportText(path, failure);
    }();
    if (!text) {
        AppMessageBox(CoefficientImportReadNotice(failure), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CoefficientImport imported = ImportCoefficientText(*text, path, std::nullopt, std::nullopt);
    if (imported.needsFs) {
        // Given by frequencies with no rate of its own: the user says which, the window's own
        // offered.
        CDlgFs fs;
        fs.m_dFs = m_fs;
        if (fs.DoModal() != IDOK) {
            return;
        }
        if (!(fs.m_dFs > 0.0) || !std::isfinite(fs.m_dFs)) {
            AppMessageBox(CoefficientImportRateNotice(fs.m_dFs), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        imported = ImportCoefficientText(*text, path, std::nullopt, fs.m_dFs);
    }
    if (!imported.Ok()) {
        AppMessageBox(CoefficientImportNotice(imported, path), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    UseImportedCascade(imported, path);
    if (const std::string notice = CoefficientImportNotice(imported, path); !notice.empty()) {
        AppMessageBox(notice, MB_OK | MB_ICONEXCLAMATION);
    }
    Invalidate(true);
}

void CKestrinView::UseImportedCascade(const CoefficientImport& imported, const std::string& path) {
    m_strCoeffFile = path;
    if (imported.rate) {
        // As the sampling-frequency dialog sets it: the wave's own rate is not touched.
        m_fs = *imported.rate;
        m_fMax = m_fs / 2.0;
        m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
    }
    // The stages as a Kestrin file of these sections loads them: every stage reset, then the
    // sections in order. A longer cascade puts its first eight there and is held whole beside.
    ResetToPassThrough(*this);
    const std::span<const Biquad> sections = imported.cascade->Sections();
    const int stored = static_cast<int>(
        std::min<std::size_t>(sections.size(), static_cast<std::size_t>(kStageCount)));
    for (int s = 0; s < stored; ++s) {
        SetStageAt(*this, s, sections[static_cast<std::size_t>(s)]);
    }
    m_nStages = stored;
    if (sections.size() > static_cast<std::size_t>(kStageCount)) {
        m_model.cascade = imported.cascade;
    } else {
        m_model.cascade.reset();
    }
    m_bCoeffLoaded = 1;
    m_analysis.plane.reset();
    UpdateStatusInfo();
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
        const std::string& path = dlg.GetPathName();
        // The wave playing is about to be replaced: it stops first.
        if (IsPlaying()) {
            OnPlayStop();
        }
        const WaveRoadChoice road = [&] {
            const CWaitCursor busy;
            return ChooseWaveRoad(path);
        }();
        if (road.sound) {
            ReadModelWave(path, road.refusal);
        } else {
            ReadStateWave(path);
        }
    }
    Invalidate(true);
}

void CKestrinView::ReadStateWave(const std::string& path) {
    // A file that cannot be read leaves the wave as it was, and the write command would
    // write that earlier wave under the name the user chooses next: the box says so.
    const bool hadWave = m_bWaveLoaded == 1 || m_model.wave.has_value();
    const WaveReadResult read = [&] {
        const CWaitCursor busy;
        return ReadWave(path);
    }();
    if (read.Ok()) {
        m_strWaveFile = path;
        m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
        StartWaveTimeAfresh();
        m_views.SetStateWaveName(m_strWaveFile);
        // The state's wave is the one read last now: every picture and write is its own.
        m_model.wave.reset();
        m_model.waveSummaries.clear();
        m_model.wavePath.clear();
        m_model.output.reset();
        m_model.outputSummaries.clear();
        m_model.outputCascade.reset();
        m_model.outputFailure.clear();
    }
    UpdateStatusInfo();
    if (const std::string notice = WaveReadNotice(read, hadWave); !notice.empty()) {
        AppMessageBox(notice, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CKestrinView::ReadModelWave(const std::string& path, const WaveReadResult& refusal) {
    const bool hadWave = m_bWaveLoaded == 1 || m_model.wave.has_value();
    SoundWaveRead read = [&] {
        const CWaitCursor busy;
        return ReadSoundWaveFile(path, &refusal);
    }();
    if (!read.ok) {
        // The WAV road's status with the words the command line gives the file.
        const WaveReadResult failed{refusal.Ok() ? WaveStatus::ReadError : refusal.status,
                                    read.message};
        UpdateStatusInfo();
        AppMessageBox(WaveReadNotice(failed, hadWave), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_model.wave = std::move(read.wave);
    m_model.waveSummaries = std::move(read.summaries);
    m_model.wavePath = path;
    ++m_model.serial;
    StartWaveTimeAfresh();
    m_model.output.reset();
    m_model.outputSummaries.clear();
    m_model.outputCascade.reset();
    m_model.outputFailure.clear();
    // The analysis is in the file's Hz, as after a read of the state's own.
    m_fs = static_cast<double>(m_model.wave->samplesPerSec);
    m_fMax = m_fs / 2.0;
    m_analysis.zoomLo = m_analysis.zoomHi = 0.0;
    {
        const CWaitCursor busy;
        static_cast<void>(ModelOutput());
    }
    UpdateStatusInfo();
}

CascadeCoefficients CKestrinView::WriteCascade() const {
    if (m_model.cascade) {
        return CascadeCoefficients::Of(m_model.cascade->Sections());
    }
    return Cascade();
}

const SoundWave* CKestrinView::ModelOutput() {
    if (!m_model.wave) {
        return nullptr;
    }
    const CascadeCoefficients cascade = WriteCascade();
    if (!m_model.outputCascade || !SameCascade(*m_model.outputCascade, cascade)) {
        SoundWaveRead made = FilteredSoundWave(m_model.wavePath, cascade);
        m_model.outputCascade = cascade;
        ++m_model.serial;
        if (made.ok) {
            m_model.output = std::move(made.wave);
            m_model.outputSummaries = std::move(made.summaries);
            m_model.outputFailure.clear();
        } else {
            m_model.output.reset();
            m_model.outputSummaries.clear();
            m_model.outputFailure = made.message;
        }
    }
    return m_model.output ? &*m_model.output : nullptr;
}

void CKestrinView::OnWaveSave() {
    if (m_model.wave) {
        WriteModelWave();
    } else if (m_bWaveLoaded == 1) {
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

void CKestrinView::WriteModelWave() {
    CFileChooser dlg(false, {}, SaveNameFor(m_model.wavePath), kFileDialogFlags);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    const SoundWriteResult written = [&] {
        const CWaitCursor busy;
        return WriteFilteredSoundFile(m_model.wavePath, WriteCascade(), dlg.GetPathName());
    }();
    if (written.ok) {
        return;
    }
    if (written.inputFailed) {
        // Not the path's fault: the dialog about the output would send the user the wrong way.
        AppMessageBox("Waveファイルを書き込めません。\n\n" + PrintableText(written.message),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDlgWrErr err;
    static_cast<void>(err.DoModal());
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
            bar->SetInfoText(
                StatusInfoText(*this, m_strWaveFile, m_model.wave ? &*m_model.wave : nullptr));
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
    if (key == ViewKeys::VK_SPACE) {
        // In every display: play or stop.
        if (IsPlaying()) {
            OnPlayStop();
        } else {
            StartPlaying(m_lastPlayed);
        }
        return true;
    }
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
    // The output is the write command's for the cascade of now (made anew when it changed);
    // the model's serial counts every new wave and every new output.
    const SoundWave* output = ModelOutput();
    m_views.SetWaves(&*m_model.wave, output, m_model.serial, &m_model.waveSummaries,
                     output != nullptr ? &m_model.outputSummaries : nullptr);
}

void CKestrinView::StartWaveTimeAfresh() {
    // Another wave: its time starts afresh.
    m_analysis.waveFrom = m_analysis.waveTo = 0.0;
    m_analysis.waveCursor = 0.0;
    m_analysis.waveSelection.reset();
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
