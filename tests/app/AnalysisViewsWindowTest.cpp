// The analysis views in the real window: the 解析 menu and its commands, the views filling
// the window at any size, zoom and pan by wheel, drag and keys, the values under the pointer
// and the wave in the status bar, the busy cursor during a read, a printed analysis page, and
// the view's own pictures coming back exactly as they were.

#include "AnalysisPicture.h"
#include "ChartTestSupport.h"
#include "DialogProbe.h"
#include "FrequencyView.h"
#include "ModalDialog.h"
#include "RecordingSurface.h"
#include "Resource.h"
#include "ShellFixture.h"
#include "StandardIds.h"
#include "StatusBar.h"
#include "ViewPicture.h"
#include "WaitCursor.h"
#include "WaveView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestrin::test {
namespace {

std::string Example(const char* name) {
    return (SourceDir() / "examples" / name).string();
}

// Each helper goes through the frame's command route or the view's own paint, so a test exercises
// what the menu would trigger and then reads the resulting state directly.
class AnalysisWindowTest : public ShellTest {
protected:
    // The dialog's answer is queued first because the command asks for it while it runs. A failed
    // ASSERT here returns from this helper only, and the calling test carries on.
    void LoadCoefficients(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        ASSERT_TRUE(Frame().RouteCommand(ID_COEFF_LOAD));
    }
    void LoadWave(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        ASSERT_TRUE(Frame().RouteCommand(ID_WAVE_LOAD));
    }
    // The match is on the whole title, mnemonic included. The result is null when no popup has it,
    // so callers check before using the menu.
    QMenu* AnalysisMenu() {
        for (QAction* a : Window()->menuBar()->actions()) {
            if (a->text() == QStringLiteral("解析(&A)")) {
                return a->menu();
            }
        }
        return nullptr;
    }
    CStatusBar& Bar() { return Frame().m_wndStatusBar; }
    void Resize(int w, int h) {
        Window()->resize(w, h);
        // The pending events are run so that the new size has reached the view before a caller
        // reads its client size or its layout.
        seams::ProcessPendingEvents();
    }
    // What the view paints now.
    CRecordingSurface Paint() {
        // A fresh surface for each call: a dump then holds one paint alone, and two dumps can be
        // compared as whole pictures.
        CRecordingSurface dc;
        View().OnDraw(dc);
        return dc;
    }
};

TEST_F(AnalysisWindowTest, MenuStandsBeforeTheViewMenuWithAMnemonicForEveryItem) {
    ASSERT_TRUE(Start());
    const QList<QAction*> popups = Window()->menuBar()->actions();
    QStringList titles;
    for (QAction* a : popups) {
        titles << a->text();
    }
    // The listening popup alone stands between it and the view menu.
    EXPECT_EQ(titles.indexOf(QStringLiteral("解析(&A)")) + 1,
              titles.indexOf(QStringLiteral("再生(&L)")));
    // indexOf gives -1 for a missing title. Two missing titles still fail here, since -1 + 1 is 0
    // and not -1.
    EXPECT_EQ(titles.indexOf(QStringLiteral("再生(&L)")) + 1,
              titles.indexOf(QStringLiteral("表示(&V)")));
    // Alt+L is no other popup's either (Alt+Y stays the Yes of the question boxes).
    EXPECT_EQ(titles.filter(QStringLiteral("(&L)")).size(), 1);
    // Alt+A is no other popup's.
    EXPECT_EQ(titles.filter(QStringLiteral("(&A)")).size(), 1);
    QMenu* menu = AnalysisMenu();
    ASSERT_NE(menu, nullptr);
    // The rows stand in menu order, and an id of 0 marks a separator: six views, seven options,
    // then the way back, which with two separators makes 16 entries.
    const std::vector<std::pair<int, QString>> want = {
        {ID_ANALYSIS_FREQUENCY, "周波数特性(&F)"},
        {ID_ANALYSIS_IMPULSE, "インパルス応答(&I)"},
        {ID_ANALYSIS_STEP, "ステップ応答(&S)"},
        {ID_ANALYSIS_POLES, "極・零点(&P)"},
        {ID_ANALYSIS_SPECTRUM, "スペクトル(&C)"},
        {ID_ANALYSIS_WAVE, "波形(&W)"},
        {0, ""},
        {ID_ANALYSIS_LOG_AXIS, "対数周波数軸(&L)"},
        {ID_ANALYSIS_UNWRAP, "位相を展開(&U)"},
        {ID_ANALYSIS_SECTIONS, "区間ごとの特性(&E)"},
        {ID_ANALYSIS_ZOOM_ONE, "z = 1 を拡大(&1)"},
        {ID_ANALYSIS_ZOOM_RESET, "拡大を戻す(&Z)"},
        {ID_ANALYSIS_WAVE_AUTOSCALE, "振幅を自動(&M)"},
        {ID_ANALYSIS_WAVE_CHANNEL, "次のチャンネル(&N)"},
        {0, ""},
        {ID_ANALYSIS_CLOSE, "元の表示に戻る(&R)"}};
    const QList<QAction*> items = menu->actions();
    // This has to stop the test on a mismatch, because the loop indexes the menu's items by the
    // positions of the table.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(want.size()));
    QSet<QChar> mnemonics;
    for (std::size_t i = 0; i < want.size(); ++i) {
        QAction* item = items[static_cast<qsizetype>(i)];
        SCOPED_TRACE(want[i].second.toStdString());
        if (want[i].first == 0) {
            EXPECT_TRUE(item->isSeparator());
            continue;
        }
        EXPECT_EQ(item->data().toInt(), want[i].first);
        EXPECT_EQ(item->text(), want[i].second);
        // The character after the ampersand is the mnemonic, so "(&F)" gives F. Without an
        // ampersand the index would be -1, and the lines below would take the first character of
        // the text instead.
        const qsizetype amp = item->text().indexOf('&');
        ASSERT_GE(amp, 0);
        // Compared in upper case, so that a lower-case and an upper-case form of one letter count
        // as the same mnemonic.
        EXPECT_FALSE(mnemonics.contains(item->text()[amp + 1].toUpper())) << "mnemonic twice";
        mnemonics.insert(item->text()[amp + 1].toUpper());
    }
}

TEST_F(AnalysisWindowTest, MenuChecksTheViewShownAndTheChoicesOn) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    for (const int id :
         {ID_ANALYSIS_FREQUENCY, ID_ANALYSIS_IMPULSE, ID_ANALYSIS_STEP, ID_ANALYSIS_POLES}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Frame().RouteCommand(id));
        // All four items are asked after each command, which shows both that the chosen one is
        // checked and that the one before it has lost its mark.
        for (const int other :
             {ID_ANALYSIS_FREQUENCY, ID_ANALYSIS_IMPULSE, ID_ANALYSIS_STEP, ID_ANALYSIS_POLES}) {
            EXPECT_EQ(Frame().RouteUpdate(other).Checked(), other == id);
        }
    }
    // The pole view is the one shown at this point. The logarithmic axis starts on and is switched
    // off by its command, while one unwrap command is enough to switch that option on.
    EXPECT_TRUE(Frame().RouteUpdate(ID_ANALYSIS_LOG_AXIS).Checked());
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_LOG_AXIS));
    EXPECT_FALSE(Frame().RouteUpdate(ID_ANALYSIS_LOG_AXIS).Checked());
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_UNWRAP));
    EXPECT_TRUE(Frame().RouteUpdate(ID_ANALYSIS_UNWRAP).Checked());
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_CLOSE));
    for (const int id : {ID_ANALYSIS_FREQUENCY, ID_ANALYSIS_POLES}) {
        EXPECT_FALSE(Frame().RouteUpdate(id).Checked());
    }
}

