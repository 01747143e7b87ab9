#pragma once
// The words the window and a printed page show about what they work on: the status bar's
// information field (the wave: file, rate, bits, channels, length; the cascade's verdict; fs) and
// the header of a printed analysis page (coefficient file, wave, fs, date).

#include "AnalysisState.h"
#include "Cascade.h"
#include "SoundWave.h"

#include <ctime>
#include <string>
#include <vector>

namespace kestrin {

// "wave.wav: 44100 Hz, 16 bit, 2 ch, 3.000 s  |  cascade stable  |  fs = 44100 Hz"; before a
// wave "no wave", before coefficients "no coefficients" in place of the verdict. The verdict is
// on the state's Cascade(); one longer than eight stages adds its length ("cascade stable
// (10 sections)").
// With `wave` (a wave the window holds beside the state, SoundWave.h) the wave named is that
// one, its format words after the length: "song.flac: 48000 Hz, 24 bit, 6 ch, 3.000 s (144000
// frames), flac pcm24".
std::string StatusInfoText(const CAnalysisState& state, const std::string& waveFile,
                           const SoundWave* wave = nullptr);

// The header lines of an analysis page printed at `when` (local time). The verdict is that
// of `shown` when given (a cascade longer than the state holds), else the state's stages.
std::vector<std::string> AnalysisPageHeader(const CAnalysisState& state,
                                            const std::string& waveFile, std::time_t when,
                                            const SoundWave* wave = nullptr,
                                            const Cascade* shown = nullptr);

} // namespace kestrin
