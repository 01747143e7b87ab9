#pragma once
// A whole wave as the window holds it for looking and listening, beside the described state's
// own arrays: every channel's samples in the wave's own units (SoundFileFormat.h's rule: a
// b-bit integer file in its integers, a float file with full scale 1.0; the described 8- and
// 16-bit waves in their integers), kept as float. A float holds every 8-, 16- and 24-bit
// integer and every float sample exactly; 32-bit integers and doubles are rounded to 24 bits,
// which only the pictures and the player see: files are always written from the file itself.
//
// Plain data: no reading or writing here. Every channel is as long as the first.

#include <cstddef>
#include <string>
#include <vector>

namespace kestrin {

struct SoundWave {
    std::string name;      // the file as chosen (a path, or "-")
    int samplesPerSec = 0; // frames per second, > 0 once filled
    // The samples' value at full scale: 2^(b-1) for integers, 1.0 for floats.
    double fullScale = 1.0;
    int bitsPerSample = 0;  // the encoded sample's bits (8, 16, 24, 32, 64); 0 when unknown
    std::string formatName; // short words for the status bar, e.g. "flac pcm24"
    std::vector<std::vector<float>> channels;

    bool Empty() const { return channels.empty() || channels.front().empty(); }
    int ChannelCount() const { return static_cast<int>(channels.size()); }
    std::size_t Frames() const { return channels.empty() ? 0 : channels.front().size(); }
    double Seconds() const {
        return samplesPerSec > 0 ? static_cast<double>(Frames()) / samplesPerSec : 0.0;
    }
};

} // namespace kestrin
