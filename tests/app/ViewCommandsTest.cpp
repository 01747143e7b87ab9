// The view's six commands through the real window: the dialogs they open and with what,
// what OK and Cancel change, which of them repaint, and the picture the view then paints.

#include "DdxRoutines.h"
#include "DialogProbe.h"
#include "FileChooser.h"
#include "MessageBox.h"
#include "ModalDialog.h"
#include "PrintableText.h"
#include "ReaderNotice.h"
#include "RecordingSurface.h"
#include "Resource.h"
#include "ShellFixture.h"
#include "SoundRoad.h"
#include "SoundWaveFile.h"
#include "StandardIds.h"
#include "StateSnapshot.h"
#include "ViewPicture.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace kestrin::test {
namespace {

// Runs the view's commands through the frame and checks the dialogs, the state left behind, the
// repaint request and the picture. Run() reads the view's invalidation count around a command, and
// the two load helpers queue a path and call it. PaintedPicture() paints into a recording surface
// and tells the pictures apart by their texts; once coefficients and a wave are loaded, that paint
// also filters the wave, so calling it can change the state. Expected numbers and messages come
// mostly from a separate CAnalysisState that reads the same file without a window. Answers and
// dialog scripts must be queued before the command that uses them.
enum class Picture { Introduction, Response, Table, Waves, Hint, Unknown };

// Gives failure messages a word for the picture. The switch has no default, so a compiler that
// checks enum switches can point out a picture added later without a name here.
const char* Name(Picture p) {
    switch (p) {
    case Picture::Introduction:
        return "introduction";
    case Picture::Response:
        return "response";
    case Picture::Table:
        return "table";
    case Picture::Waves:
        return "waves";
    case Picture::Hint:
        return "hint";
    case Picture::Unknown:
        break;
    }
    return "unknown";
}

// Position and wording must both match, so a text that has moved counts as absent.
bool HasText(const std::vector<RecordedText>& texts, const RecordedText& want) {
    return std::find(texts.begin(), texts.end(), want) != texts.end();
}

// What the view's paint operation draws now, told apart by texts only that picture has.
Picture PaintedPicture(CKestrinView& view) {
    CRecordingSurface dc;
    // This is the view's real paint code, with its side effects on the state, and not a mere
    // query.
    view.OnDraw(dc);
    const std::vector<RecordedText> t = dc.Texts();
    const std::vector<RecordedText> intro = {{50, 50, kIntroLines[0]},
                                             {50, 80, kIntroLines[1]},
                                             {50, 110, kIntroLines[2]},
                                             {50, 140, kIntroLines[3]}};
    // The introduction and the hint are compared as whole lists, so one more text on the surface
    // rules them out. The fuller pictures below are known by one or two texts of their own,
    // because the rest of their texts may vary.
    if (t == intro) {
        return Picture::Introduction;
    }
    if (t == std::vector<RecordedText>{{50, 110, kReadWaveHint}}) {
        return Picture::Hint;
    }
    if (HasText(t, {280, 70, "Input Wave"}) && HasText(t, {280, 320, "Output Wave"})) {
        return Picture::Waves;
    }
    if (HasText(t, {60, 40, "IIR  1"})) {
        return Picture::Table;
    }
    if (HasText(t, {450, 32, "Phase [rad]"})) {
        return Picture::Response;
    }
    return Picture::Unknown;
}

std::string Example(const char* name) {
    return (SourceDir() / "examples" / name).string();
}

// The helpers reach the window through Frame() and View(), so a test must have called Start() with
// success before it uses them.
class ViewCommandsTest : public ShellTest {
protected:
    // Runs a command as the menu does and returns whether it asked for a repaint.
    bool Run(int id) {
        // The difference of the counts shows a request to repaint, not a paint. The window may
        // paint later, when Settle() lets its events through.
        const int before = View().InvalidationCount();
        EXPECT_TRUE(Frame().RouteCommand(id));
        return View().InvalidationCount() != before;
    }
    void LoadCoefficients(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        // A repaint is expected even when the file turns out to be unreadable. For a file that
        // brings a box, the caller has to queue the box's answer before calling this helper.
        EXPECT_TRUE(Run(ID_COEFF_LOAD));
    }
    void LoadWave(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        // The wave command asks for a repaint whether the file is taken or refused, so this helper
        // serves the refused files too.
        EXPECT_TRUE(Run(ID_WAVE_LOAD));
    }
    // Lets the window repaint what has been invalidated.
    void Settle() { seams::ProcessPendingEvents(); }
};

TEST_F(ViewCommandsTest, NewProgramShowsTheIntroductionWhateverTheModeAndWave) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(PaintedPicture(View()), Picture::Introduction);
    LoadWave(Example("two-tones.wav"));
    ASSERT_EQ(View().m_bWaveLoaded, 1);
    // 7 is a mode without a picture of its own. The introduction must come first in the paint's
    // decision, before the mode is looked at.
    for (int mode : {0, 1, 2, 7}) {
        SCOPED_TRACE(mode);
        View().m_nDispMode = mode;
        EXPECT_EQ(PaintedPicture(View()), Picture::Introduction);
        EXPECT_EQ(View().m_bOutAlloc, 0) << "a wave read before any coefficients is not filtered";
    }
}

