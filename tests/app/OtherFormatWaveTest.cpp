// The read command with sound files the state cannot hold (24- and 32-bit, float, FLAC, AIFF,
// RF64, more channels), made by SoX and libsndfile's own converter at test time: each goes into
// the window's model, the status bar names it, the spectrum view shows it and the wave display
// says it shows 8- and 16-bit waves; the write command gives the bytes of the real
// `kestrin-cli filter`, and the output the views show is that file decoded. 8- and 16-bit
// files go into the state exactly as before; a file no reader takes shows the command line's
// reason.

#include "AnalysisPicture.h"
#include "DialogProbe.h"
#include "MessageBox.h"
#include "ModalDialog.h"
#include "PowerDensityView.h"
#include "PrintableText.h"
#include "RecordingSurface.h"
#include "Resource.h"
#include "ShellFixture.h"
#include "SoundWaveFile.h"
#include "StandardIds.h"
#include "StateSnapshot.h"
#include "StatusBar.h"
#include "ViewPicture.h"
#include "WaveSummary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace kestrin::test {
namespace {

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

std::string Example(const char* name) {
    return (SourceDir() / "examples" / name).string();
}

struct OtherFormat {
    const char* name; // the file made
    const char* make; // how: "sox ARGS" before the output, or "convert ARGS" of sndfile
    int channels;
    int samplesPerSec;
    int bits;
    const char* formatName;
};

// Short files: a few thousand frames each. SoX writes 24- and 32-bit and six-channel WAV as
// extensible WAV.
const OtherFormat kFormats[] = {
    {"pcm24.wav", "sox -n -r 48000 -b 24 -c 2 %s synth 0.1 sine 440 sine 3000 gain -1", 2, 48000,
     24, "wavex pcm24"},
    {"pcm32.wav", "sox -n -r 44100 -b 32 -e signed-integer -c 2 %s synth 0.1 sine 600 gain -2", 2,
     44100, 32, "wavex pcm32"},
    {"float.wav", "sox -n -r 44100 -b 32 -e floating-point -c 1 %s synth 0.1 square 250 gain -3", 1,
     44100, 32, "wav float"},
    {"mono.flac", "sox -n -r 32000 -b 24 -c 1 %s synth 0.1 sine 1000 gain -6", 1, 32000, 24,
     "flac pcm24"},
    {"stereo.aiff", "sox -n -r 22050 -b 16 -c 2 %s synth 0.1 sine 300 sine 5000", 2, 22050, 16,
     "aiff pcm16"},
    {"six.wav",
     "sox -n -r 48000 -b 16 -c 6 %s synth 0.05 sine 100 sine 200 sine 400 sine 800 "
     "sine 1600 sine 3200",
     6, 48000, 16, "wavex pcm16"},
    {"stereo.rf64", "rf64", 2, 48000, 24, "rf64 pcm24"},
};

class OtherFormatWaveTest : public ShellTest {
protected:
    bool Run(int id) {
        const int before = View().InvalidationCount();
        EXPECT_TRUE(Frame().RouteCommand(id));
        return View().InvalidationCount() != before;
    }
    void LoadCoefficients(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        EXPECT_TRUE(Run(ID_COEFF_LOAD));
    }
    void LoadWave(const std::string& path) {
        seams::QueueFileDialogAnswer(path);
        EXPECT_TRUE(Run(ID_WAVE_LOAD));
    }
    std::string StatusText() {
        auto* bar = dynamic_cast<CStatusBar*>(Frame().GetControlBar(ID_VIEW_STATUS_BAR));
        EXPECT_NE(bar, nullptr);
        return bar != nullptr ? bar->InfoText() : std::string();
    }
    // The file of the case, made now.
    std::string Make(const OtherFormat& f) {
        std::string out = (m_dir.Path() / f.name).string();
        if (std::string(f.make) == "rf64") {
            // libsndfile's own converter writes the RF64 container.
            const std::string from = (m_dir.Path() / "for-rf64.wav").string();
            EXPECT_EQ(Shell("sox -n -r 48000 -b 24 -c 2 " + Quoted(from) +
                            " synth 0.1 sine 700 sine 9000 gain -3"),
                      0);
            EXPECT_EQ(
                Shell("sndfile-convert -pcm24 " + Quoted(from) + " " + Quoted(out) + " >/dev/null"),
                0);
        } else {
            char command[512];
            std::snprintf(command, sizeof command, f.make, Quoted(out).c_str());
            EXPECT_EQ(Shell(command), 0) << command;
        }
        return out;
    }
    // What `kestrin-cli filter COEFF IN OUT` writes, and its exit status.
    int CliFilter(const std::string& coeff, const std::string& in, const std::string& out) {
        return Shell(Quoted(KESTRIN_CLI) + " filter " + Quoted(coeff) + " " + Quoted(in) + " " +
                     Quoted(out) + " 2>/dev/null");
    }
    // The one line `kestrin-cli filter` prints on standard error, without "kestrin-cli: ".
    std::string CliError(const std::string& coeff, const std::string& in) {
        const std::string err = (m_dir.Path() / "cli-error.txt").string();
        const std::string out = (m_dir.Path() / "cli-refused.out").string();
        EXPECT_EQ(Shell(Quoted(KESTRIN_CLI) + " filter " + Quoted(coeff) + " " + Quoted(in) + " " +
                        Quoted(out) + " 2>" + Quoted(err)) != 0,
                  true);
        std::string text = ReadFileBytes(err);
        const std::string prefix = "kestrin-cli: ";
        if (text.compare(0, prefix.size(), prefix) == 0) {
            text.erase(0, prefix.size());
        }
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
};

std::vector<RecordedText> PaintedTexts(CKestrinView& view) {
    CRecordingSurface dc;
    view.OnDraw(dc);
    return dc.Texts();
}

bool Drawn(const std::vector<RecordedText>& texts, const std::string& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const RecordedText& t) { return t.text == text; });
}

