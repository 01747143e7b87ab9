#pragma once
// What a sound file is, as libsndfile names it: its container, its sample encoding, its
// channels, rate and length; and the units its samples take in the cascade.
//
// The samples' units (the one rule for every format):
// - integer PCM of b bits (WAV, AIFF, FLAC, RF64, W64 ... at 8, 16, 24 or 32 bits): the
//   file's own integers, -2^(b-1) .. 2^(b-1) - 1 (24-bit full scale 8388607), as the WAV
//   road takes its 8- and 16-bit samples;
// - companded and ADPCM encodings (A-law, u-law, IMA and MS ADPCM, GSM ...): the 16-bit
//   integers they decode to;
// - 32- and 64-bit float, and the lossy codecs: the values as read, full scale 1.0.
// Between units the scale is FullScale(): 2^(b-1) for b-bit integers, 1.0 for floats, so a
// value moves from one format to another as v * FullScale(out) / FullScale(in), a power of
// two: exact.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

enum class SampleKind {
    Integer, // whole numbers of IntegerBits() bits
    Float    // floating point, full scale 1.0
};

struct SoundFileFormat {
    int code = 0;     // libsndfile's major | minor format code
    int channels = 0; // 1 .. 8 for a file that is filtered
    int samplesPerSec = 0;
    std::optional<std::uint64_t> frames; // as the header says; unknown for a piped input

    // "wav", "wavex", "rf64", "w64", "aiff", "flac", "caf", ... (the container's short name).
    std::string ContainerName() const;
    // "pcm8", "pcm16", "pcm24", "pcm32", "float", "double", or the encoding's own name
    // ("ulaw", "ima-adpcm", "vorbis" ...).
    std::string SampleFormatName() const;

    SampleKind Kind() const;
    int IntegerBits() const; // for SampleKind::Integer: 8, 16, 24 or 32; 0 otherwise
    // Bits of the encoded sample that the cascade's double holds exactly: IntegerBits() for
    // integers, 24 for float, 53 for double and lossy codecs.
    int PrecisionBits() const;
    double FullScale() const;
};

// The container codes --format names, and the sample formats --sample-format names, as
// libsndfile codes; nullopt for a name that is not one of them.
std::optional<int> ContainerCode(const std::string& name);
std::optional<int> SampleFormatCode(const std::string& name);

// The names that ContainerCode and SampleFormatCode take, for messages: "wav, flac, ...".
std::string ContainerNames();
std::string SampleFormatNames();

// Whether libsndfile can write that container with that encoding and channel count.
bool CanWrite(int code, int channels, int samplesPerSec);

// The bytes of a sample that the containers whose samples stand plainly one after the
// other (WAV, WAVEX, W64, RF64, AIFF) store 16-, 24- and 32-bit PCM in; 0 for the rest,
// which libsndfile converts. Both the reader and the writer take their raw road by it.
std::size_t PlainSampleBytes(int code);

// The most channels a filtered file may have.
inline constexpr int kMaxSoundChannels = 8;

} // namespace kestrin