// Each view is drawn at the size of the view, whatever the window's size: every line inside,
// and the plots reaching near the right and bottom edges.
TEST_F(AnalysisWindowTest, EachViewFillsTheWindowAndFollowsItsSize) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    for (const int id :
         {ID_ANALYSIS_FREQUENCY, ID_ANALYSIS_IMPULSE, ID_ANALYSIS_STEP, ID_ANALYSIS_POLES}) {
        ASSERT_TRUE(Frame().RouteCommand(id));
        for (const QSize size : {QSize(1200, 900), QSize(560, 420), QSize(1600, 700)}) {
            SCOPED_TRACE(testing::Message()
                         << id << " at " << size.width() << "x" << size.height());
            Resize(size.width(), size.height());
            // The limits come from the view and not from the requested size, because menu and
            // status bar take their share of the window.
            const int w = View().ClientWidth();
            const int h = View().ClientHeight();
            // Guards the checks below, which are all relative to this width and would say little
            // about a view that had stayed tiny.
            ASSERT_GT(w, size.width() / 2);
            const CRecordingSurface dc = Paint();
            int right = 0;
            int bottom = 0;
            for (const RecordedLine& l : dc.Lines()) {
                ASSERT_TRUE(l.x1 >= 0 && l.x2 >= 0 && l.x1 <= w && l.x2 <= w);
                ASSERT_TRUE(l.y1 >= 0 && l.y2 >= 0 && l.y1 <= h && l.y2 <= h);
                right = std::max({right, l.x1, l.x2});
                bottom = std::max({bottom, l.y1, l.y2});
            }
            // Both ways more than half, and one of them (the plane is square) nearly all.
            EXPECT_GT(right, w / 2);
            EXPECT_GT(bottom, h / 2);
            // One direction is enough. For a client area of 1000 by 800, some line has to pass x =
            // 750 or y = 600; a square plot in a wide window may meet only the second.
            EXPECT_TRUE(right > w * 3 / 4 || bottom > h * 3 / 4) << right << ", " << bottom;
        }
    }
}