// Every format: into the model (the state as it was but for fs), named in the status bar,
// shown by the spectrum view, a line in the wave display, written as kestrin-cli writes it,
// and the output the views show is the written file's samples.
TEST_F(OtherFormatWaveTest, EachFormatGoesIntoTheModelAndIsWrittenAsTheCommandLineWritesIt) {
    ASSERT_TRUE(Start());
    const std::string coeff = Example("coeff0.txt");
    LoadCoefficients(coeff);
    for (const OtherFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string in = Make(f);
        const double fsBefore = View().m_fs;
        const std::string before = Snapshot(View());
        seams::Reset();
        LoadWave(in);
        EXPECT_TRUE(seams::MessageBoxesShown().empty()) << "read without a word";
        ASSERT_TRUE(View().m_model.wave.has_value());
        const SoundWave& wave = *View().m_model.wave;
        EXPECT_EQ(View().m_model.wavePath, in);
        EXPECT_EQ(wave.ChannelCount(), f.channels);
        EXPECT_EQ(wave.samplesPerSec, f.samplesPerSec);
        EXPECT_EQ(wave.bitsPerSample, f.bits);
        EXPECT_EQ(wave.formatName, f.formatName);
        EXPECT_GT(wave.Frames(), 1000u);

        // Of the state only fs follows the file; everything else is as it was.
        EXPECT_EQ(View().m_fs, static_cast<double>(f.samplesPerSec));
        EXPECT_EQ(View().m_fMax, View().m_fs / 2.0);
        View().m_fs = fsBefore;
        View().m_fMax = fsBefore / 2.0;
        EXPECT_EQ(Snapshot(View()), before) << "the state's wave and header stay";
        View().m_fs = f.samplesPerSec;
        View().m_fMax = View().m_fs / 2.0;

        const std::string status = StatusText();
        EXPECT_EQ(status.rfind(std::string(f.name) + ": " + std::to_string(f.samplesPerSec) +
                                   " Hz, " + std::to_string(f.bits) + " bit, " +
                                   std::to_string(f.channels) + " ch, ",
                               0),
                  0u)
            << status;
        EXPECT_NE(status.find(f.formatName), std::string::npos) << status;

        // The wave display says in one line what it shows; the spectrum view shows this wave
        // (the state holds none to show).
        View().m_nDispMode = 2;
        EXPECT_EQ(PaintedTexts(View()),
                  (std::vector<RecordedText>{{50, 110, kOtherFormatWaveLine}}));
        View().m_analysis.view = AnalysisView::Spectrum;
        const std::vector<RecordedText> spectrum = PaintedTexts(View());
        View().m_analysis.view = AnalysisView::None;
        EXPECT_FALSE(Drawn(spectrum, kNoWaveLine));
        EXPECT_TRUE(Drawn(spectrum, kSpectrumAxisName));

        // The write command: the same bytes as the real command line.
        const std::string written = (m_dir.Path() / (std::string("window-") + f.name)).string();
        const std::string expected = (m_dir.Path() / (std::string("cli-") + f.name)).string();
        seams::QueueFileDialogAnswer(written);
        EXPECT_TRUE(Run(ID_WAVE_SAVE));
        const seams::CFileDialogRecord& shown = seams::FileDialogsShown().back();
        EXPECT_FALSE(shown.open);
        EXPECT_EQ(shown.initialName, "test1" + std::filesystem::path(f.name).extension().string());
        EXPECT_TRUE(seams::DialogsShown().empty()) << "no write error";
        ASSERT_EQ(CliFilter(coeff, in, expected), 0);
        const std::string bytes = ReadFileBytes(written);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == ReadFileBytes(expected)) << "the window's file differs from the CLI's";

        // The output the views show and the player plays: that file's samples.
        const SoundWave* output = View().ModelOutput();
        ASSERT_NE(output, nullptr) << View().m_model.outputFailure;
        const SoundWaveRead file = ReadSoundWaveFile(expected, nullptr);
        ASSERT_TRUE(file.ok) << file.message;
        EXPECT_EQ(output->channels, file.wave.channels);
        EXPECT_NE(output->channels, wave.channels) << "the cascade changes the wave";

        // The summaries the wave view draws came with the reads, and are those of the
        // samples as the model holds them.
        const auto expectSummaries = [](const std::vector<CWaveSummary>& got, const SoundWave& w) {
            ASSERT_EQ(got.size(), w.channels.size());
            for (std::size_t c = 0; c < got.size(); ++c) {
                CWaveSummary want;
                want.Append(w.channels[c]);
                ASSERT_EQ(got[c].Frames(), want.Frames());
                ASSERT_EQ(got[c].Levels(), want.Levels());
                for (std::size_t j = 0; j < want.Levels(); ++j) {
                    const std::span<const float> a = got[c].LevelAt(j);
                    const std::span<const float> b = want.LevelAt(j);
                    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()))
                        << "channel " << c << " level " << j;
                }
            }
        };
        expectSummaries(View().m_model.waveSummaries, *View().m_model.wave);
        expectSummaries(View().m_model.outputSummaries, *output);
    }
}

