#pragma once
// The filtering of a sound file that libsndfile reads (SoundFileReader.h) into one it
// writes (SoundFileWriter.h), a block at a time: memory does not grow with the file.
//
// Every channel (1 .. 8) goes through the same cascade, in the input's units
// (SoundFileFormat.h), the channels in pairs, each pair with its own recursion state
// (FilterBlock, CascadeKernel.h); no clip inside the cascade. Then CSampleQuantizer makes
// the output's samples. The recursion starts as the WAV road's does, at the third sample
// from a zero history (the first two results 0), or, with zeroState, at the first sample
// from a zero history (as if two frames of silence came before the file, their results
// dropped).
//
// The output keeps the input's container and encoding unless told otherwise; where the
// input's encoding cannot be written (a compressed one), integers go out at their width
// rounded up to 16, 24 or 32 bits and floats as float; a container that cannot take the
// result (the input's or the one asked for) is refused (ResolveOutputFormat).
//
// The calling thread reads and writes; with blocks of at least 1024 frames, the decoding,
// the filtering and the making of the output's samples each run on a thread of their own,
// block after block in order (and so does the writing, when a codec encodes it: FLAC); the
// results are the bits of doing it all on the calling thread.

#include "ByteSink.h"
#include "CascadeKernel.h"
#include "SampleQuantizer.h"
#include "SoundFileFormat.h"
#include "SoundFileReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

struct SoundFilterOptions {
    std::optional<int> container;             // libsndfile major code; default the input's
    std::optional<int> sampleFormat;          // libsndfile minor code; default the input's
    std::optional<Quantization> quantization; // default DefaultQuantization(output)
    std::uint64_t ditherSeed = 1;
    bool zeroState = false;
};

struct OutputFormatChoice {
    std::optional<SoundFileFormat> format; // nothing when refused
    std::string why;                       // the refusal's reason, without a file name
};

// The output's format for an input and the options.
OutputFormatChoice ResolveOutputFormat(const SoundFileFormat& input,
                                       const SoundFilterOptions& options);

struct SoundStreamResult {
    bool ok = true;
    std::string message;   // "NAME: reason", the input's or the output's
    SoundStatistics stats; // when ok
};

// Filters what the open reader holds through stages 0 .. count - 1 into the sink, as the
// output format says (ResolveOutputFormat). The sink is not committed here.
SoundStreamResult FilterSoundStream(CSoundFileReader& reader, const SoundFileFormat& output,
                                    const CascadeCoefficients& cascade,
                                    const SoundFilterOptions& options, CByteSink& sink,
                                    const std::string& outName,
                                    std::size_t blockFrames = std::size_t{1} << 14);

} // namespace kestrin