TEST_F(AnalysisWindowTest, DisplayDialogAndTheMenuReturnToTheViewsOwnPictureUnchanged) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // The mode is set on the view directly, so the picture taken next is that display's own,
        // before any analysis view has covered it.
        View().m_nDispMode = mode;
        const std::string before = Paint().Dump();
        ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_FREQUENCY));
        // Without this check the comparisons below would also pass if the analysis command had
        // changed nothing.
        EXPECT_NE(Paint().Dump(), before);
        // The display dialog, OK on the same display.
        seams::QueueDialogScript([](CModalDialog& dlg) { seams::ClickButton(dlg, IDOK); });
        ASSERT_TRUE(Frame().RouteCommand(ID_DISP_SWITCH));
        EXPECT_EQ(Paint().Dump(), before);
        // The second way back: from another analysis view, through the menu's close command
        // instead of the dialog.
        ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_POLES));
        ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_CLOSE));
        EXPECT_EQ(Paint().Dump(), before);
    }
    // Cancel keeps the analysis view.
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_STEP));
    seams::QueueDialogScript([](CModalDialog& dlg) { seams::ClickButton(dlg, IDCANCEL); });
    ASSERT_TRUE(Frame().RouteCommand(ID_DISP_SWITCH));
    EXPECT_EQ(View().m_analysis.view, AnalysisView::Step);
}

