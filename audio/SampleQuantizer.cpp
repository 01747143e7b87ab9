#include "SampleQuantizer.h"

#include <cmath>

namespace kestrin {

CSampleQuantizer::CSampleQuantizer(const SoundFileFormat& input, const SoundFileFormat& output,
                                   Quantization mode, std::uint64_t seed)
    : m_scale(output.FullScale() / input.FullScale()), m_limit(output.FullScale() - 1.0),
      m_mode(mode), m_random(seed) {}

Quantization DefaultQuantization(const SoundFileFormat& output) {
    return output.Kind() == SampleKind::Integer && output.IntegerBits() <= 16
               ? Quantization::Truncate
               : Quantization::Round;
}

void CSampleQuantizer::ToIntegers(const double* in, std::size_t n, std::int32_t* out,
                                  SoundStatistics& stats) {
    ClipStatistics& s = stats.clip;
    const double limit = m_limit;
    for (std::size_t i = 0; i < n; ++i) {
        double v = in[i] * m_scale;
        double d = 0.0;
        if (m_mode == Quantization::Dither) {
            // Two draws for every sample, so that the sequence does not depend on the values.
            const double u1 = m_random.Uniform();
            const double u2 = m_random.Uniform();
            d = u1 - u2;
        }
        if (std::isnan(v)) {
            ++s.nan;
            out[i] = 0;
            continue;
        }
        s.peak = std::fmax(s.peak, std::fabs(v));
        if (m_mode == Quantization::Dither) {
            v = std::nearbyint(v + d);
        }
        if (v > limit) {
            v = limit;
            ++s.clipped;
        }
        if (v < -limit) {
            v = -limit;
            ++s.clipped;
        }
        out[i] = static_cast<std::int32_t>(m_mode == Quantization::Truncate ? std::trunc(v)
                                                                            : std::nearbyint(v));
    }
}

void CSampleQuantizer::ToFloats(const double* in, std::size_t n, float* out,
                                SoundStatistics& stats) {
    ClipStatistics& s = stats.clip;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = in[i] * m_scale;
        if (std::isnan(v)) {
            ++s.nan;
        } else {
            s.peak = std::fmax(s.peak, std::fabs(v));
            stats.overFull += std::fabs(v) > 1.0 ? 1 : 0;
        }
        out[i] = static_cast<float>(v);
    }
}

void CSampleQuantizer::ToDoubles(const double* in, std::size_t n, double* out,
                                 SoundStatistics& stats) {
    ClipStatistics& s = stats.clip;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = in[i] * m_scale;
        if (std::isnan(v)) {
            ++s.nan;
        } else {
            s.peak = std::fmax(s.peak, std::fabs(v));
            stats.overFull += std::fabs(v) > 1.0 ? 1 : 0;
        }
        out[i] = v;
    }
}

} // namespace kestrin