TEST_F(ViewCommandsTest, CoefficientDialogOffersTheLastPathAndLoadsTheChosenFile) {
    ASSERT_TRUE(Start());
    const std::string path = Example("coeff0.txt");
    LoadCoefficients(path);
    // A second state reads the same file without the window. Both use the same reader, so the
    // numbers can be compared for exact equality.
    CAnalysisState expected;
    ASSERT_TRUE(expected.LoadCoefficients(path).Ok());
    EXPECT_EQ(View().m_strCoeffFile, path);
    EXPECT_EQ(View().m_bCoeffLoaded, 1);
    EXPECT_EQ(View().m_nStages, expected.m_nStages);
    // The loop runs over all kStageCount stages and not just m_nStages, so the stages the file
    // leaves unset have to agree as well.
    for (int s = 0; s < kStageCount; ++s) {
        EXPECT_EQ(View().m_a0[s], expected.m_a0[s]);
        EXPECT_EQ(View().m_a1[s], expected.m_a1[s]);
        EXPECT_EQ(View().m_a2[s], expected.m_a2[s]);
        EXPECT_EQ(View().m_b1[s], expected.m_b1[s]);
        EXPECT_EQ(View().m_b2[s], expected.m_b2[s]);
    }
    EXPECT_EQ(PaintedPicture(View()), Picture::Response);

    seams::QueueFileDialogAnswer(std::nullopt);
    // Unlike the wave command, a cancelled coefficient dialog asks for no repaint.
    EXPECT_FALSE(Run(ID_COEFF_LOAD));
    const std::vector<seams::CFileDialogRecord>& shown = seams::FileDialogsShown();
    ASSERT_EQ(shown.size(), 2u);
    for (const seams::CFileDialogRecord& r : shown) {
        EXPECT_TRUE(r.open);
        EXPECT_EQ(r.defaultExt, "");
        EXPECT_EQ(r.filter, "");
        EXPECT_EQ(r.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    }
    EXPECT_EQ(shown[0].initialName, "coeff0.txt");
    EXPECT_EQ(shown[1].initialName, path) << "the full path of the last chosen file";
}

TEST_F(ViewCommandsTest, ConfirmingAMissingCoefficientFileEndsTheIntroduction) {
    ASSERT_TRUE(Start());
    const std::string missing = (m_dir.Path() / "no-such-coeff.txt").string();
    const std::string before = Snapshot(View());
    // The box opens inside the load, so its answer has to be waiting before LoadCoefficients() is
    // called.
    seams::QueueMessageBoxAnswer(IDOK);
    LoadCoefficients(missing);
    // The flag records that a file was confirmed, not that numbers were read. That is what ends
    // the introduction here.
    EXPECT_EQ(View().m_bCoeffLoaded, 1);
    EXPECT_EQ(View().m_strCoeffFile, missing);
    EXPECT_EQ(View().m_nStages, 2) << "the coefficients already held stay";
    for (int s = 0; s < kStageCount; ++s) {
        // The start values: a0 is 1 and b1 is 0 in each stage.
        EXPECT_EQ(View().m_a0[s], 1.0);
        EXPECT_EQ(View().m_b1[s], 0.0);
    }
    // The file could not be opened: said in a box, with the reason, before the repaint.
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
    EXPECT_NE(box.text.find(missing + ": cannot open: No such file or directory"),
              std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("係数はこれまでのままです"), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "Kestrin");
    EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(PaintedPicture(View()), Picture::Response);
    // The state is not untouched, as the path and the loaded flag are part of the snapshot; just
    // the coefficients stay.
    EXPECT_NE(Snapshot(View()), before);
}

TEST_F(ViewCommandsTest, WaveDialogStartsAtTheWildcardAndReadsTheChosenFile) {
    ASSERT_TRUE(Start());
    LoadWave(Example("two-tones.wav"));
    seams::QueueFileDialogAnswer(std::nullopt);
    EXPECT_TRUE(Run(ID_WAVE_LOAD)) << "the wave command repaints after Cancel too";
    for (const seams::CFileDialogRecord& r : seams::FileDialogsShown()) {
        EXPECT_TRUE(r.open);
        EXPECT_EQ(r.initialName, "*.wav") << "the path read is not kept";
        EXPECT_EQ(r.filter, "");
        EXPECT_EQ(r.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    }
    EXPECT_EQ(View().m_bWaveLoaded, 1);
    // The example holds 4410 data bytes of 16-bit mono, which makes 2205 samples, a tenth of a
    // second at 22050 Hz.
    EXPECT_EQ(View().m_nSampleCount, 2205);
    EXPECT_EQ(View().m_nSamplesPerSec, 22050);

    // A file that cannot be opened: the wave stays, a box says why, the view repaints.
    const std::string before = Snapshot(View());
    const std::string missing = (m_dir.Path() / "missing.wav").string();
    seams::QueueMessageBoxAnswer(IDOK);
    LoadWave(missing);
    // The comparison covers every member, so a reader that cleared the arrays or overwrote the
    // rate before finding the file missing would show.
    EXPECT_EQ(Snapshot(View()), before);
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_NE(seams::MessageBoxesShown()[0].text.find(missing + ": cannot open: No such file"),
              std::string::npos)
        << seams::MessageBoxesShown()[0].text;
}

std::string Fixture(const char* relative) {
    return (SourceDir() / "tests" / "fixtures" / relative).string();
}

// A wave the reader refuses: the box gives the reader's own reason (the command line's
// words, escaped) and what stays; the state is exactly as before, and the write command
// still writes the wave read before, as the box says.
TEST_F(ViewCommandsTest, RefusedWaveShowsTheReasonAndKeepsTheWaveTheWriteWrites) {
    ASSERT_TRUE(Start());
    const std::string text = m_dir.Write("notes.txt", "not a wave at all\n");
    // The byte FF can occur nowhere in UTF-8, while EF BB BF is the UTF-8 form of U+FEFF, a
    // character that cannot be seen. The name therefore needs both kinds of escape when the box
    // shows it.
    const std::string badName = m_dir.Write("bad\xFF\xEF\xBB\xBFname.wav", "RIFF");
    // Files that neither the state's reader nor libsndfile reads (24-bit and other formats
    // the state cannot hold go into the window's model: OtherFormatWaveTest.cpp).
    const std::string refused[] = {
        Fixture("wav/generated/pywave-s16-stereo-44100-odd-junk-before-data.wav"),
        Fixture("wav/scipy/test-8000Hz-le-3ch-5S-53bit.wav"),
        text,
        badName,
        m_dir.Path().string(), // a folder
    };

    // Before any wave: the box says none is loaded, and nothing is.
    seams::QueueMessageBoxAnswer(IDOK);
    LoadWave(refused[0]);
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_NE(seams::MessageBoxesShown()[0].text.find("Waveファイルはまだ読み込まれていません"),
              std::string::npos);
    EXPECT_EQ(View().m_bWaveLoaded, 0);

    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    // Lets the repaint filter the wave now, while the coefficients and the wave are the ones the
    // first file will be written from.
    Settle();
    const std::string first = (m_dir.Path() / "first.wav").string();
    seams::QueueFileDialogAnswer(first);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    // Taken after the write, so that whatever painting and writing compute is already in the state
    // and a later difference can come just from a refused file.
    const std::string before = Snapshot(View());
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        seams::Reset();
        // A fresh state for each path, so the expected reason does not depend on the files read
        // before.
        CAnalysisState reader;
        WaveReadResult expected = reader.ReadWave(path);
        ASSERT_FALSE(expected.Ok());
        // Asks which reader the file belongs to. When it is the sound reader, the state's own
        // message is replaced by that reader's, given the refusal found while choosing; otherwise
        // the message from ReadWave() stands.
        if (const WaveRoadChoice road = ChooseWaveRoad(path); road.sound) {
            // Not RIFF at all: the command line's words for a file no reader takes.
            expected.message = ReadSoundWaveFile(path, &road.refusal).message;
        }
        seams::QueueMessageBoxAnswer(IDOK);
        LoadWave(path);
        EXPECT_EQ(Snapshot(View()), before) << "a refused file changes nothing";
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
        EXPECT_NE(box.text.find("Waveファイルを読み込めません。"), std::string::npos);
        // The expected reason goes through PrintableText() as well, since the raw message would
        // not match for the name with escaped bytes.
        EXPECT_NE(box.text.find(PrintableText(expected.message)), std::string::npos)
            << box.text << "\nlacks: " << expected.message;
        EXPECT_NE(box.text.find("前に読み込んだWaveファイルがそのまま残ります"), std::string::npos);
        // The Japanese text is UTF-8 and cannot contain this byte, so finding it would mean that
        // the name was put in unescaped.
        EXPECT_EQ(box.text.find('\xFF'), std::string::npos) << "raw bytes of the name";
        if (path == badName) {
            EXPECT_NE(box.text.find("bad\\xFF\\u{FEFF}name.wav"), std::string::npos) << box.text;
        }
        EXPECT_EQ(box.caption, "Kestrin");
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(seams::UnexpectedDialogs(), 0);
    }

    const std::string second = (m_dir.Path() / "second.wav").string();
    seams::QueueFileDialogAnswer(second);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    // Equal bytes show that neither the samples nor the coefficients were disturbed by any of the
    // refused files in between.
    EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(first)) << "the wave read before is written";
    EXPECT_TRUE(seams::DialogsShown().empty()) << "no write error";
}

