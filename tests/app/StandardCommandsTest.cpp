// The framework's standard commands as the program relies on them, the command line, the
// start-up order, the recent-file list in the settings file, and exit.

#include "DocumentBase.h"
#include "FileChooser.h"
#include "KestrinResources.h"
#include "MessageBox.h"
#include "RecentFiles.h"
#include "ShellFixture.h"
#include "SingleDocTemplate.h"
#include "StandardIds.h"
#include "StateSnapshot.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace kestrin::test {
namespace {

// Drives the started program with key presses, routed commands, menu items and command-line
// arguments, then compares caption, message boxes, recent list and files on disk with what is
// expected. The answer for a dialog or box is queued through seams before the call that opens it,
// and the records are read once that call returns. Those records pile up until seams::Reset(), so
// the loops that count boxes reset in each pass. Snapshot() holds the view's analysis state
// against an earlier copy to show that document commands leave it alone. CRecentFiles is also
// tested by itself, without a window.
std::string Example(const char* name) {
    return (SourceDir() / "examples" / name).string();
}

// A state far from the defaults, so that a reset would show as well as a stray write.
void MoveAwayFromDefaults(CKestrinView& v) {
    v.m_fs = 44100.0;
    v.m_fMax = 22050.0;
    v.m_nDispMode = 2;
    v.m_bCoeffLoaded = 1;
    v.m_strCoeffFile = "/somewhere/coeff9.txt";
    v.m_nStages = 5;
    // One element is enough to mark a whole array, because Snapshot() copies these arrays with
    // their full sizeof.
    v.m_a1[3] = 0.25;
    v.m_gainDb[7] = -3.5;
    v.m_gainRange = 50.0;
    v.m_gainOffset = 10.0;
    v.m_coeffRange = 2.0;
    // The count, both array sizes and m_bInAlloc are set to agree, so the state describes an
    // allocated input of four samples. Snapshot() adds the contents of an array just when it is
    // allocated; without Allocate() the sample set below would not be seen.
    v.m_nSampleCount = 4;
    v.m_pInL.Allocate(4);
    v.m_pInR.Allocate(4);
    v.m_pInL[1] = 12.0;
    v.m_bInAlloc = 1;
}

TEST_F(ShellTest, StartUpRunsTheStepsInOrder) {
    ASSERT_TRUE(Start());
    // Equality of the vectors makes the order part of the check: a missing, extra or swapped step
    // fails. The frame, view and status bar entries stand after ProcessShellCommand, so the
    // command line must be parsed before there is a window.
    const std::vector<std::string> expected = {"EnableControlContainment",
                                               "EnableDialog3dLook",
                                               "SetSettingsKey",
                                               "LoadStandardSettings",
                                               "AddDocumentTemplate",
                                               "ParseCommandLine",
                                               "ProcessShellCommand",
                                               "LoadFrame",
                                               "CreateView",
                                               "CreateStatusBar",
                                               "SetIndicators",
                                               "ShowWindow",
                                               "UpdateWindow"};
    EXPECT_EQ(App().ServiceLog(), expected);
    EXPECT_EQ(App().AppName(), "Kestrin");
    EXPECT_EQ(App().DocTemplate()->ResourceId(), 128);
    EXPECT_EQ(App().DocTemplate()->DocClass().name, "CKestrinDoc");
    EXPECT_EQ(App().DocTemplate()->FrameClass().name, "CMainFrame");
    EXPECT_EQ(App().DocTemplate()->ViewClass().name, "CKestrinView");
    EXPECT_EQ(App().RecentFiles()->Capacity(), 4);
}

TEST_F(ShellTest, NewAndOpenChangeOnlyTheCaptionAndTheRecentList) {
    ASSERT_TRUE(Start());
    // View() looks the active view up anew at each call, so the first address is kept to show
    // whether a later step has put another view object in its place.
    CKestrinView* view = &View();
    MoveAwayFromDefaults(*view);
    const std::string before = Snapshot(*view);
    // The bytes are compared again at the end, so an open that wrote to the file would show.
    const std::string doc = m_dir.Write("some.kst", "not read");

    struct Step {
        Qt::Key key;
        std::optional<std::string> answer; // for the open dialog
        const char* caption;
    };
    // The rows build on each other. The first open gives the caption a file name, so that Ctrl+N
    // has something to take back, and the cancelled open must then leave the untitled caption
    // standing.
    const Step steps[] = {
        {Qt::Key_O, doc, "some.kst - Kestrin"},
        {Qt::Key_N, std::nullopt, "無題 - Kestrin"},
        {Qt::Key_O, std::nullopt, "無題 - Kestrin"}, // cancelled
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.caption);
        // Ctrl+N brings no file dialog, so it gets no answer; three steps therefore give the two
        // dialog records counted below.
        if (step.key == Qt::Key_O) {
            seams::QueueFileDialogAnswer(step.answer);
        }
        QTest::keyClick(Window(), step.key, Qt::ControlModifier);
        EXPECT_EQ(Frame().GetWindowText(), step.caption);
        EXPECT_EQ(&View(), view) << "the same view object";
        EXPECT_EQ(Snapshot(View()), before);
    }
    ASSERT_EQ(seams::FileDialogsShown().size(), 2u);
    const seams::CFileDialogRecord& open = seams::FileDialogsShown()[0];
    EXPECT_TRUE(open.open);
    EXPECT_EQ(open.filter, "");
    EXPECT_EQ(open.flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
    EXPECT_EQ(ReadFileBytes(doc), "not read");
    // One entry from three steps: neither the new document nor the cancelled open adds to the
    // list.
    ASSERT_EQ(App().RecentFiles()->Entries().size(), 1u);
    EXPECT_EQ(App().RecentFiles()->Entries()[0], doc);
}

TEST_F(ShellTest, SaveAsksForANameAndWritesAnEmptyFileOnlyWhereNoBytesAreLost) {
    ASSERT_TRUE(Start());
    const std::string before = Snapshot(View());
    const std::string untitledHere = (m_dir.Path() / "無題").string();
    const std::string wave = ReadFileBytes(Example("two-tones.wav"));
    // A canonical wave header takes 44 bytes, so a larger file surely holds samples that a save
    // could destroy.
    ASSERT_GT(wave.size(), 44u);
    enum class Target { None, File, Folder, Pipe, LinkToFile };
    struct Case {
        const char* name;
        Target target;
        // The one-byte row builds its value with std::string(1, '\0'), since the literal "\0"
        // would convert to an empty string and turn the case into that of an empty file. A single
        // zero byte already counts as data.
        std::string bytes;   // what the file holds beforehand
        const char* refusal; // part of the message, or nullptr when the save goes ahead
    };
    // new.kst has to stay first. It is the row whose dialog offers the bare untitled name, and its
    // save puts the first entry in the recent list, which the refused rows read with front().
    const Case cases[] = {
        {"new.kst", Target::None, "", nullptr},
        {"empty.kst", Target::File, "", nullptr},
        {"over.kst", Target::File, "old content", "には既にデータがあります"},
        {"some.wav", Target::File, wave, "には既にデータがあります"},
        {"one-byte.kst", Target::File, std::string(1, '\0'), "には既にデータがあります"},
        {"link.kst", Target::LinkToFile, "linked content", "には既にデータがあります"},
        {"folder.kst", Target::Folder, "", "は通常のファイルではない"},
        {"pipe.kst", Target::Pipe, "", "は通常のファイルではない"},
    };
    // Carried from row to row and changed by a successful save alone. After new.kst and empty.kst
    // it reads "empty.kst - Kestrin", and the six refused rows must all leave that caption in
    // place.
    std::string caption = "無題 - Kestrin";
    std::string linked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the records of the row before, so that the sizes of 1 below count this row's
        // dialog and box.
        seams::Reset();
        const std::string path = (m_dir.Path() / c.name).string();
        switch (c.target) {
        case Target::None:
            break;
        case Target::File:
            m_dir.Write(c.name, c.bytes);
            break;
        case Target::Folder:
            std::filesystem::create_directory(path);
            break;
        case Target::Pipe:
            // Opening a pipe for writing normally blocks until a reader comes, and there is none
            // here. The save has to see what kind of file it is before it opens it.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Target::LinkToFile:
            // The link's target is a file of its own beside the link. The refusal expected is the
            // one for files with data, so the save must judge the file the link leads to and not
            // the link.
            linked = m_dir.Write("linked.kst", c.bytes);
            std::filesystem::create_symlink(linked, path);
            break;
        }
        seams::QueueFileDialogAnswer(path); // the overwrite prompt confirmed in the dialog
        if (c.refusal != nullptr) {
            seams::QueueMessageBoxAnswer(IDOK);
        }
        QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);

