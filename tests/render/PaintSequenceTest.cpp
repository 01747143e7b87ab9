// A long random run of the window's commands, played twice: on the analysis state as the
// program paints it (only the head the picture draws is filtered; the writer filters the
// input on its own road; the arrays are completed before the test reads or writes them
// whole), and on a plain model of the paint that filters the whole wave through the
// stage-by-stage reference on every paint and keeps nothing. Every picture, every printed
// page, every written file and the state's values must agree bit for bit.
//
// The commands: loading coefficient files (the bundled ones and random ones), reading waves
// of other lengths, rates, depths and channel counts (made here, and the real files of
// tests/fixtures/wav), failing reads, switching displays, ranges and the sampling frequency,
// writing, printing, repaints, the command line's filtering, direct writes into the sample arrays
// and chart numbers, and, in a capped address space, running out of memory.

#include "AddressCap.h"
#include "AnalysisState.h"
#include "CascadeKernel.h"
#include "CascadeReference.h"
#include "CoefficientTable.h"
#include "PrintPage.h"
#include "RecordingSurface.h"
#include "ResponseChart.h"
#include "SampleBits.h"
#include "TestFiles.h"
#include "ViewPicture.h"
#include "WaveBuilder.h"
#include "WaveChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Sanitizers.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::BuildWave;
using test::CAddressCap;
using test::CScratchDir;
using test::Le16;
using test::Le32;
using test::ReadFileBytes;
using test::SameSample;
using test::WaveLayout;

// Far more than a paint, a print or a write takes beside the big arrays, and far less than
// one output array of a big wave.
constexpr std::uint64_t kHeadroom = 8u << 20;
// Big enough that one of its arrays (8 bytes a frame) exceeds the headroom.
constexpr int kBigFrames[] = {1200000, 1500000};

// ----- the plain model -----

// The paint as the window's own description has it: every paint computes the response and,
// with a wave read, filters the whole wave into the output pair, through the plain
// stage-by-stage reference. The pair is reused when its length fits, as FilterWave reuses
// it; otherwise a new pair is taken, and when that fails the old one stays. The model's
// state does the reading, the coefficient loading and the response (shared code, not what
// is compared here); its own output arrays are never used.
//
// The writer writes what the output pair holds after the last filtering: the input run
// through that filtering's stages and clip. In the window the two are the same; here, where
// the test also writes into the arrays directly, the model's writer filters the input as it
// is with the coefficients it kept, so that a direct write into the output does not reach
// the file and one into the input does, as on the program's road.
class CPlainView {
public:
    CAnalysisState state;
    CSampleArray outL;
    CSampleArray outR;
    bool outAlloc = false;
    bool current = false; // the pair is the filtering of the wave now read

    // The coefficients, stage count and depth of the last filtering.
    struct Filtering {
        double a0[kStageCount], a1[kStageCount], a2[kStageCount], b1[kStageCount], b2[kStageCount];
        int stages = 0;
        std::int16_t bits = 0;
    };
    Filtering filtered{};

    static void Swap(CAnalysisState& s, Filtering& f) {
        for (int k = 0; k < kStageCount; ++k) {
            std::swap(s.m_a0[k], f.a0[k]);
            std::swap(s.m_a1[k], f.a1[k]);
            std::swap(s.m_a2[k], f.a2[k]);
            std::swap(s.m_b1[k], f.b1[k]);
            std::swap(s.m_b2[k], f.b2[k]);
        }
        std::swap(s.m_nStages, f.stages);
        std::swap(s.m_nBitsPerSample, f.bits);
    }

    bool Filter() {
        const auto n = static_cast<std::size_t>(state.m_nSampleCount);
        const std::size_t size = n + kOutputMargin;
        if (!outAlloc || outL.size() != size || outR.size() != size) {
            CSampleArray l;
            CSampleArray r;
            if (!l.Allocate(size) || !r.Allocate(size)) {
                return false;
            }
            outL = std::move(l);
            outR = std::move(r);
            outAlloc = true;
            current = false;
        }
        CAddressCap::CSuspend uncapped(kHeadroom);
        const ReferenceOutput ref = FilterWaveReference(state);
        std::copy(ref.left.begin(), ref.left.end(), outL.data());
        std::copy(ref.right.begin(), ref.right.end(), outR.data());
        current = true;
        Filtering now{};
        Swap(state, now); // now: the state's; the state's are zero, and put back below
        filtered = now;
        Swap(state, now);
        return true;
    }

