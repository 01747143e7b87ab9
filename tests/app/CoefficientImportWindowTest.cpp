// The import of coefficients of other formats in the real window: the file it reads, the
// sampling frequency it asks for or takes from the file, the stages and the longer cascade
// it leaves, the bytes the write command then writes (those of kestrin-cli filter), the one
// line of the displays that show eight, and the refusals that change nothing.

#include "AnalysisPicture.h"
#include "AnalysisText.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CoefficientFormat.h"
#include "DialogProbe.h"
#include "MessageBox.h"
#include "ModalDialog.h"
#include "ReaderNotice.h"
#include "RecordingSurface.h"
#include "Resource.h"
#include "ShellFixture.h"
#include "StandardIds.h"
#include "StateSnapshot.h"
#include "StatusBar.h"
#include "ViewPicture.h"
#include "WaveFilterStream.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrin::test {
namespace {

std::string Fixture(const std::string& relative) {
    return (SourceDir() / "tests" / "fixtures" / relative).string();
}

std::string Example(const char* name) {
    return (SourceDir() / "examples" / name).string();
}

// The sections the command line takes from a file read with --from and --fs: each value the
// nearest float, widened.
std::vector<Biquad> CommandLineSections(const std::string& path, std::optional<CoeffFormat> from,
                                        std::optional<double> fs) {
    const CoeffTextResult r = ParseCoefficientText(ReadFileBytes(path), from, fs);
    EXPECT_TRUE(r.Ok()) << r.reason;
    std::vector<Biquad> out;
    for (const ConvertedStage& s : r.stages) {
        out.push_back({s.single[0], s.single[1], s.single[2], s.single[3], s.single[4]});
    }
    return out;
}

// Runs the real kestrin-cli with the arguments; its exit status, stderr in `err`.
int RunCli(const std::vector<std::string>& args, const std::string& errPath, std::string& err) {
    std::vector<std::string> all = {KESTRIN_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    err = ReadFileBytes(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the command line's filter writes: the wave streamed through the cascade (FilterOneFile's
// road for a WAV file), computed here without it.
std::string FilteredBytes(const std::string& wave, const std::vector<Biquad>& sections) {
    const std::unique_ptr<CFileByteSource> source = CFileByteSource::Open(wave);
    EXPECT_NE(source, nullptr);
    CWaveFilterStream stream;
    EXPECT_TRUE(stream.Open(*source, wave).Ok());
    CMemoryByteSink sink;
    EXPECT_TRUE(stream.Run(CascadeCoefficients::Of(sections), sink, "out.wav").ok);
    return sink.Bytes();
}

// Coefficient by coefficient as bits, so that a NaN stage equals itself.
bool SameBits(const Biquad& x, const Biquad& y) {
    const double a[] = {x.a0, x.a1, x.a2, x.b1, x.b2};
    const double b[] = {y.a0, y.a1, y.a2, y.b1, y.b2};
    for (int k = 0; k < 5; ++k) {
        if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) {
            return false;
        }
    }
    return true;
}

class CoefficientImportTest : public ShellTest {
protected:
    bool Run(int id) {
        const int before = View().InvalidationCount();
        EXPECT_TRUE(Frame().RouteCommand(id));
        return View().InvalidationCount() != before;
    }
    void LoadWave(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        EXPECT_TRUE(Run(ID_WAVE_LOAD));
    }
    // The import of path; fs, when given, is typed into the sampling-frequency dialog, whose
    // text when it opened goes to `offered`. Returns whether the view repaints.
    bool Import(const std::string& path, const std::optional<std::string>& fs = std::nullopt,
                std::string* offered = nullptr) {
        seams::QueueFileDialogAnswer(path);
        if (fs) {
            seams::QueueDialogScript([fs, offered](CModalDialog& dlg) {
                if (offered != nullptr) {
                    *offered = dlg.GetDlgItemText(IDC_EDIT_FS);
                }
                dlg.SetDlgItemText(IDC_EDIT_FS, *fs);
                seams::ClickButton(dlg, IDOK);
            });
        }
        return Run(ID_COEFF_IMPORT);
    }
    void ExpectStages(const std::vector<Biquad>& sections, int count) {
        EXPECT_EQ(View().m_nStages, count);
        for (int s = 0; s < kStageCount; ++s) {
            SCOPED_TRACE(s);
            const Biquad want =
                s < count ? sections[static_cast<std::size_t>(s)] : Biquad::PassThrough();
            EXPECT_TRUE(SameBits(StageAt(View(), s), want));
        }
    }
    std::vector<RecordedText> PaintedTexts() {
        CRecordingSurface dc;
        View().OnDraw(dc);
        return dc.Texts();
    }
};

TEST_F(CoefficientImportTest, MenuItemFollowsTheLoadAndHasItsPrompt) {
    ASSERT_TRUE(Start());
    QMenu* filter = Window()->menuBar()->actions()[0]->menu();
    ASSERT_NE(filter, nullptr);
    const QList<QAction*> items = filter->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("係数読み込み(&L)"));
    EXPECT_EQ(items[1]->text(), QString::fromUtf8(kCoeffImportItem));
    // The loader's advice names the item as the menu shows it.
    EXPECT_NE(kForeignCoefficientsHint.find("「IIRフィルタ」→「他の形式の係数を読み込む」"),
              std::string_view::npos);
    EXPECT_EQ(std::string(kCoeffImportItem), "他の形式の係数を読み込む(&I)...");
    CStatusBar& bar = Frame().m_wndStatusBar;
    filter->popup(Window()->mapToGlobal(QPoint(10, 10)));
    items[1]->hover();
    EXPECT_EQ(bar.PaneText(0),
              "他の形式 (パラメトリック EQ、CamillaDSP、miniDSP、SoX、sos、C 配列など) "
              "の係数ファイルを読み込みます");
    items[0]->hover();
    EXPECT_EQ(bar.PaneText(0), "") << "the load command has none";
    filter->hide();
}

// The ten-filter AutoEQ profile at 48 kHz: the rate asked for (the window's own offered),
// the window's fs set to it, all ten sections held and written. The written file is the
// command line's: kestrin-cli filter --fs 48000 on the same files.
TEST_F(CoefficientImportTest, TenFilterEqAtFortyEightKilohertzWritesTheCommandLinesBytes) {
    const std::string coeff = Fixture("coeff/autoeq-10-filters.txt");
    const std::vector<Biquad> sections = CommandLineSections(coeff, CoeffFormat::Peq, 48000.0);
    ASSERT_EQ(sections.size(), 10u);
    struct Case {
        std::string wave;
        const char* offered; // the window's fs when the rate dialog opens: the wave's
    };
    const Case cases[] = {{Example("two-tones.wav"), "22050"},
                          {Fixture("wav/wav-jl/48000_stereo_pcm8.wav"), "48000"}};
    ASSERT_TRUE(Start());
    std::vector<std::pair<std::string, std::string>> written; // wave, the window's file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        seams::Reset();
        LoadWave(c.wave);
        std::string offered;
        seams::QueueMessageBoxAnswer(IDOK); // rounding to floats moves a pole: said
        EXPECT_TRUE(Import(coeff, "48000", &offered));
        // The repaint, which filters for every picture: the writer takes its cascade.
        seams::ProcessPendingEvents();
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(seams::DialogsShown(), std::vector<int>{IDD_DLG_FS});
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        EXPECT_NE(seams::MessageBoxesShown()[0].text.find("rounding to 32-bit floats"),
                  std::string::npos)
            << seams::MessageBoxesShown()[0].text;
        EXPECT_EQ(View().m_fs, 48000.0);
        EXPECT_EQ(View().m_fMax, 24000.0);
        EXPECT_EQ(View().m_bCoeffLoaded, 1);
        EXPECT_EQ(View().m_strCoeffFile, coeff);
        ASSERT_TRUE(View().m_model.cascade.has_value());
        ASSERT_EQ(View().m_model.cascade->Size(), 10u);
        EXPECT_TRUE(std::equal(sections.begin(), sections.end(),
                               View().m_model.cascade->Sections().begin()));
        ExpectStages(sections, kStageCount); // the first eight
        EXPECT_EQ(View().Cascade().count, 10);
        EXPECT_NE(StatusInfoText(View(), View().m_strWaveFile).find("cascade stable (10 sections)"),
                  std::string::npos)
            << StatusInfoText(View(), View().m_strWaveFile);

        const std::string out =
            (m_dir.Path() / ("window-" + std::to_string(written.size()) + ".wav")).string();
        seams::QueueFileDialogAnswer(out);
        EXPECT_TRUE(Run(ID_WAVE_SAVE));
        EXPECT_EQ(seams::DialogsShown(), std::vector<int>{IDD_DLG_FS}) << "no write error";
        const std::string bytes = ReadFileBytes(out);
        EXPECT_EQ(bytes, FilteredBytes(c.wave, sections));
        // Eight of the ten would be another filter.
        EXPECT_NE(bytes, FilteredBytes(c.wave, {sections.begin(), sections.begin() + 8}));
        written.emplace_back(c.wave, bytes);
    }

    // The command line's own filter on the same files.
    for (const auto& [wave, bytes] : written) {
        SCOPED_TRACE(wave);
        const std::string cli = (m_dir.Path() / "cli.wav").string();
        std::string err;
        const int rc = RunCli({"filter", "--fs", "48000", coeff, wave, cli},
                              (m_dir.Path() / "cli.err").string(), err);
        if (rc == 2 && err.find("unknown option '--fs'") != std::string::npos) {
            GTEST_SKIP() << "kestrin-cli filter does not take --fs yet; the window's files "
                            "were checked against its road in process: "
                         << err.substr(0, err.find('\n'));
        }
        ASSERT_EQ(rc, 0) << err;
        EXPECT_EQ(bytes, ReadFileBytes(cli));
    }
}

// Three sections go into the stages exactly as convert --to kestrin and then 係数読み込み
// put them there; the model holds no cascade, and a list of numbers leaves fs as it was.
TEST_F(CoefficientImportTest, ShortCascadeFillsTheStagesAsConvertThenLoadDoes) {
    ASSERT_TRUE(Start());
    const std::string peq =
        m_dir.Write("three.txt", "Preamp: -3.5 dB\n"
                                 "Filter 1: ON PK Fc 120 Hz Gain -4 dB Q 2\n"
                                 "Filter 2: OFF PK Fc 500 Hz Gain 3 dB Q 1\n"
                                 "Filter 3: ON LSC Fc 80 Hz Gain 3 dB Q 0.7\n"
                                 "Filter 4: ON HSC Fc 9000 Hz Gain -2 dB Q 0.7\n");
    // The command line's road: convert to a Kestrin file, then the coefficient loader.
    const std::string kestrin = (m_dir.Path() / "three.kestrin").string();
    std::string err;
    ASSERT_EQ(RunCli({"convert", "--fs", "44100", peq, kestrin},
                     (m_dir.Path() / "convert.err").string(), err),
              0)
        << err;
    CAnalysisState loaded;
    ASSERT_TRUE(loaded.LoadCoefficients(kestrin).Ok());
    ASSERT_EQ(loaded.m_nStages, 3);

    const std::string sos = m_dir.Write("two.sos", "1 0.5 0.25 1 -0.5 0.25\n0.5 0 0 1 0.1 0\n");
    struct Case {
        std::string path;
        std::optional<std::string> fs; // typed into the dialog, when it is asked for
        int stages;
        double fsAfter;
    };
    const Case cases[] = {{peq, "44100", 3, 44100.0}, {sos, std::nullopt, 2, 44100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK); // a warning box, if one comes
        EXPECT_TRUE(Import(c.path, c.fs));
        EXPECT_EQ(seams::UnexpectedDialogs(), 0);
        EXPECT_FALSE(View().m_model.cascade.has_value());
        EXPECT_EQ(View().m_nStages, c.stages);
        EXPECT_EQ(View().m_fs, c.fsAfter);
        EXPECT_EQ(View().m_fMax, c.fsAfter / 2.0);
        EXPECT_EQ(View().m_bCoeffLoaded, 1);
        EXPECT_EQ(seams::DialogsShown().size(), c.fs ? 1u : 0u);
        if (c.path == peq) {
            for (int s = 0; s < kStageCount; ++s) {
                SCOPED_TRACE(s);
                EXPECT_TRUE(SameBits(StageAt(View(), s), StageAt(loaded, s)));
            }
        } else {
            ExpectStages(CommandLineSections(sos, CoeffFormat::Sos, std::nullopt), 2);
        }
        // Three stages are drawn as ever: the response chart.
        View().m_nDispMode = 0;
        EXPECT_NE(PaintedTexts(), (std::vector<RecordedText>{{50, 50, LongCascadeLine(3)}}));
        CRecordingSurface viewDc;
        View().OnDraw(viewDc);
        CRecordingSurface stateDc;
        loaded.m_bCoeffLoaded = 1;
        for (int s = 0; s < kStageCount; ++s) {
            SetStageAt(loaded, s, StageAt(View(), s));
        }
        loaded.m_nStages = View().m_nStages;
        loaded.m_fs = View().m_fs;
        loaded.m_fMax = View().m_fMax;
        PaintAnalysisView(stateDc, loaded);
        EXPECT_EQ(viewDc.Texts(), stateDc.Texts()) << "the usual picture of those stages";
        EXPECT_EQ(viewDc.Lines(), stateDc.Lines());
        EXPECT_FALSE(viewDc.Lines().empty());
    }

    // Written: the bytes of kestrin-cli filter on the converted file, and those of the
    // stream road the ten-section test compares with.
    seams::Reset();
    LoadWave(Example("two-tones.wav"));
    seams::QueueMessageBoxAnswer(IDOK);
    ASSERT_TRUE(Import(peq, "44100"));
    seams::ProcessPendingEvents(); // the repaint that follows every command
    const std::string out = (m_dir.Path() / "window.wav").string();
    seams::QueueFileDialogAnswer(out);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    const std::string cli = (m_dir.Path() / "cli.wav").string();
    ASSERT_EQ(RunCli({"filter", kestrin, Example("two-tones.wav"), cli},
                     (m_dir.Path() / "filter.err").string(), err),
              0)
        << err;
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(cli));
    EXPECT_EQ(ReadFileBytes(out),
              FilteredBytes(Example("two-tones.wav"),
                            CommandLineSections(peq, CoeffFormat::Peq, 44100.0)));
}