// The output follows the cascade: loading other coefficients filters the model wave anew,
// and the written file follows too.
TEST_F(OtherFormatWaveTest, OutputFollowsTheCascade) {
    ASSERT_TRUE(Start());
    const std::string in = Make(kFormats[3]);
    LoadCoefficients(Example("coeff0.txt"));
    LoadWave(in);
    ASSERT_NE(View().ModelOutput(), nullptr);
    const std::vector<std::vector<float>> first = View().ModelOutput()->channels;
    const std::string passThrough = m_dir.Write("through.txt", "1 0 0 0 0\n");
    LoadCoefficients(passThrough);
    ASSERT_NE(View().ModelOutput(), nullptr);
    const std::vector<std::vector<float>>& now = View().ModelOutput()->channels;
    EXPECT_NE(now, first);
    // One pass-through section: the input, but for the first two frames.
    ASSERT_EQ(now.size(), 1u);
    const std::vector<float>& input = View().m_model.wave->channels[0];
    ASSERT_EQ(now[0].size(), input.size());
    EXPECT_EQ(now[0][0], 0.0f);
    EXPECT_EQ(now[0][1], 0.0f);
    EXPECT_TRUE(std::equal(now[0].begin() + 2, now[0].end(), input.begin() + 2));

    const std::string written = (m_dir.Path() / "through-window.flac").string();
    const std::string expected = (m_dir.Path() / "through-cli.flac").string();
    seams::QueueFileDialogAnswer(written);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    ASSERT_EQ(CliFilter(passThrough, in, expected), 0);
    EXPECT_TRUE(ReadFileBytes(written) == ReadFileBytes(expected));
}

// 8- and 16-bit files keep the state's own road: the state after reading one is exactly the
// state after reading it with no model wave before, and the model is emptied.
TEST_F(OtherFormatWaveTest, EightAndSixteenBitFilesGoIntoTheStateAsBefore) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    const std::string flac = Make(kFormats[3]);
    const std::string described[] = {
        Example("two-tones.wav"),
        (SourceDir() / "tests/fixtures/wav/generated/sox-u8-stereo-8000.wav").string(),
    };
    for (const std::string& path : described) {
        SCOPED_TRACE(path);
        LoadWave(path);
        EXPECT_FALSE(View().m_model.wave.has_value());
        const std::string direct = Snapshot(View());
        LoadWave(flac);
        ASSERT_TRUE(View().m_model.wave.has_value());
        LoadWave(path);
        EXPECT_FALSE(View().m_model.wave.has_value());
        EXPECT_FALSE(View().m_model.output.has_value());
        EXPECT_EQ(View().ModelOutput(), nullptr);
        EXPECT_EQ(Snapshot(View()), direct);
        CAnalysisState reader;
        ASSERT_TRUE(reader.ReadWave(path).Ok());
        EXPECT_EQ(View().m_nSampleCount, reader.m_nSampleCount);
        EXPECT_EQ(View().m_nBitsPerSample, reader.m_nBitsPerSample);
        EXPECT_NE(StatusText().find(std::filesystem::path(path).filename().string() + ": "),
                  std::string::npos);
        // The wave display is the state's own again.
        View().m_nDispMode = 2;
        EXPECT_TRUE(Drawn(PaintedTexts(View()), kInputWaveCaption));
    }
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
}

