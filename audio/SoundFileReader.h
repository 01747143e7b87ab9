#pragma once
// A sound file read through libsndfile, over the byte-source seam (CByteSource): files and
// pipes alike, a block of frames at a time, in the cascade's units (SoundFileFormat.h).
//
// libsndfile sees the source through its virtual I/O. The source only moves forward, so
// the reader keeps the first kHeadBytes of the input: the header parsers may look ahead and
// come back within them. A jump further ahead than kHeadBytes is refused to libsndfile
// (the WAV family's look past the data for trailing chunks then ends there, and the
// samples are read where they stand), and so is a jump back behind the kept bytes: a
// container that needs either (one whose header stands behind its data, say) is refused
// with libsndfile's words. Beyond the header nothing grows with the input.
//
// Files of 1 to kMaxSoundChannels channels are taken; a source that ends early ends the
// samples there (what was read is kept).
//
// Plain PCM of 16, 24 or 32 bits in WAV, WAVEX, W64, RF64 and AIFF is read as libsndfile
// stores it (its raw read: libsndfile has parsed the header and bounds the samples) and
// decoded here, which gives the values libsndfile's own conversion gives, at a fraction of
// its cost; every other encoding goes through that conversion.
//
// A block may be read on one thread (ReadBlock, the only call that touches the input) and
// turned into the cascade's units on another (Unpack, which reads nothing of the reader's
// but its format), so that decoding overlaps the reading of the next block.

#include "ByteSource.h"
#include "SoundFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

// A block of frames as read, before they are in the cascade's units.
struct SoundFrameBlock {
    std::vector<std::uint8_t> bytes; // plain PCM, as stored
    std::vector<std::int32_t> ints;  // integers from libsndfile, left-justified in 32 bits
    std::vector<double> doubles;     // floats from libsndfile, as stored
    std::size_t frames = 0;
};

struct SoundOpenResult {
    bool ok = false;
    std::string message; // "NAME: reason" when not ok
};

class CSoundFileReader {
public:
    static constexpr std::size_t kHeadBytes = std::size_t{1} << 20;

    CSoundFileReader();
    ~CSoundFileReader();
    CSoundFileReader(const CSoundFileReader&) = delete;
    CSoundFileReader& operator=(const CSoundFileReader&) = delete;

    // Opens the file the source holds from its current position (its start); the source
    // must outlive the reader. Refuses what libsndfile cannot read ("NAME: reason" in its
    // words) and files of more than kMaxSoundChannels channels.
    SoundOpenResult Open(CByteSource& source, const std::string& name);

    const SoundFileFormat& Format() const { return m_format; }

    // Before Open: read every encoding through libsndfile's own conversion, plain PCM too.
    // The values are the same either way; this is for comparing the two.
    void DecodeThroughLibrary(bool on) { m_libraryOnly = on; }
    // Whether the samples are read as stored and decoded here (after Open).
    bool DecodesPlainPcm() const { return m_plainBytes != 0; }

    // The speaker position of each channel (libsndfile's SF_CHANNEL_MAP values), when the
    // file states them; empty otherwise.
    const std::vector<int>& ChannelMap() const { return m_channelMap; }

    // Reads up to n frames, interleaved, into out (room for n * channels values), in the
    // format's units. Returns the frames read: fewer than n only at the end of the samples
    // or on a read error (Failed()).
    std::size_t ReadFrames(double* out, std::size_t n);

    // The same frames as ReadFrames, read into block (block.frames of them, also returned),
    // not yet decoded.
    std::size_t ReadBlock(SoundFrameBlock& block, std::size_t n);
    // The block's frames in the format's units: channel c of frame f to
    // out[f * frameStep + c * channelStep] (interleaved: channels, 1; one plane a channel:
    // 1, the plane's length). Safe beside ReadBlock of another block on another thread.
    void Unpack(const SoundFrameBlock& block, double* out, std::size_t frameStep,
                std::size_t channelStep) const;

    bool Failed() const;
    // "NAME: cannot read: reason" once Failed().
    std::string FailureMessage() const;

    struct Io; // the virtual I/O's state, over the source

private:
    std::unique_ptr<Io> m_io;
    void* m_file = nullptr; // SNDFILE*
    SoundFileFormat m_format;
    std::vector<int> m_channelMap;
    SoundFrameBlock m_block; // ReadFrames' own
    std::string m_name;
    bool m_libraryOnly = false;
    std::size_t m_plainBytes = 0; // bytes of a sample read as stored; 0: through libsndfile
    bool m_bigEndian = false;     // the stored samples' byte order
};

} // namespace kestrin
