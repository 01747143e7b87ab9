#include "SoundFilterStream.h"

#include "SoundFileWriter.h"

#include <algorithm>
#include <limits>
#include <sndfile.h>
#include <vector>

namespace kestrin {
namespace {

bool Writable(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 ||
           sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
           sub == SF_FORMAT_DOUBLE;
}

// The encoding nearest to the input's that plain PCM or float offers.
int NearestEncoding(const SoundFileFormat& input) {
    if (Writable(input.code)) {
        return input.code & SF_FORMAT_SUBMASK;
    }
    if (input.Kind() == SampleKind::Float) {
        return SF_FORMAT_FLOAT;
    }
    const int bits = input.IntegerBits();
    return bits <= 16 ? SF_FORMAT_PCM_16 : bits <= 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
}

// 8-bit PCM is unsigned in WAV and its kin, signed elsewhere.
int EightBitFor(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                   major == SF_FORMAT_W64
               ? SF_FORMAT_PCM_U8
               : SF_FORMAT_PCM_S8;
}

} // namespace

OutputFormatChoice ResolveOutputFormat(const SoundFileFormat& input,
                                       const SoundFilterOptions& options) {
    SoundFileFormat out = input;
    out.frames.reset();
    int major = options.container.value_or(input.code & SF_FORMAT_TYPEMASK);
    if (options.container && major == SF_FORMAT_WAV && input.channels > 2) {
        major = SF_FORMAT_WAVEX; // more than two channels want their speaker positions told
    }
    int sub = options.sampleFormat.value_or(NearestEncoding(input));
    if (!options.sampleFormat && major == SF_FORMAT_FLAC &&
        !CanWrite(major | sub, out.channels, out.samplesPerSec)) {
        // FLAC holds integers up to 24 bits: a wider or float input, asked into FLAC, takes 24.
        sub = SF_FORMAT_PCM_24;
    }
    if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8) {
        sub = EightBitFor(major);
    }
    out.code = major | sub;
    if (!options.container && !CanWrite(out.code, out.channels, out.samplesPerSec)) {
        // A container libsndfile reads but does not write with these samples: WAV, which
        // takes every channel count, width and rate.
        out.code = (out.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) |
                   (sub == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : sub);
    }
    if (!CanWrite(out.code, out.channels, out.samplesPerSec)) {
        return {std::nullopt, out.ContainerName() + " cannot hold " + std::to_string(out.channels) +
                                  " channels of " + out.SampleFormatName() + " samples at " +
                                  std::to_string(out.samplesPerSec) + " Hz"};
    }
    return {out, {}};
}

SoundStreamResult FilterSoundStream(CSoundFileReader& reader, const SoundFileFormat& output,
                                    const CascadeCoefficients& cascade,
                                    const SoundFilterOptions& options, CByteSink& sink,
                                    const std::string& outName, std::size_t blockFrames) {
    SoundStreamResult result;
    const SoundFileFormat& input = reader.Format();
    CSoundFileWriter writer;
    if (!writer.Open(sink, output, reader.ChannelMap(), outName)) {
        return {false, writer.FailureMessage(), {}};
    }
    const auto channels = static_cast<std::size_t>(input.channels);
    const std::size_t pairs = (channels + 1) / 2;
    CascadeCoefficients coeffs = cascade;
    coeffs.limit = std::numeric_limits<double>::infinity(); // the quantizer clips
    std::vector<CascadeState> states(pairs);
    const Quantization mode = options.quantization.value_or(DefaultQuantization(output));
    CSampleQuantizer quantizer(input, output, mode, options.ditherSeed);

    std::vector<double> frames(blockFrames * channels);
    std::vector<double> planes(blockFrames * channels);   // one channel after the other
    std::vector<double> filtered(blockFrames * channels); // the same, through the cascade
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    const bool integerOut = output.Kind() == SampleKind::Integer;
    const bool floatOut = (output.code & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    if (integerOut) {
        ints.resize(blockFrames * channels);
    } else if (floatOut) {
        floats.resize(blockFrames * channels);
    }

    const auto run = [&](std::size_t n) {
        for (std::size_t p = 0; p < pairs; ++p) {
            CascadeJob job;
            static_cast<CascadeCoefficients&>(job) = coeffs;
            const std::size_t c = 2 * p;
            job.channels = c + 1 < channels ? 2 : 1;
            for (int k = 0; k < job.channels; ++k) {
                job.in[k] = planes.data() + (c + static_cast<std::size_t>(k)) * blockFrames;
                job.out[k] = filtered.data() + (c + static_cast<std::size_t>(k)) * blockFrames;
            }
            job.n = n;
            FilterBlock(job, states[p]);
        }
    };
    if (options.zeroState) {
        // Two frames of silence before the first: the recursion's first step is then frame 0.
        std::fill(planes.begin(), planes.end(), 0.0);
        run(std::min<std::size_t>(2, blockFrames));
        if (blockFrames < 2) {
            run(1);
        }
    }

    for (;;) {
        const std::size_t n = reader.ReadFrames(frames.data(), blockFrames);
        if (reader.Failed()) {
            return {false, reader.FailureMessage(), {}};
        }
        if (n == 0) {
            break;
        }
        for (std::size_t f = 0; f < n; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                planes[c * blockFrames + f] = frames[f * channels + c];
            }
        }
        run(n);
        for (std::size_t f = 0; f < n; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                frames[f * channels + c] = filtered[c * blockFrames + f];
            }
        }
        bool ok = false;
        if (integerOut) {
            quantizer.ToIntegers(frames.data(), n * channels, ints.data(), result.stats);
            ok = writer.WriteIntegers(ints.data(), n);
        } else if (floatOut) {
            quantizer.ToFloats(frames.data(), n * channels, floats.data(), result.stats);
            ok = writer.WriteFloats(floats.data(), n);
        } else {
            quantizer.ToDoubles(frames.data(), n * channels, frames.data(), result.stats);
            ok = writer.WriteDoubles(frames.data(), n);
        }
        if (!ok) {
            return {false, writer.FailureMessage(), {}};
        }
        result.stats.clip.frames += n;
    }
    if (!writer.Close()) {
        return {false, writer.FailureMessage(), {}};
    }
    return result;
}

} // namespace kestrin