// A coefficient file read with a warning: used exactly as read, and a box after the load
// names the file, the line and the text (escaped) where the reading stopped. Files read
// whole, or with a comment trailer, bring no box.
TEST_F(ViewCommandsTest, CoefficientWarningsNameTheLineAndTheTextAndKeepTheReading) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* file;
        std::vector<std::string> parts; // in the box's text; none: no box
    };
    // Five numbers make a stage and eight stages are the limit. One number read leaves 4 missing
    // in stage 1; 18 numbers are three whole stages and three numbers of the fourth; of 45
    // numbers, 40 are used and the rest is reported as not read.
    const Case cases[] = {
        {"coeff/foreign-csv-rows.txt",
         {"1 行目の数値ではない文字", "\",0.5,0.25,-0.9,0.2\"", "読み込んだ数値は 1 個",
          "第 1 段の足りない 4 個", std::string(kForeignCoefficientsHint)}},
        {"coeff/foreign-byte-order-mark.txt",
         {"1 行目", "\"\\u{FEFF}0.5 0.5 0 0 0\"", "数値を 1 個も読み込めなかった"}},
        {"coeff/foreign-sos-rows.txt",
         {"読み込んだ数値は 18 個", "第 4 段", "最後の数値は 3 行目"}},
        {"coeff/forty-five-numbers.txt",
         {"40 個 (8 段分) の数値の後にも続きがあります。1 行目の\n  \"1.14",
          "読み込まれていません。"}},
        {"coeff/foreign-bytes-not-utf8.txt", {"\"\\xFF\\xFE\\u{200B} junk\""}},
        {"coeff/comment-after-stages.txt", {}},
        {"coeff/butterworth-lowpass.txt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        seams::Reset();
        const std::string path = Fixture(c.file);
        CAnalysisState expected;
        // The result is dropped on purpose: this state supplies the numbers to compare with, and
        // the warning is checked in the text of the box.
        static_cast<void>(expected.LoadCoefficients(path));
        // A row without parts gets no answer queued, so a box that came anyway would count as an
        // unexpected dialog.
        if (!c.parts.empty()) {
            seams::QueueMessageBoxAnswer(IDOK);
        }
        LoadCoefficients(path);
        EXPECT_EQ(View().m_nStages, expected.m_nStages);
        for (int s = 0; s < kStageCount; ++s) {
            EXPECT_EQ(View().m_a0[s], expected.m_a0[s]);
            EXPECT_EQ(View().m_a1[s], expected.m_a1[s]);
            EXPECT_EQ(View().m_a2[s], expected.m_a2[s]);
            EXPECT_EQ(View().m_b1[s], expected.m_b1[s]);
            EXPECT_EQ(View().m_b2[s], expected.m_b2[s]);
        }
        EXPECT_EQ(View().m_bCoeffLoaded, 1);
        EXPECT_EQ(seams::UnexpectedDialogs(), 0);
        if (c.parts.empty()) {
            EXPECT_TRUE(seams::MessageBoxesShown().empty());
            continue;
        }
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
        // rfind() with position 0 can match at the very start alone, which makes this a test for a
        // prefix: the box has to open with the path on a line of its own.
        EXPECT_EQ(box.text.rfind("係数ファイル: " + path + "\n", 0), 0u) << box.text;
        for (const std::string& part : c.parts) {
            EXPECT_NE(box.text.find(part), std::string::npos) << box.text << "\nlacks: " << part;
        }
        EXPECT_EQ(box.caption, "Kestrin");
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    }

    // A folder: the read fails, said with the reader's reason.
    seams::Reset();
    CAnalysisState reader;
    const CoeffLoadResult failed = reader.LoadCoefficients(m_dir.Path().string());
    // A folder gives a read error, a different status and a different text from the missing file,
    // which could not be opened at all.
    ASSERT_EQ(failed.status, CoeffStatus::ReadError);
    seams::QueueMessageBoxAnswer(IDOK);
    LoadCoefficients(m_dir.Path().string());
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    const std::string& text = seams::MessageBoxesShown()[0].text;
    EXPECT_NE(text.find(PrintableText(failed.message)), std::string::npos) << text;
    EXPECT_NE(text.find("読み込みが途中で失敗しました"), std::string::npos) << text;
}

