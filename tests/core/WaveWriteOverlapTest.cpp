// The writer's road (WaveFilterStream.h): the input filtered in blocks on a worker thread
// while the blocks before are encoded and written. Every case is written twice, once on the
// road under test and once with the stream held to one thread, and both are held against
// the plain reference cascade and a plain encoding of its result: the bytes, the output
// arrays with their zero margin (completed for the look), the result and the state the
// write leaves.

#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeReference.h"
#include "TestFiles.h"
#include "WaveBuilder.h"
#include "WaveFilterStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::BuildWave;
using test::WaveLayout;

// What was there before the write.
enum class Before {
    Nothing, // no filtering of this wave yet: the write filters as a paint would
    Paint,   // a paint filtered the head it draws
    Whole,   // the whole filtering is done
};

const char* Name(Before b) {
    switch (b) {
    case Before::Nothing:
        return "nothing filtered";
    case Before::Paint:
        return "after a paint";
    case Before::Whole:
        return "filtered whole";
    }
    return "?";
}

// Bytes into memory until `limit` of them have been taken; the write that would pass it
// fails, and so does every later one.
class CFailingSink final : public CByteSink {
public:
    explicit CFailingSink(std::size_t limit) : m_limit(limit) {}
    bool Write(const void* src, std::size_t n) override {
        if (m_failed || m_bytes.size() + n > m_limit) {
            m_failed = true;
            return false;
        }
        m_bytes.append(static_cast<const char*>(src), n);
        return true;
    }
    bool Failed() const override { return m_failed; }
    std::string FailureReason() const override { return m_failed ? "the disk is full" : ""; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::size_t m_limit;
    std::string m_bytes;
    bool m_failed = false;
};

std::string RandomWave(std::size_t frames, int channels, int bits, std::uint32_t seed) {
    std::mt19937 rng(seed);
    WaveLayout l;
    l.channels = static_cast<std::uint16_t>(channels);
    l.bits = static_cast<std::uint16_t>(bits);
    l.rate = 44100;
    const std::size_t samples = frames * static_cast<std::size_t>(channels);
    l.data.resize(samples * static_cast<std::size_t>(bits / 8));
    std::uniform_int_distribution<int> byte(0, 255);
    for (char& c : l.data) {
        c = static_cast<char>(byte(rng));
    }
    return BuildWave(l);
}

// Eight stages of a gain above one at low frequencies, so that loud stretches clip.
void LoadCascade(CAnalysisState& s) {
    ResetToPassThrough(s);
    s.m_nStages = kStageCount;
    for (int k = 0; k < kStageCount; ++k) {
        s.m_a0[k] = 0.5 + 0.01 * k;
        s.m_a1[k] = 0.3;
        s.m_a2[k] = 0.1;
        s.m_b1[k] = -0.5 + 0.08 * k;
        s.m_b2[k] = 0.25;
    }
    s.m_bCoeffLoaded = 1;
}

void Prepare(CAnalysisState& s, const std::string& wave, Before before) {
    CMemoryByteSource src(wave);
    ASSERT_TRUE(s.ReadWave(src, "in.wav").Ok());
    LoadCascade(s);
    switch (before) {
    case Before::Nothing:
        break;
    case Before::Paint:
        ASSERT_TRUE(s.FilterWaveForPicture(500));
        ASSERT_FALSE(s.OutputComplete());
        break;
    case Before::Whole:
        ASSERT_TRUE(s.FilterWave());
        break;
    }
}

// The file the reference output makes: the header as the writer writes it, then each value
// truncated toward zero (the clip keeps it in range), little-endian 16-bit or unsigned 8-bit.
std::string PlainFile(const CAnalysisState& s, const ReferenceOutput& ref,
                      const std::string& header) {
    std::string bytes = header;
    const auto frames = static_cast<std::size_t>(s.m_nSampleCount);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < s.m_nChannels; ++c) {
            const auto v = static_cast<std::int32_t>((c == 0 ? ref.left : ref.right)[f]);
            if (s.m_nBytesPerSample == 1) {
                bytes.push_back(static_cast<char>((v + 128) & 0xFF));
            } else {
                bytes.push_back(static_cast<char>(v & 0xFF));
                bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
            }
        }
    }
    return bytes;
}

// What a write leaves that anything can see.
struct After {
    WriteStatus status;
    std::string message;
    std::string bytes;
    bool partial; // the output holds only a paint's head
    std::size_t head;
    bool current;
    std::vector<double> left, right;
};