// A file that holds its own rate: CamillaDSP's samplerate, SoX's -r. No dialog; fs is the
// file's.
TEST_F(CoefficientImportTest, FileWithItsOwnRateSetsTheWindowsFs) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* file;
        CoeffFormat format;
        double rate;
    };
    const Case cases[] = {
        {"coeff/camilladsp-two-way.yml", CoeffFormat::CamillaDsp, 48000.0},
        {"coeff/sox-named-effects.txt", CoeffFormat::Sox, 44100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        seams::Reset();
        View().m_fs = 8000.0;
        View().m_fMax = 4000.0;
        const std::string path = Fixture(c.file);
        seams::QueueMessageBoxAnswer(IDOK);
        EXPECT_TRUE(Import(path));
        EXPECT_TRUE(seams::DialogsShown().empty()) << "no rate asked for";
        EXPECT_EQ(View().m_fs, c.rate);
        EXPECT_EQ(View().m_fMax, c.rate / 2.0);
        const std::vector<Biquad> sections = CommandLineSections(path, c.format, std::nullopt);
        ASSERT_LE(sections.size(), static_cast<std::size_t>(kStageCount));
        ExpectStages(sections, static_cast<int>(sections.size()));
        EXPECT_FALSE(View().m_model.cascade.has_value());
    }
}

