// The streaming road against the window's: every real wave file (tests/fixtures/wav and the
// shared corpus) and built layouts, read through the window's ReadWave, FilterWave and
// WriteWave on one side and through CWaveFilterStream on the other, from a file, from a pipe
// and into sinks that can and cannot patch, in blocks of many sizes. The bytes must agree.

#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "PipeSink.h"
#include "TestFiles.h"
#include "WaveBuilder.h"
#include "WaveFilterStream.h"
#include "WaveHeader.h"
#include "WaveIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::BuildWave;
using test::Chunk;
using test::Le32;
using test::ReadFileBytes;
using test::SourceDir;
using test::WaveLayout;

using test::CPipeSink;

std::vector<fs::path> WaveFiles() {
    std::vector<fs::path> files;
    for (const fs::path& root :
         {SourceDir() / "tests" / "fixtures" / "wav", fs::path(KESTRIN_MORE_WAV_FILES)}) {
        if (root.empty() || !fs::exists(root)) {
            continue;
        }
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (e.is_regular_file() && e.path().extension() == ".wav") {
                files.push_back(e.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The window's road: read, one repaint's filtering, write; the bytes or the message.
struct Road {
    bool ok = false;
    std::string bytes;   // the written file
    std::string message; // why not
};

Road WindowRoad(const std::string& wave, const CAnalysisState& coeffs) {
    CAnalysisState s;
    std::copy_n(coeffs.m_a0, kStageCount, s.m_a0);
    std::copy_n(coeffs.m_a1, kStageCount, s.m_a1);
    std::copy_n(coeffs.m_a2, kStageCount, s.m_a2);
    std::copy_n(coeffs.m_b1, kStageCount, s.m_b1);
    std::copy_n(coeffs.m_b2, kStageCount, s.m_b2);
    s.m_nStages = coeffs.m_nStages;
    CMemoryByteSource src(wave);
    Road road;
    if (const WaveReadResult r = s.ReadWave(src, "in.wav"); !r.Ok()) {
        road.message = r.message;
        return road;
    }
    EXPECT_TRUE(s.FilterWave());
    CMemoryByteSink sink;
    EXPECT_TRUE(s.WriteWave(sink, "out.wav").Ok());
    road.ok = true;
    road.bytes = sink.Bytes();
    return road;
}

template <class Sink>
Road StreamRoad(CByteSource& src, const CascadeCoefficients& cascade, std::size_t block) {
    CWaveFilterStream stream(block);
    Road road;
    if (const WaveReadResult r = stream.Open(src, "in.wav"); !r.Ok()) {
        road.message = r.message;
        return road;
    }
    Sink sink;
    const WaveStreamResult r = stream.Run(cascade, sink, "out.wav");
    road.ok = r.ok;
    road.message = r.message;
    road.bytes = sink.Bytes();
    return road;
}

// Into a sink that cannot patch: the window's bytes while the output fits the hold;
// beyond, the same samples under the streaming placeholder.
void ExpectPipeBytes(const Road& window, const Road& piped) {
    ASSERT_EQ(piped.ok, window.ok) << piped.message;
    if (!window.ok) {
        EXPECT_EQ(piped.message, window.message);
        return;
    }
    ASSERT_EQ(piped.bytes.size(), window.bytes.size());
    if (window.bytes.size() - 44 < CWaveFilterStream::kHoldBytes) {
        EXPECT_EQ(piped.bytes, window.bytes);
        return;
    }
    EXPECT_EQ(piped.bytes.compare(44, std::string::npos, window.bytes, 44), 0);
    EXPECT_EQ(piped.bytes.substr(40, 4), Le32(kStreamingDataSize));
    EXPECT_EQ(piped.bytes.substr(4, 4), Le32(kStreamingDataSize + 36));
}

void ExpectSameRoads(const std::string& wave, const CAnalysisState& coeffs, std::size_t block) {
    const Road window = WindowRoad(wave, coeffs);
    const CascadeCoefficients cascade = coeffs.Cascade();
    {
        SCOPED_TRACE("from a sized source");
        CMemoryByteSource src(wave);
        const Road r = StreamRoad<CMemoryByteSink>(src, cascade, block);
        ASSERT_EQ(r.ok, window.ok) << r.message << " / " << window.message;
        EXPECT_EQ(r.message, window.message);
        EXPECT_TRUE(r.bytes == window.bytes);
    }
    {
        SCOPED_TRACE("from a pipe into a sink that patches");
        CMemoryPipeSource src(wave);
        const Road r = StreamRoad<CMemoryByteSink>(src, cascade, block);
        ASSERT_EQ(r.ok, window.ok) << r.message << " / " << window.message;
        EXPECT_EQ(r.message, window.message);
        EXPECT_TRUE(r.bytes == window.bytes);
    }
    {
        SCOPED_TRACE("from a pipe into a pipe");
        CMemoryPipeSource src(wave);
        ExpectPipeBytes(window, StreamRoad<CPipeSink>(src, cascade, block));
    }
}

// Cascades of the coefficient fixtures: a low-pass, a band-pass of 6 stages, a high-pass
// of 8, and one loud enough to clip.
std::vector<std::string> CoefficientTexts() {
    std::vector<std::string> texts;
    for (const char* name :
         {"butterworth-lowpass.txt", "chebyshev-bandpass-6.txt", "elliptic-highpass-8.txt"}) {
        texts.push_back(
            ReadFileBytes((SourceDir() / "tests" / "fixtures" / "coeff" / name).string()));
    }
    texts.emplace_back("3.5 -1.2 0.4 -0.3 0.2\n2 0 0 0.1 0\n");
    return texts;
}

class WaveStreamBlocks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WaveStreamBlocks, EveryRealFileGivesTheWindowsBytes) {
    const std::vector<fs::path> files = WaveFiles();
    ASSERT_GT(files.size(), 100u);
    const std::vector<std::string> coeffTexts = CoefficientTexts();
    std::size_t i = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string wave = ReadFileBytes(file.string());
        CAnalysisState coeffs;
        CMemoryByteSource text(coeffTexts[i++ % coeffTexts.size()]);
        ASSERT_TRUE(coeffs.LoadCoefficients(text, "coeff.txt").Ok());
        ExpectSameRoads(wave, coeffs, GetParam());
    }
}

// The layouts the window's reader treats each in its own way, built exactly.
struct DataSizeCase {
    const char* name;
    std::uint16_t channels;
    std::uint16_t bits;
    std::size_t bytes;                     // of data held
    std::optional<std::uint32_t> declared; // default: what is held
    std::string after;

    // Whether the wave holds more data than a stream into a pipe holds back before its
    // header: megabytes, slow in blocks of a few frames.
    bool BeyondTheHold() const { return bytes >= CWaveFilterStream::kHoldBytes; }
};

const std::vector<DataSizeCase>& DataSizeCases() {
    static const std::vector<DataSizeCase> cases = {
        {"mono 16-bit", 1, 16, 20000, std::nullopt, ""},
        {"stereo 16-bit", 2, 16, 40000, std::nullopt, ""},
        {"mono 8-bit", 1, 8, 9999, std::nullopt, ""},
        {"stereo 8-bit, a partial frame", 2, 8, 10001, std::nullopt, ""},
        {"stereo 16-bit, a partial frame of one sample", 2, 16, 40002, std::nullopt, ""},
        {"stereo 16-bit, a partial frame of three bytes", 2, 16, 40003, std::nullopt, ""},
        {"cut short: a silent tail", 2, 16, 30000, 50000, ""},
        {"cut short inside a frame", 2, 16, 30002, 50000, ""},
        {"cut short, 8-bit mono", 1, 8, 7001, 14000, ""},
        {"streaming placeholder", 2, 16, 30002, kStreamingDataSize, ""},
        {"0xFFFFFFFF", 1, 16, 12345, 0xFFFFFFFFu, ""},
        {"more than twice what is held", 1, 16, 1000, 2001, ""},
        {"exactly twice what is held", 1, 16, 1000, 2000, ""},
        {"declared less than held, a chunk after", 2, 16, 40000, 20002, Chunk("LIST", "abcd")},
        {"empty data", 2, 16, 0, std::nullopt, ""},
        {"longer than the hold, stereo", 2, 16, 3 * CWaveFilterStream::kHoldBytes, std::nullopt,
         ""},
        {"longer than the hold, cut short", 1, 16, 2 * CWaveFilterStream::kHoldBytes,
         static_cast<std::uint32_t>(3 * CWaveFilterStream::kHoldBytes), ""},
        {"longer than the hold, to the end", 2, 8, 2 * CWaveFilterStream::kHoldBytes + 1,
         kStreamingDataSize, ""},
    };
    return cases;
}

// Every case's wave, built once per process: the noise is drawn in the table's order from
// one seed, whichever cases a test then runs.
const std::vector<std::string>& DataSizeWaves() {
    static const std::vector<std::string> waves = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> sample(-32768, 32767);
        std::vector<std::string> built;
        for (const DataSizeCase& c : DataSizeCases()) {
            std::string noise(c.bytes, '\0');
            for (char& b : noise) {
                b = static_cast<char>(sample(rng) & 0xFF);
            }
            WaveLayout layout;
            layout.channels = c.channels;
            layout.bits = c.bits;
            layout.data = std::move(noise);
            layout.dataSize = c.declared;
            layout.afterData = c.after;
            built.push_back(BuildWave(layout));
        }
        return built;
    }();
    return waves;
}

void ExpectDataSizeCase(std::size_t i, std::size_t block) {
    SCOPED_TRACE(DataSizeCases()[i].name);
    for (const std::string& text : CoefficientTexts()) {
        CAnalysisState coeffs;
        CMemoryByteSource src(text);
        ASSERT_TRUE(coeffs.LoadCoefficients(src, "coeff.txt").Ok());
        ExpectSameRoads(DataSizeWaves()[i], coeffs, block);
    }
}

// The layouts longer than the hold each run as a test of their own (below), megabytes in
// blocks down to one frame, side by side; these are their names.
const char* const kBeyondTheHold[] = {"longer than the hold, stereo",
                                      "longer than the hold, cut short",
                                      "longer than the hold, to the end"};

TEST_P(WaveStreamBlocks, EveryDataSizeRuleGivesTheWindowsBytes) {
    std::vector<std::string> beyond;
    for (std::size_t i = 0; i < DataSizeCases().size(); ++i) {
        if (DataSizeCases()[i].BeyondTheHold()) {
            beyond.emplace_back(DataSizeCases()[i].name);
        } else {
            ExpectDataSizeCase(i, GetParam());
        }
    }
    EXPECT_EQ(beyond,
              std::vector<std::string>(std::begin(kBeyondTheHold), std::end(kBeyondTheHold)))
        << "a layout beyond the hold without its test";
}

void ExpectDataSizeCaseNamed(const std::string& name, std::size_t block) {
    for (std::size_t i = 0; i < DataSizeCases().size(); ++i) {
        if (DataSizeCases()[i].name == name) {
            ASSERT_TRUE(DataSizeCases()[i].BeyondTheHold());
            ExpectDataSizeCase(i, block);
            return;
        }
    }
    ADD_FAILURE() << "no layout " << name;
}

TEST_P(WaveStreamBlocks, BeyondTheHoldStereoGivesTheWindowsBytes) {
    ExpectDataSizeCaseNamed(kBeyondTheHold[0], GetParam());
}

TEST_P(WaveStreamBlocks, BeyondTheHoldCutShortGivesTheWindowsBytes) {
    ExpectDataSizeCaseNamed(kBeyondTheHold[1], GetParam());
}

TEST_P(WaveStreamBlocks, BeyondTheHoldToTheEndGivesTheWindowsBytes) {
    ExpectDataSizeCaseNamed(kBeyondTheHold[2], GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WaveStreamBlocks,
                         ::testing::Values(std::size_t{1}, std::size_t{2}, std::size_t{3},
                                           std::size_t{7}, std::size_t{64}, std::size_t{1000},
                                           std::size_t{4097},
                                           CWaveFilterStream::kDefaultBlockFrames));

// Blocks of sizes drawn at random, against the whole run of the window.
TEST(WaveStream, RandomBlockSizesGiveTheWholeRunsBytes) {
    std::mt19937 rng(12);
    const std::vector<fs::path> files = WaveFiles();
    ASSERT_FALSE(files.empty());
    const std::vector<std::string> coeffTexts = CoefficientTexts();
    for (int round = 0; round < 40; ++round) {
        const fs::path& file = files[rng() % files.size()];
        const std::size_t block = 1 + rng() % 5000;
        SCOPED_TRACE(file.string() + ", blocks of " + std::to_string(block));
        CAnalysisState coeffs;
        CMemoryByteSource text(coeffTexts[rng() % coeffTexts.size()]);
        ASSERT_TRUE(coeffs.LoadCoefficients(text, "coeff.txt").Ok());
        ExpectSameRoads(ReadFileBytes(file.string()), coeffs, block);
    }
}

// The worker thread's road against the one-thread road: the same bytes, statistics and
// messages for every real file and a long wave of many blocks, into a sink that can patch
// and through a pipe (the hold, the header decided while blocks are still being filtered),
// for blocks long enough to go to the worker; and the result says which road was taken.
TEST(WaveStream, FilteringBesideTheWritingGivesTheOneThreadBytes) {
    std::vector<std::string> waves;
    for (const fs::path& file : WaveFiles()) {
        waves.push_back(ReadFileBytes(file.string()));
    }
    std::mt19937 rng(31);
    WaveLayout layout;
    layout.channels = 2;
    layout.data.resize(std::size_t{4} * 70001);
    for (char& c : layout.data) {
        c = static_cast<char>(rng());
    }
    waves.push_back(BuildWave(layout));
    layout.dataSize = static_cast<std::uint32_t>(layout.data.size() * 3 / 2); // cut short
    waves.push_back(BuildWave(layout));
    CAnalysisState coeffs;
    const std::string coeffText = "0.3 0.2 0.1 -1.2 0.5 1 -2 1 -1.9 0.95 2 0 0 0 0\n";
    CMemoryByteSource text(coeffText);
    ASSERT_TRUE(coeffs.LoadCoefficients(text, "coeff.txt").Ok());
    const CascadeCoefficients cascade = coeffs.Cascade();
    const bool twoThreads = std::thread::hardware_concurrency() >= 2;
    for (const std::size_t block :
         {std::size_t{1024}, std::size_t{5000}, CWaveFilterStream::kDefaultBlockFrames}) {
        for (std::size_t w = 0; w < waves.size(); ++w) {
            for (const bool pipe : {false, true}) {
                SCOPED_TRACE("wave " + std::to_string(w) + ", blocks of " + std::to_string(block) +
                             (pipe ? ", through a pipe" : ""));
                WaveStreamResult results[2];
                std::string bytes[2];
                for (const StreamThreads threads : {StreamThreads::Beside, StreamThreads::One}) {
                    const int i = threads == StreamThreads::Beside ? 0 : 1;
                    CMemoryByteSource file(waves[w]);
                    CMemoryPipeSource piped(waves[w]);
                    CByteSource& src = pipe ? static_cast<CByteSource&>(piped) : file;
                    CWaveFilterStream stream(block, kMaxWaveDataBytes, threads);
                    if (!stream.Open(src, "in.wav").Ok()) {
                        results[i].ok = false;
                        continue;
                    }
                    CPipeSink pipeSink;
                    CMemoryByteSink memorySink;
                    CByteSink& sink = pipe ? static_cast<CByteSink&>(pipeSink) : memorySink;
                    results[i] = stream.Run(cascade, sink, "out.wav");
                    bytes[i] = pipe ? pipeSink.Bytes() : memorySink.Bytes();
                }
                ASSERT_EQ(results[0].ok, results[1].ok);
                EXPECT_EQ(results[0].message, results[1].message);
                EXPECT_TRUE(bytes[0] == bytes[1]) << "the bytes differ";
                EXPECT_EQ(results[0].stats.frames, results[1].stats.frames);
                EXPECT_EQ(results[0].stats.clipped, results[1].stats.clipped);
                EXPECT_EQ(results[0].stats.nan, results[1].stats.nan);
                EXPECT_EQ(results[0].stats.peak, results[1].stats.peak);
                if (results[0].ok) {
                    EXPECT_EQ(results[0].overlapped, twoThreads);
                    EXPECT_FALSE(results[1].overlapped);
                }
            }
        }
    }
}

// The output under the placeholder reads back, to its end, as the wave it carries.
TEST(WaveStream, ThePlaceholderReadsBackToTheEnd) {
    WaveLayout layout;
    layout.channels = 2;
    // One frame more than twice the hold: half of it has not come when the hold is full.
    layout.data = std::string(2 * CWaveFilterStream::kHoldBytes + 4, '\x11');
    const std::string wave = BuildWave(layout);
    CAnalysisState coeffs;
    const std::string coeffText = "0.5 0.25 0 0 0\n";
    CMemoryByteSource text(coeffText);
    ASSERT_TRUE(coeffs.LoadCoefficients(text, "coeff.txt").Ok());
    CMemoryPipeSource src(wave);
    const Road piped = StreamRoad<CPipeSink>(src, coeffs.Cascade(), 999);
    ASSERT_TRUE(piped.ok) << piped.message;
    ASSERT_EQ(piped.bytes.substr(40, 4), Le32(kStreamingDataSize));
    const Road window = WindowRoad(wave, coeffs);
    CAnalysisState a;
    CAnalysisState b;
    CMemoryByteSource pa(piped.bytes);
    CMemoryByteSource wb(window.bytes);
    ASSERT_TRUE(a.ReadWave(pa, "piped.wav").Ok());
    ASSERT_TRUE(b.ReadWave(wb, "window.wav").Ok());
    EXPECT_EQ(a.m_nSampleCount, b.m_nSampleCount);
    EXPECT_EQ(a.m_nDataSize, b.m_nDataSize);
    EXPECT_TRUE(std::equal(a.m_pInL.data(), a.m_pInL.data() + a.m_nSampleCount, b.m_pInL.data()));
    EXPECT_TRUE(std::equal(a.m_pInR.data(), a.m_pInR.data() + a.m_nSampleCount, b.m_pInR.data()));
}

// The statistics count what the clip did to the written samples, against a count made here
// from the unclipped cascade of the window's own reference (limit +inf).
TEST(WaveStream, StatisticsCountTheClip) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint16_t bits;
        std::string coeffs;
    };
    const std::vector<Case> cases = {
        {"loud stereo 16-bit", 2, 16, "3 0 0 0 0\n"},
        {"loud mono 8-bit", 1, 8, "5 0 0 0 0\n"},
        {"quiet", 2, 16, "0.1 0 0 0 0\n"},
        {"overflowing into inf and NaN", 1, 16, "1e300 1e300 0 0 0 1e10 -1e10 0 0 0\n"},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveLayout layout;
        layout.channels = c.channels;
        layout.bits = c.bits;
        for (int k = 0; k < 6000; ++k) {
            layout.data += static_cast<char>(rng() & 0xFF);
        }
        const std::string wave = BuildWave(layout);
        CAnalysisState s;
        CMemoryByteSource text(c.coeffs);
        ASSERT_TRUE(s.LoadCoefficients(text, "coeff.txt").Ok());
        CMemoryByteSource src(wave);
        ASSERT_TRUE(s.ReadWave(src, "in.wav").Ok());
        // The unclipped cascade, by the state's own filter with the clip lifted.
        const CascadeCoefficients cascade = s.Cascade();
        const auto n = static_cast<std::size_t>(s.m_nSampleCount);
        std::vector<double> l(n);
        std::vector<double> r(n);
        CascadeJob job;
        static_cast<CascadeCoefficients&>(job) = cascade;
        job.limit = INFINITY;
        job.in[0] = s.m_pInL.data();
        job.in[1] = s.m_pInR.data();
        job.out[0] = l.data();
        job.out[1] = r.data();
        job.n = n;
        RunCascade(CascadePath::Scalar, job);
        std::uint64_t clipped = 0;
        std::uint64_t nan = 0;
        double peak = 0;
        for (int ch = 0; ch < c.channels; ++ch) {
            for (const double v : ch == 0 ? l : r) {
                if (std::isnan(v)) {
                    ++nan;
                } else {
                    peak = std::max(peak, std::abs(v));
                    clipped += std::abs(v) > ClipLimit(s.m_nBitsPerSample) ? 1 : 0;
                }
            }
        }
        CMemoryByteSource again(wave);
        CWaveFilterStream stream(333);
        ASSERT_TRUE(stream.Open(again, "in.wav").Ok());
        CMemoryByteSink sink;
        const WaveStreamResult got = stream.Run(cascade, sink, "out.wav");
        ASSERT_TRUE(got.ok) << got.message;
        EXPECT_EQ(got.stats.frames, n);
        EXPECT_EQ(got.stats.clipped, clipped);
        EXPECT_EQ(got.stats.nan, nan);
        EXPECT_EQ(got.stats.peak, peak);
    }
}

} // namespace
} // namespace kestrin