TEST_F(ViewCommandsTest, SamplingFrequencyDialogShowsTheRateReadFromTheWave) {
    ASSERT_TRUE(Start());
    // Kept outside the scripts because a script runs while its dialog is open inside Run(), and
    // the values are compared after both dialogs have gone.
    std::string shownFirst;
    std::string shownAfterRead;
    seams::QueueDialogScript([&](CModalDialog& dlg) {
        shownFirst = dlg.GetDlgItemText(IDC_EDIT_FS);
        seams::ClickButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(Run(ID_SAMPLING_FREQ));

    CScratchDir dir;
    const std::string wave = dir.Write("rate.wav", ReadFileBytes(Example("two-tones.wav")));
    // The same samples at 44100 Hz: patch the rate and byte-rate fields.
    std::string bytes = ReadFileBytes(wave);
    // Both fields are little-endian: 44 AC 00 00 is 0xAC44, or 44100, and 88 58 01 00 is 0x15888,
    // or 88200, which is 44100 times 2 bytes for each mono sample.
    const unsigned char rate[8] = {0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0};
    // In the canonical header the sample rate stands at byte 24 and the byte rate at byte 28, so
    // one replacement of 8 bytes covers both and leaves the length as it was.
    bytes.replace(24, 8, reinterpret_cast<const char*>(rate), 8);
    LoadWave(dir.Write("rate.wav", bytes));
    ASSERT_EQ(View().m_fs, 44100.0);
    seams::QueueDialogScript([&](CModalDialog& dlg) {
        shownAfterRead = dlg.GetDlgItemText(IDC_EDIT_FS);
        dlg.SetDlgItemText(IDC_EDIT_FS, "8000");
        seams::ClickButton(dlg, IDOK);
    });
    EXPECT_TRUE(Run(ID_SAMPLING_FREQ));
    EXPECT_EQ(shownFirst, "22050");
    EXPECT_EQ(shownAfterRead, "44100");
    EXPECT_EQ(View().m_fs, 8000.0);
    // The upper frequency follows the rate entered as its half: 8000 gives 4000.
    EXPECT_EQ(View().m_fMax, 4000.0);
    EXPECT_EQ(View().m_nSamplesPerSec, 44100) << "the wave's own rate is not touched";
    EXPECT_EQ(seams::DialogsShown(), (std::vector<int>{IDD_DLG_FS, IDD_DLG_FS}));
}

TEST_F(ViewCommandsTest, DisplayDialogOpensOnTheCurrentModeAndOkSetsTheCheckedOne) {
    ASSERT_TRUE(Start());
    struct Case {
        int mode;    // the view's mode when the dialog opens
        int checked; // the button checked then, 0 for none
        int click;   // the button the user picks, 0 for none
        int result;  // the mode afterwards
    };
    // Modes 0, 1 and 2 stand for the response, table and wave buttons. The row with 7 opens with
    // no button checked and gets no click, so OK finds nothing checked and stores -1; the last row
    // shows that a click leads out of that state.
    const Case cases[] = {
        {0, IDC_RADIO_RESP, IDC_RADIO_WAVE, 2},
        {1, IDC_RADIO_COEFF, IDC_RADIO_RESP, 0},
        {2, IDC_RADIO_WAVE, IDC_RADIO_COEFF, 1},
        {2, IDC_RADIO_WAVE, 0, 2}, // OK without a change still repaints
        {7, 0, 0, -1},             // no button for the mode: none checked, and none read back
        {-1, 0, IDC_RADIO_WAVE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", click " << c.click);
        View().m_nDispMode = c.mode;
        // A start value that no row expects, so a script that never ran cannot pass as "none
        // checked".
        int checked = -2;
        seams::QueueDialogScript([&](CModalDialog& dlg) {
            checked = dlg.GetCheckedRadioButton(IDC_RADIO_RESP, IDC_RADIO_WAVE);
            if (c.click != 0) {
                seams::ClickButton(dlg, c.click);
            }
            seams::ClickButton(dlg, IDOK);
        });
        EXPECT_TRUE(Run(ID_DISP_SWITCH));
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(View().m_nDispMode, c.result);
    }
}

TEST_F(ViewCommandsTest, RangeDialogShowsAndSetsTheThreeValues) {
    ASSERT_TRUE(Start());
    std::string coeff, gain, offset;
    seams::QueueDialogScript([&](CModalDialog& dlg) {
        coeff = dlg.GetDlgItemText(IDC_EDIT_COEFF_MAX);
        gain = dlg.GetDlgItemText(IDC_EDIT_GAIN_MAX);
        offset = dlg.GetDlgItemText(IDC_EDIT_GAIN_OFFSET);
        dlg.SetDlgItemText(IDC_EDIT_COEFF_MAX, "2.5");
        // Spaces around a number and the exponent form are both accepted: " 50 " gives 50, and
        // "-1e1" gives -10.
        dlg.SetDlgItemText(IDC_EDIT_GAIN_MAX, " 50 ");
        dlg.SetDlgItemText(IDC_EDIT_GAIN_OFFSET, "-1e1");
        // Enter has to act like OK here, since the new values are expected in the view.
        seams::PressEnter(dlg);
    });
    EXPECT_TRUE(Run(ID_RANGE));
    EXPECT_EQ(coeff, "1");
    EXPECT_EQ(gain, "100");
    EXPECT_EQ(offset, "0");
    EXPECT_EQ(View().m_coeffRange, 2.5);
    EXPECT_EQ(View().m_gainRange, 50.0);
    EXPECT_EQ(View().m_gainOffset, -10.0);

    // No bounds: zero and negative values are taken as entered.
    seams::QueueDialogScript([](CModalDialog& dlg) {
        dlg.SetDlgItemText(IDC_EDIT_GAIN_MAX, "0");
        dlg.SetDlgItemText(IDC_EDIT_COEFF_MAX, "-3");
        seams::ClickButton(dlg, IDOK);
    });
    EXPECT_TRUE(Run(ID_RANGE));
    EXPECT_EQ(View().m_gainRange, 0.0);
    EXPECT_EQ(View().m_coeffRange, -3.0);
    // This field was not edited the second time. It was shown as -10 and is read back unchanged,
    // so taking over all three values loses nothing.
    EXPECT_EQ(View().m_gainOffset, -10.0);
}

// Every way to leave a command without OK: the state as it was, and a repaint only from the
// two wave commands.
TEST_F(ViewCommandsTest, CancelChangesNothingAndRepaintsOnlyAfterTheWaveCommands) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    // The paint that filters the wave has to run before the first snapshot. Otherwise the repaint
    // after a cancelled command would fill in the output, and the state would seem to have been
    // changed by Cancel.
    Settle();
    struct Case {
        const char* name;
        int command;
        // Queues whatever leaves the command without OK; it has to run before the command itself.
        std::function<void()> cancel;
        bool repaints;
    };
    // Wraps a dialog script as a function that queues it later. The script is captured by value
    // because the argument is gone by the time the row is run.
    const auto script = [](const std::function<void(CModalDialog&)>& f) {
        return [f] { seams::QueueDialogScript(f); };
    };
    const Case cases[] = {
        {"coefficients", ID_COEFF_LOAD, [] { seams::QueueFileDialogAnswer(std::nullopt); }, false},
        {"sampling frequency edited, Cancel", ID_SAMPLING_FREQ, script([](CModalDialog& d) {
             d.SetDlgItemText(IDC_EDIT_FS, "8000");
             seams::ClickButton(d, IDCANCEL);
         }),
         false},
        {"sampling frequency, Esc", ID_SAMPLING_FREQ, script([](CModalDialog& d) {
             d.SetDlgItemText(IDC_EDIT_FS, "8000");
             seams::PressEscape(d);
         }),
         false},
        {"read wave", ID_WAVE_LOAD, [] { seams::QueueFileDialogAnswer(std::nullopt); }, true},
        {"write wave", ID_WAVE_SAVE, [] { seams::QueueFileDialogAnswer(std::nullopt); }, true},
        {"display switched, Cancel", ID_DISP_SWITCH, script([](CModalDialog& d) {
             seams::ClickButton(d, IDC_RADIO_WAVE);
             seams::ClickButton(d, IDCANCEL);
         }),
         false},
        {"all three ranges edited, Cancel", ID_RANGE, script([](CModalDialog& d) {
             d.SetDlgItemText(IDC_EDIT_COEFF_MAX, "9");
             d.SetDlgItemText(IDC_EDIT_GAIN_MAX, "9");
             d.SetDlgItemText(IDC_EDIT_GAIN_OFFSET, "9");
             seams::ClickButton(d, IDCANCEL);
         }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Snapshot(View());
        c.cancel();
        EXPECT_EQ(Run(c.command), c.repaints);
        // Lets a requested repaint happen before the comparison, so the paint after a cancelled
        // wave command must also leave every byte as it was.
        Settle();
        EXPECT_EQ(Snapshot(View()), before);
    }
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
}

TEST_F(ViewCommandsTest, PictureFollowsTheDisplayModeAndModeOneStillFilters) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    // Modes 0 and 1 need no wave for their picture. Mode 2 and the value -1, which the display
    // dialog stores when no button is checked, share one picture: the hint without a wave and the
    // waves with one.
    const struct {
        int mode;
        Picture withoutWave;
        Picture withWave;
    } cases[] = {
        {0, Picture::Response, Picture::Response},
        {1, Picture::Table, Picture::Table},
        {2, Picture::Hint, Picture::Waves},
        {-1, Picture::Hint, Picture::Waves},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        View().m_nDispMode = c.mode;
        // The streamed name is evaluated when the check fails and not otherwise, so a passing row
        // paints once.
        EXPECT_EQ(PaintedPicture(View()), c.withoutWave) << Name(PaintedPicture(View()));
    }
    LoadWave(Example("two-tones.wav"));
    // Reading must leave the output marked as not current; otherwise the next paint would go on
    // showing the result for an earlier wave.
    EXPECT_FALSE(View().HasCurrentOutput()) << "filtered by the next paint, not by the read";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        View().m_nDispMode = c.mode;
        EXPECT_EQ(PaintedPicture(View()), c.withWave) << Name(PaintedPicture(View()));
        // The first row is the response display, so filtering cannot depend on the waves being the
        // picture on show.
        EXPECT_TRUE(View().HasCurrentOutput()) << "every paint filters the wave";
    }

    // A new wave read in the table display is filtered by the table's paint.
    View().m_nDispMode = 1;
    LoadWave(Example("two-tones.wav"));
    ASSERT_FALSE(View().HasCurrentOutput());
    // Here the window's own paint does the work, not PaintedPicture(), so the repaint requested by
    // the load has to reach the view through the event loop.
    Settle();
    EXPECT_TRUE(View().HasCurrentOutput());
    EXPECT_GE(View().PaintCount(), 1);
}

// The window's own paint, in pixels: the introduction is black text only, the response
// chart brings the red gain curve.
TEST_F(ViewCommandsTest, WindowPaintsThePictureOfTheState) {
    ASSERT_TRUE(Start());
    const auto redPixels = [this] {
        // grab() renders the widget at once, so no pending repaint has to be waited for.
        const QImage image = View().Widget()->grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limits leave room around pure red for blended edges, while black, white and
                // grey fail because their three channels are equal. The whole condition is what
                // chooses between 1 and 0.
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
            }
        }
        return red;
    };
    EXPECT_EQ(redPixels(), 0);
    LoadCoefficients(Example("coeff0.txt"));
    // The bound asks for a drawn curve and not for a few stray pixels.
    EXPECT_GT(redPixels(), 100);
}