TEST_F(AnalysisWindowTest, WheelZoomsAboutThePointerAndDragPansTheFrequencyAxis) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_FREQUENCY));
    // The size is settled before any rectangle is taken. The plot area and the pointer position
    // below are used to the end of the test and hold for this size only.
    Resize(1000, 800);
    QWidget* w = View().Widget();
    const PlotRect area = View().AnalysisArea();
    const PlotRect gain = LayoutFrequencyView(area).gain;
    // A third of the way across and not the middle, so that a zoom about the centre of the plot
    // would shift the frequency at this point and be noticed.
    const QPoint at(gain.x + gain.w / 3, gain.y + gain.h / 2);
    // The axis is read anew on each call, so the same pixel can be asked for its frequency before
    // and after the zoom.
    const auto hzAt = [&](int x) {
        const FrequencyViewAxis a = VisibleFrequencyAxis(View().m_analysis, View().m_fs);
        return CFrequencyAxis(a.log, a.lo, a.hi, gain.x, gain.w).HzAt(x);
    };
    const double before = hzAt(at.x());
    // Qt reports 120 for one notch of an ordinary wheel, so this is three notches forward, which
    // zooms in.
    QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 3 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once and leaves ownership here, so the event can live on the stack and
    // its effect can be read on the next line.
    QApplication::sendEvent(w, &wheel);
    const FrequencyViewAxis zoomed = VisibleFrequencyAxis(View().m_analysis, View().m_fs);
    // Both ends must have moved inward. With fs at 48000 the low end has to lie above 2.4 Hz and
    // the high end below 24000 Hz.
    EXPECT_GT(zoomed.lo, View().m_fs / 2 / 1e4);
    EXPECT_LT(zoomed.hi, View().m_fs / 2);
    EXPECT_NEAR(hzAt(at.x()), before, before * 1e-9) << "the frequency under the pointer stays";

    // A drag to the right brings lower frequencies in.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(w, at + QPoint(100, 0));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at + QPoint(100, 0));
    const FrequencyViewAxis panned = VisibleFrequencyAxis(View().m_analysis, View().m_fs);
    EXPECT_LT(panned.lo, zoomed.lo);
    // On a logarithmic axis a pan multiplies both ends by one factor, so their ratio is what
    // stays: 10 to 1000 Hz moved to 5 to 500 Hz still spans a ratio of 100.
    EXPECT_NEAR(std::log(panned.hi / panned.lo), std::log(zoomed.hi / zoomed.lo), 1e-9);

    // The values under the pointer.
    QTest::mouseMove(w, at);
    const std::string text = Bar().PointerText();
    EXPECT_NE(text.find("f = "), std::string::npos) << text;
    EXPECT_NE(text.find(" dB"), std::string::npos) << text;
    EXPECT_NE(text.find("rad"), std::string::npos) << text;
    EXPECT_NE(text.find("samples"), std::string::npos) << text;

    // Home shows the whole axis again.
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Home);
    // Two zeros stand for an axis that is not zoomed, so Home has to clear both ends and not
    // merely widen them.
    EXPECT_EQ(View().m_analysis.zoomLo, 0.0);
    EXPECT_EQ(View().m_analysis.zoomHi, 0.0);
}

TEST_F(AnalysisWindowTest, PlaneZoomsAroundAnyPointAndOnOneFromTheKeyboard) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_POLES));
    Resize(1000, 800);
    QWidget* w = View().Widget();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_1);
    // The window is optional and is dereferenced from here on, so the test ends if the key did not
    // set one.
    ASSERT_TRUE(View().m_analysis.plane.has_value());
    EXPECT_EQ(View().m_analysis.plane->cre, 1.0);
    EXPECT_LT(View().m_analysis.plane->half, 0.1);
    // A copy, because the next key changes the view's window and the checks below compare with the
    // size it had here.
    const PlaneWindow one = *View().m_analysis.plane;
    QTest::keyClick(w, Qt::Key_Plus);
    // One press of plus halves the half-width.
    EXPECT_DOUBLE_EQ(View().m_analysis.plane->half, one.half / 2);
    // About the middle of the square, to within a unit.
    EXPECT_NEAR(View().m_analysis.plane->cre, 1.0, one.half / 100) << "keys zoom about the middle";

    const CPlaneMapping m(View().AnalysisArea(), *View().m_analysis.plane);
    // A point near the square's corner: a zoom about the centre would move the value under it,
    // which the comparison after the wheel event would catch.
    const QPoint at(m.Square().x + 20, m.Square().y + 30);
    // Both values are read before the wheel event, since the view's window is another one
    // afterwards and needs a mapping of its own.
    const double re = m.ReAt(at.x());
    const double im = m.ImAt(at.y());
    // One notch backwards, which zooms out: the half-width has to grow again from the value the
    // plus key left.
    QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    const CPlaneMapping after(View().AnalysisArea(), *View().m_analysis.plane);
    EXPECT_GT(View().m_analysis.plane->half, one.half / 2);
    EXPECT_NEAR(after.ReAt(at.x()), re, 1e-12);
    EXPECT_NEAR(after.ImAt(at.y()), im, 1e-12);
    QTest::mouseMove(w, at);
    EXPECT_NE(Bar().PointerText().find("r = "), std::string::npos) << Bar().PointerText();
    EXPECT_NE(Bar().PointerText().find("angle = "), std::string::npos);
}

