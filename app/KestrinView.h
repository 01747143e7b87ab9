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
#include "AudioOutput.h"
#include "CoefficientImport.h"
#include "PlaybackController.h"
#include "ViewBase.h"
#include "WindowModel.h"

#include <memory>
#include <optional>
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
    // The whole of m_model.cascade while the model holds one, else the stages in use: what
    // the filtering, the writer, the analysis views and the status bar take.
    CascadeCoefficients Cascade() const override;
    void OnDraw(CDrawingSurface& dc) override;

    bool OnPreparePrinting(CPrintInfo& info) override;
    void OnBeginPrinting(CDrawingSurface& dc, CPrintInfo& info) override;
    void OnPrint(CDrawingSurface& dc, CPrintInfo& info) override;
    void OnEndPrinting(CDrawingSurface& dc, CPrintInfo& info) override;

    // Load coefficients: the open dialog on m_strCoeffFile; after OK the chosen path is kept,
    // read (a file that cannot be opened changes nothing) and confirmed (m_bCoeffLoaded). A
    // file read ends a longer cascade held in m_model.
    // A file that cannot be opened or read, or that was read with a warning, is followed by a
    // message box (ReaderNotice.h) before the repaint.
    void OnCoeffLoad();
    // Coefficients of another format (CoefficientImport.h): the open dialog on m_strCoeffFile;
    // the format recognised; the sampling-frequency dialog (131, on m_fs) when the file is given
    // by frequencies and holds no rate of its own. A file read sets m_fs and m_fMax to the rate
    // it was designed at (its own or the one entered; a list of numbers keeps them), keeps its
    // path in m_strCoeffFile and confirms the coefficients: up to eight sections go into the
    // stages as a Kestrin file of them would load, more are held whole in m_model.cascade
    // (the first eight in the stages). A file refused, ambiguous or with a rate that is not
    // positive changes nothing and is said in a message box; Cancel changes nothing. Warnings
    // of an import follow it in a message box. Repaints after an import only.
    void OnCoeffImport();
    // Sampling frequency: dialog 131 on m_fs; OK sets m_fs and m_fMax (not the wave's rate).
    void OnSamplingFreq();
    // Read a wave: the open dialog on "*.wav"; after OK the file is read, by the road the
    // command line would take (ChooseWaveRoad, SoundRoad.h). An 8- or 16-bit PCM WAV goes into
    // the state exactly as the state's reader reads it, and the model's wave is dropped. Any
    // other format libsndfile reads goes into m_model.wave (all its channels) and its output
    // is made (ModelOutput); of the state only m_fs and m_fMax follow the file's rate, as a
    // read of the state's own sets them, so that the response and the spectra are in its Hz;
    // the state's wave, its header fields and flags stay as they were (the flags never go back
    // to 0), and none of its pictures shows it: the wave display says in one line that it
    // shows 8- and 16-bit waves. A file that neither reader takes (or that cannot be read)
    // leaves state and model as they were and is followed by a message box with the reason in
    // the command line's words. A busy cursor shows while the file is read. Repaints even
    // after Cancel.
    void OnWaveLoad();
    // Write the filtered wave: the save dialog on "test1.wav", then the writer; every failure
    // to write shows dialog 133 and leaves the file at the path as it was. Before any wave has
    // been read only a message box. Repaints in every case. With a wave in the model, the
    // dialog starts at "test1" with that file's extension and the file written is the one
    // `kestrin-cli filter COEFF IN OUT` writes for it, byte for byte, in its own format
    // (SoundWaveFile.h); a failure to write the path shows dialog 133, a file that cannot be
    // read again (gone, changed) a message box with the reason.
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

    // Listening (KestrinViewPlay.cpp), on the default sound device. 入力を再生 plays the
    // wave as read, 出力を再生 the filtered wave exactly as the write command writes it
    // (ListeningWaves.h), both from m_analysis.waveCursor (seconds); the switch changes
    // between them at the frame playing (stopped, it plays the other one from the cursor);
    // the loop (a toggle, checked while on) repeats m_analysis.waveSelection, or the whole
    // wave without one; stop ends it. Space plays (the side played last, the output at
    // first) or stops. Without a wave, or when the sound cannot play (no device, a device
    // that refuses the format), a message box says why; nothing else changes.
    void OnPlayInput();
    void OnPlayOutput();
    void OnPlaySwitch();
    void OnPlayLoop();
    void OnPlayStop();
    void OnUpdatePlayLoop(CCommandState& state);
    bool IsPlaying() const;
    // The wave view's selection changed: a loop that is on takes the new one at once.
    void OnWaveSelectionChanged();
    // Where the listener is, in seconds of the wave, while playing (for a cursor).
    std::optional<double> PlayingSeconds() const;
    // The player, for tests and for the wave view.
    const CPlaybackController& Player() const { return m_player; }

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
    // Puts StatusInfoText into the status bar's information field (the model's wave when
    // there is one).
    void UpdateStatusInfo();

    // The cascade the write command filters with: the model's when one is imported, else the
    // state's stages 0 .. m_nStages - 1.
    CascadeCoefficients WriteCascade() const;
    // The model wave's output (WindowModel.h) for the cascade of now, made first when the
    // wave or the cascade changed since; nullptr without a model wave or when it could not be
    // made (m_model.outputFailure says why).
    const SoundWave* ModelOutput();

    AnalysisViewSettings m_analysis;
    std::string m_strWaveFile; // path of the wave read last
    CWindowModel m_model;      // what the described state cannot hold (WindowModel.h)
    CAnalysisViews m_views;    // the analysis views' values, kept between paints

private:
    // The two roads of the read command, and the model's write.
    void ReadStateWave(const std::string& path);
    void ReadModelWave(const std::string& path, const WaveReadResult& refusal);
    void WriteModelWave();
    // The stages, m_model.cascade, the rate and the path from an import read (OnCoeffImport).
    void UseImportedCascade(const CoefficientImport& imported, const std::string& path);
    void StartPlaying(PlaySide side);
    // The input and the output the player gets at a start; a reason when there are none.
    std::string MakeListeningWaves(SoundWave& input, SoundWave& output);
    void ApplyLoop();
    void ShowPlayingText();
    void PlayingEnded();
    CPlaybackController m_player;
    std::unique_ptr<CAudioOutput> m_audio; // made at the first playing
    bool m_bPlayLoop = false;
    PlaySide m_lastPlayed = PlaySide::Output;

    void ShowAnalysis(AnalysisView view);
    void SetPointerText(const std::string& text);
    void Zoom(double factor, int x, int y);
    void Pan(int dx, int dy);
    // The wave view's part of the commands and the pointer.
    void UseWaveOfModel();
    void StartWaveTimeAfresh();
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
