/*
 * Reads a sound file whole into per-channel float samples with their summaries, and filters one
 * from its path into a sink. Reading and filtering both begin with Open, which layers a replay
 * source and the libsndfile reader over the file. FilterInto then serves two callers: one sends
 * its output through a replacing file sink, the other into memory, where the encoded bytes are
 * decoded again by the same ReadAll that serves a plain read. Failures travel back as a message in
 * the result, with ok left false.
 */
#include "SoundWaveFile.h"

#include "ByteSink.h"
#include "ByteSource.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"
#include "ReplayByteSource.h"
#include "SoundFileReader.h"
#include "SoundFilterStream.h"
#include "SoundRoad.h"

#include <cerrno>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace kestrin {
namespace {

// Gives 0 for an encoding that is neither integer nor named "float" or "double", so 0 means no
// fixed width, not an error.
int EncodedBits(const SoundFileFormat& f) {
    if (f.Kind() == SampleKind::Integer) {
        return f.IntegerBits();
    }
    const std::string name = f.SampleFormatName();
    return name == "float" ? 32 : name == "double" ? 64 : 0;
}

// Every frame of the open reader into the wave's channels.
SoundWaveRead ReadAll(CSoundFileReader& reader, const std::string& name) {
    SoundWaveRead read;
    read.format = reader.Format();
    const SoundFileFormat& f = read.format;
    SoundWave& w = read.wave;
    w.name = name;
    w.samplesPerSec = f.samplesPerSec;
    w.fullScale = f.FullScale();
    w.bitsPerSample = EncodedBits(f);
    w.formatName = f.ContainerName() + " " + f.SampleFormatName();
    const auto channels = static_cast<std::size_t>(f.channels);
    constexpr std::size_t kBlock = 4096;
    try {
        w.channels.assign(channels, {});
        read.summaries.resize(channels);
        // The stated length only sizes the reservations. How much is read is settled by the loop
        // below, which runs until ReadFrames returns 0, so a file without a stated length just
        // grows its vectors.
        if (f.frames) {
            const auto frames = static_cast<std::size_t>(*f.frames);
            for (std::size_t c = 0; c < channels; ++c) {
                w.channels[c].reserve(frames);
                read.summaries[c].Reserve(frames);
            }
        }
        std::vector<double> block(kBlock * channels);
        for (std::size_t n; (n = reader.ReadFrames(block.data(), kBlock)) > 0;) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::vector<float>& samples = w.channels[c];
                const std::size_t at = samples.size();
                samples.resize(at + n);
                for (std::size_t i = 0; i < n; ++i) {
                    // The block is interleaved: with 2 channels, frame 3 of channel 1 sits at
                    // block[3 * 2 + 1], the eighth value.
                    samples[at + i] = static_cast<float>(block[i * channels + c]);
                }
                // The summary from the block just converted, still in the cache.
                read.summaries[c].Append(std::span<const float>(samples).subspan(at, n));
            }
        }
    } catch (const std::bad_alloc&) {
        // Summaries must be empty when ok is false; the wave may still hold the samples converted
        // so far.
        read.summaries.clear();
        read.message = FileMessage(name, "out of memory");
        return read;
    }
    // The loop ends at 0 frames for a failure as well as for the end of the file, so only this
    // check tells a broken read from a complete one.
    if (reader.Failed()) {
        read.message = reader.FailureMessage();
        read.summaries.clear();
        return read;
    }
    // From here the format carries the count of frames decoded, whatever the file stated.
    read.format.frames = w.Frames();
    read.ok = true;
    return read;
}

