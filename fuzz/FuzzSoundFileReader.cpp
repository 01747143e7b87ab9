// libFuzzer target: any bytes through the sound file reader (libsndfile over the byte-source
// seam), as a sized file and as a pipe. Beyond "no crash, no leak, no undefined behaviour",
// it checks what must hold for every input: a refusal, and a failure while reading, are
// "NAME: reason"; a sized file gives no more frames than its header counts; the samples
// decoded here from plain PCM are those of libsndfile's own conversion, frame for frame and
// bit for bit; integers stay within their width; and when the file can be written again,
// its samples written through the writer's own packing give the bytes of libsndfile's
// conversion, and the filtering of it gives the same bytes and counts with and without
// the worker thread.

#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeKernel.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
#include "SoundFilterStream.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kestrin;

const std::string kName = "fuzz.snd";

// Decoders of a few bytes can claim many frames; the checks need only the first ones.
constexpr std::size_t kMaxFrames = std::size_t{1} << 16;

void Require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool Named(const std::string& message) {
    return message.size() > kName.size() + 2 && message.compare(0, kName.size(), kName) == 0 &&
           message.compare(kName.size(), 2, ": ") == 0;
}

struct Reading {
    bool opened = false;
    std::string message;
    SoundFileFormat format;
    std::vector<double> values; // interleaved, up to kMaxFrames frames
    bool plain = false;
};

// Opens and reads everything (up to kMaxFrames) in blocks of an odd size, so that block
// edges fall anywhere in a frame's bytes.
Reading ReadAll(CByteSource& source, bool libraryOnly) {
    Reading r;
    CSoundFileReader reader;
    reader.DecodeThroughLibrary(libraryOnly);
    const SoundOpenResult opened = reader.Open(source, kName);
    Require(opened.ok == opened.message.empty());
    if (!opened.ok) {
        Require(Named(opened.message));
        r.message = opened.message;
        return r;
    }
    r.opened = true;
    r.format = reader.Format();
    r.plain = reader.DecodesPlainPcm();
    Require(!(libraryOnly && r.plain));
    Require(r.format.channels >= 1 && r.format.channels <= kMaxSoundChannels);
    const auto channels = static_cast<std::size_t>(r.format.channels);
    constexpr std::size_t kBlock = 777;
    std::vector<double> block(kBlock * channels);
    std::size_t frames = 0;
    while (frames < kMaxFrames) {
        const std::size_t n = reader.ReadFrames(block.data(), kBlock);
        Require(n <= kBlock);
        if (n == 0) {
            break;
        }
        r.values.insert(r.values.end(), block.begin(),
                        block.begin() + static_cast<std::ptrdiff_t>(n * channels));
        frames += n;
    }
    if (reader.Failed()) {
        r.message = reader.FailureMessage();
        Require(Named(r.message));
    }
    if (r.format.frames && frames < kMaxFrames) {
        Require(frames <= *r.format.frames);
    }
    if (r.format.Kind() == SampleKind::Integer) {
        const double top = std::ldexp(1.0, r.format.IntegerBits() - 1);
        for (const double v : r.values) {
            Require(v == std::trunc(v) && v >= -top && v < top);
        }
    }
    return r;
}

bool SameReading(const Reading& a, const Reading& b) {
    return a.opened == b.opened && a.message == b.message && a.format.code == b.format.code &&
           a.format.channels == b.format.channels &&
           a.format.samplesPerSec == b.format.samplesPerSec && a.format.frames == b.format.frames &&
           a.values.size() == b.values.size() &&
           (a.values.empty() ||
            std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0);
}

// The integers written again in the input's own format, packed here or through libsndfile.
std::string Rewritten(const Reading& r, bool libraryOnly) {
    CMemoryByteSink sink;
    CSoundFileWriter writer;
    writer.EncodeThroughLibrary(libraryOnly);
    if (!writer.Open(sink, r.format, {}, "out.snd")) {
        return "refused";
    }
    std::vector<std::int32_t> ints(r.values.begin(), r.values.end());
    const std::size_t frames = ints.size() / static_cast<std::size_t>(r.format.channels);
    Require(writer.WriteIntegers(ints.data(), frames));
    Require(writer.Close());
    return sink.Bytes();
}

struct Filtered {
    bool ok = false;
    std::string bytes;
    SoundStatistics stats;
};

// The input filtered into its own format, in blocks of blockFrames.
Filtered FilterAll(std::span<const std::uint8_t> data, std::size_t blockFrames) {
    Filtered f;
    CMemoryByteSource source(data);
    CSoundFileReader reader;
    if (!reader.Open(source, kName).ok) {
        return f;
    }
    const OutputFormatChoice choice = ResolveOutputFormat(reader.Format(), {});
    if (!choice.format) {
        return f;
    }
    static const Biquad kStages[] = {{0.5, -0.4, 0.3, -1.2, 0.5}, {2.0, 0.1, -0.7, 0.3, 0.2}};
    const CascadeCoefficients cascade = CascadeCoefficients::Of(kStages);
    CMemoryByteSink sink;
    const SoundStreamResult r =
        FilterSoundStream(reader, *choice.format, cascade, {}, sink, "out.snd", blockFrames);
    if (!r.ok) {
        Require(Named(r.message) || r.message.compare(0, 9, "out.snd: ") == 0);
        return f;
    }
    f.ok = true;
    f.bytes = sink.Bytes();
    f.stats = r.stats;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CMemoryByteSource sized(bytes);
    const Reading fast = ReadAll(sized, false);
    CMemoryByteSource sizedAgain(bytes);
    const Reading library = ReadAll(sizedAgain, true);
    Require(SameReading(fast, library));

    CMemoryPipeSource pipe(bytes);
    const Reading piped = ReadAll(pipe, false);
    CMemoryPipeSource pipeAgain(bytes);
    const Reading pipedLibrary = ReadAll(pipeAgain, true);
    Require(SameReading(piped, pipedLibrary));

    if (!fast.opened || fast.values.size() > (std::size_t{1} << 15)) {
        return 0;
    }
    if (fast.format.Kind() == SampleKind::Integer && fast.plain) {
        Require(Rewritten(fast, false) == Rewritten(fast, true));
    }
    const Filtered inline_ = FilterAll(bytes, 100);
    const Filtered beside = FilterAll(bytes, 4096);
    Require(inline_.ok == beside.ok && inline_.bytes == beside.bytes);
    if (inline_.ok) {
        const ClipStatistics& a = inline_.stats.clip;
        const ClipStatistics& b = beside.stats.clip;
        Require(a.frames == b.frames && a.clipped == b.clipped && a.nan == b.nan &&
                std::bit_cast<std::uint64_t>(a.peak) == std::bit_cast<std::uint64_t>(b.peak) &&
                inline_.stats.overFull == beside.stats.overFull);
    }
    return 0;
}
