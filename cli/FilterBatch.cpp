#include "FilterBatch.h"

#include "BatchProgress.h"
#include "FileMessage.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace kestrin::cli {

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& folder) {
    BatchPlan plan;
    std::map<std::string, const std::string*> byName; // file name -> first input with it
    for (const std::string& input : inputs) {
        const std::filesystem::path name = std::filesystem::path(input).filename();
        if (name.empty() || name == "." || name == "..") {
            plan.refusals.push_back(
                FileMessage(input, "has no file name to write under in " + folder));
            continue;
        }
        const std::string output = (std::filesystem::path(folder) / name).string();
        const auto [at, isNew] = byName.emplace(name.string(), &input);
        if (!isNew) {
            plan.refusals.push_back(FileMessage(input, "has the same file name as " + *at->second +
                                                           "; both would be written to " + output));
            continue;
        }
        plan.jobs.push_back({input, output});
    }
    return plan;
}

unsigned AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return static_cast<unsigned>(n);
        }
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

bool RunBatch(const CascadeCoefficients& coeffs, const std::vector<FilterJob>& jobs,
              unsigned workers, bool showProgress, bool stats) {
    std::mutex statsLock;
    CBatchProgress progress(stderr, showProgress, jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allOk{true};
    const auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= jobs.size()) {
                return;
            }
            std::uint64_t bytes = 0;
            if (showProgress) {
                std::error_code ec;
                const std::uintmax_t size = std::filesystem::file_size(jobs[i].input, ec);
                bytes = ec ? 0 : static_cast<std::uint64_t>(size);
            }
            const FilterFileResult r = FilterOneFile(coeffs, jobs[i].input, jobs[i].output);
            if (!r.ok) {
                allOk.store(false, std::memory_order_relaxed);
                progress.FileDone(bytes, r.message);
                continue;
            }
            if (stats) {
                const std::string lines = "file=" + r.output + "\n" + StatisticsLines(r.stats);
                const std::lock_guard<std::mutex> hold(statsLock);
                std::fputs(lines.c_str(), stdout);
            }
            progress.FileDone(bytes, stats ? std::string() : ClipWarning(r.output, r.stats));
        }
    };

    const std::size_t wanted = std::min<std::size_t>(std::max(1U, workers), jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(wanted);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads that did start, and this one, share the files
        }
    }
    work();
    for (std::thread& t : threads) {
        t.join();
    }
    progress.Finish();
    return allOk.load();
}

} // namespace kestrin::cli
