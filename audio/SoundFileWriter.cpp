/*
 * Encodes samples and passes them to libsndfile, whose output comes back through the virtual I/O
 * callbacks into Io::Put, and from there goes to the sink as appended bytes, patches or held
 * bytes. Open has to come first, since it sets up that state and settles whether integers are
 * packed here or converted by libsndfile. The write calls follow, and each ends in Check, which
 * keeps the first failure for FailureMessage. Close comes last, because the held bytes of a short
 * piped file leave only there.
 */
#include "SoundFileWriter.h"

#include "FileMessage.h"
#include "SoundFileLock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <sndfile.h>

namespace kestrin {

// While bytes are held, out stays 0 and hold mirrors the file from offset 0. Once they are
// released, out is the sink's length and the limit between patching and appending.
struct CSoundFileWriter::Io {
    CByteSink* sink = nullptr;
    bool patch = false;             // the sink takes bytes over bytes written
    bool placeholder = false;       // a WAV whose sizes become "to the end" once let go
    std::vector<std::uint8_t> hold; // a pipe's first bytes, until let go
    bool released = false;          // the hold has gone out
    std::uint64_t out = 0;          // bytes handed to the sink
    std::uint64_t pos = 0;          // where libsndfile stands
    std::uint64_t end = 0;          // the file's length as libsndfile wrote it

    // Takes n bytes for position pos and splits them at out. With out at 100 and pos at 90, 20
    // bytes become 10 over bytes already sent and 10 appended at 100. Either way pos moves by the
    // full n, so libsndfile sees the same position whether the overlap was patched or dropped.
    void Put(const std::uint8_t* p, std::size_t n) {
        if (n == 0) {
            return;
        }
        if (pos < out) {
            // Over bytes already out: patched where the sink can, dropped where it cannot.
            const std::size_t over =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, out - pos));
            if (patch) {
                sink->Patch(pos, p, over);
            }
            pos += over;
            p += over;
            n -= over;
        }
        if (n == 0) {
            end = std::max(end, pos);
            return;
        }
        // Header rewrites land here too while the file is held: out is still 0, so pos indexes
        // hold directly and the old bytes are replaced in memory.
        if (!patch && !released) {
            const auto at = static_cast<std::size_t>(pos);
            if (hold.size() < at + n) {
                hold.resize(at + n, 0);
            }
            std::memcpy(hold.data() + at, p, n);
            pos += n;
            end = std::max(end, pos);
            // Strictly more: a file of exactly kHoldBytes (65536) is still held and can go out
            // with its final header.
            if (hold.size() > kHoldBytes) {
                Release(true);
            }
            return;
        }
        // The sink's Write only appends, so a seek past its end is made up with zeros first. With
        // out at 100 and pos at 5000, that is 4096 zeros and then 804.
        if (pos > out) {
            static const std::uint8_t zeros[4096] = {};
            while (out < pos) {
                const std::size_t gap =
                    static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, pos - out));
                sink->Write(zeros, gap);
                out += gap;
            }
        }
        sink->Write(p, n);
        out += n;
        pos += n;
        end = std::max(end, pos);
    }

    // Lets the held bytes go. early: the file goes on, so its sizes are not final.
    void Release(bool early) {
        if (released) {
            return;
        }
        released = true;
        // Only an early release needs the placeholder: at Close the held header already has its
        // final sizes.
        if (early && placeholder) {
            MarkToTheEnd();
        }
        sink->Write(hold.data(), hold.size());
        out = hold.size();
        hold.clear();
        hold.shrink_to_fit();
    }

    // The RIFF size and the data chunk's size of a held WAV header as 0xFFFFFFFF.
    void MarkToTheEnd() {
        static const std::uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        if (hold.size() < 12 || std::memcmp(hold.data(), "RIFF", 4) != 0) {
            return;
        }
        std::memcpy(hold.data() + 4, ff, 4);
        // The chunks start after the 12 bytes of RIFF id, size and form type.
        std::size_t at = 12;
        while (at + 8 <= hold.size()) {
            // Little-endian, put together byte by byte so that the host's order does not matter.
            // The top byte is widened to unsigned before the shift, as 0x80 or more would not fit
            // a signed int there.
            const std::uint32_t size = hold[at + 4] | (hold[at + 5] << 8) | (hold[at + 6] << 16) |
                                       (static_cast<std::uint32_t>(hold[at + 7]) << 24);
            if (std::memcmp(hold.data() + at, "data", 4) == 0) {
                std::memcpy(hold.data() + at + 4, ff, 4);
                return;
            }
            // RIFF chunks are padded to an even length: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
            at += 8 + size + (size & 1);
        }
    }
};