TEST_F(AnalysisWindowTest, StatusBarNamesTheWaveTheVerdictAndFs) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Bar().PaneCount(), 5) << "the panes are as they were";
    LoadCoefficients(Example("coeff0.txt"));
    // The verdict on the cascade does not wait for a wave; it is there as soon as coefficients are
    // loaded.
    EXPECT_NE(Bar().InfoText().find("no wave"), std::string::npos) << Bar().InfoText();
    EXPECT_NE(Bar().InfoText().find("cascade stable"), std::string::npos) << Bar().InfoText();
    LoadWave(Example("two-tones.wav"));
    const std::string info = Bar().InfoText();
    EXPECT_NE(info.find("two-tones.wav: "), std::string::npos) << info;
    // The expected numbers are built from the view's own fields, so the check does not depend on
    // the format of the example file.
    EXPECT_NE(info.find(std::to_string(View().m_nSamplesPerSec) + " Hz"), std::string::npos);
    EXPECT_NE(info.find(std::to_string(View().m_nBitsPerSample) + " bit"), std::string::npos);
    EXPECT_NE(info.find(std::to_string(View().m_nChannels) + " ch"), std::string::npos);
    EXPECT_NE(info.find(" s ("), std::string::npos) << info;
    EXPECT_NE(info.find("fs = "), std::string::npos) << info;
    // An unstable cascade says so.
    const std::string unstable = (m_dir.Path() / "unstable.txt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded. Read as a0 a1 a2 b1 b2, the last value is, up to sign, the product of
    // the two poles. At 1.2 it exceeds 1, so at least one pole lies outside the unit circle.
    std::ofstream(unstable) << "1 0 0 -2.5 1.2\n";
    LoadCoefficients(unstable);
    EXPECT_NE(Bar().InfoText().find("cascade unstable"), std::string::npos) << Bar().InfoText();
}

// A coefficient file that is a pipe: the read waits for the writer, who sees the busy
// cursor shown while the window reads, and none once the command is done.
TEST_F(AnalysisWindowTest, BusyCursorShowsWhileAFileIsRead) {
    ASSERT_TRUE(Start());
    const std::string fifo = (m_dir.Path() / "coeff.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // -1 means that the writer never got as far as looking, which the comparison with 1 then
    // reports as a failure.
    std::atomic<int> seen{-1};
    // The writer must be running before the load starts. Opening a pipe blocks until the other end
    // is opened too, so a load begun first on this thread would never get to start its partner.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) {
            return;
        }
        // The reader has opened the pipe: it is inside the read now.
        seen = CWaitCursor::Depth();
        // The depth was sampled before anything is written: until the text and the end of file
        // arrive, the reader cannot have finished.
        const char text[] = "1 0 0 0 0\n";
        // One less than the array's size, to leave the terminating null out of the file.
        static_cast<void>(::write(fd, text, sizeof text - 1));
        ::close(fd);
    });
    LoadCoefficients(fifo);
    // Joined before any check that could leave the test, since destroying a thread that is still
    // joinable ends the program. The join also makes the sampled value final.
    writer.join();
    EXPECT_EQ(seen.load(), 1);
    EXPECT_EQ(CWaitCursor::Depth(), 0);
    // The counter alone could be back at zero with Qt's cursor still in place, so the
    // application's override cursor is checked as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Runs the command through the shell and returns its standard output. If the shell cannot be