// ---- The data limit, the hold's judgement, and a standard input already read into ----

namespace kestrin {
namespace {

// A stereo 16-bit wave of `held` bytes of noise behind a declared size (default: held).
std::string StereoNoise(std::size_t held, std::optional<std::uint32_t> declared,
                        const std::string& beforeData = "") {
    std::mt19937 rng(static_cast<unsigned>(held));
    WaveLayout layout;
    layout.channels = 2;
    layout.rate = 44100;
    layout.beforeData = beforeData;
    layout.data.resize(held);
    for (char& c : layout.data) {
        c = static_cast<char>(rng() & 0xFF);
    }
    layout.dataSize = declared;
    return BuildWave(layout);
}

void LoadLowPass(CAnalysisState& coeffs) {
    const std::string text = ReadFileBytes(
        (SourceDir() / "tests" / "fixtures" / "coeff" / "butterworth-lowpass.txt").string());
    CMemoryByteSource src(text);
    ASSERT_TRUE(coeffs.LoadCoefficients(src, "coeff.txt").Ok());
}

template <class Sink>
Road LimitedRoad(CByteSource& src, const CascadeCoefficients& cascade, std::uint64_t limit) {
    CWaveFilterStream stream(1000, limit);
    Road road;
    if (const WaveReadResult r = stream.Open(src, "in.wav"); !r.Ok()) {
        road.message = r.message;
        return road;
    }
    Sink sink;
    const WaveStreamResult r = stream.Run(cascade, sink, "out.wav");
    road.ok = r.ok;
    road.message = r.message;
    road.bytes = sink.Bytes();
    return road;
}

// A size that says "to the end" is read to the end, however far past the size itself the
// data runs, and refused once it passes the limit: never cut off at the placeholder.
TEST(WaveStreamLimit, APlaceholderIsReadToItsEndAndRefusedPastTheLimit) {
    constexpr std::uint64_t kLimit = 40000;
    const std::string tooLong = "in.wav: more than 40000 bytes of sample data is not supported";
    const std::string placeholderNote = " (the header's data size ";
    struct Case {
        const char* name;
        std::uint32_t declared;
        std::size_t held;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"placeholder, below the limit", kStreamingDataSize, 39996, true},
        {"placeholder, exactly the limit", kStreamingDataSize, 40000, true},
        {"placeholder, one byte past (whole frames would fit)", kStreamingDataSize, 40001, false},
        {"placeholder, far past", kStreamingDataSize, 100000, false},
        {"0xFFFFFFFF, past", 0xFFFFFFFFu, 40004, false},
        {"the top placeholder below 2 GiB, past", 0x7FFFFFFFu, 40004, false},
        {"a real size at the limit, more bytes after it", 40000, 60000, true},
        {"a real size past the limit", 40004, 40004, false},
    };
    CAnalysisState coeffs;
    LoadLowPass(coeffs);
    const CascadeCoefficients cascade = coeffs.Cascade();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wave = StereoNoise(c.held, c.declared);
        std::string want;
        if (c.ok) {
            const Road window = WindowRoad(wave, coeffs);
            ASSERT_TRUE(window.ok) << window.message;
            want = window.bytes;
        } else {
            want = tooLong;
            if (c.declared >= kStreamingDataSize) {
                want += placeholderNote;
                want += std::to_string(c.declared);
                want += " is a streaming placeholder, \"to the end\", and the data runs on past "
                        "that)";
            }
        }
        {
            SCOPED_TRACE("from a sized source: decided before anything is written");
            CMemoryByteSource src(wave);
            CWaveFilterStream stream(1000, kLimit);
            const WaveReadResult opened = stream.Open(src, "in.wav");
            ASSERT_EQ(opened.Ok(), c.ok) << opened.message;
            if (!c.ok) {
                EXPECT_EQ(opened.status, WaveStatus::Unsupported);
                EXPECT_EQ(opened.message, want);
            } else {
                CMemoryByteSink sink;
                ASSERT_TRUE(stream.Run(cascade, sink, "out.wav").ok);
                EXPECT_TRUE(sink.Bytes() == want);
            }
        }
        for (const bool patch : {true, false}) {
            SCOPED_TRACE(patch ? "from a pipe into a sink that patches"
                               : "from a pipe into a pipe");
            CMemoryPipeSource src(wave);
            const Road r = patch ? LimitedRoad<CMemoryByteSink>(src, cascade, kLimit)
                                 : LimitedRoad<CPipeSink>(src, cascade, kLimit);
            ASSERT_EQ(r.ok, c.ok) << r.message;
            if (c.ok) {
                EXPECT_TRUE(r.bytes == want);
            } else {
                EXPECT_EQ(r.message, want);
                // Refused as soon as the limit is passed: one byte beyond it, no more.
                EXPECT_EQ(src.Position(), 44 + kLimit + 1);
            }
        }
    }
}