TEST_F(ViewCommandsTest, WritingBeforeAnyWaveShowsOnlyTheMessageBox) {
    ASSERT_TRUE(Start());
    seams::QueueMessageBoxAnswer(IDOK);
    // The repaint is requested even though the command ends at the message box.
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
    EXPECT_EQ(box.text, "「Waveファイル」→「Waveみ込み」を選択してください。");
    EXPECT_EQ(box.caption, "Kestrin");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_TRUE(seams::FileDialogsShown().empty());
    EXPECT_TRUE(seams::DialogsShown().empty());
}

TEST_F(ViewCommandsTest, WrittenWaveIsTheCommandLineRoadsFile) {
    ASSERT_TRUE(Start());
    const std::string coeff = Example("coeff0.txt");
    const std::string wave = Example("two-tones.wav");
    LoadCoefficients(coeff);
    LoadWave(wave);
    View().m_nDispMode = 2;
    // The paint filters the wave before it is written, which is the step that FilterWave() takes
    // in the state built below.
    Settle();
    const std::string out = (m_dir.Path() / "filtered.wav").string();
    seams::QueueFileDialogAnswer(out);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    const seams::CFileDialogRecord& shown = seams::FileDialogsShown().back();
    EXPECT_FALSE(shown.open);
    EXPECT_EQ(shown.initialName, "test1.wav");
    EXPECT_EQ(shown.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(seams::DialogsShown().empty()) << "no write error";

    // kestrin-cli filter's road: load, read, one repaint's computing, write.
    CAnalysisState cli;
    ASSERT_TRUE(cli.LoadCoefficients(coeff).Ok());
    // Loading through the state leaves this flag to the caller. It is set by hand so that the
    // state matches the one in the view.
    cli.m_bCoeffLoaded = 1;
    ASSERT_TRUE(cli.ReadWave(wave).Ok());
    // The response goes into the state's own arrays and comes before the filtering, in the order
    // the comment above gives for a repaint.
    cli.ComputeResponse(cli.m_gainDb, cli.m_phaseRad);
    ASSERT_TRUE(cli.FilterWave());
    const std::string expected = (m_dir.Path() / "cli.wav").string();
    ASSERT_TRUE(cli.WriteWave(expected).Ok());
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(expected));
    // 44 header bytes and 2205 samples of 2 bytes: 44 + 4410 = 4454.
    EXPECT_EQ(ReadFileBytes(out).size(), 44u + 4410u);
}

