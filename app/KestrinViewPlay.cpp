// The view's listening commands: the two waves of the wave now read, the player over them
// and the sound output that pulls from it.

#include "AppContext.h"
#include "FrameBase.h"
#include "KestrinView.h"
#include "ListeningWaves.h"
#include "MessageBox.h"
#include "PrintableText.h"
#include "StandardIds.h"
#include "ViewPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kestrin {

namespace {

// A time in seconds as a frame of a wave of `frames` at `rate`, kept inside it.
std::size_t FrameOfSeconds(double seconds, int rate, std::size_t frames) {
    if (!(seconds > 0.0) || rate <= 0 || frames == 0) {
        return 0; // NaN and negative times too
    }
    const double f = std::floor(seconds * rate);
    return f >= static_cast<double>(frames) ? frames : static_cast<std::size_t>(f);
}

void ShowCannotPlay(const std::string& reason) {
    AppMessageBox("再生できません: " + PrintableText(reason), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void CKestrinView::OnPlayInput() {
    StartPlaying(PlaySide::Input);
}

void CKestrinView::OnPlayOutput() {
    StartPlaying(PlaySide::Output);
}

void CKestrinView::OnPlaySwitch() {
    if (!IsPlaying()) {
        StartPlaying(m_lastPlayed == PlaySide::Input ? PlaySide::Output : PlaySide::Input);
        return;
    }
    m_player.Switch();
    m_lastPlayed = m_player.Side();
    ShowPlayingText();
}

void CKestrinView::OnPlayLoop() {
    m_bPlayLoop = !m_bPlayLoop;
    // While playing, from the next frame handed to the device on.
    ApplyLoop();
}

void CKestrinView::OnPlayStop() {
    if (m_audio) {
        m_audio->Stop();
    }
    m_player.Stop();
    PlayingEnded();
}

void CKestrinView::OnUpdatePlayLoop(CCommandState& state) {
    state.SetCheck(m_bPlayLoop);
}

void CKestrinView::OnWaveSelectionChanged() {
    ApplyLoop();
}

bool CKestrinView::IsPlaying() const {
    return m_audio && m_audio->Active();
}

std::optional<double> CKestrinView::PlayingSeconds() const {
    if (!IsPlaying() || m_player.Rate() <= 0) {
        return std::nullopt;
    }
    const auto heard = m_player.FrameAt(m_audio->PlayedFrames());
    if (!heard) {
        return std::nullopt;
    }
    return static_cast<double>(heard->frame) / m_player.Rate();
}

void CKestrinView::ApplyLoop() {
    if (!m_bPlayLoop) {
        m_player.SetLoop(std::nullopt);
        return;
    }
    const int rate = m_player.Rate();
    const std::size_t frames = m_player.Frames(PlaySide::Input);
    PlayRange range{0, frames};
    if (const auto& sel = m_analysis.waveSelection) {
        const double lo = std::min(sel->first, sel->second);
        const double hi = std::max(sel->first, sel->second);
        range = {FrameOfSeconds(lo, rate, frames), FrameOfSeconds(hi, rate, frames)};
        if (range.end <= range.begin) {
            // A selection narrower than a frame still loops that frame.
            range.end = std::min(range.begin + 1, frames);
        }
    }
    m_player.SetLoop(range);
}

std::string CKestrinView::MakeListeningWaves(SoundWave& input, SoundWave& output) {
    // Made anew at every start: the output is the write command's for the cascade of now.
    // A wave of another format plays from the model: the file as read and its output, the
    // write command's bytes decoded again (ModelOutput).
    if (m_model.wave) {
        const SoundWave* written = ModelOutput();
        if (written == nullptr) {
            return "the filtered wave could not be made";
        }
        input = *m_model.wave;
        output = *written;
        return {};
    }
    ListeningWave in = InputListeningWave(*this, m_strWaveFile);
    if (!in.ok) {
        return in.reason;
    }
    ListeningWave out = OutputListeningWave(*this, m_strWaveFile);
    if (!out.ok) {
        return out.reason;
    }
    input = std::move(in.wave);
    output = std::move(out.wave);
    return {};
}

void CKestrinView::StartPlaying(PlaySide side) {
    if (m_audio) {
        m_audio->Stop();
    }
    m_player.Stop();
    if (m_bWaveLoaded != 1 && !m_model.wave) {
        AppMessageBox(kReadWaveHint, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SoundWave input;
    SoundWave output;
    if (const std::string why = MakeListeningWaves(input, output); !why.empty()) {
        ShowCannotPlay(why);
        return;
    }
    if (const std::string why = m_player.SetWaves(std::move(input), std::move(output));
        !why.empty()) {
        ShowCannotPlay(why);
        return;
    }
    ApplyLoop();
    const std::size_t frames = m_player.Frames(side);
    std::size_t start = FrameOfSeconds(m_analysis.waveCursor, m_player.Rate(), frames);
    if (start >= frames) {
        start = 0; // a cursor at the very end plays from the start
    }
    if (!m_player.Start(side, start)) {
        ShowCannotPlay("the wave holds no frames");
        return;
    }
    m_lastPlayed = side;
    if (!m_audio) {
        m_audio = std::make_unique<CAudioOutput>();
        m_audio->OnTick([this] { ShowPlayingText(); });
        m_audio->OnFinished([this] {
            if (const std::string why = m_audio->FailureReason(); !why.empty()) {
                PlayingEnded();
                ShowCannotPlay(why);
                return;
            }
            PlayingEnded();
        });
    }
    const std::string why =
        m_audio->Start(m_player.Rate(), m_player.Channels(),
                       [this](float* out, std::size_t n) { return m_player.Fill(out, n); });
    if (!why.empty()) {
        m_player.Stop();
        ShowCannotPlay(why);
        return;
    }
    ShowPlayingText();
}

void CKestrinView::ShowPlayingText() {
    CFrameBase* frame = GetParentFrame();
    if (frame == nullptr) {
        return;
    }
    const std::optional<double> at = PlayingSeconds();
    const double rate = m_player.Rate() > 0 ? m_player.Rate() : 1.0;
    char text[160];
    std::snprintf(text, sizeof text, "再生中: %s  %.3f / %.3f s%s",
                  m_player.Side() == PlaySide::Input ? "入力" : "出力",
                  at.value_or(static_cast<double>(m_player.Position()) / rate),
                  static_cast<double>(m_player.Frames(m_player.Side())) / rate,
                  m_player.Loop() ? "  (ループ)" : "");
    frame->SetMessageText(text);
}

void CKestrinView::PlayingEnded() {
    if (CFrameBase* frame = GetParentFrame()) {
        if (const CAppContext* app = CAppContext::Current()) {
            frame->SetMessageText(app->LoadString(IDS_IDLE_MESSAGE));
        }
    }
}

} // namespace kestrin