// Drops the name in front, since NoReaderMessage adds it again: "a.snd: bad header" becomes "bad
// header". A message without ": " comes back whole.
std::string ReasonOf(const std::string& message) {
    const std::size_t colon = message.find(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

// The input opened for libsndfile, or the message why not.
struct OpenInput {
    // The order of the members matters: the replay is built on the file and the reader opens the
    // replay, and destruction runs in reverse, so the reader goes before what it reads from.
    std::unique_ptr<CFileByteSource> file;
    std::unique_ptr<CReplayByteSource> replay;
    CSoundFileReader reader;
    std::string message;
};

bool Open(OpenInput& in, const std::string& path, const WaveReadResult* described) {
    // Cleared so that CannotOpenMessage does not report an error left by an earlier call.
    errno = 0;
    in.file = CFileByteSource::Open(path);
    if (!in.file) {
        in.message = CannotOpenMessage(path, errno);
        return false;
    }
    in.replay = std::make_unique<CReplayByteSource>(*in.file);
    // Taken before the reader consumes the source; FirstBytes rewinds it, so the reader still
    // starts at byte 0.
    const std::string first = FirstBytes(*in.replay, 4);
    if (const SoundOpenResult opened = in.reader.Open(*in.replay, path); !opened.ok) {
        const std::string reason = ReasonOf(opened.message);
        in.message = described != nullptr ? NoReaderMessage(*described, reason, first, path)
                                          : opened.message;
        return false;
    }
    in.replay->StopRecording();
    return true;
}

} // namespace

SoundWaveRead ReadSoundWaveFile(const std::string& path, const WaveReadResult* described) {
    OpenInput in;
    if (!Open(in, path, described)) {
        SoundWaveRead read;
        read.message = in.message;
        return read;
    }
    return ReadAll(in.reader, path);
}

namespace {

// The filtering of the open input into the sink, in the format the command line chooses.
SoundWriteResult FilterInto(OpenInput& in, const CascadeCoefficients& cascade, CByteSink& sink,
                            const std::string& outName) {
    SoundWriteResult result;
    const SoundFilterOptions options;
    const OutputFormatChoice choice = ResolveOutputFormat(in.reader.Format(), options);
    if (!choice.format) {
        // A refused format counts as the input's failure, although the message names the output.
        result.inputFailed = true;
        result.message = FileMessage(outName, choice.why);
        return result;
    }
    const SoundStreamResult r =
        FilterSoundStream(in.reader, *choice.format, cascade, options, sink, outName);
    if (!r.ok) {
        result.message = r.message;
        return result;
    }
    result.ok = true;
    result.stats = r.stats;
    return result;
}

} // namespace

SoundWriteResult WriteFilteredSoundFile(const std::string& inPath,
                                        const CascadeCoefficients& cascade,
                                        const std::string& outPath) {
    SoundWriteResult result;
    OpenInput in;
    // The input is opened before the sink, so an unreadable input ends here with the output path
    // untouched.
    if (!Open(in, inPath, nullptr)) {
        result.inputFailed = true;
        result.message = in.message;
        return result;
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(outPath);
    if (!opened.sink) {
        result.message = FileMessage(outPath, "cannot write: " + opened.error);
        return result;
    }
    result = FilterInto(in, cascade, *opened.sink, outPath);
    if (!result.ok) {
        // A read failure of the input is the input's, not the path's.
        result.inputFailed = result.inputFailed || in.reader.Failed();
        return result; // the sink removes its unfinished file
    }
    // FilterSoundStream leaves the sink uncommitted, so the output takes its place only here,
    // after the filtering succeeded. A failed commit withdraws ok but leaves inputFailed false.
    if (!opened.sink->Commit()) {
        result.ok = false;
        result.message = FileMessage(outPath, "cannot write: " + opened.sink->FailureReason());
    }
    return result;
}

// No output path exists here, so messages of the filtering and of the decoding both carry the
// input's name. The format returned is that of the encoded output, which can differ from the
// input's.
SoundWaveRead FilteredSoundWave(const std::string& inPath, const CascadeCoefficients& cascade) {
    SoundWaveRead read;
    OpenInput in;
    if (!Open(in, inPath, nullptr)) {
        read.message = in.message;
        return read;
    }
    CMemoryByteSink sink;
    const SoundWriteResult written = FilterInto(in, cascade, sink, inPath);
    if (!written.ok) {
        read.message = written.message;
        return read;
    }
    CMemoryByteSource bytes(sink.Bytes());
    CSoundFileReader back;
    if (const SoundOpenResult opened = back.Open(bytes, inPath); !opened.ok) {
        read.message = opened.message;
        return read;
    }
    return ReadAll(back, inPath);
}

} // namespace kestrin
