#include "SoundFileReader.h"

#include "FileMessage.h"
#include "SoundFileLock.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <sndfile.h>
#include <type_traits>

namespace kestrin {

struct CSoundFileReader::Io {
    CByteSource* source = nullptr;
    std::vector<std::uint8_t> head; // bytes 0 .. head.size() - 1 of the input
    std::uint64_t got = 0;          // bytes taken from the source
    std::uint64_t pos = 0;          // where libsndfile stands
    bool backFailed = false;        // a read fell behind the kept bytes
    int err = 0;                    // errno of the source's first failure
    bool ended = false;             // a read met the end of the input

    // Takes n bytes from the source into dst, keeping those that fall into the head.
    std::size_t Pull(std::uint8_t* dst, std::size_t n) {
        const std::size_t r = source->Read(dst, n);
        if (r < n && source->Failed() && err == 0) {
            err = errno != 0 ? errno : EIO;
        }
        ended = ended || r < n;
        if (got < kHeadBytes) {
            const std::size_t keep =
                static_cast<std::size_t>(std::min<std::uint64_t>(r, kHeadBytes - got));
            head.insert(head.end(), dst, dst + keep);
        }
        got += r;
        return r;
    }

    // Brings the source up to pos (a jump ahead that libsndfile asked for).
    bool CatchUp() {
        std::uint8_t buffer[4096];
        while (got < pos) {
            if (got >= kHeadBytes) {
                const std::uint64_t before = source->Position();
                source->Skip(pos - got);
                got += source->Position() - before;
                return got == pos;
            }
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, pos - got));
            if (Pull(buffer, want) == 0) {
                return false;
            }
        }
        return true;
    }
};

namespace {

using Io = CSoundFileReader::Io;
constexpr std::size_t kHeadBytes = CSoundFileReader::kHeadBytes;

sf_count_t IoLength(void* user) {
    const Io& io = *static_cast<Io*>(user);
    const std::optional<std::uint64_t> size = io.source->Size();
    // A pipe's end is not known: as long as can be, so that no size read from its header is
    // cut down to it.
    return size ? static_cast<sf_count_t>(*size) : std::numeric_limits<sf_count_t>::max();
}

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    Io& io = *static_cast<Io*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<sf_count_t>(io.pos);
    } else if (whence == SEEK_END) {
        const std::optional<std::uint64_t> size = io.source->Size();
        if (!size) {
            return -1;
        }
        base = static_cast<sf_count_t>(*size);
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (offset > std::numeric_limits<sf_count_t>::max() - base || base + offset < 0) {
        return -1;
    }
    const auto target = static_cast<std::uint64_t>(base + offset);
    // Back only within the kept bytes or to where the source stands; ahead by no more than
    // the head's worth beyond what was taken, and not past a known end.
    const bool back = target < io.got;
    if (back && target >= io.head.size()) {
        return -1;
    }
    if (!back && target - io.got > kHeadBytes) {
        return -1;
    }
    if (const std::optional<std::uint64_t> size = io.source->Size(); size && target > *size) {
        return -1;
    }
    io.pos = target;
    return static_cast<sf_count_t>(target);
}

sf_count_t IoRead(void* dst, sf_count_t count, void* user) {
    Io& io = *static_cast<Io*>(user);
    auto* out = static_cast<std::uint8_t*>(dst);
    auto n = static_cast<std::size_t>(std::max<sf_count_t>(count, 0));
    std::size_t done = 0;
    if (io.pos < io.got) {
        if (io.pos >= io.head.size()) {
            io.backFailed = true;
            return 0;
        }
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, io.got - io.pos));
        std::memcpy(out, io.head.data() + io.pos, take);
        done = take;
        io.pos += take;
    } else if (io.pos > io.got && !io.CatchUp()) {
        return 0;
    }
    while (done < n) {
        const std::size_t r = io.Pull(out + done, n - done);
        if (r == 0) {
            break;
        }
        done += r;
        io.pos += r;
    }
    return static_cast<sf_count_t>(done);
}

sf_count_t IoWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t IoTell(void* user) {
    const Io& io = *static_cast<Io*>(user);
    // An input of unknown length was said to be as long as can be (IoLength). Once it has
    // ended and libsndfile stands at its end, that end is where it stands: a header walk that
    // stops at the length said then stops, where it would read nothing, for ever, at the
    // real end (a chunk list that runs off the end of a pipe).
    if (io.ended && io.pos >= io.got && !io.source->Size()) {
        return IoLength(user);
    }
    return static_cast<sf_count_t>(io.pos);
}

