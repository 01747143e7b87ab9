// The listening commands through the real window where no sound server can be reached: the
// menu and its prompts, the loop's check, and every road to a sound that cannot play ending
// in a box with the reason, promptly, with nothing of the state changed. (The sound itself,
// on a real server, is tests/audio/check_sink_playback.py's.)

#include "KestrinResources.h"
#include "MessageBox.h"
#include "Resource.h"
#include "ResourceTypes.h"
#include "ShellFixture.h"
#include "StandardIds.h"
#include "StateSnapshot.h"
#include "ViewPicture.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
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

} // namespace
} // namespace kestrin::test
