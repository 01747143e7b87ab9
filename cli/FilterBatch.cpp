#include "FilterBatch.h"

#include "BatchProgress.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cwctype>
#include <filesystem>
#include <locale.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>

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

namespace {

// A name with its letters in one case: ASCII, and the rest of the UTF-8 letters by the
// simple Unicode mappings (lower of upper, so that the forms a folder may fold to meet).
// Bytes that are not UTF-8 stay as they are. Wider than any folder's own folding, so that
// two names a folder takes for one always meet here; the folder then says (FolderTakesAsOne).
std::u32string CaseFolded(const std::string& name) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::u32string out;
    out.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    while (p < end) {
        char32_t c = *p;
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xE  ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        bool valid = extra >= 0 && end - p > extra;
        if (valid && extra > 0) {
            c &= 0x3FU >> extra;
            for (int k = 1; k <= extra; ++k) {
                if ((p[k] & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (p[k] & 0x3F);
            }
        }
        if (!valid) {
            out.push_back(0x110000U + *p); // beyond Unicode: meets only the same byte
            ++p;
            continue;
        }
        p += extra + 1;
        if (c < 0x80) {
            c = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        } else if (utf8 != nullptr) {
            c = static_cast<char32_t>(
                ::towlower_l(::towupper_l(static_cast<wint_t>(c), utf8), utf8));
        }
        out.push_back(c);
    }
    return out;
}

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

} // namespace

std::vector<std::string> CheckBatchOutputs(const std::vector<FilterJob>& jobs,
                                           const std::string& folder) {
    std::vector<std::string> refusals;
    std::map<FileId, const std::string*> inputs; // a regular file read -> its input path
    for (const FilterJob& job : jobs) {
        struct stat st {};
        if (::stat(job.input.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            inputs.emplace(FileId{st.st_dev, st.st_ino}, &job.input);
        }
    }
    // Names alike but for case, the first job with each folded name first.
    std::map<std::u32string, std::vector<const FilterJob*>> alike;
    for (const FilterJob& job : jobs) {
        struct stat st {};
        if (::stat(job.output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // Also an input of another job: its output could replace it before it is read.
            if (const auto at = inputs.find(FileId{st.st_dev, st.st_ino}); at != inputs.end()) {
                refusals.push_back(FileMessage(
                    job.output, "is the same file as the input " + *at->second +
                                    ", which it would replace; write the outputs to another "
                                    "folder"));
            }
        }
        const std::string name = std::filesystem::path(job.output).filename().string();
        alike[CaseFolded(name)].push_back(&job);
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
