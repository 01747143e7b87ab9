#pragma once
// The view: the framework's view holding the whole analysis state of the tool directly (it
// is a CAnalysisState). Created by the framework from its class description when the main
// frame is made; the state lives until the main window closes. New and opened documents
// keep the same view, so they change nothing of the state.
//
// Painting draws the view's picture for the state (PaintAnalysisView, ViewPicture.h): the
// introduction until a coefficient file has been confirmed, then the response, the
// coefficient table or the waves, recomputing the response and re-filtering the wave on every
// paint. A printed or previewed page is the same picture under the print mapping and print
// font (DrawPrintPage, PrintPage.h).
//
// The six commands run their file or settings dialog and change the state; none draws. Each
// ends by invalidating the whole view, except after Cancel in the coefficient dialog and in
// the three settings dialogs. The settings dialogs work on copies: the view changes only when
// the dialog ends with OK.

#include "AnalysisState.h"
#include "ViewBase.h"

namespace kestrin {

class CKestrinView : public CViewBase, public CAnalysisState {
public:
    CKestrinView();
    static constexpr std::string_view kClassName = "CKestrinView";
    ~CKestrinView() override;
    bool OnCommand(int id) override;
    bool PreCreateWindow(CCreateParams& cs) override;
    void OnDraw(CDrawingSurface& dc) override;

    bool OnPreparePrinting(CPrintInfo& info) override;
    void OnBeginPrinting(CDrawingSurface& dc, CPrintInfo& info) override;
    void OnPrint(CDrawingSurface& dc, CPrintInfo& info) override;
    void OnEndPrinting(CDrawingSurface& dc, CPrintInfo& info) override;

    // Load coefficients: the open dialog on m_strCoeffFile; after OK the chosen path is kept,
    // read (a file that cannot be opened changes nothing) and confirmed (m_bCoeffLoaded).
    // A file that cannot be opened or read, or that was read with a warning, is followed by a
    // message box (ReaderNotice.h) before the repaint.
    void OnCoeffLoad();
    // Sampling frequency: dialog 131 on m_fs; OK sets m_fs and m_fMax (not the wave's rate).
    void OnSamplingFreq();
    // Read a wave: the open dialog on "*.wav"; after OK the file is read. A file that cannot
    // be read leaves the state as it was and is followed by a message box with the reason.
    // Repaints even after Cancel.
    void OnWaveLoad();
    // Write the filtered wave: the save dialog on "test1.wav", then the writer; every failure
    // to write shows dialog 133 and leaves the file at the path as it was. Before any wave has
    // been read only a message box. Repaints in every case.
    void OnWaveSave();
    // Display switch: dialog 130 on m_nDispMode.
    void OnDispSwitch();
    // Ranges: dialog 132 on m_coeffRange, m_gainRange and m_gainOffset.
    void OnRange();
};

} // namespace kestrin