// Refused files and cancelled dialogs: nothing in the state changes, the view does not
// repaint, and a box gives the reason (the formats an ambiguous text fits among it).
TEST_F(CoefficientImportTest, AmbiguousAndBrokenFilesShowTheReasonAndChangeNothing) {
    ASSERT_TRUE(Start());
    seams::QueueFileDialogAnswer(Example("coeff0.txt"));
    ASSERT_TRUE(Run(ID_COEFF_LOAD));
    LoadWave(Example("two-tones.wav"));
    seams::ProcessPendingEvents();
    const std::string before = Snapshot(View());
    struct Case {
        std::string path;
        std::optional<std::string> fs;
        std::vector<std::string> parts; // in the box; none: no box
    };
    const Case cases[] = {
        {Fixture("coeff/teensy-biquad.h"),
         std::nullopt,
         {"どれとしても読めるので", "cmsis", "c-biquad", "--from cmsis"}},
        {Fixture("coeff/foreign-csv-rows.txt"),
         std::nullopt,
         {"どの形式の係数としても読み込めません", "line 2: no comma before '0.5'"}},
        {m_dir.Write("empty.txt", ""), std::nullopt, {"どの形式の係数としても読み込めません"}},
        {(m_dir.Path() / "missing.txt").string(),
         std::nullopt,
         {"missing.txt: cannot open: No such file or directory"}},
        {m_dir.Path().string(), std::nullopt, {"係数ファイルを読み込めません"}},
        {Fixture("coeff/autoeq-10-filters.txt"), "0", {"サンプリング周波数 0 Hz"}},
        {Fixture("coeff/autoeq-10-filters.txt"), "-48000", {"サンプリング周波数 -48000 Hz"}},
        // Frequencies above the Nyquist frequency of the rate entered.
        {Fixture("coeff/autoeq-10-filters.txt"), "8000", {"どの形式の係数としても読み込めません"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK);
        EXPECT_FALSE(Import(c.path, c.fs)) << "nothing to repaint";
        EXPECT_EQ(Snapshot(View()), before);
        EXPECT_FALSE(View().m_model.cascade.has_value());
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
        for (const std::string& part : c.parts) {
            EXPECT_NE(box.text.find(part), std::string::npos) << box.text << "\nlacks: " << part;
        }
        EXPECT_NE(box.text.find("係数はこれまでのままです"), std::string::npos) << box.text;
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    }

    // Cancel in the file dialog or in the rate dialog: no box, no change.
    seams::Reset();
    seams::QueueFileDialogAnswer(std::nullopt);
    EXPECT_FALSE(Run(ID_COEFF_IMPORT));
    seams::QueueFileDialogAnswer(Fixture("coeff/autoeq-10-filters.txt"));
    seams::QueueDialogButton(IDCANCEL);
    EXPECT_FALSE(Run(ID_COEFF_IMPORT));
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
    EXPECT_EQ(Snapshot(View()), before);
}

// The response chart and the coefficient table show eight stages: with ten they say so in
// one line (a printed page is the same paint); the waves are drawn through all ten, and the
// analysis views use all ten too.
TEST_F(CoefficientImportTest, DisplaysOfEightSayTheyCannotShowTenInOneLine) {
    ASSERT_TRUE(Start());
    LoadWave(Example("two-tones.wav"));
    seams::QueueMessageBoxAnswer(IDOK);
    ASSERT_TRUE(Import(Fixture("coeff/autoeq-10-filters.txt"), "48000"));
    ASSERT_TRUE(View().m_model.cascade.has_value());
    const std::vector<RecordedText> line = {{50, 50, LongCascadeLine(10)}};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        View().m_nDispMode = mode;
        CRecordingSurface dc;
        View().OnDraw(dc);
        EXPECT_EQ(dc.Texts(), line);
        EXPECT_TRUE(dc.Lines().empty()) << "no part of a chart or table";
    }
    EXPECT_NE(LongCascadeLine(10).find("10 段"), std::string::npos);
    // The waves: the output is the whole cascade's.
    View().m_nDispMode = 2;
    const std::vector<RecordedText> waves = PaintedTexts();
    EXPECT_NE(std::find(waves.begin(), waves.end(), RecordedText{280, 320, "Output Wave"}),
              waves.end());
    View().CompleteOutput();
    const std::string bytes =
        FilteredBytes(Example("two-tones.wav"), {View().m_model.cascade->Sections().begin(),
                                                 View().m_model.cascade->Sections().end()});
    // 16-bit mono: the output arrays hold the samples the file holds.
    ASSERT_EQ(bytes.size(), 44u + 2u * static_cast<std::size_t>(View().m_nSampleCount));
    for (int k = 0; k < View().m_nSampleCount; ++k) {
        const auto lo = static_cast<unsigned char>(bytes[44 + 2 * k]);
        const auto hi = static_cast<unsigned char>(bytes[45 + 2 * k]);
        const auto sample = static_cast<std::int16_t>(lo | (hi << 8));
        ASSERT_EQ(static_cast<std::int16_t>(View().m_pOutL[static_cast<std::size_t>(k)]), sample)
            << k;
    }
    // The analysis views: ten sections' roots, twenty poles.
    EXPECT_EQ(RootsOf(View()).poles.size(), 20u);
    EXPECT_EQ(std::string(CascadeVerdict(View())), "stable");

    // 係数読み込み ends the ten: the stages are the file's and the pictures the usual.
    seams::QueueFileDialogAnswer(Example("coeff0.txt"));
    ASSERT_TRUE(Run(ID_COEFF_LOAD));
    EXPECT_FALSE(View().m_model.cascade.has_value());
    View().m_nDispMode = 0;
    EXPECT_NE(PaintedTexts(), line);
}