    void Paint(CDrawingSurface& dc) {
        if (state.m_bCoeffLoaded == 0) {
            for (int line = 0; line < 4; ++line) {
                dc.TextOut(50, 50 + 30 * line, kIntroLines[line]);
            }
            return;
        }
        state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
        if (state.m_bWaveLoaded != 0) {
            Filter();
        }
        switch (state.m_nDispMode) {
        case 0:
            DrawResponse(dc, 100, 60, state.m_gainDb, state.m_phaseRad, state);
            break;
        case 1:
            DrawCoefficients(dc, 60, 60, state);
            break;
        default:
            if (state.m_bWaveLoaded != 0) {
                dc.TextOut(280, 70, "Input Wave");
                DrawWave(dc, 80, 160, std::as_const(state).m_pInL.span(), state);
                dc.TextOut(280, 320, "Output Wave");
                DrawWave(dc, 80, 410, current ? outL.span() : std::span<const double>(), state);
            } else {
                dc.TextOut(50, 110, kReadWaveHint);
            }
            break;
        }
    }

    // The writer with its freshness rule: no filtering of this wave yet, it filters first.
    WriteStatus Write(const std::string& path) {
        if (state.m_bWaveLoaded != 1) {
            return WriteStatus::NothingToWrite;
        }
        if ((state.m_nChannels != 1 && state.m_nChannels != 2) ||
            (state.m_nBytesPerSample != 1 && state.m_nBytesPerSample != 2)) {
            return WriteStatus::Unsupported;
        }
        if (!current && !Filter()) {
            return WriteStatus::NothingToWrite;
        }
        CAddressCap::CSuspend uncapped(kHeadroom);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            return WriteStatus::CannotOpen;
        }
        Swap(state, filtered);
        const ReferenceOutput ref = FilterWaveReference(state);
        Swap(state, filtered);
        const std::string bytes = Encode(ref);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return out ? WriteStatus::Ok : WriteStatus::WriteFailed;
    }

private:
    static std::int32_t Truncated(double v) {
        if (std::isnan(v)) {
            return 0;
        }
        if (v >= 2147483647.0) {
            return INT32_MAX;
        }
        if (v <= -2147483648.0) {
            return INT32_MIN;
        }
        return static_cast<std::int32_t>(v);
    }

    // The canonical header with the fields as read, then the samples, frame by frame.
    std::string Encode(const ReferenceOutput& ref) const {
        const CAnalysisState& s = state;
        const auto frames = static_cast<std::uint32_t>(s.m_nSampleCount);
        const auto channels = static_cast<std::uint32_t>(s.m_nChannels);
        const auto width = static_cast<std::uint32_t>(s.m_nBytesPerSample);
        const std::uint32_t data = frames * channels * width;
        std::string b = "RIFF";
        b += Le32(36 + data);
        b += "WAVEfmt ";
        b += Le32(16);
        b += Le16(1);
        b += Le16(static_cast<std::uint16_t>(s.m_nChannels));
        b += Le32(static_cast<std::uint32_t>(s.m_nSamplesPerSec));
        b += Le32(static_cast<std::uint32_t>(s.m_nAvgBytesPerSec));
        b += Le16(static_cast<std::uint16_t>(s.m_nBlockAlign));
        b += Le16(static_cast<std::uint16_t>(s.m_nBitsPerSample));
        b += "data";
        b += Le32(data);
        for (std::uint32_t f = 0; f < frames; ++f) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                const auto v =
                    static_cast<std::uint32_t>(Truncated((c == 0 ? ref.left : ref.right)[f]));
                if (width == 2) {
                    b += Le16(static_cast<std::uint16_t>(v));
                } else {
                    b += static_cast<char>(static_cast<unsigned char>(v + 128u));
                }
            }
        }
        return b;
    }
};

// ----- the inputs -----

std::vector<std::string> FilesUnder(const fs::path& dir, const std::string& extension,
                                    std::uintmax_t largest) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == extension &&
            it->file_size() <= largest) {
            out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end()); // the same order every run, for a seed to replay
    return out;
}

// A WAV file's bytes: the layout chosen, samples of one of a few kinds.
std::string MakeWave(std::mt19937& rng, int frames, int channels, int bits, std::uint32_t rate,
                     bool cutShort) {
    WaveLayout l;
    l.channels = static_cast<std::uint16_t>(channels);
    l.rate = rate;
    l.bits = static_cast<std::uint16_t>(bits);
    const int full = bits == 8 ? 127 : 32767;
    const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
    std::uniform_int_distribution<int> noise(-full - 1, full);
    const double period = std::uniform_real_distribution<double>(3.0, 900.0)(rng);
    const int bytes = bits / 8;
    l.data.reserve(static_cast<std::size_t>(frames) * channels * bytes);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            int v = 0;
            switch (kind) {
            case 0:
                v = noise(rng);
                break;
            case 1:
                v = static_cast<int>(full * 0.8 * std::sin(6.283185307 * f / period + c));
                break;
            case 2: // full scale square: the clip at work
                v = (f / 7) % 2 == 0 ? full : -full - 1;
                break;
            case 3:
                v = 0;
                break;
            default:
                v = f % 97 == 0 ? full : 0;
                break;
            }
            if (bits == 16) {
                l.data += Le16(static_cast<std::uint16_t>(v));
            } else if (bits == 8) {
                l.data += static_cast<char>(static_cast<unsigned char>(v + 128));
            } else {
                l.data.append(static_cast<std::size_t>(bytes), '\x01');
            }
        }
    }
    if (cutShort && !l.data.empty()) {
        l.dataSize = static_cast<std::uint32_t>(l.data.size());
        l.data.resize(l.data.size() / 2); // the rest reads as silence
    }
    return BuildWave(l);
}

