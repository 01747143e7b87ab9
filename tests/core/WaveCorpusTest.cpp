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
#include <set>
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
        {"hound/fuzz/crash-e5471f5b58397287b509db7d026e95f1724454f5.wav", WaveStatus::NotPcm},
        {"jstrait-wavefile/unsupported/bad_channel_count.wav", WaveStatus::BadLayout},
        {"jstrait-wavefile/valid/tri_pcm_8_44100.wav", WaveStatus::Unsupported},
        {"jstrait-wavefile/valid/mono_pcm_24_44100.wav", WaveStatus::Unsupported},
        {"wav-jl/48000_stereo_float32.wav", WaveStatus::NotPcm},
        {"generated/sox-alaw-mono-8000.wav", WaveStatus::NotPcm},
        {"generated/handmade-rifx-s16-stereo-8000.wav", WaveStatus::NotPcm},
        // Extensible PCM is PCM, however its sub-format is spelt out.
        {"hound/pop.wav", WaveStatus::Ok, 100, 200},
        {"jstrait-wavefile/valid/extensible_stereo_pcm_8_44100.wav", WaveStatus::Ok, 2240, 4480},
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

// The bytes as a reader that takes no notice of the format code or of "RIFX" sees them:
// format code 1, tag "RIFF". (That reader got to the fields behind them just the same.)
std::string AsIfPcm(std::string bytes) {
    if (bytes.compare(0, 4, "RIFX") == 0) {
        bytes.replace(0, 4, "RIFF");
    }
    if (bytes.size() >= 22) {
        bytes[20] = 1;
        bytes[21] = 0;
    }
    return bytes;
}

WaveReadResult ReadMemory(const std::string& bytes, const std::string& name) {
    CAnalysisState s;
    CMemoryByteSource src(bytes);
    return s.ReadWave(src, name);
}

