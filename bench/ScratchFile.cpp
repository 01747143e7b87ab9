/*
 * Builds a path without creating the file: "bench", process 42 and "a.txt" give
 * kestrin-bench-42-a.txt.
 */
#include "ScratchFile.h"

#include <unistd.h>

namespace kestrin::bench {

std::filesystem::path ScratchFile(const std::string& kind, const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("kestrin-" + kind + "-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace kestrin::bench