After Observe(CAnalysisState& s, const WaveWriteResult& r, std::string bytes) {
    After a{r.status,
            r.message,
            std::move(bytes),
            !s.OutputComplete(),
            s.FilteredHead().size(),
            s.HasCurrentOutput(),
            {},
            {}};
    s.CompleteOutput();
    const CSampleArray& left = std::as_const(s.m_pOutL);
    const CSampleArray& right = std::as_const(s.m_pOutR);
    a.left.assign(left.data(), left.data() + left.size());
    a.right.assign(right.data(), right.data() + right.size());
    return a;
}

void ExpectSame(const After& got, const After& want) {
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.message, want.message);
    EXPECT_TRUE(got.bytes == want.bytes) << "the written bytes differ";
    EXPECT_EQ(got.partial, want.partial);
    EXPECT_EQ(got.head, want.head);
    EXPECT_EQ(got.current, want.current);
    EXPECT_TRUE(got.left == want.left) << "the first output channel differs";
    EXPECT_TRUE(got.right == want.right) << "the second output channel differs";
}

// The output arrays hold the reference's filtering, bit for bit, margin included.
void ExpectReferenceOutput(const After& a, const ReferenceOutput& ref) {
    EXPECT_TRUE(a.left == ref.left) << "the first channel is not the reference's";
    EXPECT_TRUE(a.right == ref.right) << "the second channel is not the reference's";
}

// The stream's blocks.
constexpr std::size_t kBlock = CWaveFilterStream::kDefaultBlockFrames;

struct OverlapCase {
    std::size_t blocksTimes2; // frames in half blocks ...
    std::ptrdiff_t extra;     // ... plus this many
    int channels;
    int bits;
    Before before;
};

const OverlapCase kCases[] = {
    // Shorter than a block, one block, and just short of two.
    {1, 3, 2, 16, Before::Paint},
    {2, 0, 1, 8, Before::Nothing},
    {4, -1, 2, 16, Before::Paint},
    {4, -1, 1, 8, Before::Nothing},
    // Two blocks exactly, then with a short last block, mono and stereo, 8 and 16 bits.
    {4, 0, 2, 16, Before::Paint},
    {4, 0, 1, 16, Before::Nothing},
    {5, 1, 2, 8, Before::Nothing},
    {7, 12345, 1, 8, Before::Paint},
    {6, 0, 2, 16, Before::Nothing},
    // The output done whole already.
    {5, 7, 2, 16, Before::Whole},
    {6, 3, 1, 16, Before::Whole},
};

std::size_t Frames(const OverlapCase& c) {
    const auto half = static_cast<std::ptrdiff_t>(kBlock / 2);
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c.blocksTimes2) * half + c.extra);
}

std::string Describe(const OverlapCase& c) {
    return std::to_string(Frames(c)) + " frames, " + std::to_string(c.channels) + " channel(s), " +
           std::to_string(c.bits) + " bits, " + Name(c.before);
}

// The head a write leaves: the paint's, none when the write itself filtered, all when whole.
std::size_t HeadAfter(Before before, std::size_t frames) {
    switch (before) {
    case Before::Nothing:
        return 0;
    case Before::Paint:
        return std::min<std::size_t>(500, frames);
    case Before::Whole:
        return frames;
    }
    return 0;
}

TEST(WaveWriteOverlap, GivesTheBytesAndStateOfTheWriteOneAfterTheOther) {
    for (const OverlapCase& c : kCases) {
        SCOPED_TRACE(Describe(c));
        const std::string wave =
            RandomWave(Frames(c), c.channels, c.bits, static_cast<std::uint32_t>(Frames(c)));
        CAnalysisState road;
        CAnalysisState plain;
        Prepare(road, wave, c.before);
        Prepare(plain, wave, c.before);
        const ReferenceOutput ref = FilterWaveReference(plain);

        CMemoryByteSink roadSink;
        WaveWriteResult r = road.WriteWave(roadSink, "out.wav", StreamThreads::Beside);
        const After got = Observe(road, r, roadSink.Bytes());

        CMemoryByteSink plainSink;
        r = plain.WriteWave(plainSink, "out.wav", StreamThreads::One);
        const After want = Observe(plain, r, plainSink.Bytes());

        ASSERT_TRUE(got.status == WriteStatus::Ok) << got.message;
        ExpectSame(got, want);
        // The write reads the input, not the output: what a paint left stays as it was.
        EXPECT_EQ(got.head, HeadAfter(c.before, Frames(c)));
        EXPECT_EQ(got.partial, got.head < Frames(c));
        ExpectReferenceOutput(got, ref);
        EXPECT_TRUE(got.bytes == PlainFile(plain, ref, got.bytes.substr(0, 44)))
            << "the bytes are not the reference's";
    }
}