// A coefficient text: a stable biquad now and then, plain random numbers, and the odd value
// that sends the cascade to infinity or NaN.
std::string MakeCoefficients(std::mt19937& rng) {
    const int count = std::uniform_int_distribution<int>(1, 45)(rng);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < count; i += 5) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 6) {
            const double r = 0.5 + 0.49 * std::abs(unit(rng));
            const double angle = 3.0 * std::abs(unit(rng));
            text << 0.2 * unit(rng) << ' ' << 0.2 * unit(rng) << ' ' << 0.2 * unit(rng) << ' '
                 << -2.0 * r * std::cos(angle) << ' ' << r * r << '\n';
        } else if (kind < 9) {
            for (int k = 0; k < 5; ++k) {
                text << 2.0 * unit(rng) << ' ';
            }
            text << '\n';
        } else {
            text << "1e30 nan 2 inf -1\n";
        }
    }
    return text.str();
}

// ----- the run -----

struct Reached {
    int wholeReadsOwed = 0; // the writer, the command line or a look at the arrays found work owed
    int previousWaveOwed = 0;   // a read replaced the input of an output a paint left partial
    int repeatedPaints = 0;     // a paint with nothing changed since the last one
    int picturesOfOwedWave = 0; // a wave display drawn while the rest of the wave is owed
    int outOfMemory = 0;        // a capped command that failed for want of memory
};

class CSequence {
public:
    // `options`: how the state under test filters (the plain one filters stage by stage).
    CSequence(std::uint32_t seed, bool outOfMemory, const CascadeOptions& options = {})
        : m_rng(seed), m_outOfMemory(outOfMemory) {
        m_view.SetCascadeOptions(options);
        const fs::path source = test::SourceDir();
        m_coeffFiles = FilesUnder(source / "tests" / "fixtures" / "coeff", ".txt", 1 << 20);
        m_coeffFiles.push_back((source / "examples" / "coeff0.txt").string());
        m_waveFiles = FilesUnder(source / "tests" / "fixtures" / "wav", ".wav", 4 << 20);
        m_waveFiles.push_back((source / "examples" / "two-tones.wav").string());
        if (m_outOfMemory) {
            for (const int frames : kBigFrames) {
                m_bigWaves.push_back(m_dir.Write("big-" + std::to_string(frames) + ".wav",
                                                 MakeWave(m_rng, frames, 2, 16, 44100, false)));
            }
        }
    }

    // Runs the steps; the first disagreement ends the run and is returned ("" when none).
    std::string Run(int steps) {
        for (m_step = 0; m_step < steps && m_failure.empty(); ++m_step) {
            Step();
            if (m_failure.empty()) {
                CompareState(false);
            }
        }
        if (m_failure.empty()) {
            CompareState(true);
        }
        return m_failure;
    }

