/*
 * Maps inputs to outputs in one folder, looks for outputs that would fall on an input or on each
 * other, and filters the jobs on several threads. PlanBatch works on path strings alone and makes
 * the jobs; CheckBatchOutputs then holds those jobs against the file system. Both answer with
 * refusals as text, so RunBatch may start only after both came back without one. In RunBatch the
 * threads draw job indices from one atomic counter and share the coefficients, the progress
 * display and a failure flag.
 */
#include "FilterBatch.h"

#include "BatchProgress.h"
#include "FileMessage.h"
#include "OutputClash.h"
#include "ReplacingFileSink.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrin::cli {

// byName points into inputs, so a refusal can name the earlier file. With a/x.wav and b/x.wav for
// folder out, the first becomes the job out/x.wav and the second is refused with a/x.wav named.
// The same path given twice is refused the same way.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& folder) {
    BatchPlan plan;
    std::map<std::string, const std::string*> byName; // file name -> first input with it
    for (const std::string& input : inputs) {
        const std::filesystem::path name = std::filesystem::path(input).filename();
        // A path ending in a slash has an empty filename(), and "." or ".." would make the output
        // a directory.
        if (name.empty() || name == "." || name == "..") {
            plan.refusals.push_back(
                FileMessage(input, "has no file name to write under in " + folder));
            continue;
        }
        const std::string output = (std::filesystem::path(folder) / name).string();
        // emplace leaves an existing entry alone, so at->second stays the first input of that
        // name, also for a third one.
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

namespace {

// Device and inode together identify a file whatever path leads to it; an inode number alone can
// recur on another device. The order has no meaning beyond serving as a map key.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

} // namespace

std::vector<std::string> CheckBatchOutputs(const std::vector<FilterJob>& jobs,
                                           const std::string& folder) {
    std::vector<std::string> refusals;
    struct stat dir {};
    // If the folder cannot be examined, inFolder stays empty and no input is matched by its name.
    const bool haveDir = ::stat(folder.c_str(), &dir) == 0;
    std::map<FileId, const std::string*> inputs; // a regular file read -> its input path
    // Inputs in the folder itself, by folded name: a name alike but for case may be theirs.
    std::map<std::u32string, std::vector<const std::string*>> inFolder;
    for (const FilterJob& job : jobs) {
        struct stat st {};
        // stat follows symbolic links, so a link and its target give the same FileId. A missing
        // input is passed over here and fails when its job opens it.
        if (::stat(job.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        inputs.emplace(FileId{st.st_dev, st.st_ino}, &job.input);
        const std::filesystem::path in(job.input);
        struct stat parent {};
        // A bare name has an empty parent path, which stat would not accept, so the current folder
        // is named outright.
        const std::string parentPath = in.has_parent_path() ? in.parent_path().string() : ".";
        if (haveDir && ::stat(parentPath.c_str(), &parent) == 0 && parent.st_dev == dir.st_dev &&
            parent.st_ino == dir.st_ino) {
            inFolder[CaseFolded(in.filename().string())].push_back(&job.input);
        }
    }
    // Returns the input that writing this output would replace, or null. Identity is tried first
    // and catches links: if out/a.wav is a hard link to in/a.wav, both have one inode. Names alike
    // but for case come second.
    const auto sameFile = [&](const FilterJob& job) -> const std::string* {
        struct stat st {};
        if (::stat(job.output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (const auto at = inputs.find(FileId{st.st_dev, st.st_ino}); at != inputs.end()) {
                return at->second;
            }
        }
        const std::string name = std::filesystem::path(job.output).filename().string();
        const auto at = inFolder.find(CaseFolded(name));
        if (at == inFolder.end()) {
            return nullptr;
        }
        for (const std::string* input : at->second) {
            const std::string inName = std::filesystem::path(*input).filename().string();
            // An identical name in this folder already matched by inode above, so the folder is
            // asked only about differing spellings.
            if (inName != name && CReplacingFileSink::FolderTakesAsOne(folder, inName, name)) {
                return input;
            }
        }
        return nullptr;
    };
    for (const FilterJob& job : jobs) {
        // Also an input of another job: its output could replace it before it is read.
        if (const std::string* input = sameFile(job)) {
            refusals.push_back(FileMessage(job.output, "is the same file as the input " + *input +
                                                           ", which it would replace; write the "
                                                           "outputs to another folder"));
        }
    }
    // Only names that fold alike can clash by case, so grouping keeps the folder from being asked
    // about every pair. A.wav, a.wav and b.wav make two groups, and only the first has a pair to
    // ask about.
    std::map<std::u32string, std::vector<const FilterJob*>> alike;
    for (const FilterJob& job : jobs) {
        alike[CaseFolded(std::filesystem::path(job.output).filename().string())].push_back(&job);
    }
    for (const auto& [folded, group] : alike) {
        // Within a group, each name against the earlier ones the folder keeps apart from it.
        std::vector<const FilterJob*> apart;
        for (const FilterJob* job : group) {
            const std::string name = std::filesystem::path(job->output).filename().string();
            const FilterJob* same = nullptr;
            for (const FilterJob* earlier : apart) {
                const std::string other =
                    std::filesystem::path(earlier->output).filename().string();
                if (CReplacingFileSink::FolderTakesAsOne(folder, other, name)) {
                    same = earlier;
                    break;
                }
            }
            if (same == nullptr) {
                // A refused job is not added, so later names are compared only with outputs that
                // would really be written.
                apart.push_back(job);
                continue;
            }
            refusals.push_back(FileMessage(
                job->input, "would be written to " + job->output + ", which " + folder +
                                " takes for " + same->output + " (the output of " + same->input +
                                "), as it does not tell their names apart by case"));
        }
    }
    return refusals;
}

// The affinity mask respects a process confined to some processors, which a count of the machine's
// would not. The call can fail where the kernel's mask is larger than cpu_set_t;
// hardware_concurrency may then answer 0, hence the floor of 1.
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
              unsigned workers, bool showProgress, bool stats, const SoundRoadOptions* sound) {
    std::mutex statsLock;
    CBatchProgress progress(stderr, showProgress, jobs.size());
    // fetch_add gives each index to exactly one thread. Relaxed order is enough: jobs is complete
    // before a thread starts and is not changed afterwards.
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
                // The error_code form does not throw; an exception leaving a thread would end the
                // whole program. An unknown size counts as 0 bytes.
                std::error_code ec;
                const std::uintmax_t size = std::filesystem::file_size(jobs[i].input, ec);
                bytes = ec ? 0 : static_cast<std::uint64_t>(size);
            }
            const FilterFileResult r = FilterOneFile(coeffs, jobs[i].input, jobs[i].output, sound);
            if (!r.ok) {
                allOk.store(false, std::memory_order_relaxed);
                progress.FileDone(bytes, r.message);
                continue;
            }
            if (stats) {
                // The text is built outside the lock and written by one call under it, so lines of
                // two files cannot mix.
                const std::string lines = "file=" + r.output + "\n" + StatisticsLines(r);
                const std::lock_guard<std::mutex> hold(statsLock);
                std::fputs(lines.c_str(), stdout);
            }
            progress.FileDone(bytes, stats ? std::string() : FilterWarning(r));
        }
    };

    // The calling thread is one of the workers: 8 workers and 3 jobs give wanted = 3, so two
    // threads are started. With no jobs, none starts, work returns at once and the result is true.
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
    // The threads use this function's locals by reference, so each must be joined before Finish
    // and the return.
    for (std::thread& t : threads) {
        t.join();
    }
    progress.Finish();
    return allOk.load();
}

} // namespace kestrin::cli