namespace {

using Io = CSoundFileWriter::Io;

sf_count_t IoLength(void* user) {
    return static_cast<sf_count_t>(static_cast<Io*>(user)->end);
}

// Moves pos only and sends nothing to the sink. A position beyond end is accepted, and the gap is
// filled by the next Put; one before the start is refused with -1 and leaves pos as it was.
sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    Io& io = *static_cast<Io*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(io.pos)
                            : whence == SEEK_END ? static_cast<sf_count_t>(io.end)
                                                 : 0;
    if (base + offset < 0) {
        return -1;
    }
    io.pos = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

// The file is opened with SFM_WRITE, so this only fills the callback's place and reports no bytes.
sf_count_t IoRead(void*, sf_count_t, void*) {
    return 0;
}

sf_count_t IoWrite(const void* src, sf_count_t n, void* user) {
    Io& io = *static_cast<Io*>(user);
    io.Put(static_cast<const std::uint8_t*>(src), static_cast<std::size_t>(n));
    // A failing sink is found by the writer after each block; libsndfile goes on meanwhile.
    return n;
}

sf_count_t IoTell(void* user) {
    return static_cast<sf_count_t>(static_cast<Io*>(user)->pos);
}

SNDFILE* File(void* f) {
    return static_cast<SNDFILE*>(f);
}

// Each sample is stored four bytes at a time in increasing order, so that the byte a
// narrower sample writes beyond itself is overwritten by the next one; the last one's lands
// in the padding after the block.
template <std::size_t Bytes, bool BigEndian>
void PackStored(const std::int32_t* values, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        auto u = static_cast<std::uint32_t>(values[i]);
        // A 24-bit 0x123456 for a big-endian file is shifted to 0x12345600, so that its bytes lie
        // in memory as 12 34 56 00; for a little-endian file they lie as 56 34 12 00. The first
        // Bytes of the four are the sample in both cases.
        if constexpr (std::endian::native == std::endian::little) {
            u = BigEndian ? __builtin_bswap32(u << (32 - 8 * Bytes)) : u;
        } else {
            u = BigEndian ? u << (32 - 8 * Bytes) : __builtin_bswap32(u);
        }
        std::memcpy(out + i * Bytes, &u, sizeof u);
    }
}

} // namespace

CSoundFileWriter::CSoundFileWriter() : m_io(std::make_unique<Io>()) {}

// Without a Close, the handle is still freed, and sf_close may write through the callbacks, so the
// sink must still be alive. Bytes still held are then dropped.
CSoundFileWriter::~CSoundFileWriter() {
    if (m_file != nullptr) {
        sf_close(File(m_file));
    }
}

bool CSoundFileWriter::StreamsToPipe(int code) {
    const int major = code & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_FLAC || major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

bool CSoundFileWriter::Open(CByteSink& sink, const SoundFileFormat& format,
                            const std::vector<int>& channelMap, const std::string& name) {
    m_name = name;
    m_format = format;
    m_io->sink = &sink;
    // Set before sf_open_virtual, which may already call back into Io.
    m_io->patch = sink.CanPatch();
    const int major = format.code & SF_FORMAT_TYPEMASK;
    m_io->placeholder = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    SF_VIRTUAL_IO vio{IoLength, IoSeek, IoRead, IoWrite, IoTell};
    SF_INFO info{};
    info.format = format.code;
    info.channels = format.channels;
    info.samplerate = format.samplesPerSec;
    // Held past a failed open as well: sf_strerror(nullptr) reads libsndfile's global error, which
    // another open could replace.
    std::unique_lock<std::mutex> opening(SoundFileOpenLock());
    SNDFILE* file = sf_open_virtual(&vio, SFM_WRITE, &info, m_io.get());
    if (file == nullptr) {
        m_failure = CannotWriteMessage(name, sf_strerror(nullptr));
        return false;
    }
    opening.unlock();
    m_file = file;
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Values go in as the file holds them: no scaling, no clipping of libsndfile's own.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // With m_libraryOnly set, m_plainBytes stays 0, and that sends WriteIntegers through
    // libsndfile's conversion.
    if (!m_libraryOnly) {
        m_plainBytes = PlainSampleBytes(format.code);
        const bool swap = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
        // The command tells whether file and host order differ. A little-endian host that needs a
        // swap means a big-endian file; a big-endian host that needs one means a little-endian
        // file.
        m_bigEndian = swap == (std::endian::native == std::endian::little);
    }
    if (!channelMap.empty() && channelMap.size() == static_cast<std::size_t>(format.channels)) {
        std::vector<int> map = channelMap;
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int)));
    }
    return Check();
}

