#pragma once
// What the window holds beside the described state (CAnalysisState, which the view is): the
// things that state cannot hold. Each member is empty until a command fills it; while empty,
// every display, write and print is the described one.
//
// - cascade: an imported cascade of more than eight sections, held whole; filtering and
//   writing then use all of it, and the described displays say in one line that they show
//   eight.
// - wave: a wave the described reader does not take (24-bit, float, FLAC, AIFF, more
//   channels ...), read through the sound library; the analysis views show it and the write
//   command writes its own format from wavePath.
// - output: what the write command would write for wave with outputCascade, decoded again
//   (SoundWaveFile.h), so that the views show and the player plays the written samples; made
//   anew when the wave or the cascade changes (CKestrinView::ModelOutput). Empty with
//   outputFailure saying why when it could not be made (the file is gone, no memory).
// - waveSummaries, outputSummaries: the summaries of wave's and output's channels that their
//   reads built (SoundWaveFile.h), for the wave view; replaced with the wave they belong to.

#include "Cascade.h"
#include "CascadeKernel.h"
#include "SoundWave.h"
#include "WaveSummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

struct CWindowModel {
    std::optional<Cascade> cascade;
    std::optional<SoundWave> wave;
    std::vector<CWaveSummary> waveSummaries;
    std::string wavePath;
    std::optional<SoundWave> output;
    std::vector<CWaveSummary> outputSummaries;
    std::optional<CascadeCoefficients> outputCascade;
    std::string outputFailure;
    // Counts every wave read into the model and every output made, for whoever keeps values
    // computed from them.
    std::uint64_t serial = 0;
};

} // namespace kestrin