// started the result is empty, and the callers' text searches fail on it. A tool that ends with a
// status other than 0 fails the test, but its output is still returned for the messages.
std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            // Appended by length, so null bytes in the output do not cut it short.
            out.append(buffer, n);
        }
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

// Each view printed into a PDF file: one page with the header (coefficient file, wave, fs,
// date) and the view's own texts; the preview draws the same page.
TEST_F(AnalysisWindowTest, EachViewPrintsAPageWithItsHeaderAndPreviews) {
    ASSERT_TRUE(Start());
    const std::string coeff = Example("coeff0.txt");
    LoadCoefficients(coeff);
    LoadWave(Example("two-tones.wav"));
    // Each command is paired with the beginning of a text that its own page must carry, which
    // tells the pages apart.
    const struct {
        int id;
        const char* text;
    } views[] = {{ID_ANALYSIS_FREQUENCY, "Frequency response, fs ="},
                 {ID_ANALYSIS_IMPULSE, "Impulse response,"},
                 {ID_ANALYSIS_STEP, "Step response,"},
                 {ID_ANALYSIS_POLES, "Poles (x) and zeros (o)"},
                 {ID_ANALYSIS_SPECTRUM, "Spectra (Welch, 256-point"}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.text);
        ASSERT_TRUE(Frame().RouteCommand(v.id));
        // The command id in the name gives each view a file of its own, so a page left by the view
        // before cannot satisfy the checks.
        const std::string pdf = (m_dir.Path() / ("view" + std::to_string(v.id) + ".pdf")).string();
        // This is the application's printer, taken by reference: format and file name set here are
        // what the print command uses, so both come before it.
        QPrinter& printer = App().Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        seams::QueuePrintDialogAnswer(IDOK);
        ASSERT_TRUE(Frame().RouteCommand(ID_FILE_PRINT));
        const std::string info = RunTool("pdfinfo '" + pdf + "'");
        // The run of spaces is pdfinfo's own column padding and is part of the match.
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
        // The final dash sends the text to standard output, where RunTool collects it.
        const std::string text = RunTool("pdftotext -layout '" + pdf + "' -");
        EXPECT_NE(text.find("Coefficients: " + coeff), std::string::npos) << text;
        EXPECT_NE(text.find("two-tones.wav"), std::string::npos) << text;
        EXPECT_NE(text.find("fs = "), std::string::npos) << text;
        // Only the first two digits of the year are matched, so the check does not depend on the
        // day it runs.
        EXPECT_NE(text.find("Printed: 20"), std::string::npos) << text;
        EXPECT_NE(text.find(v.text), std::string::npos) << text;

        const int pages = View().PrintedPageCount();
        seams::QueuePrintPreviewAnswer(IDCANCEL);
        ASSERT_TRUE(Frame().RouteCommand(ID_FILE_PRINT_PREVIEW));
        // The preview is dismissed with Cancel, yet the count must have risen: the page was drawn
        // for the preview itself. How many times it was drawn is left open.
        EXPECT_GT(View().PrintedPageCount(), pages);
    }
}