// At the real limit, without 2 GiB of data: the rule by itself, and sparse files read
// through the file source (their extent is decided before a sample is read).
TEST(WaveStreamLimit, TheRealLimitIsTwoGiBWhateverThePlaceholderSays) {
    WaveFormat f;
    f.channels = 2;
    f.bitsPerSample = 16;
    f.blockAlign = 4;
    f.declaredDataSize = kStreamingDataSize;
    EXPECT_EQ(DataBytesToRead(f), kMaxWaveDataBytes + 1);
    f.declaredDataSize = 0xFFFFFFFFu;
    EXPECT_EQ(DataBytesToRead(f), kMaxWaveDataBytes + 1);
    f.declaredDataSize = 1000;
    EXPECT_EQ(DataBytesToRead(f), 1000u);
    f.declaredDataSize = kStreamingDataSize;
    const WaveExtent past = ResolveWaveExtent(f, std::uint64_t{kStreamingDataSize} + 4, "x");
    ASSERT_TRUE(past.refusal.Ok()) << past.refusal.message;
    EXPECT_EQ(past.dataSize, static_cast<std::int32_t>(kStreamingDataSize + 4));
    EXPECT_TRUE(past.toEnd);
    const WaveExtent full = ResolveWaveExtent(f, kMaxWaveDataBytes + 1, "x");
    EXPECT_EQ(full.refusal.status, WaveStatus::Unsupported);
    EXPECT_EQ(full.refusal.message,
              "x: 2 GiB of sample data or more is not supported (the header's data size "
              "2147479552 is a streaming placeholder, \"to the end\", and the data runs on past "
              "2 GiB)");

    test::CScratchDir dir;
    const std::string header = StereoNoise(0, kStreamingDataSize);
    struct Case {
        std::uint64_t dataBytes;
        bool ok;
    };
    for (const Case c : {Case{kStreamingDataSize + std::uint64_t{4}, true},
                         Case{kMaxWaveDataBytes + 1, false}, Case{std::uint64_t{3} << 30, false}}) {
        SCOPED_TRACE(c.dataBytes);
        const std::string path = dir.Write("sparse.wav", header);
        fs::resize_file(path, header.size() + c.dataBytes);
        const std::unique_ptr<CFileByteSource> src = CFileByteSource::Open(path);
        ASSERT_TRUE(src);
        CWaveFilterStream stream;
        const WaveReadResult r = stream.Open(*src, "sparse.wav");
        EXPECT_EQ(r.Ok(), c.ok) << r.message;
        if (!c.ok) {
            EXPECT_EQ(r.message, "sparse.wav: 2 GiB of sample data or more is not supported (the "
                                 "header's data size 2147479552 is a streaming placeholder, \"to "
                                 "the end\", and the data runs on past 2 GiB)");
        }
    }
}