    const Reached& reached() const { return m_reached; }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    template <typename T> const T& OneOf(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(Pick(0, static_cast<int>(v.size()) - 1))];
    }

    void Log(const std::string& what) {
        m_log.push_back("step " + std::to_string(m_step) + ": " + what);
        if (m_log.size() > 25) {
            m_log.pop_front();
        }
    }

    void Fail(const std::string& what) {
        if (!m_failure.empty()) {
            return;
        }
        std::string s = what + "\nlast commands:\n";
        for (const std::string& l : m_log) {
            s += "  " + l + "\n";
        }
        m_failure = s;
    }

    // The same command on both, the program's state first.
    void Both(const std::function<void(CAnalysisState&)>& f) {
        f(m_view);
        f(m_plain.state);
    }

    bool WaveLoaded() const { return m_view.m_bWaveLoaded == 1; }

    void Step() {
        const int c = Pick(0, 99);
        if (c < 18) {
            Paint(Pick(1, 3));
            return;
        }
        if (c < 22) {
            Print();
            return;
        }
        if (c < 30) {
            LoadCoefficients();
        } else if (c < 40) {
            ReadGeneratedWave();
        } else if (c < 44) {
            ReadWaveFile(OneOf(m_waveFiles));
        } else if (c < 45) {
            ReadWaveFile((m_dir.Path() / "missing.wav").string());
        } else if (c < 55) {
            SwitchDisplay();
        } else if (c < 58) {
            ChangeRange();
        } else if (c < 61) {
            ChangeFs();
        } else if (c < 68) {
            Write();
        } else if (c < 69) {
            WriteToMissingFolder();
        } else if (c < 72) {
            CommandLineFilter();
        } else if (c < 76) {
            LookAtTheArrays();
        } else if (c < 79) {
            WriteIntoInput();
        } else if (c < 82) {
            WriteIntoOutput();
        } else if (c < 84) {
            ChangeChartNumbers();
        } else if (c < 87) {
            ChangeStageCount();
        } else if (c < 88) {
            ChangeBitDepth();
        } else if (c < 89) {
            AllocateOutput();
        } else if (c < 91) {
            // Between a read and the next repaint the output is still the previous wave's.
            ReadGeneratedWave();
            Chance(0.5) ? LookAtTheArrays() : WriteIntoOutput();
        } else if (m_outOfMemory && c < 97) {
            OutOfMemory();
        } else {
            Paint(1);
            return;
        }
        // Every command asks for a repaint; most of the time it comes before the next one.
        if (Chance(0.6)) {
            Paint(1);
        }
    }

    void Paint(int times) {
        for (int i = 0; i < times && m_failure.empty(); ++i) {
            Log("paint");
            if (m_lastWasPaint) {
                ++m_reached.repeatedPaints;
            }
            CRecordingSurface mine;
            PaintAnalysisView(mine, m_view);
            CRecordingSurface plain;
            m_plain.Paint(plain);
            if (!m_view.OutputComplete() && m_view.m_nDispMode != 0 && m_view.m_nDispMode != 1) {
                ++m_reached.picturesOfOwedWave;
            }
            ComparePictures(mine, plain, "the paint");
            m_lastWasPaint = true;
        }
    }

    void Print() {
        Log("print");
        CRecordingSurface mine;
        DrawPrintPage(mine, [&](CDrawingSurface& page) { PaintAnalysisView(page, m_view); });
        CRecordingSurface plain;
        DrawPrintPage(plain, [&](CDrawingSurface& page) { m_plain.Paint(page); });
        ComparePictures(mine, plain, "the printed page");
        m_lastWasPaint = true;
    }

    void ComparePictures(const CRecordingSurface& mine, const CRecordingSurface& plain,
                         const char* what) {
        if (mine.Calls().size() != plain.Calls().size()) {
            Fail(std::string(what) + ": " + std::to_string(mine.Calls().size()) +
                 " operations, the plain paint drew " + std::to_string(plain.Calls().size()));
            return;
        }
        for (std::size_t i = 0; i < mine.Calls().size(); ++i) {
            const std::string a = mine.Calls()[i].ToString();
            const std::string b = plain.Calls()[i].ToString();
            if (a != b) {
                std::string message = what;
                message += ": operation " + std::to_string(i) + " is ";
                message += a;
                message += ", the plain paint drew ";
                message += b;
                Fail(message);
                return;
            }
        }
        if (mine.Dump() != plain.Dump()) {
            Fail(std::string(what) + " differs from the plain paint");
        }
    }

    // A whole read of the output is about to happen: note whether a paint left only the
    // head filled.
    void NoteWholeRead() {
        if (!m_view.OutputComplete()) {
            ++m_reached.wholeReadsOwed;
        }
    }

    void CommandDone() { m_lastWasPaint = false; }

    void LoadCoefficients() {
        CommandDone();
        std::string path;
        if (Chance(0.5)) {
            path = OneOf(m_coeffFiles);
        } else if (Chance(0.9)) {
            path = m_dir.Write("coeff-" + std::to_string(m_step) + ".txt", MakeCoefficients(m_rng));
        } else {
            path = (m_dir.Path() / "no-such-coeff.txt").string(); // silent: nothing changes
        }
        Log("load coefficients " + path);
        Both([&](CAnalysisState& s) {
            static_cast<void>(s.LoadCoefficients(path));
            s.m_bCoeffLoaded = 1;
        });
    }

    int RandomFrames() {
        static const int kEdges[] = {0, 1, 2, 3, 4, 498, 499, 500, 501, 502, 999, 1000, 1001};
        const int kind = Pick(0, 9);
        if (kind < 3) {
            return kEdges[Pick(0, static_cast<int>(std::size(kEdges)) - 1)];
        }
        if (kind < 6) {
            return Pick(5, 3000);
        }
        if (kind < 9) {
            return Pick(3000, 40000);
        }
        return Pick(40000, 150000);
    }

    void ReadGeneratedWave() {
        static const std::uint32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 1};
        const int frames = RandomFrames();
        const int channels = Pick(1, 2);
        const int bits = Chance(0.05) ? 24 : (Chance(0.5) ? 16 : 8);
        const std::uint32_t rate = kRates[Pick(0, static_cast<int>(std::size(kRates)) - 1)];
        const std::string name = "wave-" + std::to_string(m_step) + ".wav";
        const std::string path =
            m_dir.Write(name, MakeWave(m_rng, frames, channels, bits, rate, Chance(0.1)));
        ReadWaveFile(path, std::to_string(frames) + " frames, " + std::to_string(channels) +
                               " ch, " + std::to_string(bits) + " bit, " + std::to_string(rate) +
                               " Hz");
        fs::remove(path);
    }

    void ReadWaveFile(const std::string& path, const std::string& what = {}) {
        CommandDone();
        Log("read " + (what.empty() ? path : what));
        const bool headOnly = !m_view.OutputComplete();
        const WaveReadResult mine = m_view.ReadWave(path);
        if (headOnly && mine.Ok()) {
            ++m_reached.previousWaveOwed; // the read completed it from the input it replaced
        }
        const WaveReadResult plain = m_plain.state.ReadWave(path);
        if (plain.Ok()) {
            m_plain.current = false;
        }
        if (mine.status != plain.status) {
            Fail("the read gave " + mine.message + ", the plain model " + plain.message);
        }
    }

    void SwitchDisplay() {
        CommandDone();
        static const int kModes[] = {0, 1, 2, 2, 2, 3, -1};
        const int mode = kModes[Pick(0, static_cast<int>(std::size(kModes)) - 1)];
        Log("display " + std::to_string(mode));
        Both([&](CAnalysisState& s) { s.m_nDispMode = mode; });
    }

    void ChangeRange() {
        CommandDone();
        const double range = Chance(0.2) ? 0.0 : Pick(1, 200);
        const double offset = Pick(-50, 50);
        const double coeff = Pick(-5, 5);
        Log("range " + std::to_string(range) + " " + std::to_string(offset));
        Both([&](CAnalysisState& s) {
            s.m_gainRange = range;
            s.m_gainOffset = offset;
            s.m_coeffRange = coeff;
        });
    }

    void ChangeFs() {
        CommandDone();
        static const double kFs[] = {8000.0, 22050.0, 44100.0, 0.0, 1e-3, 123456.789};
        const double fs = kFs[Pick(0, static_cast<int>(std::size(kFs)) - 1)];
        Log("fs " + std::to_string(fs));
        Both([&](CAnalysisState& s) {
            s.m_fs = fs;
            s.m_fMax = s.m_fs / 2.0;
        });
    }

    void Write() {
        CommandDone();
        const std::string name = std::to_string(m_step) + ".wav";
        const std::string mine = (m_dir.Path() / ("view-" + name)).string();
        const std::string plain = (m_dir.Path() / ("plain-" + name)).string();
        Log("write");
        NoteWholeRead();
        const WaveWriteResult r = m_view.WriteWave(mine);
        const WriteStatus p = m_plain.Write(plain);
        if (r.status != p) {
            Fail("the write gave '" + r.message + "', the plain model status " +
                 std::to_string(static_cast<int>(p)));
            return;
        }
        if (fs::exists(mine) != fs::exists(plain)) {
            Fail("one write left a file, the other none");
        } else if (fs::exists(mine) && ReadFileBytes(mine) != ReadFileBytes(plain)) {
            Fail("the written file differs from the plain model's");
        }
        fs::remove(mine);
        fs::remove(plain);
    }

    void WriteToMissingFolder() {
        CommandDone();
        const std::string path = (m_dir.Path() / "no-folder" / "out.wav").string();
        Log("write to a missing folder");
        NoteWholeRead();
        const WriteStatus r = m_view.WriteWave(path).status;
        const WriteStatus p = m_plain.Write(path);
        if (r != p) {
            Fail("writing to a missing folder: " + std::to_string(static_cast<int>(r)) +
                 ", the plain model " + std::to_string(static_cast<int>(p)));
        }
    }

    void CommandLineFilter() {
        CommandDone();
        if (!WaveLoaded()) {
            return;
        }
        Log("filter as the command line does");
        NoteWholeRead();
        const bool mine = m_view.FilterWave();
        const bool plain = m_plain.Filter();
        if (mine != plain) {
            Fail("FilterWave returned " + std::to_string(mine) + ", the plain model " +
                 std::to_string(plain));
        }
    }

    void LookAtTheArrays() {
        CommandDone();
        Log("look at the arrays");
        NoteWholeRead();
        CompareState(true);
    }

    void WriteIntoInput() {
        CommandDone();
        if (m_view.m_bInAlloc != 1 || m_view.m_pInL.size() == 0) {
            return;
        }
        const auto k =
            static_cast<std::size_t>(Pick(0, static_cast<int>(m_view.m_pInL.size()) - 1));
        const double v = Pick(-40000, 40000);
        const bool second = Chance(0.3);
        Log("input[" + std::to_string(k) + "] = " + std::to_string(v));
        // The output stays the filtering of the input as it was only when it is whole.
        m_view.CompleteOutput();
        Both([&](CAnalysisState& s) { (second ? s.m_pInR : s.m_pInL)[k] = v; });
    }

    void WriteIntoOutput() {
        CommandDone();
        if (!m_plain.outAlloc) {
            return;
        }
        const auto k = static_cast<std::size_t>(Pick(0, static_cast<int>(m_plain.outL.size()) - 1));
        const double v = Chance(0.1) ? std::nan("") : Pick(-40000, 40000);
        const bool second = Chance(0.3);
        Log("output[" + std::to_string(k) + "] = " + std::to_string(v));
        NoteWholeRead();
        m_view.CompleteOutput();
        (second ? m_view.m_pOutR : m_view.m_pOutL)[k] = v;
        (second ? m_plain.outR : m_plain.outL)[k] = v;
    }

    void ChangeChartNumbers() {
        CommandDone();
        static const int kStart[] = {0, 0, 0, 10, 50, 99, 100, 150, -20};
        static const int kPoints[] = {500, 500, 500, 0, 1, 2, 3, 1200};
        static const int kStep[] = {1, 1, 1, 2, 0, -1};
        const int start = kStart[Pick(0, static_cast<int>(std::size(kStart)) - 1)];
        const int points = kPoints[Pick(0, static_cast<int>(std::size(kPoints)) - 1)];
        const int step = kStep[Pick(0, static_cast<int>(std::size(kStep)) - 1)];
        Log("chart start " + std::to_string(start) + "%, " + std::to_string(points) +
            " points, step " + std::to_string(step));
        Both([&](CAnalysisState& s) {
            s.m_nWaveStartPct = start;
            s.m_nWavePoints = points;
            s.m_nWaveStep = step;
        });
    }

    void ChangeStageCount() {
        CommandDone();
        const int stages = Pick(0, kStageCount);
        Log("stages " + std::to_string(stages));
        Both([&](CAnalysisState& s) { s.m_nStages = stages; });
    }

    void ChangeBitDepth() {
        CommandDone();
        const int bits = Chance(0.5) ? 8 : 16;
        Log("bits " + std::to_string(bits));
        Both([&](CAnalysisState& s) { s.m_nBitsPerSample = static_cast<std::int16_t>(bits); });
    }

    void AllocateOutput() {
        CommandDone();
        if (m_view.m_nSampleCount < 0) {
            return;
        }
        Log("AllocOutput");
        const bool mine = m_view.AllocOutput();
        CSampleArray l;
        CSampleArray r;
        const std::size_t size =
            static_cast<std::size_t>(m_plain.state.m_nSampleCount) + kOutputMargin;
        const bool plain = l.Allocate(size) && r.Allocate(size);
        if (plain) {
            m_plain.outL = std::move(l);
            m_plain.outR = std::move(r);
            m_plain.outAlloc = true;
            m_plain.current = false;
        }
        if (mine != plain) {
            Fail("AllocOutput disagrees");
        }
    }

    // A big wave, then one command with hardly any memory to spare, on each side in turn.
    void OutOfMemory() {
        CommandDone();
        if (!WaveLoaded() || m_view.m_nSampleCount < kBigFrames[0] || Chance(0.3)) {
            ReadWaveFile(OneOf(m_bigWaves), "a big wave");
            if (Chance(0.4)) {
                Paint(1); // its output pair, taken while there is memory
            }
        }
        if (Chance(0.5)) {
            // New coefficients: the capped paint must filter again, in the pair it has.
            LoadCoefficients();
        }
        const int kind = Pick(0, 4);
        static const char* const kNames[] = {"paint", "print", "write", "filter", "read"};
        Log(std::string("capped ") + kNames[kind]);
        const std::string other = OneOf(m_bigWaves);
        CRecordingSurface mine;
        CRecordingSurface plain;
        const std::string minePath = (m_dir.Path() / "capped-view.wav").string();
        const std::string plainPath = (m_dir.Path() / "capped-plain.wav").string();
        int mineResult = 0;
        int plainResult = 0;
        if (kind == 2 || kind == 3) {
            NoteWholeRead();
        }

        CAddressCap::Set(kHeadroom);
        switch (kind) {
        case 0:
            PaintAnalysisView(mine, m_view);
            break;
        case 1:
            DrawPrintPage(mine, [&](CDrawingSurface& page) { PaintAnalysisView(page, m_view); });
            break;
        case 2:
            mineResult = static_cast<int>(m_view.WriteWave(minePath).status);
            break;
        case 3:
            mineResult = m_view.FilterWave() ? 1 : 0;
            break;
        default:
            mineResult = static_cast<int>(m_view.ReadWave(other).status);
            break;
        }
        CAddressCap::Lift();

        CAddressCap::Set(kHeadroom);
        switch (kind) {
        case 0:
            m_plain.Paint(plain);
            break;
        case 1:
            DrawPrintPage(plain, [&](CDrawingSurface& page) { m_plain.Paint(page); });
            break;
        case 2:
            plainResult = static_cast<int>(m_plain.Write(plainPath));
            break;
        case 3:
            plainResult = m_plain.Filter() ? 1 : 0;
            break;
        default: {
            const WaveReadResult r = m_plain.state.ReadWave(other);
            if (r.Ok()) {
                m_plain.current = false;
            }
            plainResult = static_cast<int>(r.status);
            break;
        }
        }
        CAddressCap::Lift();

        const bool failed =
            (kind <= 1 && !m_view.HasCurrentOutput()) ||
            (kind == 2 && mineResult == static_cast<int>(WriteStatus::NothingToWrite)) ||
            (kind == 3 && mineResult == 0) ||
            (kind == 4 && mineResult == static_cast<int>(WaveStatus::OutOfMemory));
        if (failed) {
            ++m_reached.outOfMemory;
        }
        ComparePictures(mine, plain, "the capped picture");
        if (mineResult != plainResult) {
            Fail("capped: " + std::to_string(mineResult) + ", the plain model " +
                 std::to_string(plainResult));
        }
        if (kind == 2 && fs::exists(minePath) &&
            (!fs::exists(plainPath) || ReadFileBytes(minePath) != ReadFileBytes(plainPath))) {
            Fail("the capped write differs from the plain model's");
        }
        fs::remove(minePath);
        fs::remove(plainPath);
    }

    // The state's values against the model's. `whole` also reads every sample of the four
    // arrays, completed first where a paint filled only the head.
    void CompareState(bool whole) {
        if (whole) {
            m_view.CompleteOutput();
        }
        const CAnalysisState& a = m_view;
        const CAnalysisState& b = m_plain.state;
        const auto same = [&](bool ok, const char* what) {
            if (!ok) {
                Fail(std::string("the state differs: ") + what);
            }
            return ok;
        };
        same(a.m_bOutAlloc == (m_plain.outAlloc ? 1 : 0), "m_bOutAlloc");
        same(a.HasCurrentOutput() == m_plain.current, "whether the output is this wave's");
        same(a.m_pOutL.size() == m_plain.outL.size() && a.m_pOutR.size() == m_plain.outR.size(),
             "the output's length");
        same(a.m_pOutL.Allocated() == m_plain.outL.Allocated(), "the output's allocation");
        same(a.m_bInAlloc == b.m_bInAlloc && a.m_bWaveLoaded == b.m_bWaveLoaded &&
                 a.m_bCoeffLoaded == b.m_bCoeffLoaded,
             "the flags");
        same(a.m_nSampleCount == b.m_nSampleCount && a.m_nChannels == b.m_nChannels &&
                 a.m_nSamplesPerSec == b.m_nSamplesPerSec &&
                 a.m_nBitsPerSample == b.m_nBitsPerSample && a.m_nDataSize == b.m_nDataSize &&
                 a.m_nBlockAlign == b.m_nBlockAlign && a.m_nBytesPerSample == b.m_nBytesPerSample &&
                 a.m_nAvgBytesPerSec == b.m_nAvgBytesPerSec,
             "the header fields");
        same(a.m_nWaveAmp == b.m_nWaveAmp && a.m_nWaveStartPct == b.m_nWaveStartPct &&
                 a.m_nWavePoints == b.m_nWavePoints && a.m_nWaveStep == b.m_nWaveStep &&
                 a.m_nDispMode == b.m_nDispMode && a.m_nStages == b.m_nStages,
             "the chart numbers, display or stage count");
        same(SameSample(a.m_fs, b.m_fs) && SameSample(a.m_fMax, b.m_fMax) &&
                 SameSample(a.m_gainRange, b.m_gainRange) &&
                 SameSample(a.m_gainOffset, b.m_gainOffset),
             "the frequencies or ranges");
        if (!whole || !m_failure.empty()) {
            return;
        }
        for (int j = 0; j < kResponseCapacity; ++j) {
            if (!SameSample(a.m_gainDb[j], b.m_gainDb[j]) ||
                !SameSample(a.m_phaseRad[j], b.m_phaseRad[j])) {
                Fail("the response differs at point " + std::to_string(j));
                return;
            }
        }
        const auto sameArray = [&](const CSampleArray& x, const CSampleArray& y, const char* what) {
            if (x.size() != y.size()) {
                Fail(std::string(what) + ": lengths differ");
                return;
            }
            for (std::size_t k = 0; k < x.size(); ++k) {
                if (!SameSample(x[k], y[k])) {
                    Fail(std::string(what) + " differs at " + std::to_string(k) + ": " +
                         std::to_string(x[k]) + ", the plain model " + std::to_string(y[k]));
                    return;
                }
            }
        };
        sameArray(a.m_pInL, b.m_pInL, "m_pInL");
        sameArray(a.m_pInR, b.m_pInR, "m_pInR");
        sameArray(a.m_pOutL, m_plain.outL, "m_pOutL");
        sameArray(a.m_pOutR, m_plain.outR, "m_pOutR");
    }

    std::mt19937 m_rng;
    bool m_outOfMemory;
    CScratchDir m_dir;
    std::vector<std::string> m_coeffFiles;
    std::vector<std::string> m_waveFiles;
    std::vector<std::string> m_bigWaves;
    CAnalysisState m_view;
    CPlainView m_plain;
    std::deque<std::string> m_log;
    std::string m_failure;
    int m_step = 0;
    bool m_lastWasPaint = false;
    Reached m_reached;
};