        ASSERT_EQ(seams::FileDialogsShown().size(), 1u);
        const seams::CFileDialogRecord& shown = seams::FileDialogsShown()[0];
        EXPECT_FALSE(shown.open);
        EXPECT_EQ(shown.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        // Never the document's own file: the first time the untitled name, then that name
        // in the folder of the file last saved.
        EXPECT_EQ(shown.initialName, c.target == Target::None ? "無題" : untitledHere);

        if (c.refusal == nullptr) {
            EXPECT_TRUE(seams::MessageBoxesShown().empty());
            ASSERT_TRUE(std::filesystem::is_regular_file(path));
            EXPECT_EQ(std::filesystem::file_size(path), 0u);
            caption = std::string(c.name) + " - Kestrin";
            EXPECT_EQ(App().RecentFiles()->Entries().front(), path);
        } else {
            ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
            const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
            EXPECT_NE(box.text.find(path), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(c.refusal), std::string::npos) << box.text;
            EXPECT_EQ(box.caption, "Kestrin");
            EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
            // The refused path must not have moved to the top; the file last saved stays there.
            EXPECT_NE(App().RecentFiles()->Entries().front(), path);
            switch (c.target) {
            case Target::File:
                EXPECT_EQ(ReadFileBytes(path), c.bytes) << "the file keeps its bytes";
                break;
            case Target::LinkToFile:
                // Both ends are checked because a save that put a new file in the link's place
                // would keep the target's bytes and still destroy the link.
                EXPECT_TRUE(std::filesystem::is_symlink(path));
                EXPECT_EQ(ReadFileBytes(linked), c.bytes);
                break;
            case Target::Folder:
                EXPECT_TRUE(std::filesystem::is_directory(path));
                break;
            case Target::Pipe:
                EXPECT_TRUE(std::filesystem::is_fifo(path));
                break;
            case Target::None:
                break;
            }
        }
        EXPECT_EQ(Frame().GetWindowText(), caption);
    }
    // Nothing else appeared in the folder: no temporary left behind, no stray file.
    std::vector<std::string> names;
    // SettingsFile() lies under this same folder, so the comparison also requires that no settings
    // have been written while the application is still running.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no specified order, so both lists are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    // The link's target is no row of the table and is added by hand.
    std::vector<std::string> expected = {"linked.kst"};
    for (const Case& c : cases) {
        expected.emplace_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Snapshot(View()), before);
}