// Both ends pipes: the exact header whenever the declared size is sure to stand by the time
// the hold is full (half of it has come within the first MiB) or the input has ended within
// the hold; the placeholder otherwise. The same for every block size.
TEST(WaveStreamHold, ThePipesHeaderIsExactWhenHalfTheSizeCameWithinTheHold) {
    struct Case {
        const char* name;
        std::uint32_t declared;
        std::size_t held;
        bool exact;
    };
    const std::vector<Case> cases = {
        {"1,966,080 declared", 1966080, 1966080, true},
        {"1,966,081 declared", 1966081, 1966081, true},
        {"2,097,152 declared: half is the hold", 2097152, 2097152, true},
        {"2,097,153 declared", 2097153, 2097153, false},
        {"2,097,152 declared, cut short a frame past the hold", 2097152, 1048580, true},
        {"1,900,000 declared, cut short at half: the silence fills the hold", 1900000, 950000,
         true},
        {"2,097,153 declared, ending a frame before the hold", 2097153, 1048572, true},
        {"2,097,153 declared, ending where the hold is full", 2097153, 1048576, false},
    };
    CAnalysisState coeffs;
    LoadLowPass(coeffs);
    const CascadeCoefficients cascade = coeffs.Cascade();
    for (const Case& c : cases) {
        const std::string wave = StereoNoise(c.held, c.declared);
        const Road window = WindowRoad(wave, coeffs);
        ASSERT_TRUE(window.ok) << window.message;
        for (const std::size_t block :
             {CWaveFilterStream::kDefaultBlockFrames, std::size_t{4097}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            CMemoryPipeSource src(wave);
            const Road piped = StreamRoad<CPipeSink>(src, cascade, block);
            ASSERT_TRUE(piped.ok) << piped.message;
            ASSERT_EQ(piped.bytes.size(), window.bytes.size());
            if (c.exact) {
                EXPECT_TRUE(piped.bytes == window.bytes);
            } else {
                EXPECT_EQ(piped.bytes.substr(40, 4), Le32(kStreamingDataSize));
                EXPECT_EQ(piped.bytes.compare(44, std::string::npos, window.bytes, 44), 0);
            }
        }
    }
}

// Standard input put on a real file at an offset for the life of the object, as a shell's
// redirection does after something has read the first bytes.
class CStandardInputAt {
public:
    CStandardInputAt(const std::string& path, off_t offset) : m_saved(::dup(STDIN_FILENO)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::lseek(fd, offset, SEEK_SET), offset);
        EXPECT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
        ::close(fd);
    }
    ~CStandardInputAt() {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }
    CStandardInputAt(const CStandardInputAt&) = delete;
    CStandardInputAt& operator=(const CStandardInputAt&) = delete;

private:
    int m_saved;
};