// What a run must have gone through to prove anything: else the sequence is too short or
// its commands too rarely reach the owed states. The shorter run in a capped address space
// is there for running out of memory; the long runs see the rest.
std::string Unreached(const Reached& r, bool outOfMemory) {
    std::string s;
    if (r.wholeReadsOwed == 0) {
        s += " no whole read found work owed;";
    }
    if (!outOfMemory && r.previousWaveOwed == 0) {
        s += " no whole read found the previous wave's work owed;";
    }
    if (r.repeatedPaints == 0) {
        s += " no paint repeated an unchanged one;";
    }
    if (r.picturesOfOwedWave == 0) {
        s += " no wave display was drawn with the wave owed;";
    }
    if (outOfMemory && r.outOfMemory == 0) {
        s += " no capped command ran out of memory;";
    }
    return s;
}

class PaintSequence : public ::testing::TestWithParam<std::optional<CascadePath>> {
protected:
    void SetUp() override {
        if (GetParam() && !CascadePathSupported(*GetParam())) {
            GTEST_SKIP() << "this machine cannot run the path";
        }
    }
};

TEST_P(PaintSequence, EveryPictureFileAndArrayIsTheWholeFilteringsOfEveryPaint) {
#ifdef KESTRIN_ASAN
    constexpr int kSteps = 250; // the sanitizer's build is many times slower
#else
    constexpr int kSteps = 900;
#endif
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::optional<CascadePath> taken;
        CSequence run(seed + (GetParam() ? 100u : 0u), false, {GetParam(), &taken});
        const std::string failure = run.Run(kSteps);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(Unreached(run.reached(), false), "");
        EXPECT_EQ(taken, GetParam().value_or(SelectedCascadePath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PaintSequence,
                         ::testing::Values(std::nullopt, std::optional(CascadePath::Scalar)),
                         [](const auto& info) {
                             return std::string(info.param ? "portable" : "automatic");
                         });

#ifndef KESTRIN_NO_ADDRESS_CAP

// The allocator's arenas, as malloc_info lists them.
int ArenaCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) {
        return -1;
    }
    malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos;
         at = info.find("<heap nr=", at + 1)) {
        ++count;
    }
    return count;
}

