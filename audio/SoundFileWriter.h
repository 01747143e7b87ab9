#pragma once
// A sound file written through libsndfile into a byte sink (ByteSink.h): a file through
// the replacing sink, or standard output.
//
// libsndfile writes through its virtual I/O. Where the sink can patch (a file), its header
// updates land where it puts them. Where it cannot (a pipe), the first kHoldBytes are held
// back: a file that ends within them goes out whole, with its final header; a longer one
// goes out as libsndfile first wrote it, and its later header updates are dropped. So only
// containers that can stand without them go to a pipe: FLAC (its stream header then says
// "length unknown", as a FLAC stream may) and WAV, whose RIFF and data sizes are then
// written as the streaming placeholder 0xFFFFFFFF ("to the end"). Others are refused by
// StreamsToPipe() before anything is written.
//
// Plain PCM of 16, 24 or 32 bits in WAV, WAVEX, W64, RF64 and AIFF is encoded here and
// handed to libsndfile as stored bytes (its raw write; it still writes the header and its
// sizes): the same bytes as its own conversion, at a fraction of its cost. The encoding
// (PackIntegers) may run on another thread than the writing.
//
// Nothing of the moment goes into the file (no PEAK chunk, whose time stamp would differ
// from run to run): the same samples give the same bytes.

#include "ByteSink.h"
#include "SoundFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

class CSoundFileWriter {
public:
    static constexpr std::size_t kHoldBytes = std::size_t{1} << 16;
    static constexpr std::size_t kPackPadding = 4;

    CSoundFileWriter();
    ~CSoundFileWriter();
    CSoundFileWriter(const CSoundFileWriter&) = delete;
    CSoundFileWriter& operator=(const CSoundFileWriter&) = delete;

    // Whether a container (libsndfile major code) can be written to a sink that cannot patch.
    static bool StreamsToPipe(int code);

    // Starts the file: format.code, channels and rate (frames is not used); channelMap, when
    // not empty, as the file's speaker positions where the container keeps them. The sink
    // must outlive the writer. Failures are "NAME: cannot write: reason".
    bool Open(CByteSink& sink, const SoundFileFormat& format, const std::vector<int>& channelMap,
              const std::string& name);

    // Before Open: every encoding through libsndfile's own conversion, plain PCM too (the
    // same bytes either way; this is for comparing the two).
    void EncodeThroughLibrary(bool on) { m_libraryOnly = on; }
    // After Open: the bytes of a stored sample when integers may be packed here
    // (PackIntegers, WritePacked); 0 when they go through libsndfile's conversion.
    std::size_t PackedSampleBytes() const { return m_plainBytes; }
    // count integer values (IntegerBits() wide) into count * PackedSampleBytes() bytes as
    // the file stores them; out must have room for kPackPadding bytes more. Safe beside the writing
    // of another block on another thread.
    void PackIntegers(const std::int32_t* values, std::size_t count, std::uint8_t* out) const;
    // frames frames of packed bytes.
    bool WritePacked(const std::uint8_t* bytes, std::size_t frames);

    // n frames, interleaved: integers as the file's own values (IntegerBits() wide), floats
    // as float or double. Use the one that fits the format's kind.
    bool WriteIntegers(const std::int32_t* values, std::size_t frames);
    bool WriteFloats(const float* values, std::size_t frames);
    bool WriteDoubles(const double* values, std::size_t frames);

    // Completes the file (the header's final sizes) and hands the held bytes on. The sink is
    // not committed here.
    bool Close();

    std::string FailureMessage() const { return m_failure; }

    struct Io; // the virtual I/O's state, over the sink

private:
    bool Check();

    std::unique_ptr<Io> m_io;
    void* m_file = nullptr; // SNDFILE*
    SoundFileFormat m_format;
    std::vector<std::int32_t> m_shifted;
    std::vector<std::uint8_t> m_packed;
    std::string m_name;
    bool m_libraryOnly = false;
    std::size_t m_plainBytes = 0;
    bool m_bigEndian = false;
    std::string m_failure;
};

} // namespace kestrin
