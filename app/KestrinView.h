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
//
// Beside those pictures, the analysis views (AnalysisPicture.h), chosen from the 解析 menu:
// while one is chosen it fills the whole view at the view's size and the pointer, the wheel
// and the keys zoom and pan it, the status bar's pointer field telling what lies under the
// pointer. Choosing a display in the display dialog, or 元の表示に戻る, returns to the
// view's own pictures exactly as they were. The status bar's information field names the
// wave, the cascade's verdict and fs after every command that changes them; a busy cursor
// shows while a file is read or written.

#include "AnalysisPicture.h"
#include "AnalysisState.h"
#include "AnalysisViews.h"
#include "ViewBase.h"
#include "WindowModel.h"

#include <string>

namespace kestrin {

class CKestrinView : public CViewBase, public CAnalysisState {
public:
    CKestrinView();
    static constexpr std::string_view kClassName = "CKestrinView";
    ~CKestrinView() override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCommandState& state) override;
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

    // The analysis views: each shows its view (its zoom kept from the last time).
    void OnAnalysisFrequency();
    void OnAnalysisImpulse();
    void OnAnalysisStep();
    void OnAnalysisPoles();
    void OnAnalysisSpectrum();
    // The wave view: the model's wave when it holds one, else the state's; the amplitude
    // axis full scale or automatic (toggle), and the next channel (cycling).
    void OnAnalysisWave();
    void OnAnalysisWaveAutoScale();
    void OnAnalysisWaveChannel();
    // Choices: the log frequency axis, the unwrapped phase, each section's curves (toggles,
    // checked while on); the zoom of the view shown back to all of it, or (poles) to a small
    // square around z = 1.
    void OnAnalysisLogAxis();
    void OnAnalysisUnwrap();
    void OnAnalysisSections();
    void OnAnalysisZoomReset();
    void OnAnalysisZoomOne();
    // Back to the view's own picture of m_nDispMode.
    void OnAnalysisClose();
    void OnUpdateAnalysisView(CCommandState& state);
    void OnUpdateAnalysisChoice(CCommandState& state);

    // Pointer and keys: wheel zooms about the pointer (frequency axis; plane; time), a drag
    // pans, a move tells the values under the pointer; + and - zoom about the middle, the
    // arrows pan, Home shows all, 1 zooms on z = 1. On the wave view a click sets the cursor
    // and a drag with Shift selects.
    void OnMouseMove(int flags, int x, int y) override;
    void OnLButtonDown(int flags, int x, int y) override;
    void OnLButtonUp(int flags, int x, int y) override;
    void OnMouseLeave() override;
    bool OnMouseWheel(int flags, int delta, int x, int y) override;
    bool OnKeyDown(int key) override;

    // The rectangle an analysis view fills: the whole view (720 x 560 without a window).
    PlotRect AnalysisArea() const;
    // Puts StatusInfoText into the status bar's information field.
    void UpdateStatusInfo();

    AnalysisViewSettings m_analysis;
    std::string m_strWaveFile; // path of the wave read last
    CWindowModel m_model;      // what the described state cannot hold (WindowModel.h)
    CAnalysisViews m_views;    // the analysis views' values, kept between paints

private:
    void ShowAnalysis(AnalysisView view);
    void SetPointerText(const std::string& text);
    void Zoom(double factor, int x, int y);
    void Pan(int dx, int dy);
    // The wave view's part of the commands and the pointer.
    void UseWaveOfModel();
    bool ZoomWave(double factor, int x);
    bool PanWave(int dx);
    bool WavePointerDown(int flags, int x);
    bool WavePointerMove(int x);
    bool WavePointerUp(int x);
    double WaveTimeAt(int x);
    bool m_bWaveSelecting = false;
    bool m_bWaveMoved = false;
    int m_nWaveDownX = 0;
    bool m_bDragging = false;
    int m_nDragX = 0;
    int m_nDragY = 0;
};

} // namespace kestrin