// The user's road: a file opened as the document (on the command line or with Ctrl+O),
// then Ctrl+S, the opened file's own name and Yes to the overwrite prompt.
TEST_F(ShellTest, SavingTheOpenedDocumentOverItsOwnFileIsRefused) {
    const std::string wave = ReadFileBytes(Example("two-tones.wav"));
    const std::string opened = m_dir.Write("some.wav", wave);
    // A second copy, so that the Ctrl+O pass works on a file the command-line pass has not
    // touched.
    const std::string other = m_dir.Write("other.wav", wave);
    struct Case {
        const char* how;
        bool commandLine;
    };
    for (const Case& c : {Case{"command line", true}, Case{"Ctrl+O", false}}) {
        SCOPED_TRACE(c.how);
        seams::Reset();
        const std::string& doc = c.commandLine ? opened : other;
        if (c.commandLine) {
            ASSERT_TRUE(Start({doc}));
        } else {
            ASSERT_TRUE(Start());
            seams::QueueFileDialogAnswer(doc);
            QTest::keyClick(Window(), Qt::Key_O, Qt::ControlModifier);
        }
        const std::string caption = Frame().GetWindowText();
        EXPECT_EQ(caption, std::filesystem::path(doc).filename().string() + " - Kestrin");

        seams::QueueFileDialogAnswer(doc);
        seams::QueueMessageBoxAnswer(IDOK);
        QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);
        // The records were reset at the top of the pass. The command line opens its document
        // without a dialog, which leaves the save dialog alone; Ctrl+O adds its own dialog before
        // it.
        ASSERT_EQ(seams::FileDialogsShown().size(), c.commandLine ? 1u : 2u);
        EXPECT_EQ(seams::FileDialogsShown().back().initialName, (m_dir.Path() / "無題").string())
            << "the opened file is not offered";
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        EXPECT_EQ(seams::MessageBoxesShown()[0].text,
                  "ファイル " + doc +
                      " には既にデータがあります。上書きするとその内容が失われるため、保存しません"
                      "でした。別の名前を指定してください。");
        EXPECT_EQ(ReadFileBytes(doc), wave) << "the file keeps every byte";
        EXPECT_EQ(Frame().GetWindowText(), caption);

        // Ends this pass's application in the order TearDown() uses, ExitInstance() before the
        // object goes. With m_app empty, TearDown() skips its own call after the last pass.
        App().ExitInstance();
        m_app.reset();
    }
}