// Sizes and seeks count from where standard input stood: a chunk skipped by seeking, a file
// cut short (its size decides the silent tail) and one that runs to its end give the bytes
// of the same wave read from its own file.
TEST(WaveStreamStandardInput, AFileReadIntoBeforeIsTakenFromWhereItStands) {
    struct Case {
        const char* name;
        std::string wave;
    };
    const std::vector<Case> cases = {
        {"a chunk to skip before the data",
         StereoNoise(4000, std::nullopt, Chunk("LIST", std::string(3000, 'x')))},
        {"cut short", StereoNoise(3000, 5000)},
        {"a placeholder, to the end", StereoNoise(3002, kStreamingDataSize)},
    };
    CAnalysisState coeffs;
    LoadLowPass(coeffs);
    const CascadeCoefficients cascade = coeffs.Cascade();
    test::CScratchDir dir;
    for (const Case& c : cases) {
        // Bytes after the wave, which a cut-short or placeholder wave takes as its own.
        const std::string input = c.wave + "trailing";
        const Road window = WindowRoad(input, coeffs);
        ASSERT_TRUE(window.ok) << window.message;
        for (const std::size_t offset : {std::size_t{0}, std::size_t{8}, std::size_t{1001}}) {
            SCOPED_TRACE(std::string(c.name) + ", at " + std::to_string(offset));
            const std::string path = dir.Write("pre.wav", std::string(offset, '\x55') + input);
            const CStandardInputAt redirected(path, static_cast<off_t>(offset));
            const std::unique_ptr<CFileByteSource> src = CFileByteSource::OpenStandardInput();
            ASSERT_TRUE(src);
            EXPECT_EQ(src->Size(), input.size());
            EXPECT_EQ(src->Position(), 0u);
            CWaveFilterStream stream(777);
            const WaveReadResult opened = stream.Open(*src, "standard input");
            ASSERT_TRUE(opened.Ok()) << opened.message;
            CMemoryByteSink sink;
            const WaveStreamResult r = stream.Run(cascade, sink, "out.wav");
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_TRUE(sink.Bytes() == window.bytes);
        }
    }
}

} // namespace
} // namespace kestrin