// A wave read before any coefficient file: the writer filters it itself, through the two
// pass-through stages the program starts with, so the file holds the input delayed by
// nothing but with its first two frames zero.
TEST_F(ViewCommandsTest, WaveWrittenBeforeAnyCoefficientsPassesThrough) {
    ASSERT_TRUE(Start());
    const std::string wave = Example("two-tones.wav");
    LoadWave(wave);
    const std::string out = (m_dir.Path() / "through.wav").string();
    seams::QueueFileDialogAnswer(out);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    EXPECT_TRUE(seams::DialogsShown().empty());
    const std::string in = ReadFileBytes(wave);
    const std::string written = ReadFileBytes(out);
    ASSERT_EQ(written.size(), 44u + 4410u);
    EXPECT_EQ(written.substr(0, 44), in.substr(0, 44)) << "two-tones.wav is canonical";
    // Two mono frames of 2 bytes are these 4 zero bytes after the header. From byte 48 on, the
    // written file has to equal the input at the same positions, without any shift.
    EXPECT_EQ(written.substr(44, 4), std::string(4, '\0'));
    EXPECT_EQ(written.substr(48), in.substr(48));
}

TEST_F(ViewCommandsTest, UnwritablePathsShowTheWriteErrorDialogAndKeepTheFile) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(Example("two-tones.wav"));
    const std::string readOnly = m_dir.Write("read-only.wav", "the file that stood there");
    // Permission bits do not hold back a superuser, so this row needs the tests to run as an
    // ordinary user.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    struct Case {
        const char* name;
        std::string path;
    };
    // The three rows fail at different moments: the first two when the file is opened, and the
    // last on the writing, because /dev/full accepts the open and then reports that no space is
    // left.
    const Case cases[] = {
        {"read-only file", readOnly},
        {"missing folder", (m_dir.Path() / "no-folder" / "x.wav").string()},
        {"full device", "/dev/full"}, // opened, but writing fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams::Reset();
        seams::QueueFileDialogAnswer(c.path);
        // The caption check stands inside the script and would be skipped if no dialog came; the
        // flag turns that into a failure.
        bool shown = false;
        seams::QueueDialogScript([&](CModalDialog& dlg) {
            shown = true;
            EXPECT_EQ(seams::Caption(dlg), "書き込みエラー");
            seams::ClickButton(dlg, IDOK);
        });
        EXPECT_TRUE(Run(ID_WAVE_SAVE));
        EXPECT_TRUE(shown);
        EXPECT_EQ(seams::DialogsShown(), std::vector<int>{IDD_DLG_WRERR});
    }
    EXPECT_EQ(ReadFileBytes(readOnly), "the file that stood there");
    // A missing folder is reported and not created.
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "no-folder"));
}