int RunOutOfMemory() {
    // Every large block straight from the system and straight back: else the allocator
    // keeps freed blocks mapped and hands them to whichever side asks next, and the cap
    // would not be the same for the two sides.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // And one arena for every thread. The kernel's second thread otherwise gets an arena
    // of its own, whose heap reserves 64 MiB of address space that counts as in use but is
    // mostly untouched; when a capped allocation fails in the main arena the allocator
    // retries in that one and grows into the reserve, so whichever side ran out of memory
    // first would take room the other side never gets.
    mallopt(M_ARENA_MAX, 1);
    CSequence run(7, true);
    const std::string failure = run.Run(260);
    const std::string unreached = Unreached(run.reached(), true);
    if (!failure.empty() || !unreached.empty()) {
        std::fprintf(stderr, "%s%s\n", failure.c_str(), unreached.c_str());
        return 1;
    }
    if (const int arenas = ArenaCount(); arenas != 1) {
        std::fprintf(stderr, "%d arenas: the caps were not alike for both sides\n", arenas);
        return 1;
    }
    return 0;
}

TEST(PaintSequenceOutOfMemory, FailedAllocationsLeaveTheSameStateAsThePlainPaint) {
    // A fresh process, with no arena left by the threads of other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunOutOfMemory()), ::testing::ExitedWithCode(0), "");
}

#else

TEST(PaintSequenceOutOfMemory, FailedAllocationsLeaveTheSameStateAsThePlainPaint) {
    GTEST_SKIP() << "the sanitizer reserves address space that a cap would break";
}

#endif

} // namespace
} // namespace kestrin
