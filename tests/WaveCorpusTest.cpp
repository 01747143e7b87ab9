// Real WAV files made by other programs (tests/fixtures/wav, see its README): every one is
// either read and round-tripped through one pass-through stage, or refused with one line
// that names it.

#include "AnalysisState.h"
#include "ByteSource.h"
#include "PipeFeed.h"
#include "TestFiles.h"
#include "WaveSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::CPipeFeed;
using test::CScratchDir;
using test::ReadFileBytes;
using test::SourceDir;
using test::WaveSnapshot;

fs::path Fixtures() {
    return SourceDir() / "tests" / "fixtures" / "wav";
}

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(Fixtures())) {
        if (e.is_regular_file() && e.path().extension() == ".wav") {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

double Clipped(double v, int bits) {
    const double limit = bits == 16 ? 32767.0 : 127.0;
    return std::clamp(v, -limit, limit);
}

TEST(WaveCorpus, EveryFileIsRoundTrippedOrRefused) {
    const std::vector<fs::path> files = CorpusFiles();
    ASSERT_GT(files.size(), 100u);
    CScratchDir dir;
    int read = 0;
    int refused = 0;
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, Fixtures()).string();
        SCOPED_TRACE(name);
        CAnalysisState in;
        const WaveReadResult r = in.ReadWave(file.string());
        if (!r.Ok()) {
            ++refused;
            EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
            EXPECT_EQ(r.message.find('\n'), std::string::npos);
            EXPECT_NE(r.status, WaveStatus::ReadError);
            EXPECT_EQ(in.m_bWaveLoaded, 0);
            continue;
        }
        ++read;
        ResetToPassThrough(in);
        in.m_nStages = 1;
        ASSERT_TRUE(in.FilterWave());
        const std::string out = (dir.Path() / "out.wav").string();
        const WaveWriteResult w = in.WriteWave(out);
        ASSERT_TRUE(w.Ok()) << w.message;

        CAnalysisState back;
        ASSERT_TRUE(back.ReadWave(out).Ok());
        const std::int32_t frameBytes = in.m_nChannels * in.m_nBytesPerSample;
        EXPECT_EQ(fs::file_size(out), 44u + static_cast<std::uintmax_t>(in.m_nSampleCount) *
                                                static_cast<std::uintmax_t>(frameBytes));
        EXPECT_EQ(back.m_nChannels, in.m_nChannels);
        EXPECT_EQ(back.m_nSamplesPerSec, in.m_nSamplesPerSec);
        EXPECT_EQ(back.m_nAvgBytesPerSec, in.m_nAvgBytesPerSec);
        EXPECT_EQ(back.m_nBlockAlign, in.m_nBlockAlign);
        EXPECT_EQ(back.m_nBitsPerSample, in.m_nBitsPerSample);
        EXPECT_EQ(back.m_nSampleCount, in.m_nSampleCount);
        EXPECT_EQ(back.m_nDataSize, in.m_nSampleCount * frameBytes);
        for (std::int32_t k = 0; k < in.m_nSampleCount; ++k) {
            const double l = k < 2 ? 0.0 : Clipped(in.m_pInL[k], in.m_nBitsPerSample);
            const double rr = k < 2 ? 0.0 : Clipped(in.m_pInR[k], in.m_nBitsPerSample);
            if (back.m_pInL[k] != l || back.m_pInR[k] != rr) {
                ADD_FAILURE() << "frame " << k << ": " << back.m_pInL[k] << " " << back.m_pInR[k]
                              << " instead of " << l << " " << rr;
                break;
            }
        }
    }
    EXPECT_GT(read, 50);
    EXPECT_GT(refused, 50);
}