// Files no reader takes: the box gives the command line's own reason, and neither the state
// nor the model changes; a model wave read before stays and is what the write command writes.
TEST_F(OtherFormatWaveTest, RefusedFilesShowTheCommandLinesReasonAndChangeNothing) {
    ASSERT_TRUE(Start());
    const std::string coeff = Example("coeff0.txt");
    LoadCoefficients(coeff);
    const std::string flac = Make(kFormats[3]);
    LoadWave(flac);
    ASSERT_TRUE(View().m_model.wave.has_value());
    std::string cut = ReadFileBytes(flac);
    cut.resize(30);
    const std::string refused[] = {
        m_dir.Write("notes.txt", "not a wave at all\n"),
        m_dir.Write("cut.flac", cut),
        m_dir.Write("empty.wav", ""),
        (SourceDir() / "tests/fixtures/wav/scipy/test-8000Hz-le-3ch-5S-53bit.wav").string(),
        (SourceDir() /
         "tests/fixtures/wav/generated/pywave-s16-stereo-44100-odd-junk-before-data.wav")
            .string(),
    };
    const std::string before = Snapshot(View());
    const std::vector<std::vector<float>> modelBefore = View().m_model.wave->channels;
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        seams::Reset();
        const std::string reason = CliError(coeff, path);
        ASSERT_FALSE(reason.empty());
        seams::QueueMessageBoxAnswer(IDOK);
        LoadWave(path);
        ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
        const seams::CMessageBoxRecord& box = seams::MessageBoxesShown()[0];
        EXPECT_NE(box.text.find(PrintableText(reason)), std::string::npos)
            << box.text << "\nlacks: " << reason;
        EXPECT_NE(box.text.find("前に読み込んだWaveファイルがそのまま残ります"), std::string::npos);
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(Snapshot(View()), before);
        ASSERT_TRUE(View().m_model.wave.has_value());
        EXPECT_EQ(View().m_model.wavePath, flac);
        EXPECT_TRUE(View().m_model.wave->channels == modelBefore);
    }
    const std::string written = (m_dir.Path() / "kept.flac").string();
    const std::string expected = (m_dir.Path() / "kept-cli.flac").string();
    seams::QueueFileDialogAnswer(written);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    ASSERT_EQ(CliFilter(coeff, flac, expected), 0);
    EXPECT_TRUE(ReadFileBytes(written) == ReadFileBytes(expected));
}

// Writing a model wave: a path that cannot be written shows the write-error dialog and keeps
// the file there; an input gone since the read shows its reason in a box.
TEST_F(OtherFormatWaveTest, WriteFailuresShowTheDialogOrTheInputsReason) {
    ASSERT_TRUE(Start());
    LoadCoefficients(Example("coeff0.txt"));
    const std::string in = Make(kFormats[0]);
    LoadWave(in);
    ASSERT_TRUE(View().m_model.wave.has_value());

    const std::string locked = m_dir.Write("locked.wav", "keep me");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    seams::QueueFileDialogAnswer(locked);
    seams::QueueDialogScript([](CModalDialog& dlg) { seams::ClickButton(dlg, IDOK); });
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    EXPECT_EQ(seams::DialogsShown(), std::vector<int>{IDD_DLG_WRERR});
    EXPECT_EQ(ReadFileBytes(locked), "keep me");
    EXPECT_TRUE(seams::MessageBoxesShown().empty());

    seams::Reset();
    std::filesystem::remove(in);
    const std::string out = (m_dir.Path() / "never.wav").string();
    seams::QueueFileDialogAnswer(out);
    seams::QueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(Run(ID_WAVE_SAVE));
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_NE(seams::MessageBoxesShown()[0].text.find(in + ": cannot open"), std::string::npos)
        << seams::MessageBoxesShown()[0].text;
    EXPECT_TRUE(seams::DialogsShown().empty());
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace kestrin::test
