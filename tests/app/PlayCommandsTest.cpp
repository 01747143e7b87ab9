// The listening commands through the real window where no sound server can be reached: the
// menu and its prompts, the loop's check, and every road to a sound that cannot play ending
// in a box with the reason, promptly, with nothing of the state changed; a wave of another
// format plays from the window's model, at its own frames. (The sound itself, on a real
// server, is tests/audio/check_sink_playback.py's.)

#include "AnalysisPicture.h"
#include "KestrinResources.h"
#include "MessageBox.h"
#include "Resource.h"
#include "ResourceTypes.h"
#include "ShellFixture.h"
#include "StandardIds.h"
#include "StateSnapshot.h"
#include "ViewPicture.h"
#include "WaveView.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace kestrin::test {
namespace {

class PlayCommandsTest : public ShellTest {
protected:
    static void SetUpTestSuite() {
        // A server address where nothing listens: the process finds no sound device. Set
        // before the sound library first looks, once for the whole process.
        setenv("PULSE_SERVER", "unix:/nonexistent/kestrin-no-sound-server", 1);
    }
    void LoadWave(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        EXPECT_TRUE(Frame().RouteCommand(ID_WAVE_LOAD));
    }
    void LoadCoefficients(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        EXPECT_TRUE(Frame().RouteCommand(ID_COEFF_LOAD));
    }
    static std::string Example(const char* name) {
        return (SourceDir() / "examples" / name).string();
    }
};

TEST_F(PlayCommandsTest, MenuStandsAfterTheAnalysisOneWithPromptsBesideTheStringTable) {
    ASSERT_TRUE(Start());
    const QList<QAction*> popups = Window()->menuBar()->actions();
    ASSERT_GE(popups.size(), 6);
    EXPECT_EQ(popups[4]->text().toStdString(), "解析(&A)");
    EXPECT_EQ(popups[5]->text().toStdString(), "再生(&L)");
    const CResourceTable& res = KestrinResources();
    for (const int id :
         {ID_PLAY_INPUT, ID_PLAY_OUTPUT, ID_PLAY_SWITCH, ID_PLAY_LOOP, ID_PLAY_STOP}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(res.FindString(id).has_value()) << "the string table stays as it is";
        EXPECT_FALSE(PromptOf(res, id).empty());
        EXPECT_EQ(PromptOf(res, id).find('\n'), std::string_view::npos);
    }
    // Hovering an item shows its prompt in the status bar.
    QMenu* play = popups[5]->menu();
    play->popup(Window()->mapToGlobal(QPoint(10, 10)));
    play->actions()[0]->hover();
    EXPECT_EQ(Frame().m_wndStatusBar.PaneText(0), PromptOf(res, ID_PLAY_INPUT));
    play->hide();
}

TEST_F(PlayCommandsTest, LoopIsAToggleShownAsACheck) {
    ASSERT_TRUE(Start());
    CCommandState before(ID_PLAY_LOOP);
    ASSERT_TRUE(View().OnUpdateCommand(before));
    EXPECT_FALSE(before.Checked());
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_LOOP));
    CCommandState after(ID_PLAY_LOOP);
    ASSERT_TRUE(View().OnUpdateCommand(after));
    EXPECT_TRUE(after.Checked());
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_LOOP));
    CCommandState again(ID_PLAY_LOOP);
    ASSERT_TRUE(View().OnUpdateCommand(again));
    EXPECT_FALSE(again.Checked());
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
}

TEST_F(PlayCommandsTest, WithoutAWaveEachPlayCommandSaysToReadOne) {
    ASSERT_TRUE(Start());
    for (const int id : {ID_PLAY_INPUT, ID_PLAY_OUTPUT, ID_PLAY_SWITCH}) {
        SCOPED_TRACE(id);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK);
        EXPECT_TRUE(Frame().RouteCommand(id));
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        EXPECT_EQ(seams::MessageBoxesShown()[0].text, kReadWaveHint);
        EXPECT_FALSE(View().IsPlaying());
    }
    // Stop with nothing playing says nothing.
    seams::Reset();
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_STOP));
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
}

TEST_F(PlayCommandsTest, WithoutASoundDeviceTheBoxSaysWhyAndNothingChanges) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    ASSERT_EQ(View().m_bWaveLoaded, 1);
    View().m_analysis.waveCursor = 0.05;
    View().m_analysis.waveSelection = std::make_pair(0.02, 0.04);
    // The output is made first: the state is what a write would leave.
    seams::QueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_OUTPUT));
    seams::Reset();
    const std::string before = Snapshot(View());

    struct Road {
        const char* what;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"input", [&] { Frame().RouteCommand(ID_PLAY_INPUT); }},
        {"output", [&] { Frame().RouteCommand(ID_PLAY_OUTPUT); }},
        {"switch while stopped", [&] { Frame().RouteCommand(ID_PLAY_SWITCH); }},
        {"Space", [&] { QTest::keyClick(View().Widget(), Qt::Key_Space); }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK);
        r.run();
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
        EXPECT_EQ(box.text, "再生できません: no sound output device is available");
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_FALSE(View().IsPlaying());
        EXPECT_FALSE(View().PlayingSeconds().has_value());
        EXPECT_EQ(Snapshot(View()), before);
    }
    // The player holds the waves and started where the cursor is, then was stopped.
    EXPECT_EQ(View().Player().Rate(), 22050);
    EXPECT_FALSE(View().Player().Playing());
    EXPECT_EQ(View().Player().Position(), static_cast<std::size_t>(0.05 * 22050));
    // The loop takes the selection in frames, and a new selection at once.
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_LOOP));
    ASSERT_TRUE(View().Player().Loop().has_value());
    EXPECT_EQ(View().Player().Loop()->begin, 441u);
    EXPECT_EQ(View().Player().Loop()->end, 882u);
    View().m_analysis.waveSelection = std::make_pair(0.09, 0.01); // dragged leftwards
    View().OnWaveSelectionChanged();
    ASSERT_TRUE(View().Player().Loop().has_value());
    EXPECT_EQ(View().Player().Loop()->begin, 220u);
    EXPECT_EQ(View().Player().Loop()->end, 1984u);
    View().m_analysis.waveSelection.reset(); // none: the whole wave
    View().OnWaveSelectionChanged();
    EXPECT_EQ(View().Player().Loop()->begin, 0u);
    EXPECT_EQ(View().Player().Loop()->end, 2205u);
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_LOOP));
    EXPECT_FALSE(View().Player().Loop().has_value());
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_STOP));
}