// Which files the format check changed, and why: every file whose verdict differs from the
// verdict on the same bytes taken as PCM is listed here, and only those. A file with no
// channel keeps its layout refusal (RF64, a chunk before "fmt "): the fixed offsets missed
// its fmt fields, so the format code read there means nothing.
TEST(WaveCorpus, FilesWhoseVerdictTheFormatCheckChanged) {
    struct Change {
        const char* file;
        WaveStatus was; // taken as PCM
        const char* reason;
        const char* why;
    };
    const Change changes[] = {
        // Decoded as 8-bit PCM before: companded bytes read as noise.
        {"generated/sox-alaw-mono-8000.wav", WaveStatus::Ok, "format 6 (A-law) is not PCM",
         "A-law bytes"},
        {"wav-jl/48000_stereo_alaw.wav", WaveStatus::Ok, "format 6 (A-law) is not PCM",
         "A-law bytes"},
        {"jstrait-wavefile/unsupported/unsupported_audio_format.wav", WaveStatus::Ok,
         "format 6 (A-law) is not PCM", "A-law bytes"},
        {"generated/sox-ulaw-mono-8000.wav", WaveStatus::Ok, "format 7 (\xC2\xB5-law) is not PCM",
         "\xC2\xB5-law bytes"},
        {"generated/sox-ulaw-stereo-8000.wav", WaveStatus::Ok, "format 7 (\xC2\xB5-law) is not PCM",
         "\xC2\xB5-law bytes"},
        {"scipy/test-8000Hz-le-1ch-1byte-ulaw.wav", WaveStatus::Ok,
         "format 7 (\xC2\xB5-law) is not PCM", "\xC2\xB5-law bytes"},
        {"wav-jl/48000_stereo_ulaw.wav", WaveStatus::Ok, "format 7 (\xC2\xB5-law) is not PCM",
         "\xC2\xB5-law bytes"},
        // Extensible, but not (or not shown to be) PCM; decoded as PCM before.
        {"jstrait-wavefile/unsupported/extensible_unsupported_subformat_guid.wav", WaveStatus::Ok,
         "with sub-format 2 (Microsoft ADPCM) is not PCM", "an ADPCM sub-format"},
        {"jstrait-wavefile/invalid/"
         "extensible_format_chunk_extension_incomplete_in_large_enough_chunk.wav",
         WaveStatus::Ok, "with sub-format {00000000-0000-0000-0000-000000000000} is not PCM",
         "a sub-format of zeros"},
        {"jstrait-wavefile/invalid/extensible_format_chunk_extension_incomplete.wav",
         WaveStatus::Ok, "has no sub-format in a fmt chunk of 20 bytes",
         "the fmt chunk ends before the sub-format"},
        {"jstrait-wavefile/invalid/extensible_format_chunk_extension_missing.wav", WaveStatus::Ok,
         "has no sub-format in a fmt chunk of 16 bytes",
         "the fmt chunk ends before the sub-format"},
        // Refused before by the bits (0 or 4 a sample): now by the format they come from.
        {"generated/sox-gsm-mono-8000.wav", WaveStatus::BadLayout,
         "format 49 (GSM 6.10) is not PCM", "GSM frames, 0 bits a sample"},
        {"generated/sox-ima-adpcm-mono-8000.wav", WaveStatus::BadLayout,
         "format 17 (IMA ADPCM) is not PCM", "ADPCM, 4 bits a sample"},
        {"generated/sox-ms-adpcm-mono-8000.wav", WaveStatus::BadLayout,
         "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits a sample"},
        {"jstrait-wavefile/unsupported/unsupported_format_code_missing_extension_size.wav",
         WaveStatus::BadLayout, "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits"},
        {"jstrait-wavefile/unsupported/unsupported_format_code_with_extension.wav",
         WaveStatus::BadLayout, "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits"},
        {"jstrait-wavefile/unsupported/unsupported_format_code_with_extension_and_extra_bytes.wav",
         WaveStatus::BadLayout, "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits"},
        {"jstrait-wavefile/unsupported/unsupported_format_code_with_incomplete_extension.wav",
         WaveStatus::BadLayout, "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits"},
        {"jstrait-wavefile/unsupported/unsupported_format_code_with_oversized_extension.wav",
         WaveStatus::BadLayout, "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits"},
        {"jstrait-wavefile/unsupported/"
         "unsupported_format_code_with_oversized_extension_and_extra_bytes.wav",
         WaveStatus::BadLayout, "format 2 (Microsoft ADPCM) is not PCM", "ADPCM, 4 bits"},
        {"hound/fuzz/crash-e5471f5b58397287b509db7d026e95f1724454f5.wav", WaveStatus::BadLayout,
         "with sub-format 3 (IEEE float) is not PCM", "extensible float, 0 bits a sample"},
        // Refused before by the width (32 or 64 bits): now by the format.
        {"generated/sox-f32-mono-22050.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "32-bit floats"},
        {"generated/sox-f64-mono-8000.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "64-bit floats"},
        {"hound/waveformatex-ieeefloat-44100Hz-mono.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "32-bit floats"},
        {"hound/waveformatextensible-ieeefloat-44100Hz-mono.wav", WaveStatus::Unsupported,
         "with sub-format 3 (IEEE float) is not PCM", "extensible 32-bit floats"},
        {"jstrait-wavefile/valid/float_format_chunk_missing_extension_size.wav",
         WaveStatus::Unsupported, "format 3 (IEEE float) is not PCM", "32-bit floats"},
        {"jstrait-wavefile/valid/mono_float_32_44100.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "32-bit floats"},
        {"scipy/test-44100Hz-2ch-32bit-float-le.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "32-bit floats"},
        {"wav-jl/48000_stereo_float32.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "32-bit floats"},
        {"wav-jl/48000_stereo_float64.wav", WaveStatus::Unsupported,
         "format 3 (IEEE float) is not PCM", "64-bit floats"},
        // Big-endian: the fmt size read little-endian skipped past the end.
        {"generated/handmade-rifx-s16-stereo-8000.wav", WaveStatus::NoDataChunk, "big-endian RIFX",
         "big-endian 16-bit PCM"},
        {"generated/sox-s16-mono-8000-rifx.wav", WaveStatus::NoDataChunk, "big-endian RIFX",
         "big-endian 16-bit PCM"},
        {"scipy/test-44100Hz-2ch-32bit-float-be.wav", WaveStatus::NoDataChunk, "big-endian RIFX",
         "big-endian floats"},
        {"scipy/test-8000Hz-be-3ch-5S-24bit.wav", WaveStatus::NoDataChunk, "big-endian RIFX",
         "big-endian 24-bit PCM"},
    };
    std::map<std::string, const Change*> listed;
    for (const Change& c : changes) {
        listed[c.file] = &c;
    }
    std::set<std::string> seen;
    for (const fs::path& file : CorpusFiles()) {
        const std::string name = fs::relative(file, Fixtures()).generic_string();
        SCOPED_TRACE(name);
        const std::string bytes = ReadFileBytes(file.string());
        const WaveReadResult now = ReadMemory(bytes, name);
        const WaveReadResult was = ReadMemory(AsIfPcm(bytes), name);
        const auto it = listed.find(name);
        if (it == listed.end()) {
            EXPECT_EQ(now.status, was.status) << "verdict changed, not listed: " << now.message;
            continue;
        }
        seen.insert(name);
        const Change& c = *it->second;
        SCOPED_TRACE(c.why);
        EXPECT_EQ(now.status, WaveStatus::NotPcm) << now.message;
        EXPECT_NE(now.message.find(c.reason), std::string::npos) << now.message;
        EXPECT_EQ(was.status, c.was) << was.message;
    }
    for (const Change& c : changes) {
        EXPECT_EQ(seen.count(c.file), 1u) << "listed but not in the corpus: " << c.file;
    }
}

} // namespace
} // namespace kestrin
