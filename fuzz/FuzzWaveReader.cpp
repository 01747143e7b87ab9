// libFuzzer target: any bytes through the whole wave road in memory. Beyond "no crash, no
// leak, no undefined behaviour, no allocation out of proportion", it checks what must hold
// for every input: a source of unknown size, and one that cannot seek (a pipe), read the
// same as a sized one; only PCM is read (format 1, or extensible with the PCM sub-format,
// never RIFX); a refused file changes nothing; the filter matches the plain reference bit
// for bit on every path this machine can run, whole and in blocks of sizes taken from the
// input (any NaN where the reference has one); and a written file reads back with the same
// layout. Inputs beyond 256 KiB reach the block loop of a sized read (tools/fuzz.sh seeds
// and allows them).

#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeKernel.h"
#include "CascadeReference.h"
#include "PipeSink.h"
#include "SampleBits.h"
#include "UnsizedSource.h"
#include "WaveFilterStream.h"
#include "WaveHeader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

using namespace kestrin;
using test::CUnsizedSource;

using test::CPipeSink;

void Require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The same bits, or NaN in both: which NaN an operation on two NaNs gives is not specified.
bool SameResults(const std::vector<double>& want, const CSampleArray& got) {
    if (want.size() != got.size()) {
        return false;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (!test::SameSample(want[i], got[i])) {
            return false;
        }
    }
    return true;
}