SNDFILE* File(void* f) {
    return static_cast<SNDFILE*>(f);
}

// Room after a block's bytes, so that the last sample may be loaded four bytes at a time.
constexpr std::size_t kUnpackPadding = 4;

// One stored sample of Bytes bytes as a signed integer, from a load of four bytes (the
// block's bytes are padded for the last one): the sample's bytes brought to the top, then
// shifted back with its sign, which is the value libsndfile's conversion gives.
template <std::size_t Bytes, bool BigEndian> std::int32_t StoredSample(const std::uint8_t* p) {
    std::uint32_t u = 0;
    std::memcpy(&u, p, sizeof u);
    if constexpr (std::endian::native == std::endian::little) {
        u = BigEndian ? __builtin_bswap32(u) : u << (32 - 8 * Bytes);
    } else {
        u = BigEndian ? u : __builtin_bswap32(u) << (32 - 8 * Bytes);
    }
    return static_cast<std::int32_t>(u) >> (32 - 8 * Bytes);
}

template <std::size_t Bytes, bool BigEndian>
void UnpackStored(const std::uint8_t* in, std::size_t frames, std::size_t channels, double* out,
                  std::size_t frameStep, std::size_t channelStep) {
    if (channels == 2 && frameStep == 1) {
        // One plane a channel, as the cascade takes them: the common stereo case unrolled.
        double* left = out;
        double* right = out + channelStep;
        for (std::size_t f = 0; f < frames; ++f) {
            left[f] = static_cast<double>(StoredSample<Bytes, BigEndian>(in + 2 * Bytes * f));
            right[f] =
                static_cast<double>(StoredSample<Bytes, BigEndian>(in + 2 * Bytes * f + Bytes));
        }
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            out[f * frameStep + c * channelStep] = static_cast<double>(
                StoredSample<Bytes, BigEndian>(in + (f * channels + c) * Bytes));
        }
    }
}

} // namespace

CSoundFileReader::CSoundFileReader() : m_io(std::make_unique<Io>()) {}

CSoundFileReader::~CSoundFileReader() {
    if (m_file != nullptr) {
        sf_close(File(m_file));
    }
}

SoundOpenResult CSoundFileReader::Open(CByteSource& source, const std::string& name) {
    m_name = name;
    m_io->source = &source;
    SF_VIRTUAL_IO vio{IoLength, IoSeek, IoRead, IoWrite, IoTell};
    SF_INFO info{};
    errno = 0;
    std::unique_lock<std::mutex> opening(SoundFileOpenLock());
    SNDFILE* file = sf_open_virtual(&vio, SFM_READ, &info, m_io.get());
    std::string why = file == nullptr ? sf_strerror(nullptr) : "";
    opening.unlock();
    if (file == nullptr) {
        if (m_io->err != 0) {
            return {false, CannotReadMessage(name, m_io->err)};
        }
        while (!why.empty() && (why.back() == '.' || why.back() == ' ' || why.back() == '\n')) {
            why.pop_back();
        }
        if (!why.empty()) {
            why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        }
        return {false, FileMessage(name, why)};
    }
    m_file = file;
    m_format.code = info.format;
    m_format.channels = info.channels;
    m_format.samplesPerSec = info.samplerate;
    // A piped input's header may hold a placeholder ("to the end") or nothing: its length is
    // known only once it has been read.
    if (source.Size() && info.frames >= 0) {
        m_format.frames = static_cast<std::uint64_t>(info.frames);
    }
    if (info.channels < 1 || info.channels > kMaxSoundChannels) {
        return {false, FileMessage(name, std::to_string(info.channels) +
                                             " channels are not supported (only 1 to " +
                                             std::to_string(kMaxSoundChannels) + ")")};
    }
    if (info.samplerate < 1) {
        return {false, FileMessage(name, "no usable layout: a rate of " +
                                             std::to_string(info.samplerate) + " Hz")};
    }
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
        m_channelMap = std::move(map);
    }
    // The header's look ahead may have met the end; what counts from here is the samples'.
    m_io->ended = false;
    // Floats as they are stored: no scaling on the way to double.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    if (!m_libraryOnly) {
        m_plainBytes = PlainSampleBytes(info.format);
        // libsndfile knows the stored byte order (AIFF-C's "sowt" is little-endian, say):
        // it tells whether the host's order differs.
        const bool swap = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
        m_bigEndian = swap == (std::endian::native == std::endian::little);
    }
    return {true, {}};
}

