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

#include "ByteSource.h"
#include "SoundFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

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

    // The speaker position of each channel (libsndfile's SF_CHANNEL_MAP values), when the
    // file states them; empty otherwise.
    const std::vector<int>& ChannelMap() const { return m_channelMap; }

    // Reads up to n frames, interleaved, into out (room for n * channels values), in the
    // format's units. Returns the frames read: fewer than n only at the end of the samples
    // or on a read error (Failed()).
    std::size_t ReadFrames(double* out, std::size_t n);

    bool Failed() const;
    // "NAME: cannot read: reason" once Failed().
    std::string FailureMessage() const;

    struct Io; // the virtual I/O's state, over the source

private:
    std::unique_ptr<Io> m_io;
    void* m_file = nullptr; // SNDFILE*
    SoundFileFormat m_format;
    std::vector<int> m_channelMap;
    std::vector<int> m_ints;
    std::string m_name;
};

} // namespace kestrin