bool SameSamples(const CSampleArray& a, const CSampleArray& b) {
    return a.size() == b.size() &&
           (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool SameWave(const CAnalysisState& a, const CAnalysisState& b) {
    return a.m_nChannels == b.m_nChannels && a.m_nSamplesPerSec == b.m_nSamplesPerSec &&
           a.m_nAvgBytesPerSec == b.m_nAvgBytesPerSec && a.m_nBlockAlign == b.m_nBlockAlign &&
           a.m_nBitsPerSample == b.m_nBitsPerSample && a.m_nSampleCount == b.m_nSampleCount &&
           a.m_nDataSize == b.m_nDataSize && SameSamples(a.m_pInL, b.m_pInL) &&
           SameSamples(a.m_pInR, b.m_pInR);
}

// What the bytes say of their format, read here on its own: a file that was read must be
// little-endian and PCM, plainly or as the extensible format's PCM sub-format (whose GUID
// stands at bytes 44..59 of a fmt chunk of 40 bytes or more).
bool SaysPcm(std::span<const std::uint8_t> b) {
    static const std::uint8_t kPcm[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                          0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    if (b.size() >= 4 && std::memcmp(b.data(), "RIFX", 4) == 0) {
        return false;
    }
    if (b.size() < 22) {
        return false;
    }
    const unsigned format = b[20] | (b[21] << 8);
    if (format == 1) {
        return true;
    }
    const std::uint32_t fmtSize =
        b[16] | (b[17] << 8) | (b[18] << 16) | (std::uint32_t{b[19]} << 24);
    return format == 0xFFFE && fmtSize >= 40 && fmtSize < 0x80000000u && b.size() >= 60 &&
           std::memcmp(b.data() + 44, kPcm, sizeof kPcm) == 0;
}

// A wave that every state holds before the input, to see a refusal leave it alone.
const std::uint8_t kFirst[] = {'R', 'I', 'F', 'F', 40, 0,  0, 0, 'W',  'A',  'V',  'E',
                               'f', 'm', 't', ' ', 16, 0,  0, 0, 1,    0,    1,    0,
                               64,  31,  0,   0,   64, 31, 0, 0, 1,    0,    8,    0,
                               'd', 'a', 't', 'a', 4,  0,  0, 0, 0x10, 0x90, 0xFF, 0x00};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    CAnalysisState sized;
    CMemoryByteSource firstSrc(kFirst);
    Require(sized.ReadWave(firstSrc, "first.wav").Ok());
    CMemoryByteSource src(bytes);
    const WaveReadResult r = sized.ReadWave(src, "fuzz.wav");

    CAnalysisState unsized;
    CUnsizedSource usrc(bytes);
    const WaveReadResult u = unsized.ReadWave(usrc, "fuzz.wav");
    Require(r.status == u.status && r.message == u.message);

    CAnalysisState piped;
    CMemoryPipeSource psrc(bytes);
    const WaveReadResult p = piped.ReadWave(psrc, "fuzz.wav");
    Require(r.status == p.status && r.message == p.message);

    // The header parser alone, without a state, refuses what the reader refuses for its
    // header, with the same message, on every kind of source.
    {
        CMemoryByteSource hs(bytes);
        CUnsizedSource hu(bytes);
        CMemoryPipeSource hp(bytes);
        const WaveHeader h = ParseWaveHeader(hs, "fuzz.wav");
        const WaveHeader hu2 = ParseWaveHeader(hu, "fuzz.wav");
        const WaveHeader hp2 = ParseWaveHeader(hp, "fuzz.wav");
        Require(h.refusal.status == hu2.refusal.status && h.refusal.message == hu2.refusal.message);
        Require(h.refusal.status == hp2.refusal.status && h.refusal.message == hp2.refusal.message);
        if (!h.Ok()) {
            Require(h.refusal.status == r.status && h.refusal.message == r.message);
        } else if (r.Ok()) {
            const WaveExtent e =
                ResolveWaveExtent(h.format, *DataBytesHeld(h.format, hs), "fuzz.wav");
            Require(e.refusal.Ok() && e.dataSize == sized.m_nDataSize &&
                    e.frames == sized.m_nSampleCount);
        }
    }

    if (!r.Ok()) {
        Require(!r.message.empty());
        Require(unsized.m_bWaveLoaded == 0 && unsized.m_bInAlloc == 0);
        Require(piped.m_bWaveLoaded == 0 && piped.m_bInAlloc == 0);
        Require(sized.m_nSampleCount == 4 && sized.m_nBitsPerSample == 8 &&
                sized.m_pInL.size() == 4 && sized.m_pInL[1] == 16.0);
        return 0;
    }
    Require(SaysPcm(bytes));
    Require(SameWave(sized, unsized) && SameWave(sized, piped));
    // Memory in proportion to the file: never more frames than twice its bytes.
    Require(static_cast<std::uint64_t>(sized.m_nSampleCount) <= 2 * size);

    // Resonant, overflowing (into infinities and NaN), pass-through, negative-zero, NaN and
    // decaying stages, as many as the input's size says.
    const double stages[8][5] = {{1.5, -0.5, 0.25, -1.9, 0.95},
                                 {1e200, 0, 0, 0, 0},
                                 {1, 0, 0, 0, 0},
                                 {-0.0, -1, 0.5, 0.1, -0.2},
                                 {0.5, 0.5, 0.5, -1.2, 0.5},
                                 {2, -2, 1, 0, 0.9},
                                 {NAN, 0, 0, 0, 0},
                                 {0.1, 0.2, 0.1, -0.4, 0.05}};
    const int count = static_cast<int>(size % 9);
    for (int s = 0; s < count; ++s) {
        const int kind = (s + static_cast<int>(size / 9)) % 8;
        sized.m_a0[s] = stages[kind][0];
        sized.m_a1[s] = stages[kind][1];
        sized.m_a2[s] = stages[kind][2];
        sized.m_b1[s] = stages[kind][3];
        sized.m_b2[s] = stages[kind][4];
    }
    sized.m_nStages = count;
    const ReferenceOutput ref = FilterWaveReference(sized);
    const auto frames = static_cast<std::size_t>(sized.m_nSampleCount);
    CascadeJob job;
    job.n = frames;
    job.count = count;
    for (int s = 0; s < count; ++s) {
        job.stages[s] = {sized.m_a0[s], sized.m_a1[s], sized.m_a2[s], sized.m_b1[s], sized.m_b2[s]};
    }
    job.limit = sized.m_nBitsPerSample == 8 ? 127.0 : 32767.0;
    for (const CascadePath path :
         {CascadePath::Scalar, CascadePath::Avx2, CascadePath::Avx2TwoThreads, CascadePath::Avx512,
          CascadePath::Avx512TwoThreads}) {
        if (!CascadePathSupported(path)) {
            continue;
        }
        sized.SetCascadeOptions({path});
        Require(sized.FilterWave());
        Require(SameResults(ref.left, sized.m_pOutL) && SameResults(ref.right, sized.m_pOutR));

        // The same in blocks, their sizes taken from the input's bytes (0 among them), the
        // state carried across.
        CSampleArray left;
        CSampleArray right;
        Require(left.Allocate(frames + kOutputMargin) && right.Allocate(frames + kOutputMargin));
        CascadeState state;
        std::size_t done = 0;
        for (std::size_t i = 0; done < frames; ++i) {
            const std::size_t length =
                std::min<std::size_t>(frames - done, (data[i % size] + i) % 67);
            CascadeJob block = job;
            block.in[0] = sized.m_pInL.data() + done;
            block.in[1] = sized.m_pInR.data() + done;
            block.out[0] = left.data() + done;
            block.out[1] = right.data() + done;
            block.n = length;
            RunCascadeBlock(path, block, state);
            done += length;
            Require(state.frames == done);
        }
        Require(SameResults(ref.left, left) && SameResults(ref.right, right));
    }
    sized.SetCascadeOptions({});
    Require(sized.FilterWave());

    CMemoryByteSink sink;
    Require(sized.WriteWave(sink, "out.wav").Ok());

    // The streaming road writes the window's bytes: from a sized source, and from a pipe into
    // a sink that patches its header; into one that cannot, the samples are the same and the
    // header is exact or the streaming placeholder. Blocks of a size the input chooses.
    const std::size_t blockFrames = 1 + size % 97;
    const CascadeCoefficients cascade = sized.Cascade();
    const auto streamed = [&](CByteSource& in, CByteSink& out) {
        CWaveFilterStream stream(blockFrames);
        Require(stream.Open(in, "fuzz.wav").Ok());
        Require(stream.Run(cascade, out, "out.wav").ok);
    };
    {
        CMemoryByteSource ss(bytes);
        CMemoryByteSink out;
        streamed(ss, out);
        Require(out.Bytes() == sink.Bytes());
    }
    {
        CMemoryPipeSource ps(bytes);
        CMemoryByteSink out;
        streamed(ps, out);
        Require(out.Bytes() == sink.Bytes());
    }
    {
        CMemoryPipeSource ps(bytes);
        CPipeSink out;
        streamed(ps, out);
        const std::string& got = out.Bytes();
        const std::string& want = sink.Bytes();
        Require(got.size() == want.size() && got.compare(44, std::string::npos, want, 44) == 0);
        Require(got.compare(0, 44, want, 0, 44) == 0 ||
                (got.compare(0, 4, want, 0, 4) == 0 && got.compare(8, 32, want, 8, 32) == 0 &&
                 std::memcmp(got.data() + 40, "\x00\xF0\xFF\x7F", 4) == 0));
    }
    CAnalysisState back;
    CMemoryByteSource backSrc(sink.Bytes());
    Require(back.ReadWave(backSrc, "out.wav").Ok());
    Require(back.m_nSampleCount == sized.m_nSampleCount && back.m_nChannels == sized.m_nChannels &&
            back.m_nBitsPerSample == sized.m_nBitsPerSample &&
            sink.Bytes().size() == 44 + static_cast<std::size_t>(back.m_nDataSize));
    return 0;
}