std::size_t CSoundFileReader::ReadFrames(double* out, std::size_t n) {
    const std::size_t r = ReadBlock(m_block, n);
    Unpack(m_block, out, static_cast<std::size_t>(m_format.channels), 1);
    return r;
}

std::size_t CSoundFileReader::ReadBlock(SoundFrameBlock& block, std::size_t n) {
    block.frames = 0;
    // Once a block has met the end of the input, nothing more comes: the block decoders of
    // some encodings (ADPCM, GSM) would otherwise go on decoding silence from a pipe whose
    // header promised no end.
    // (Codecs with their own framing, FLAC, Ogg and MPEG, read ahead and end by themselves.)
    const int major = m_format.code & SF_FORMAT_TYPEMASK;
    const bool framed =
        major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
    if (m_file == nullptr || n == 0 || (m_io->ended && !framed)) {
        return 0;
    }
    const auto channels = static_cast<std::size_t>(m_format.channels);
    if (m_plainBytes != 0) {
        // libsndfile's raw read stops where its frame count does, as its conversion would;
        // a frame cut off by the end of the input is left out, as there.
        const std::size_t frameBytes = m_plainBytes * channels;
        block.bytes.resize(n * frameBytes + kUnpackPadding);
        const sf_count_t r =
            sf_read_raw(File(m_file), block.bytes.data(), static_cast<sf_count_t>(n * frameBytes));
        block.frames = r > 0 ? static_cast<std::size_t>(r) / frameBytes : 0;
        return block.frames;
    }
    if (m_format.Kind() == SampleKind::Float) {
        block.doubles.resize(n * channels);
        const sf_count_t r =
            sf_readf_double(File(m_file), block.doubles.data(), static_cast<sf_count_t>(n));
        block.frames = r > 0 ? static_cast<std::size_t>(r) : 0;
        return block.frames;
    }
    block.ints.resize(n * channels);
    const sf_count_t r = sf_readf_int(File(m_file), block.ints.data(), static_cast<sf_count_t>(n));
    block.frames = r > 0 ? static_cast<std::size_t>(r) : 0;
    return block.frames;
}

void CSoundFileReader::Unpack(const SoundFrameBlock& block, double* out, std::size_t frameStep,
                              std::size_t channelStep) const {
    const auto channels = static_cast<std::size_t>(m_format.channels);
    const std::size_t frames = block.frames;
    if (frames == 0) {
        return;
    }
    if (m_plainBytes != 0) {
        const std::uint8_t* in = block.bytes.data();
        const auto unpack = [&](auto bytes, auto big) {
            UnpackStored<decltype(bytes)::value, decltype(big)::value>(in, frames, channels, out,
                                                                       frameStep, channelStep);
        };
        using Big = std::true_type;
        using Little = std::false_type;
        switch (m_plainBytes) {
        case 2:
            return m_bigEndian ? unpack(std::integral_constant<std::size_t, 2>{}, Big{})
                               : unpack(std::integral_constant<std::size_t, 2>{}, Little{});
        case 3:
            return m_bigEndian ? unpack(std::integral_constant<std::size_t, 3>{}, Big{})
                               : unpack(std::integral_constant<std::size_t, 3>{}, Little{});
        default:
            return m_bigEndian ? unpack(std::integral_constant<std::size_t, 4>{}, Big{})
                               : unpack(std::integral_constant<std::size_t, 4>{}, Little{});
        }
    }
    if (m_format.Kind() == SampleKind::Float) {
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                out[f * frameStep + c * channelStep] = block.doubles[f * channels + c];
            }
        }
        return;
    }
    // Integers come left-justified in 32 bits; shifted back they are the file's own values.
    const int shift = 32 - m_format.IntegerBits();
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            out[f * frameStep + c * channelStep] =
                static_cast<double>(block.ints[f * channels + c] >> shift);
        }
    }
}

bool CSoundFileReader::Failed() const {
    return m_io->err != 0 || m_io->backFailed;
}

std::string CSoundFileReader::FailureMessage() const {
    if (m_io->err != 0) {
        return CannotReadMessage(m_name, m_io->err);
    }
    return FileMessage(m_name, "cannot read: the container asks to go back further than " +
                                   std::to_string(kHeadBytes >> 20) +
                                   " MiB, which a stream cannot");
}

} // namespace kestrin
