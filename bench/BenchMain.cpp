// Google Benchmark's main for kestrin_bench, with what the speed table needs to know of this
// machine and build in the report's context.

#include "CascadeKernel.h"
#include "CascadePathChoice.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string paths;
    for (const kestrin::CascadePath path : kestrin::bench::kCascadePaths) {
        if (kestrin::CascadePathSupported(path)) {
            paths += std::string(paths.empty() ? "" : " ") + kestrin::bench::PathName(path);
        }
    }
    benchmark::AddCustomContext("cascade_paths", paths);
    benchmark::AddCustomContext("cascade_selected",
                                kestrin::bench::PathName(kestrin::SelectedCascadePath()));
    benchmark::AddCustomContext("two_thread_frames",
                                std::to_string(kestrin::CascadeTwoThreadFrames()));
    benchmark::AddCustomContext("hardware_threads",
                                std::to_string(std::thread::hardware_concurrency()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
