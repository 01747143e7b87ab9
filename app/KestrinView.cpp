#include "KestrinView.h"

#include "DlgDisp.h"
#include "DlgFs.h"
#include "DlgRng.h"
#include "DlgWrErr.h"
#include "FileChooser.h"
#include "MessageBox.h"
#include "PrintPage.h"
#include "ReaderNotice.h"
#include "Resource.h"
#include "StandardIds.h"
#include "ViewPicture.h"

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
    };
    return table.Dispatch(*this, id) || CViewBase::OnCommand(id);
}

bool CKestrinView::PreCreateWindow(CCreateParams& cs) {
    return CViewBase::PreCreateWindow(cs);
}

void CKestrinView::OnDraw(CDrawingSurface& dc) {
    // The document holds nothing the picture needs.
    static_cast<void>(GetDocument());
    PaintAnalysisView(dc, *this);
}

bool CKestrinView::OnPreparePrinting(CPrintInfo& info) {
    return DoPreparePrinting(info);
}

void CKestrinView::OnBeginPrinting(CDrawingSurface& /*dc*/, CPrintInfo& /*info*/) {}

void CKestrinView::OnPrint(CDrawingSurface& dc, CPrintInfo& info) {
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
    const CoeffLoadResult loaded = LoadCoefficients(m_strCoeffFile);
    m_bCoeffLoaded = 1;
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
        Invalidate(true);
    }
}

void CKestrinView::OnWaveLoad() {
    CFileChooser dlg(true, {}, "*.wav", kFileDialogFlags);
    if (dlg.DoModal() == IDOK) {
        // A file that cannot be read leaves the wave as it was, and the write command would
        // write that earlier wave under the name the user chooses next: the box says so.
        const bool hadWave = m_bWaveLoaded == 1;
        const WaveReadResult read = ReadWave(dlg.GetPathName());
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

} // namespace kestrin
