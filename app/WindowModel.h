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

#include "Cascade.h"
#include "SoundWave.h"

#include <optional>
#include <string>

namespace kestrin {

struct CWindowModel {
    std::optional<Cascade> cascade;
    std::optional<SoundWave> wave;
    std::string wavePath;
};

} // namespace kestrin
