/*
 * Reads a wave through a temporary CAnalysisState into plain vectors, and runs one channel of such
 * a wave through a cascade of filter sections. FilterWaveChannel needs a wave whose read was Ok,
 * as it takes the clip limit from bitsPerSample.
 */
#include "WaveSamples.h"

#include "AnalysisState.h"
#include "CascadeKernel.h"
#include "WaveFormat.h"

#include <memory>
#include <utility>

namespace kestrin {

WaveSamples ReadWaveSamples(CByteSource& source, const std::string& name) {
    WaveSamples wave;
    // The state's reader is the one reading of a wave; its arrays are copied out so that the
    // caller holds values, not the state.
    const auto state = std::make_unique<CAnalysisState>();
    wave.read = state->ReadWave(source, name);
    if (!wave.read.Ok()) {
        return wave;
    }
    wave.channels = state->m_nChannels;
    wave.samplesPerSec = state->m_nSamplesPerSec;
    wave.bitsPerSample = state->m_nBitsPerSample;
    const std::span<const double> left = std::as_const(state->m_pInL).span();
    const std::span<const double> right = std::as_const(state->m_pInR).span();
    wave.left.assign(left.begin(), left.end());
    wave.right.assign(right.begin(), right.end());
    return wave;
}

std::vector<double> FilterWaveChannel(const WaveSamples& wave, std::span<const Biquad> sections,
                                      int channel) {
    // Every channel number but 0 selects the right channel.
    const std::vector<double>& in = channel == 0 ? wave.left : wave.right;
    std::vector<double> out(in.size(), 0.0);
    CascadeJob job;
    // Sets only the coefficient part of the job; the other fields follow.
    static_cast<CascadeCoefficients&>(job) = CascadeCoefficients::Of(sections);
    job.limit = ClipLimit(wave.bitsPerSample);
    // The chosen channel runs alone, so it uses slot 0 even when it is the right one.
    job.channels = 1;
    job.in[0] = in.data();
    job.out[0] = out.data();
    job.n = in.size();
    FilterCascade(job);
    return out;
}

} // namespace kestrin