// The first failure sticks, so later calls return false with the same message. The sink is asked
// before libsndfile because IoWrite reports success even when the sink has failed.
bool CSoundFileWriter::Check() {
    if (!m_failure.empty()) {
        return false;
    }
    if (m_io->sink->Failed()) {
        m_failure = CannotWriteMessage(m_name, m_io->sink->FailureReason());
        return false;
    }
    if (m_file != nullptr && sf_error(File(m_file)) != SF_ERR_NO_ERROR) {
        m_failure = CannotWriteMessage(m_name, sf_strerror(File(m_file)));
        return false;
    }
    return true;
}

// Reads only m_plainBytes and m_bigEndian, which Open sets and the write calls leave alone; this
// is what lets it run beside them.
void CSoundFileWriter::PackIntegers(const std::int32_t* values, std::size_t count,
                                    std::uint8_t* out) const {
    switch (m_plainBytes) {
    case 2:
        return m_bigEndian ? PackStored<2, true>(values, count, out)
                           : PackStored<2, false>(values, count, out);
    case 3:
        return m_bigEndian ? PackStored<3, true>(values, count, out)
                           : PackStored<3, false>(values, count, out);
    case 4:
        return m_bigEndian ? PackStored<4, true>(values, count, out)
                           : PackStored<4, false>(values, count, out);
    default:
        return;
    }
}

bool CSoundFileWriter::WritePacked(const std::uint8_t* bytes, std::size_t frames) {
    // sf_write_raw counts bytes, not frames: 1024 frames of 2 channels at 3 bytes are 6144.
    const std::size_t n = frames * static_cast<std::size_t>(m_format.channels) * m_plainBytes;
    if (n > 0) {
        sf_write_raw(File(m_file), bytes, static_cast<sf_count_t>(n));
    }
    return Check();
}

bool CSoundFileWriter::WriteIntegers(const std::int32_t* values, std::size_t frames) {
    if (m_plainBytes != 0) {
        const std::size_t n = frames * static_cast<std::size_t>(m_format.channels);
        // The last sample is stored as four bytes too, so a 16-bit one reaches two bytes past the
        // block and a 24-bit one reaches one past.
        m_packed.resize(n * m_plainBytes + kPackPadding);
        PackIntegers(values, n, m_packed.data());
        return WritePacked(m_packed.data(), frames);
    }
    const int shift = 32 - m_format.IntegerBits();
    const std::size_t n = frames * static_cast<std::size_t>(m_format.channels);
    m_shifted.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Left-justified in 32 bits, as libsndfile takes integers of every width.
        m_shifted[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) << shift);
    }
    sf_writef_int(File(m_file), m_shifted.data(), static_cast<sf_count_t>(frames));
    return Check();
}

bool CSoundFileWriter::WriteFloats(const float* values, std::size_t frames) {
    sf_writef_float(File(m_file), values, static_cast<sf_count_t>(frames));
    return Check();
}

bool CSoundFileWriter::WriteDoubles(const double* values, std::size_t frames) {
    sf_writef_double(File(m_file), values, static_cast<sf_count_t>(frames));
    return Check();
}

bool CSoundFileWriter::Close() {
    if (m_file == nullptr) {
        return false;
    }
    const int closed = sf_close(File(m_file));
    // The handle is gone whatever sf_close returned. Clearing it keeps the destructor from closing
    // it again and Check from asking it for an error.
    m_file = nullptr;
    if (closed != 0 && m_failure.empty()) {
        m_failure = CannotWriteMessage(m_name, sf_error_number(closed));
    }
    // Has to follow sf_close, whose last header update still lands in the held bytes. It does
    // nothing if they went out early, and the Check after it catches a sink that fails on this
    // write.
    m_io->Release(false);
    return Check();
}

} // namespace kestrin
