#pragma once
// Several inputs filtered into one folder: `filter COEFF IN... -d DIR [-j N]`.
//
// Each input goes to DIR under its own file name, through FilterOneFile, so every output has
// the bytes the single form would write. Up to `workers` files are filtered at once, each
// with its own state; the coefficients are shared read-only. A file that fails is reported
// and the others go on.

#include "FilterOneFile.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrin::cli {

struct FilterJob {
    std::string input;
    std::string output;
};

struct BatchPlan {
    std::vector<FilterJob> jobs;       // in the order of the inputs
    std::vector<std::string> refusals; // "FILE: reason" for each input that cannot be placed
};

// The output of every input in the folder, found without touching the file system. An
// input without a file name, or with the name of an earlier input, is refused; a plan with
// refusals must not be run, so that nothing is written.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& folder);

// What the file system shows must not be written, found before anything is: an output that is
// one of the inputs (the same file, also through a symbolic or a hard link), and an output
// whose name the folder takes for an earlier one's (alike but for case, in a folder that does
// not tell such names apart; the folder itself is asked, CReplacingFileSink::FolderTakesAsOne).
// Each refusal is "FILE: reason"; any refusal means nothing may be written.
std::vector<std::string> CheckBatchOutputs(const std::vector<FilterJob>& jobs,
                                           const std::string& folder);

// The number of processors this process may run on (at least 1).
unsigned AvailableCores();

// Filters every job on up to `workers` threads (at least one), progress as CBatchProgress
// shows it when showProgress is true. A file the clip changed gets its warning line on
// standard error; with stats, each written file gets "file=OUTPUT" and its statistics lines
// on standard output instead, one file's lines together. Returns true when every file was
// written.
// sound: the options of libsndfile's road (FilterSoundFile.h), or null.
bool RunBatch(const CascadeCoefficients& coeffs, const std::vector<FilterJob>& jobs,
              unsigned workers, bool showProgress, bool stats,
              const SoundRoadOptions* sound = nullptr);

} // namespace kestrin::cli
