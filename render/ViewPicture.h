#pragma once
// The view's picture: what the window, a printed page and `kestrin-cli draw` show for a
// state. Both the window's paint and the command line call PaintAnalysisView, so they can
// never differ.
//
// With no coefficient file confirmed (m_bCoeffLoaded 0) it draws the four introduction lines
// and computes nothing. Otherwise, on every call, it recomputes the response into m_gainDb
// and m_phaseRad, brings the filtering of the wave up to date when one is loaded
// (m_bWaveLoaded), then draws by m_nDispMode: 0 the response chart at (100, 60), 1 the
// coefficient table at (60, 60), any other value the input and output waves of the first
// channel at (80, 160) and (80, 410) with their captions, or a hint to read a wave when none
// is loaded. When the filtering ran out of memory the output chart is drawn empty (on its
// zero line) instead of showing the output of an earlier wave.
//
// The filtering is FilterWaveForPicture: it allocates the output pair where FilterWave
// would, but fills only the head of the first channel that the output chart reads (none
// outside the wave display); the writer filters the input on its own road, and
// CompleteOutput fills the rest with this paint's cascade for whoever wants the arrays
// whole. So every picture and file is what filtering the whole wave on every paint would
// give, and the cost of a paint does not grow with the wave.
//
// A cascade longer than the eight stages (the state's Cascade(), which the window widens to
// an imported cascade it holds whole) cannot be drawn by the response chart or the coefficient
// table, which show eight: in modes 0 and 1 the picture is then the one line
// LongCascadeLine at (50, 50) and no response is computed; a loaded wave is filtered as for
// any picture (the writer takes that filtering's cascade). The wave display filters through the
// whole cascade and is drawn as ever.
//
// Texts are drawn at their top-left corners in the surface's current font; no pen, font,
// colour or mapping is set here.

#include "AnalysisState.h"
#include "DrawingSurface.h"

#include <cstddef>
#include <string>

namespace kestrin {

// The view's own texts (UTF-8).
inline constexpr const char* kIntroLines[4] = {
    "Kestrin.exe",
    "IIRフィルタの係数を読み込んで描画します。",
    "「IIRフィルタ」→「係数読み込み」を選択してください。",
    "Kestrin 1.0 — the Kestrin developers",
};
inline constexpr const char* kInputWaveCaption = "Input Wave";
inline constexpr const char* kOutputWaveCaption = "Output Wave";
// Also the text of the message box shown when writing before any wave has been read.
inline constexpr const char* kReadWaveHint = "「Waveファイル」→「Waveみ込み」を選択してください。";

// The one line the window's wave display (m_nDispMode other than 0 and 1) shows instead of its
// charts while the window holds a wave of another format (24-bit, float, FLAC, more channels
// ...), which the analysis views show; drawn at (50, 110), where the hint to read a wave stands.
inline constexpr const char* kOtherFormatWaveLine =
    "入出力特性の表示は 8・16 ビットの PCM WAV だけです。読み込んだWaveファイルは「解析」→"
    "「波形」と「スペクトル」で表示されます。";
// The line shown in place of the response chart or the coefficient table for a cascade of
// `sections` (more than eight) sections.
std::string LongCascadeLine(int sections);

void PaintAnalysisView(CDrawingSurface& dc, CAnalysisState& state);

// What `kestrin-cli draw` of the view's pictures (response, coefficient table, waves), which
// show eight stages, draws for a cascade of more sections instead of a part of it: the
// LongCascadeLine at (50, 50); the analysis views show it whole.
void PaintLongerCascadeLine(CDrawingSurface& dc, std::size_t sections);

} // namespace kestrin