// What the files' own notes say they hold, for the ones that test a rule of ours.
TEST(WaveCorpus, NotableFilesReadAsTheirNotesSay) {
    struct Case {
        const char* file;
        WaveStatus status;
        std::int32_t frames = 0;   // Ok only
        std::int32_t dataSize = 0; // Ok only
    };
    const Case cases[] = {
        // Written to a pipe: placeholder sizes, the data runs to the end.
        {"generated/sox-s16-mono-8000-pipe.wav", WaveStatus::Ok, 2000, 4000},
        {"generated/ffmpeg-s16-mono-8000-pipe.wav", WaveStatus::Ok, 2000, 4000},
        {"generated/espeak-stdout.wav", WaveStatus::Ok, 24794, 49588},
        // ... where the pad byte after odd 8-bit data becomes one more sample.
        {"generated/sox-u8-mono-22050-pipe.wav", WaveStatus::Ok, 5514, 5514},
        // Declared sizes far beyond the file.
        {"wav-jl/48000_stereo_pcm16_long_datalength.wav", WaveStatus::Ok, 100, 400},
        {"jstrait-wavefile/invalid/data_chunk_truncated.wav", WaveStatus::Ok, 2240, 2240},
        // Chunks before and after the data, odd data with and without its pad byte.
        {"generated/ffmpeg-s16-mono-8000-bext.wav", WaveStatus::Ok, 2000, 4000},
        {"generated/sox-u8-mono-8000-oddlen.wav", WaveStatus::Ok, 1001, 1001},
        {"generated/pywave-u8-mono-8000.wav", WaveStatus::Ok, 2001, 2001},
        {"jstrait-wavefile/valid/with_multiple_smpl_chunks_before_and_after_data_chunk.wav",
         WaveStatus::Ok, 2240, 2240},
        {"generated/ffmpeg-s16-stereo-96000-extensible.wav", WaveStatus::Ok, 9600, 38400},
        {"generated/sox-s16-mono-8000-empty.wav", WaveStatus::Ok, 0, 0},
        // The walk does not skip pad bytes, so an odd chunk before the data hides it.
        {"generated/pywave-s16-stereo-44100-odd-junk-before-data.wav", WaveStatus::NoDataChunk},
        {"jstrait-wavefile/invalid/no_data_chunk.wav", WaveStatus::NoDataChunk},
        // RF64 keeps its fmt chunk after a ds64 chunk: the fixed offsets give 0 channels.
        {"generated/ffmpeg-s16-mono-22050-rf64.wav", WaveStatus::BadLayout},
        {"hound/fuzz/crash-e5471f5b58397287b509db7d026e95f1724454f5.wav", WaveStatus::BadLayout},
        {"jstrait-wavefile/unsupported/bad_channel_count.wav", WaveStatus::BadLayout},
        {"jstrait-wavefile/valid/tri_pcm_8_44100.wav", WaveStatus::Unsupported},
        {"jstrait-wavefile/valid/mono_pcm_24_44100.wav", WaveStatus::Unsupported},
        {"wav-jl/48000_stereo_float32.wav", WaveStatus::Unsupported},
        {"scipy/test-1234Hz-le-1ch-10S-20bit-extra.wav", WaveStatus::Unsupported},
        {"hound/fuzz/oom-48ae4cd061ff8578ad3f23dc87624bd365cf5216.wav", WaveStatus::NoDataChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CAnalysisState s;
        const WaveReadResult r = s.ReadWave((Fixtures() / c.file).string());
        EXPECT_EQ(r.status, c.status) << r.message;
        if (r.Ok()) {
            EXPECT_EQ(s.m_nSampleCount, c.frames);
            EXPECT_EQ(s.m_nDataSize, c.dataSize);
        }
    }
}

// Through a real pipe (`cat FILE | kestrin-cli info /dev/stdin`) and through the seam's
// pipe, every file reads exactly as from its path: the same refusal, or the same wave.
TEST(WaveCorpus, EveryFileReadsTheSameThroughAPipe) {
    for (const fs::path& file : CorpusFiles()) {
        SCOPED_TRACE(fs::relative(file, Fixtures()).string());
        const std::string bytes = ReadFileBytes(file.string());
        CAnalysisState fromPath;
        const WaveReadResult f = fromPath.ReadWave(file.string());
        {
            CAnalysisState fromPipe;
            const CPipeFeed feed = CPipeFeed::Of(bytes);
            const auto src = CFileByteSource::Open(feed.Path());
            ASSERT_TRUE(src);
            const WaveReadResult p = fromPipe.ReadWave(*src, file.string());
            EXPECT_EQ(p.status, f.status) << p.message;
            EXPECT_EQ(p.message, f.message);
            EXPECT_TRUE(WaveSnapshot(fromPipe) == WaveSnapshot(fromPath));
        }
        CAnalysisState fromSeam;
        CMemoryPipeSource src(bytes);
        const WaveReadResult m = fromSeam.ReadWave(src, file.string());
        EXPECT_EQ(m.status, f.status) << m.message;
        EXPECT_EQ(m.message, f.message);
        EXPECT_TRUE(WaveSnapshot(fromSeam) == WaveSnapshot(fromPath));
    }
}

} // namespace
} // namespace kestrin