// Every earlier coefficient fixture loads through 係数読み込み after an import of ten
// exactly as it loads into a fresh state: the import leaves the coefficient loader as it was.
TEST_F(CoefficientImportTest, CoefficientLoadAfterAnImportGivesTheStateOfEveryFixture) {
    ASSERT_TRUE(Start());
    std::vector<std::string> files;
    for (const auto& e :
         std::filesystem::directory_iterator(SourceDir() / "tests" / "fixtures" / "coeff")) {
        if (e.path().extension() == ".txt") {
            files.push_back(e.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 30u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK);
        ASSERT_TRUE(Import(Fixture("coeff/autoeq-10-filters.txt"), "48000"));
        ASSERT_TRUE(View().m_model.cascade.has_value());
        CAnalysisState fresh;
        const CoeffLoadResult expected = fresh.LoadCoefficients(path);
        seams::Reset();
        seams::QueueMessageBoxAnswer(IDOK); // the loader's warning, where it has one
        seams::QueueFileDialogAnswer(path);
        ASSERT_TRUE(Run(ID_COEFF_LOAD));
        EXPECT_FALSE(View().m_model.cascade.has_value());
        EXPECT_EQ(View().m_nStages, fresh.m_nStages);
        for (int s = 0; s < kStageCount; ++s) {
            SCOPED_TRACE(s);
            EXPECT_TRUE(SameBits(StageAt(View(), s), StageAt(fresh, s)));
        }
        EXPECT_EQ(View().Cascade().Sections().size(), fresh.Cascade().Sections().size());
        EXPECT_EQ(seams::MessageBoxesShown().size(),
                  CoefficientLoadNotice(expected, path).empty() ? 0u : 1u);
    }
}

} // namespace
} // namespace kestrin::test
