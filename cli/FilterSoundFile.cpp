#include "FilterSoundFile.h"

#include "CliCommon.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
#include "WaveHeader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace kestrin::cli {
namespace {

// The first n bytes of the input, the source rewound again behind them.
std::string FirstBytes(CReplayByteSource& source, std::size_t n) {
    std::string bytes(n, '\0');
    bytes.resize(source.Read(bytes.data(), n));
    source.Rewind();
    return bytes;
}

std::string Printable(const std::string& tag) {
    std::string out;
    for (const char ch : tag) {
        const auto c = static_cast<unsigned char>(ch);
        out += c >= 0x20 && c < 0x7F && c != '"' ? ch : '?';
    }
    return out;
}

bool IsRiff(const std::string& first) {
    return first.compare(0, 4, "RIFF") == 0;
}

} // namespace

bool SoundRoadTakes(const WaveReadResult& refusal, int parsedChannels, const std::string& prefix) {
    switch (refusal.status) {
    case WaveStatus::NotPcm: // float, companded, ADPCM, big-endian RIFX
        return true;
    case WaveStatus::Unsupported: // the width or the channel count, not the 2 GiB of a wave read
        return parsedChannels == 0;
    case WaveStatus::NoDataChunk:
    case WaveStatus::BadLayout: {
        // Not RIFF WAVE with its fmt chunk first: the fixed offsets read another container.
        const std::string first = prefix.substr(0, 16);
        return !(IsRiff(first) && first.size() == 16 && first.compare(8, 8, "WAVEfmt ") == 0);
    }
    default:
        return false;
    }
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool GoesStraightToSound(CReplayByteSource& source) {
    static const char* const kMarks[] = {"fLaC", "FORM", "RF64", "riff", "OggS",
                                         "caff", ".snd", "BW64", "wvpk", "NIST"};
    if (source.Size() || !source.Rewind()) {
        return false;
    }
    std::string head(4, '\0');
    head.resize(source.Read(head.data(), head.size()));
    source.Rewind();
    bool marked = false;
    for (const char* mark : kMarks) {
        marked = marked || head.compare(0, 4, mark) == 0;
    }
    if (!marked) {
        return false;
    }
    head.assign(CReplayByteSource::kMaxRecordBytes, '\0');
    std::size_t have = 0;
    for (std::size_t got = 1; got > 0 && have < head.size(); have += got) {
        got = source.Read(head.data() + have, head.size() - have);
    }
    head.resize(have);
    source.Rewind();
    // The walk over what is kept, as the WAV road would walk the pipe.
    CMemoryPipeSource kept(head);
    const WaveHeader header = ParseWaveHeader(kept, "");
    return !header.Ok() && header.refusal.status == WaveStatus::NoDataChunk;
}

std::string NoReaderMessage(const WaveReadResult& described, const std::string& soundReason,
                            const std::string& firstBytes, const std::string& name) {
    if (IsRiff(firstBytes) || firstBytes.compare(0, 4, "RIFX") == 0) {
        return described.message;
    }
    const std::string start = firstBytes.empty()
                                  ? std::string("is empty")
                                  : "starts with \"" + Printable(firstBytes.substr(0, 4)) + "\"";
    return FileMessage(name, "not a RIFF WAVE file (" + start +
                                 "), nor another format libsndfile reads: " + soundReason);
}

FilterFileResult FilterSoundFile(const CascadeCoefficients& coeffs, CReplayByteSource& source,
                                 const std::string& inName, const std::string& outPath,
                                 const SoundRoadOptions& options, const WaveReadResult* described) {
    FilterFileResult result;
    result.output = outPath == "-" ? std::string(kStandardOutputName) : outPath;
    result.soundRoad = true;
    const std::string first = FirstBytes(source, 4);
    CSoundFileReader reader;
    if (const SoundOpenResult opened = reader.Open(source, inName); !opened.ok) {
        const std::string reason = opened.message.substr(opened.message.find(": ") + 2);
        result.message = described != nullptr ? NoReaderMessage(*described, reason, first, inName)
                                              : (IsRiff(first) || first.empty()
                                                     ? opened.message
                                                     : NoReaderMessage({}, reason, first, inName));
        return result;
    }
    source.StopRecording();
    const OutputFormatChoice choice = ResolveOutputFormat(reader.Format(), options.filter);
    if (!choice.format) {
        result.refused = true;
        result.message = FileMessage(result.output, choice.why);
        return result;
    }
    CReplacingFileSink::OpenResult opened = outPath == "-"
                                                ? CReplacingFileSink::OpenStandardOutput()
                                                : CReplacingFileSink::Open(outPath);
    if (!opened.sink) {
        result.message = FileMessage(result.output, "cannot write: " + opened.error);
        return result;
    }
    if (!opened.sink->CanPatch() && !CSoundFileWriter::StreamsToPipe(choice.format->code)) {
        result.refused = true;
        result.message = FileMessage(
            result.output, choice.format->ContainerName() +
                               " cannot be written to a pipe (its header needs the length "
                               "first); write to a file, or choose --format wav or flac");
        return result;
    }
    const SoundStreamResult r = FilterSoundStream(reader, *choice.format, coeffs, options.filter,
                                                  *opened.sink, result.output);
    if (!r.ok) {
        result.message = r.message;
        return result;
    }
    if (!opened.sink->Commit()) {
        result.message =
            FileMessage(result.output, "cannot write: " + opened.sink->FailureReason());
        return result;
    }
    result.ok = true;
    result.stats = r.stats.clip;
    result.overFull = r.stats.overFull;
    result.floatOutput = choice.format->Kind() == SampleKind::Float;
    return result;
}

int SoundFileInfo(CReplayByteSource& source, const std::string& name,
                  const WaveReadResult& described) {
    const std::string first = FirstBytes(source, 4);
    CSoundFileReader reader;
    if (const SoundOpenResult opened = reader.Open(source, name); !opened.ok) {
        const std::string reason = opened.message.substr(opened.message.find(": ") + 2);
        return Fail(NoReaderMessage(described, reason, first, name));
    }
    source.StopRecording();
    const SoundFileFormat& f = reader.Format();
    std::uint64_t frames = 0;
    if (f.frames) {
        frames = *f.frames;
    } else {
        std::vector<double> block(4096 * static_cast<std::size_t>(f.channels));
        for (std::size_t n; (n = reader.ReadFrames(block.data(), 4096)) > 0;) {
            frames += n;
        }
        if (reader.Failed()) {
            return Fail(reader.FailureMessage());
        }
    }
    std::printf("container=%s\n"
                "sample_format=%s\n"
                "channels=%d\n"
                "samples_per_sec=%d\n"
                "frames=%llu\n",
                f.ContainerName().c_str(), f.SampleFormatName().c_str(), f.channels,
                f.samplesPerSec, static_cast<unsigned long long>(frames));
    return FinishStandardOutput();
}

} // namespace kestrin::cli
