#include "SoundRoad.h"

#include "ByteSource.h"
#include "FileMessage.h"
#include "WaveHeader.h"

#include <memory>
#include <sys/stat.h>

namespace kestrin {
namespace {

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

std::string FirstBytes(CReplayByteSource& source, std::size_t n) {
    std::string bytes(n, '\0');
    bytes.resize(source.Read(bytes.data(), n));
    source.Rewind();
    return bytes;
}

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

WaveRoadChoice ChooseWaveRoad(const std::string& path) {
    WaveRoadChoice choice;
    // A pipe or a device would be read away by the look; the WAV road reads it as before.
    if (!IsRegularFile(path)) {
        return choice;
    }
    const std::unique_ptr<CFileByteSource> file = CFileByteSource::Open(path);
    if (!file) {
        return choice;
    }
    // The same walk as the stream's Open on the command line: the refusals the extent adds
    // (a 2 GiB data chunk) never hand a file over, so the header alone decides.
    CReplayByteSource replay(*file);
    const WaveHeader header = ParseWaveHeader(replay, path);
    if (header.Ok()) {
        return choice;
    }
    choice.refusal = header.refusal;
    choice.sound = SoundRoadTakes(header.refusal, 0, replay.Prefix());
    return choice;
}

} // namespace kestrin