// A 24-bit FLAC read after an 8- or 16-bit wave: the model holds it, the state keeps the
// earlier wave (a tenth of a second at 22050 Hz). Played with no sound server, the box comes
// within the command itself; the player holds the model's wave and output, and the cursor
// and the selection set in the wave view give frames of that wave at its rate, where the
// state's wave has none.
TEST_F(PlayCommandsTest, AModelWavePlaysFromItsOwnFramesAndShowsTheNoDeviceBox) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    ASSERT_EQ(View().m_nSamplesPerSec, 22050);
    ASSERT_EQ(View().m_nSampleCount, 2205);
    // Played once, so that the player held the state's waves before.
    seams::QueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_INPUT));
    ASSERT_EQ(View().Player().Rate(), 22050);

    const std::string flac = (m_dir.Path() / "pcm24.flac").string();
    ASSERT_EQ(
        std::system(
            ("sox -n -r 48000 -b 24 -c 1 '" + flac + "' synth 0.3 sine 1000 gain -2").c_str()),
        0);
    seams::Reset();
    LoadWave(flac);
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
    ASSERT_TRUE(View().m_model.wave.has_value());
    ASSERT_EQ(View().m_model.wave->formatName, "flac pcm24");
    ASSERT_EQ(View().m_model.wave->samplesPerSec, 48000);
    const std::size_t frames = View().m_model.wave->Frames();
    ASSERT_EQ(frames, 14400u);
    ASSERT_EQ(View().m_bWaveLoaded, 1) << "the state keeps its wave";
    const SoundWave* written = View().ModelOutput();
    ASSERT_NE(written, nullptr) << View().m_model.outputFailure;

    // The wave view: a click at two thirds of its time sets the cursor past the state's
    // wave, a Shift+drag the selection.
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE));
    Window()->resize(1000, 800);
    seams::ProcessPendingEvents();
    QWidget* w = View().Widget();
    const PlotRect panel = LayoutWaveView(View().AnalysisArea()).input;
    const QPoint at(panel.x + panel.w * 2 / 3, panel.y + panel.h / 2);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    const double cursor = View().m_analysis.waveCursor;
    EXPECT_NEAR(cursor, TimeAt(View().m_analysis, 0.3, View().AnalysisArea(), at.x()), 1e-12);
    ASSERT_GT(cursor, 0.15) << "the time axis is the model wave's";
    const auto cursorFrame = static_cast<std::size_t>(std::floor(cursor * 48000));

    for (const int id : {ID_PLAY_OUTPUT, ID_PLAY_INPUT}) {
        SCOPED_TRACE(id);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK);
        EXPECT_TRUE(Frame().RouteCommand(id));
        // Promptly: the box was shown before the command returned, no event loop between.
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        EXPECT_EQ(seams::MessageBoxesShown()[0].text,
                  "再生できません: no sound output device is available");
        EXPECT_FALSE(View().IsPlaying());
        const CPlaybackController& player = View().Player();
        EXPECT_EQ(player.Rate(), 48000);
        EXPECT_EQ(player.Channels(), 1);
        EXPECT_EQ(player.Frames(PlaySide::Input), frames);
        EXPECT_EQ(player.Frames(PlaySide::Output), written->Frames());
        EXPECT_EQ(player.Side(), id == ID_PLAY_OUTPUT ? PlaySide::Output : PlaySide::Input);
        EXPECT_EQ(player.Position(), cursorFrame);
        EXPECT_FALSE(player.Playing());
    }

    QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseMove(w, at - QPoint(300, 0));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ShiftModifier, at - QPoint(300, 0));
    ASSERT_TRUE(View().m_analysis.waveSelection.has_value());
    const auto [lo, hi] = *View().m_analysis.waveSelection;
    ASSERT_LT(lo, 0.1);
    ASSERT_GT(hi, 0.15);
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_LOOP));
    ASSERT_TRUE(View().Player().Loop().has_value());
    EXPECT_EQ(View().Player().Loop()->begin, static_cast<std::size_t>(std::floor(lo * 48000)));
    EXPECT_EQ(View().Player().Loop()->end, static_cast<std::size_t>(std::floor(hi * 48000)));
    // Without a selection the loop is the whole model wave.
    View().m_analysis.waveSelection.reset();
    View().OnWaveSelectionChanged();
    EXPECT_EQ(View().Player().Loop()->begin, 0u);
    EXPECT_EQ(View().Player().Loop()->end, frames);
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_LOOP));
    EXPECT_TRUE(Frame().RouteCommand(ID_PLAY_STOP));
}

} // namespace
} // namespace kestrin::test
