// The main window as the user meets it: caption, menu tree, accelerators, status bar panes,
// menu prompts and the lock-key indicators.

#include "KeyboardLocks.h"
#include "ShellFixture.h"
#include "StandardIds.h"
#include "StatusBar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace kestrin::test {
namespace {

// Starts a real main window for each test and checks what the frame, menu bar and status bar
// report back. The expected menu tree is a table of popups and items, compared by position with
// the live QActions. Later tests pick their popups and items by index in that same order, so
// adding or moving a popup in the program means changing both the table and those indexes. Every
// test begins with a successful Start(), because the frame, window and view are used straight
// after it.
struct ExpectedItem {
    int id; // 0: separator
    const char* text;
};

struct ExpectedPopup {
    const char* title;
    std::vector<ExpectedItem> items;
};

// Order and text both count: titles and items are compared as exact UTF-8, including the &
// mnemonics, the half-width kana and the tab before "Ctrl+P". A separator takes a place in the
// list like any other item.
const std::vector<ExpectedPopup> kMenu = {
    // The import of other formats stands beside the load and the sampling frequency.
    {"IIRフィルタ(&F)",
     {{32771, "係数読み込み(&L)"},
      {32830, "他の形式の係数を読み込む(&I)..."},
      {32772, "サンプリング周波数(&S)"}}},
    {"Waveファイル(&W)", {{32773, "Wave読み込み(&L)"}, {32774, "Wave書き込み(&S)"}}},
    {"描画(&B)", {{32775, "表示切替え(&D)"}, {32776, "レンジ(&R)"}}},
    {"印刷(&P)",
     {{57607, "印刷(&P)...\tCtrl+P"},
      {57609, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)"},
      {57606, "ﾌﾟﾘﾝﾀの設定(&R)..."},
      {0, ""},
      {57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"}}},
    // The analysis views' popup stands beside the six.
    {"解析(&A)",
     {{32800, "周波数特性(&F)"},
      {32801, "インパルス応答(&I)"},
      {32802, "ステップ応答(&S)"},
      {32803, "極・零点(&P)"},
      {32804, "スペクトル(&C)"},
      {32805, "波形(&W)"},
      {0, ""},
      {32810, "対数周波数軸(&L)"},
      {32811, "位相を展開(&U)"},
      {32812, "区間ごとの特性(&E)"},
      {32814, "z = 1 を拡大(&1)"},
      {32813, "拡大を戻す(&Z)"},
      {32815, "振幅を自動(&M)"},
      {32816, "次のチャンネル(&N)"},
      {0, ""},
      {32819, "元の表示に戻る(&R)"}}},
    // Listening, after the analysis views.
    {"再生(&L)",
     {{32840, "入力を再生(&I)"},
      {32841, "出力を再生(&O)"},
      {32842, "入力/出力を切り替え(&T)"},
      {0, ""},
      {32843, "選択範囲をループ(&L)"},
      {0, ""},
      {32844, "停止(&S)"}}},
    {"表示(&V)", {{59392, "ﾂｰﾙ ﾊﾞｰ(&T)"}, {59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"}}},
    {"ﾍﾙﾌﾟ(&H)", {{57664, "Kestrin のﾊﾞｰｼﾞｮﾝ情報(&A)..."}}},
};

TEST_F(ShellTest, StartsWithTheUntitledCaptionAVisibleWindowAndTheView) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().IsWindowVisible());
    EXPECT_EQ(Frame().GetWindowText(), "無題 - Kestrin");
    EXPECT_EQ(Window()->centralWidget(), View().Widget());
    // Showing a window only posts its paint events. They have to be delivered before the count can
    // rise above zero.
    seams::ProcessPendingEvents();
    EXPECT_GE(View().PaintCount(), 1) << "the view has been painted";
    const QList<QSize> sizes = Window()->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
}

TEST_F(ShellTest, MenuBarHoldsTheSixPopupsWithTheirItemsInOrder) {
    ASSERT_TRUE(Start());
    const QList<QAction*> popups = Window()->menuBar()->actions();
    // Must stop the test on a mismatch: the loop below indexes the live popups by the table's size
    // and would run past the end of a shorter menu bar.
    ASSERT_EQ(popups.size(), static_cast<qsizetype>(kMenu.size()));
    for (std::size_t p = 0; p < kMenu.size(); ++p) {
        SCOPED_TRACE(kMenu[p].title);
        QAction* popup = popups[static_cast<qsizetype>(p)];
        EXPECT_EQ(popup->text().toStdString(), kMenu[p].title);
        ASSERT_NE(popup->menu(), nullptr);
        const QList<QAction*> items = popup->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(kMenu[p].items.size()));
        for (std::size_t i = 0; i < kMenu[p].items.size(); ++i) {
            const ExpectedItem& want = kMenu[p].items[i];
            QAction* item = items[static_cast<qsizetype>(i)];
            SCOPED_TRACE(want.text);
            // A separator carries no command, so the id, text and state checks below are skipped
            // for it.
            if (want.id == 0) {
                EXPECT_TRUE(item->isSeparator());
                continue;
            }
            EXPECT_FALSE(item->isSeparator());
            EXPECT_EQ(item->data().toInt(), want.id);
            EXPECT_EQ(item->text().toStdString(), want.text);
            EXPECT_TRUE(item->isEnabled());
            // Holds for the status bar item too, although its bar is visible at start: no popup
            // has been opened here, and the check mark is read after popup() in the toggle tests
            // below.
            EXPECT_FALSE(item->isChecked());
            EXPECT_EQ(item->menu(), nullptr);
        }
    }
}

TEST_F(ShellTest, AcceleratorTableBecomesWindowShortcuts) {
    ASSERT_TRUE(Start());
    QStringList keys;
    // The search covers the whole widget tree under the window, and a key registered twice would
    // appear twice in the list and break the comparison.
    for (QShortcut* s : Window()->findChildren<QShortcut*>()) {
        EXPECT_EQ(s->context(), Qt::WindowShortcut);
        // toString() gives portable key names by default, so the loaded Japanese translation does
        // not change them.
        keys << s->key().toString();
    }
    // Both lists are sorted because the order in which the shortcuts are found is not part of the
    // check.
    keys.sort();
    QStringList expected = {"Ctrl+N",   "Ctrl+O",    "Ctrl+S", "Ctrl+P",        "Ctrl+Z",
                            "Ctrl+X",   "Ctrl+C",    "Ctrl+V", "Alt+Backspace", "Shift+Del",
                            "Ctrl+Ins", "Shift+Ins", "F6",     "Shift+F6"};
    expected.sort();
    EXPECT_EQ(keys, expected);
}

TEST_F(ShellTest, StatusBarHasFivePanesAndShowsTheIdleMessage) {
    ASSERT_TRUE(Start());
    CStatusBar& bar = Frame().m_wndStatusBar;
    EXPECT_EQ(bar.GetDlgCtrlID(), 59393);
    EXPECT_EQ(bar.GetStyle(), 0x50008200u);
    EXPECT_EQ(Frame().GetControlBar(59393), &bar);
    EXPECT_EQ(Window()->statusBar(), bar.Widget());
    EXPECT_TRUE(bar.IsVisible());
    const int ids[] = {0, 59142, 59137, 59138, 59139};
    // The label is a pane's fixed name, while PaneText is what it shows now: pane 0 has an empty
    // label yet shows the idle message, and a lock pane keeps its label while its text is blank.
    const char* labels[] = {"", "ｶﾅ", "CAP", "NUM", "SCRL"};
    ASSERT_EQ(bar.PaneCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar.PaneId(i), ids[i]);
        EXPECT_EQ(bar.PaneLabel(i), labels[i]);
    }
    EXPECT_EQ(bar.PaneText(0), "ﾚﾃﾞｨ");
    // Along the lower edge of the window.
    EXPECT_EQ(bar.Widget()->geometry().bottom(), Window()->rect().bottom());
}

TEST_F(ShellTest, LockIndicatorsFollowTheKeyboardAndStayBlankWhenUnknown) {
    ASSERT_TRUE(Start());
    CStatusBar& bar = Frame().m_wndStatusBar;
    // The offscreen platform cannot tell: blank.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(bar.PaneText(i), "");
    }
    struct Case {
        CKeyboardLocks locks;
        // Indexed in pane order, which differs from the order of the values in locks: the first of
        // those lights CAP, the second NUM, and the third and fourth together light ｶﾅ and SCRL.
        const char* shown[4]; // ｶﾅ CAP NUM SCRL
    };
    const Case cases[] = {
        {{true, false, false, false}, {"", "CAP", "", ""}},
        {{false, true, false, false}, {"", "", "NUM", ""}},
        {{false, false, true, true}, {"ｶﾅ", "", "", "SCRL"}},
        {{false, false, false, false}, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        seams::OverrideKeyboardLocks(c.locks);
        // Any key the window sees brings the indicators up to date.
        QTest::keyClick(View().Widget(), Qt::Key_Shift);
        // Pane 0 is the message pane, so the indicators start one further on: shown[1], "CAP", is
        // compared with pane 2. Blank entries matter as well, since they prove that the previous
        // case's indicators were cleared.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bar.PaneText(i + 1), c.shown[i]) << "pane " << i + 1;
        }
    }
}

TEST_F(ShellTest, HoveredMenuItemShowsItsPromptUntilTheMenuCloses) {
    ASSERT_TRUE(Start());
    CStatusBar& bar = Frame().m_wndStatusBar;
    QMenu* print = Window()->menuBar()->actions()[3]->menu();
    QMenu* filter = Window()->menuBar()->actions()[0]->menu();
    struct Case {
        QMenu* menu;
        // Position in the popup with separators counted: in the print popup the separator is 3, so
        // the exit command is 4.
        int item;
        const char* prompt;
    };
    const Case cases[] = {
        {print, 0, "作業中のﾌｧｲﾙを印刷"},
        {print, 1, "印刷ｲﾒｰｼﾞを表示"},
        {print, 2, "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更"},
        {print, 4, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示"},
        {filter, 0, ""}, // the program's own commands have no prompt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        // popup() returns at once, unlike exec(), so the test can go on to hover an item while the
        // menu is open.
        c.menu->popup(Window()->mapToGlobal(QPoint(10, 10)));
        c.menu->actions()[c.item]->hover();
        // For the command without a prompt this expects a blank pane, not the idle message left
        // standing. The idle message returns once the menu hides.
        EXPECT_EQ(bar.PaneText(0), c.prompt);
        c.menu->hide();
        EXPECT_EQ(bar.PaneText(0), "ﾚﾃﾞｨ");
    }
}

TEST_F(ShellTest, StatusBarItemTogglesTheBarAndIsCheckedWhileItShows) {
    ASSERT_TRUE(Start());
    CStatusBar& bar = Frame().m_wndStatusBar;
    // 表示(&V) stands after the analysis and listening popups.
    QMenu* viewMenu = Window()->menuBar()->actions()[6]->menu();
    QAction* item = viewMenu->actions()[1];
    // The bar starts visible, so three triggers hide it, show it and hide it again.
    for (const bool visibleAfter : {false, true, false}) {
        item->trigger();
        EXPECT_EQ(bar.IsVisible(), visibleAfter);
        // The menu is opened before the item is read, so the check mark is tested as the user
        // would see it.
        viewMenu->popup(Window()->mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(item->isChecked(), visibleAfter);
        EXPECT_TRUE(item->isEnabled());
        viewMenu->hide();
    }
}

TEST_F(ShellTest, ToolBarItemFindsNoBarAndChangesNothing) {
    ASSERT_TRUE(Start());
    // 表示(&V) stands after the analysis popup.
    QMenu* viewMenu = Window()->menuBar()->actions()[6]->menu();
    QAction* item = viewMenu->actions()[0];
    item->trigger();
    item->trigger();
    EXPECT_TRUE(Window()->findChildren<QToolBar*>().isEmpty());
    // The tool bar's id, 59392, is next to the status bar's, 59393. Choosing the one must leave
    // the other showing.
    EXPECT_TRUE(Frame().m_wndStatusBar.IsVisible());
    viewMenu->popup(Window()->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(item->isEnabled()) << "shown enabled: choosing it simply does nothing";
    EXPECT_FALSE(item->isChecked());
    viewMenu->hide();
}

TEST_F(ShellTest, CommandsWithoutHandlerDoNothing) {
    ASSERT_TRUE(Start());
    // A known value set beforehand, so that a command that touched the view's sampling frequency
    // would show up at the end.
    View().m_fs = 8000.0;
    const std::string caption = Frame().GetWindowText();
    for (const int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_NEXT_PANE,
                         ID_PREV_PANE, 12345}) {
        SCOPED_TRACE(id);
        // False means that nothing took the command. 12345 stands for an id that no menu item in
        // the table has.
        EXPECT_FALSE(Frame().RouteCommand(id));
    }
    // Their accelerators reach the same nothing.
    QTest::keyClick(Window(), Qt::Key_C, Qt::ControlModifier);
    // F6 and the Ctrl+C before it are both in the accelerator table, so these presses go through
    // real shortcuts and not through a direct RouteCommand call.
    QTest::keyClick(Window(), Qt::Key_F6);
    EXPECT_EQ(Frame().GetWindowText(), caption);
    EXPECT_EQ(View().m_fs, 8000.0);
    EXPECT_TRUE(seams::FileDialogsShown().empty());
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
}

} // namespace
} // namespace kestrin::test