TEST_F(ShellTest, SaveCancelledOrFailingLeavesTheDocumentAsItWas) {
    ASSERT_TRUE(Start());
    seams::QueueFileDialogAnswer(std::nullopt);
    // A cancelled save still counts as a handled command, so RouteCommand() returns true.
    EXPECT_TRUE(Frame().RouteCommand(ID_FILE_SAVE));
    seams::QueueFileDialogAnswer((m_dir.Path() / "no-such-folder" / "x.kst").string());
    seams::QueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(Frame().RouteCommand(ID_FILE_SAVE));
    // One box for two attempts: cancelling says nothing, and the missing folder is reported.
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(seams::MessageBoxesShown()[0].caption, "Kestrin");
    EXPECT_NE(seams::MessageBoxesShown()[0].text.find("x.kst"), std::string::npos);
    EXPECT_EQ(Frame().GetWindowText(), "無題 - Kestrin");
    EXPECT_TRUE(App().RecentFiles()->Entries().empty());
}

TEST_F(ShellTest, OpeningAFileThatCannotBeOpenedTellsTheUserAndKeepsTheDocument) {
    ASSERT_TRUE(Start());
    const std::string missing = (m_dir.Path() / "gone.kst").string();
    seams::QueueMessageBoxAnswer(IDOK);
    // Called on the application directly, so no file dialog takes part; a null result tells the
    // caller that no document was opened.
    EXPECT_EQ(App().OpenDocumentFile(missing), nullptr);
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(seams::MessageBoxesShown()[0].text, "ファイル " + missing + " を開けません。");
    EXPECT_EQ(seams::MessageBoxesShown()[0].style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(Frame().GetWindowText(), "無題 - Kestrin");
    EXPECT_TRUE(App().RecentFiles()->Entries().empty());
}

TEST_F(ShellTest, RecentFileListReachesTheSettingsFileAtExit) {
    ASSERT_TRUE(Start());
    std::vector<std::string> paths;
    // Five documents for a list of four, so the first one opened must drop out.
    for (int i = 0; i < 5; ++i) {
        paths.push_back(m_dir.Write("doc" + std::to_string(i) + ".kst", ""));
        seams::QueueFileDialogAnswer(paths.back());
        QTest::keyClick(Window(), Qt::Key_O, Qt::ControlModifier);
    }
    // Opening one that is listed moves it to the top.
    seams::QueueFileDialogAnswer(paths[2]);
    QTest::keyClick(Window(), Qt::Key_O, Qt::ControlModifier);

    // Exit through the menu's command, from inside the running message loop.
    QMetaObject::invokeMethod(
        qApp, [this] { Frame().RouteCommand(ID_APP_EXIT); }, Qt::QueuedConnection);
    // The exit command was posted before the loop started and is delivered once Run() takes
    // events; without it Run() would have nothing to make it return.
    EXPECT_EQ(App().Run(), 0);
    // There is no ExitInstance() call by the test here: the list must have reached the disk
    // through Run() and the end of the object.
    m_app.reset();

    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    QSettings file(QString::fromStdString(SettingsFile()), QSettings::IniFormat);
    // After the five opens the list reads doc4, doc3, doc2, doc1, with doc0 pushed out. Opening
    // doc2 again lifts it to the top and gives doc2, doc4, doc3, doc1.
    const std::vector<std::string> expected = {paths[2], paths[4], paths[3], paths[1]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(
            file.value(QString("Recent File List/File%1").arg(i + 1)).toString().toStdString(),
            expected[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(file.contains("Recent File List/File5"));
    // QSettings decodes key names as it reads, so the raw bytes are searched to hold the group's
    // spelling on disk, where a space becomes %20.
    EXPECT_NE(ReadFileBytes(SettingsFile()).find("[Recent%20File%20List]"), std::string::npos);

    // The next start reads the list back.
    ASSERT_TRUE(Start());
    EXPECT_EQ(App().RecentFiles()->Entries(), expected);
}

TEST_F(ShellTest, ExitNeverAsksAndClosesTheWindow) {
    ASSERT_TRUE(Start());
    View().m_bCoeffLoaded = 1; // a changed analysis is not a modified document
    // Menus and items are found by position from zero, here the fourth menu and its fifth entry.
    // Separators are actions too, so a line added above moves the index.
    QMenu* print = Window()->menuBar()->actions()[3]->menu();
    QMetaObject::invokeMethod(
        qApp, [print] { print->actions()[4]->trigger(); }, Qt::QueuedConnection);
    EXPECT_EQ(App().Run(), 0);
    EXPECT_TRUE(App().QuitRequested());
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
    EXPECT_EQ(App().MainFrame(), nullptr) << "frame, view and document are gone";
}

TEST_F(ShellTest, TheCloseBoxAsksAboutAModifiedDocumentOnly) {
    ASSERT_TRUE(Start());
    Frame().GetActiveDocument()->SetModifiedFlag(true);
    seams::QueueMessageBoxAnswer(IDCANCEL);
    Window()->close();
    EXPECT_TRUE(Frame().IsWindowVisible()) << "cancelled: the window stays";
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(seams::MessageBoxesShown()[0].style, MB_YESNOCANCEL | MB_ICONEXCLAMATION);

    Frame().GetActiveDocument()->SetModifiedFlag(false);
    Window()->close();
    // The count is still that of the first close, so the second one asked nothing.
    EXPECT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_TRUE(App().QuitRequested());
    // No Run() is active here to deliver events the closing may have left, so they are processed
    // by hand before MainFrame() is read.
    seams::ProcessPendingEvents();
    EXPECT_EQ(App().MainFrame(), nullptr);
}

TEST_F(ShellTest, CommandLineNamesTheDocument) {
    const std::string doc = m_dir.Write("given.kst", "kept");
    ASSERT_TRUE(Start({doc}));
    EXPECT_EQ(Frame().GetWindowText(), "given.kst - Kestrin");
    EXPECT_EQ(ReadFileBytes(doc), "kept");
    EXPECT_EQ(View().m_strCoeffFile, "coeff0.txt") << "the document reads nothing";
    EXPECT_EQ(App().RecentFiles()->Entries(), std::vector<std::string>{doc});
}

TEST_F(ShellTest, CommandLineThatCannotBeCarriedOutEndsTheStartUp) {
    struct Case {
        std::vector<std::string> args;
        int messageBoxes; // the framework's message for a file it cannot open
    };
    // The first two rows name a path that parses but cannot be opened, which brings a box. An
    // unknown option and a second file name end the start-up with no box at all.
    const Case cases[] = {
        {{(m_dir.Path() / "missing.kst").string()}, 1},
        {{m_dir.Path().string()}, 1}, // a folder is no document
        {{"--bogus"}, 0},
        {{"a.kst", "b.kst"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        seams::Reset();
        if (c.messageBoxes > 0) {
            seams::QueueMessageBoxAnswer(IDOK);
        }
        // On false, Start() skips its wait for the active window, which would need a frame that
        // does not exist.
        EXPECT_FALSE(Start(c.args));
        EXPECT_EQ(App().MainFrame(), nullptr);
        EXPECT_EQ(static_cast<int>(seams::MessageBoxesShown().size()), c.messageBoxes);
        // The application object exists even after a failed start, so it is ended and released
        // before the next row makes another.
        App().ExitInstance();
        m_app.reset();
    }
}

TEST_F(ShellTest, StatusBarThatCannotBeMadeFailsTheFrameWithItsTraceLine) {
    CResourceTable broken = KestrinResources();
    // Works on a copy of the resource table. remove_if only moves the kept strings to the front;
    // erase then cuts off the rest, which leaves the table without this one string.
    broken.strings.erase(std::remove_if(broken.strings.begin(), broken.strings.end(),
                                        [](const CStringEntry& e) { return e.id == 59142; }),
                         broken.strings.end());
    std::string trace;
    seams::SetTraceSink([&trace](const std::string& line) { trace += line; });
    // Built by hand because Start() makes the application with its default resources.
    m_app = std::make_unique<CTestKestrinApp>(broken);
    EXPECT_FALSE(m_app->InitInstance());
    EXPECT_EQ(trace, "Failed to create status bar\n");
    EXPECT_EQ(m_app->MainFrame(), nullptr);
}

TEST_F(ShellTest, PrinterSetupOpensThePlatformDialog) {
    ASSERT_TRUE(Start());
    seams::QueuePrinterSetupAnswer(IDCANCEL);
    // Fourth menu, third entry, counted from zero as in the exit test.
    Window()->menuBar()->actions()[3]->menu()->actions()[2]->trigger();
    EXPECT_EQ(seams::PrinterSetupsShown(), 1);
}

TEST(RecentFiles, KeepsFourMostRecentFirstWithoutRepeats) {
    CRecentFiles list(4);
    // Traced with four places: /a to /e leave /e, /d, /c, /b and drop /a. The second /c moves up
    // and gives /c, /e, /d, /b, and the empty path adds nothing.
    for (const char* p : {"/a", "/b", "/c", "/d", "/e", "/c", ""}) {
        list.Add(p);
    }
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/c", "/e", "/d", "/b"}));
}

} // namespace
} // namespace kestrin::test