// Text that is not a number: a message, the dialog stays open on that field, and the view
// changes only when the dialog ends with OK.
TEST_F(ViewCommandsTest, TextThatIsNotANumberKeepsTheDialogOpen) {
    ASSERT_TRUE(Start());
    const std::string before = Snapshot(View());
    std::vector<bool> stillOpen;
    int focused = -2;
    seams::QueueDialogScript([&](CModalDialog& dlg) {
        // Covers a word, an empty field, a number with trailing text, a decimal comma, a
        // hexadecimal form, a value too large for a double and a doubled sign. None may be taken
        // in part, such as 12 from "12Hz".
        for (const char* bad : {"abc", "", "12Hz", "1,5", "0x10", "1e999", "--3"}) {
            // The message box opens inside the click on OK, so each round queues its own answer
            // first.
            seams::QueueMessageBoxAnswer(IDOK);
            dlg.SetDlgItemText(IDC_EDIT_FS, bad);
            seams::ClickButton(dlg, IDOK);
            // Noted right after the click, because a dialog that closed too early would be hidden
            // once the script ended it with Cancel.
            stillOpen.push_back(dlg.IsRunning());
        }
        focused = seams::FocusedControl(dlg);
        seams::ClickButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(Run(ID_SAMPLING_FREQ));
    EXPECT_EQ(stillOpen, std::vector<bool>(7, true));
    EXPECT_EQ(focused, 3) << "the edit field has the focus again";
    ASSERT_EQ(seams::MessageBoxesShown().size(), 7u);
    for (const seams::CMessageBoxRecord& box : seams::MessageBoxesShown()) {
        EXPECT_EQ(box.text, kEnterNumberMessage);
        EXPECT_EQ(box.caption, "Kestrin");
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(Snapshot(View()), before);

    // A bad second field after a good first one: corrected, then OK takes all three.
    seams::Reset();
    // The fields are checked in order and the check stops at the first bad one. With "3", "x" and
    // "y" the first OK reports the gain alone; once that is 60, the second OK reports the offset;
    // the third OK, with 5, closes the dialog. That makes the two boxes counted below.
    seams::QueueDialogScript([&](CModalDialog& dlg) {
        dlg.SetDlgItemText(IDC_EDIT_COEFF_MAX, "3");
        dlg.SetDlgItemText(IDC_EDIT_GAIN_MAX, "x");
        dlg.SetDlgItemText(IDC_EDIT_GAIN_OFFSET, "y");
        seams::QueueMessageBoxAnswer(IDOK);
        seams::ClickButton(dlg, IDOK);
        EXPECT_TRUE(dlg.IsRunning());
        EXPECT_EQ(seams::FocusedControl(dlg), 3) << "the gain field, the first bad one";
        dlg.SetDlgItemText(IDC_EDIT_GAIN_MAX, "60");
        seams::QueueMessageBoxAnswer(IDOK);
        seams::ClickButton(dlg, IDOK);
        EXPECT_TRUE(dlg.IsRunning());
        EXPECT_EQ(seams::FocusedControl(dlg), 9) << "then the offset field";
        // The coefficient field was good from the start, yet nothing is handed to the view until
        // all three fields pass.
        EXPECT_EQ(View().m_coeffRange, 1.0) << "the view waits for the dialog's end";
        dlg.SetDlgItemText(IDC_EDIT_GAIN_OFFSET, "5");
        seams::ClickButton(dlg, IDOK);
    });
    EXPECT_TRUE(Run(ID_RANGE));
    EXPECT_EQ(seams::MessageBoxesShown().size(), 2u);
    EXPECT_EQ(View().m_coeffRange, 3.0);
    EXPECT_EQ(View().m_gainRange, 60.0);
    EXPECT_EQ(View().m_gainOffset, 5.0);
}

// The menu items reach the handlers (the ids in the menu are the ones the view handles).
TEST_F(ViewCommandsTest, MenuItemsReachTheViewsHandlers) {
    ASSERT_TRUE(Start());
    // Each kind of answer is used up in menu order: three file dialogs for the coefficient load,
    // the import beside it and the wave read, then three dialogs to cancel. The wave write has no
    // wave to write, so it takes the message box answer instead of a file dialog.
    seams::QueueFileDialogAnswer(std::nullopt);
    seams::QueueFileDialogAnswer(std::nullopt); // the import beside the load
    seams::QueueDialogButton(IDCANCEL);
    seams::QueueFileDialogAnswer(std::nullopt);
    seams::QueueMessageBoxAnswer(IDOK);
    seams::QueueDialogButton(IDCANCEL);
    seams::QueueDialogButton(IDCANCEL);
    // Stops before the fourth menu, which holds the printer setup and the exit that other tests
    // trigger.
    for (int popup = 0; popup < 3; ++popup) {
        for (QAction* item : Window()->menuBar()->actions()[popup]->menu()->actions()) {
            item->trigger();
        }
    }
    EXPECT_EQ(seams::FileDialogsShown().size(), 3u);
    EXPECT_EQ(seams::MessageBoxesShown().size(), 1u);
    // The ids must come in this order, so two menu items with their commands swapped would fail
    // even though the counts agree.
    EXPECT_EQ(seams::DialogsShown(), (std::vector<int>{IDD_DLG_FS, IDD_DLG_DISP, IDD_DLG_RNG}));
}

} // namespace
} // namespace kestrin::test
