#pragma once
// One function per verb of kestrin-cli. Each takes the arguments after the verb and returns
// the process exit status.

#include <string>
#include <vector>

namespace kestrin::cli {

using Args = std::vector<std::string>;

int RunResponse(const Args& args);
int RunStages(const Args& args);
int RunFilter(const Args& args);
int RunInfo(const Args& args);
int RunConvert(const Args& args);  // coefficients between the formats of other tools
int RunCheck(const Args& args);    // poles, zeros, stability and gains of the stages
int RunFreqz(const Args& args);    // the response in Hz: gain, phase, group delay
int RunImpulse(const Args& args);  // the zero-state impulse or step response
int RunSpectrum(const Args& args); // Welch spectra of a wave and of its filtering
#if KESTRIN_HAVE_DRAW
// The window's picture into a PNG, SVG or PDF file. kestrin-cli-draw draws (VerbDraw.cpp);
// kestrin-cli hands the verb over to it (DrawLauncher.cpp).
int RunDraw(const Args& args);
#endif

} // namespace kestrin::cli