// The wave view: the whole wave read, filling the window at any size, the wheel zooming the
// time about the pointer, the channel command stepping through a stereo wave's channels, a
// click setting the cursor, Shift+drag selecting, the samples under the pointer.
TEST_F(AnalysisWindowTest, WaveViewFillsTheWindowZoomsChoosesChannelsAndSetsTheCursor) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(
        (SourceDir() / "tests" / "fixtures" / "wav" / "generated" / "pywave-s16-stereo-44100.wav")
            .string());
    // The channel steps further down count on exactly two channels, so another wave would make
    // them meaningless.
    ASSERT_EQ(View().m_nChannels, 2);
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE));
    EXPECT_TRUE(Frame().RouteUpdate(ID_ANALYSIS_WAVE).Checked());
    for (const QSize size : {QSize(1200, 900), QSize(560, 420), QSize(1600, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Resize(size.width(), size.height());
        const int w = View().ClientWidth();
        const int h = View().ClientHeight();
        const CRecordingSurface dc = Paint();
        // The layout is computed from the area the view just painted into, so its panel widths can
        // be compared with the recorded lines.
        const WaveViewLayout layout = LayoutWaveView(View().AnalysisArea());
        const std::vector<RecordedLine> in = LinesIn(dc, kWaveInputColour, PS_SOLID);
        const std::vector<RecordedLine> out = LinesIn(dc, kWaveOutputColour, PS_SOLID);
        // One line a pixel column in each panel, across the whole panel.
        ASSERT_EQ(in.size(), static_cast<std::size_t>(layout.input.w));
        ASSERT_EQ(out.size(), static_cast<std::size_t>(layout.output.w));
        EXPECT_GT(in.back().x1, w * 9 / 10);
        EXPECT_GT(layout.output.Bottom(), h * 8 / 10);
        for (const RecordedLine& l : dc.Lines()) {
            ASSERT_TRUE(l.x1 >= 0 && l.x2 >= 0 && l.x1 <= w && l.x2 <= w);
            ASSERT_TRUE(l.y1 >= 0 && l.y2 >= 0 && l.y1 <= h && l.y2 <= h);
        }
    }
    Resize(1000, 800);
    QWidget* w = View().Widget();
    const PlotRect panel = LayoutWaveView(View().AnalysisArea()).input;
    // The cast comes before the division. Between integers, 4410 samples at 44100 a second would
    // give 0 instead of 0.1.
    const double seconds = static_cast<double>(View().m_nSampleCount) / View().m_nSamplesPerSec;
    const QPoint at(panel.x + panel.w / 3, panel.y + panel.h / 2);
    const double before = TimeAt(View().m_analysis, seconds, View().AnalysisArea(), at.x());
    QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 3 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    const TimeSpan zoomed = VisibleTimeSpan(View().m_analysis, seconds);
    // Each notch leaves 0.8 of the visible time, so three leave 0.512 of the whole wave.
    EXPECT_NEAR(zoomed.to - zoomed.from, seconds * std::pow(0.8, 3), seconds * 1e-9);
    EXPECT_NEAR(TimeAt(View().m_analysis, seconds, View().AnalysisArea(), at.x()), before, 1e-9);

    // A click sets the cursor at the time under it; the picture draws it.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR(View().m_analysis.waveCursor, before, 1e-9);
    EXPECT_FALSE(View().m_analysis.waveSelection.has_value());
    const std::vector<RecordedLine> cursor = LinesIn(Paint(), kWaveCursorColour, PS_SOLID);
    // The size is asserted before the first line is read by index.
    ASSERT_EQ(cursor.size(), 2u);
    // One pixel of slack, since the cursor is kept as a time and is turned back into a column for
    // drawing.
    EXPECT_LE(std::abs(cursor[0].x1 - at.x()), 1);

    // Shift+drag selects from where it started to where it ends, and a plain drag pans.
    QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseMove(w, at + QPoint(200, 0));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ShiftModifier, at + QPoint(200, 0));
    ASSERT_TRUE(View().m_analysis.waveSelection.has_value());
    EXPECT_NEAR(View().m_analysis.waveSelection->first, before, 1e-9);
    EXPECT_NEAR(View().m_analysis.waveSelection->second,
                TimeAt(View().m_analysis, seconds, View().AnalysisArea(), at.x() + 200), 1e-9);
    EXPECT_FALSE(LinesIn(Paint(), kWaveSelectionColour, PS_SOLID).empty());
    // Exact equality, because a drag with Shift held must not touch the visible span at all.
    EXPECT_EQ(VisibleTimeSpan(View().m_analysis, seconds).from, zoomed.from);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(w, at + QPoint(100, 0));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at + QPoint(100, 0));
    // There is room to pan into. The zoom held a point a third of the way in, so the span now
    // starts near (1 - 0.512) / 3, about 0.16 of the wave, and a drag to the right brings earlier
    // time into view.
    EXPECT_LT(VisibleTimeSpan(View().m_analysis, seconds).from, zoomed.from);

    // The samples under the pointer, in and out.
    QTest::mouseMove(w, at);
    const std::string text = Bar().PointerText();
    EXPECT_NE(text.find("t = "), std::string::npos) << text;
    EXPECT_NE(text.find(" s "), std::string::npos) << text;
    EXPECT_NE(text.find("in = "), std::string::npos) << text;
    EXPECT_NE(text.find("out = "), std::string::npos) << text;
    // The pointer's text never widened the window under the pointer.
    EXPECT_EQ(View().AnalysisArea().w, View().ClientWidth());
    EXPECT_EQ(Window()->width(), 1000);

    // The channel command steps through both channels and back; the second differs.
    const std::string first = Paint().Dump();
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE_CHANNEL));
    // The index counts from 0 and the painted text from 1, so channel 1 here reads "channel 2 of
    // 2" below.
    EXPECT_EQ(View().m_analysis.waveChannel, 1);
    const std::string second = Paint().Dump();
    EXPECT_NE(second, first);
    EXPECT_NE(second.find("channel 2 of 2"), std::string::npos);
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE_CHANNEL));
    EXPECT_EQ(View().m_analysis.waveChannel, 0);
    // The whole picture is compared, so stepping through the channels must also leave the zoom,
    // the cursor and the selection as they were.
    EXPECT_EQ(Paint().Dump(), first);

    // Automatic amplitude, a checked toggle; Home shows the whole wave again.
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE_AUTOSCALE));
    EXPECT_TRUE(Frame().RouteUpdate(ID_ANALYSIS_WAVE_AUTOSCALE).Checked());
    EXPECT_NE(Paint().Dump().find("automatic amplitude"), std::string::npos);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Home);
    // As on the frequency axis, zeros at both ends stand for the whole wave.
    EXPECT_EQ(View().m_analysis.waveFrom, 0.0);
    EXPECT_EQ(View().m_analysis.waveTo, 0.0);
}