// A sink that fails part-way: at the header, in the first block, between blocks, in the last
// one. The result and the state are those of the write on one thread, the arrays (completed)
// the reference's.
TEST(WaveWriteOverlap, ASinkThatFailsPartWayLeavesWhatTheWriteOneAfterTheOtherLeaves) {
    const std::size_t block = kBlock;
    const std::size_t frames = 3 * block + 999;
    const std::size_t fileBytes = 44 + frames * 4;
    const std::size_t limits[] = {0,
                                  43,
                                  44 + 1000,
                                  44 + block * 4,
                                  44 + block * 4 + 1,
                                  44 + 2 * block * 4 + 77,
                                  fileBytes - 1,
                                  fileBytes};
    for (const Before before : {Before::Nothing, Before::Paint}) {
        const std::string wave = RandomWave(frames, 2, 16, 7);
        // The reference depends on the wave and what came before only: once for every limit.
        const ReferenceOutput ref = [&] {
            CAnalysisState s;
            Prepare(s, wave, before);
            return FilterWaveReference(s);
        }();
        for (const std::size_t limit : limits) {
            SCOPED_TRACE(std::string(Name(before)) + ", failing after " + std::to_string(limit) +
                         " bytes");
            CAnalysisState road;
            CAnalysisState plain;
            Prepare(road, wave, before);
            Prepare(plain, wave, before);

            CFailingSink roadSink(limit);
            WaveWriteResult r = road.WriteWave(roadSink, "out.wav", StreamThreads::Beside);
            const After got = Observe(road, r, roadSink.Bytes());

            CFailingSink plainSink(limit);
            r = plain.WriteWave(plainSink, "out.wav", StreamThreads::One);
            const After want = Observe(plain, r, plainSink.Bytes());

            EXPECT_EQ(got.status, limit >= fileBytes ? WriteStatus::Ok : WriteStatus::WriteFailed);
            ExpectSame(got, want);
            EXPECT_EQ(got.message,
                      limit >= fileBytes ? "" : "out.wav: cannot write: the disk is full");
            // What was written before the failure is the file's beginning.
            EXPECT_EQ(got.bytes,
                      PlainFile(plain, ref, got.bytes.substr(0, 44)).substr(0, got.bytes.size()));
            ExpectReferenceOutput(got, ref);
        }
    }
}

// Through the replacing file sink: a file written beside its filtering is the one written on
// one thread; a path that cannot be opened (a folder) leaves the output as the write on one
// thread does.
TEST(WaveWriteOverlap, ToAFileAndToAPathThatCannotBeOpened) {
    test::CScratchDir dir;
    const std::size_t frames = 2 * kBlock + 5;
    const std::string wave = RandomWave(frames, 2, 16, 11);
    struct PathCase {
        std::string path;
        WriteStatus status;
    };
    const PathCase cases[] = {{(dir.Path() / "out.wav").string(), WriteStatus::Ok},
                              {dir.Path().string(), WriteStatus::CannotOpen}};
    for (const Before before : {Before::Nothing, Before::Paint}) {
        for (const PathCase& pc : cases) {
            SCOPED_TRACE(std::string(Name(before)) + ", " + pc.path);
            CAnalysisState road;
            CAnalysisState plain;
            Prepare(road, wave, before);
            Prepare(plain, wave, before);
            const ReferenceOutput ref = FilterWaveReference(plain);

            WaveWriteResult r = road.WriteWave(pc.path, StreamThreads::Beside);
            const std::string roadBytes = r.Ok() ? test::ReadFileBytes(pc.path) : std::string();
            const After got = Observe(road, r, roadBytes);
            r = plain.WriteWave(pc.path, StreamThreads::One);
            const std::string plainBytes = r.Ok() ? test::ReadFileBytes(pc.path) : std::string();
            const After want = Observe(plain, r, plainBytes);

            EXPECT_EQ(got.status, pc.status) << got.message;
            ExpectSame(got, want);
            // The output is as the paint (or the write's own filtering) left it: its head.
            EXPECT_TRUE(got.partial);
            ExpectReferenceOutput(got, ref);
        }
    }
}

} // namespace
} // namespace kestrin
