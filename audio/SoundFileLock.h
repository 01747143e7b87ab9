#pragma once
// libsndfile keeps the error of a failed open in a process-wide variable, which
// sf_strerror(nullptr) then reads, so two threads opening files at once (a -d batch) would
// race on it. Every open, and the reading of its error, holds this lock.

#include <mutex>

namespace kestrin {

inline std::mutex& SoundFileOpenLock() {
    static std::mutex lock;
    return lock;
}

} // namespace kestrin