// The model's wave, when it holds one, is what the wave view shows.
TEST_F(AnalysisWindowTest, WaveViewShowsTheModelsWaveWhenItHoldsOne) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    SoundWave wave;
    wave.name = "/somewhere/six.flac";
    wave.samplesPerSec = 48000;
    // Six channels of 4800 samples, a tenth of a second at 48000 Hz. The count differs from that
    // of the loaded file, so the title tells which of the two waves is shown.
    wave.channels.assign(6, std::vector<float>(4800, 0.5F));
    View().m_model.wave = wave;
    ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE));
    // Only the last part of the path appears in the title.
    EXPECT_NE(Paint().Dump().find("Wave six.flac, channel 1 of 6, 48000 Hz"), std::string::npos);
    for (int c = 1; c <= 6; ++c) {
        ASSERT_TRUE(Frame().RouteCommand(ID_ANALYSIS_WAVE_CHANNEL));
        // Channels 1 to 5 and then 0 again: the sixth step wraps round, since 6 % 6 is 0.
        EXPECT_EQ(View().m_analysis.waveChannel, c % 6);
    }
    View().m_model.wave.reset();
    // With the model's wave gone the view falls back to the loaded file. The steps above ended on
    // index 0, which a wave of one channel has too.
    EXPECT_NE(Paint().Dump().find("Wave two-tones.wav, channel 1 of 1"), std::string::npos);
}

} // namespace
} // namespace kestrin::test
