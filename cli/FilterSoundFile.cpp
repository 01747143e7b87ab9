/*
 * Runs a file through libsndfile, either filtering it into an output or printing its properties.
 * FilterSoundFile goes from reader to format choice to sink to stream to Commit, and each step can
 * end the call with a message in the result. SoundFileInfo shares the opening steps but returns an
 * exit status and prints. Both need a source still able to go back to its first byte, and both
 * stop its recording once the reader has accepted the file.
 */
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
#include <vector>

namespace kestrin::cli {
namespace {

bool IsRiff(const std::string& first) {
    // compare looks at no more than what is there, so an empty or shorter string is simply not
    // equal.
    return first.compare(0, 4, "RIFF") == 0;
}

} // namespace

FilterFileResult FilterSoundFile(const CascadeCoefficients& coeffs, CReplayByteSource& source,
                                 const std::string& inName, const std::string& outPath,
                                 const SoundRoadOptions& options, const WaveReadResult* described) {
    FilterFileResult result;
    result.output = outPath == "-" ? std::string(kStandardOutputName) : outPath;
    result.soundRoad = true;
    // Taken before the reader moves through the source; it serves only to word a failed open.
    const std::string first = FirstBytes(source, 4);
    CSoundFileReader reader;
    if (const SoundOpenResult opened = reader.Open(source, inName); !opened.ok) {
        const std::string reason = opened.message.substr(opened.message.find(": ") + 2);
        // With a refusal from the WAV road, both reasons go into the message. Without one, a RIFF
        // or empty file gets libsndfile's message as it is, and another container gets
        // NoReaderMessage with a default WaveReadResult.
        result.message = described != nullptr ? NoReaderMessage(*described, reason, first, inName)
                                              : (IsRiff(first) || first.empty()
                                                     ? opened.message
                                                     : NoReaderMessage({}, reason, first, inName));
        return result;
    }
    source.StopRecording();
    // Settled before the output is opened, so an impossible choice of format leaves an existing
    // file alone. It counts as refused, since the request is at fault and not the file.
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
    // Only the opened sink can tell whether it can go back to patch a header. Nothing has been
    // written yet, and returning without Commit leaves the output unfinished.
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
    // FilterWarning relies on this flag: floats keep their NaN, so they must not be reported as
    // written as 0.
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
    // A header need not state the length; then the whole file is decoded just to count its frames.
    if (f.frames) {
        frames = *f.frames;
    } else {
        // A frame holds one sample for each channel, so 4096 stereo frames need 8192 doubles.
        std::vector<double> block(4096 * static_cast<std::size_t>(f.channels));
        for (std::size_t n; (n = reader.ReadFrames(block.data(), 4096)) > 0;) {
            frames += n;
        }
        // ReadFrames gives 0 at the end and on an error alike; without this test a damaged file
        // would be reported with too few frames.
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
