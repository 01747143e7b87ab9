#pragma once
// Where a benchmark puts a file of its own: the temporary directory, under a name that
// carries the program's kind and process id so that runs side by side do not meet. The
// caller removes it.

#include <filesystem>
#include <string>

namespace kestrin::bench {

// kind names the program ("bench", "paint-bench"), name the file within the run.
std::filesystem::path ScratchFile(const std::string& kind, const std::string& name);

} // namespace kestrin::bench
