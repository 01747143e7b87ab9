#include "NameStep.h"

#include "PendingName.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace kestrin::detail {
namespace {

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

std::atomic<int> g_nameSteps{0};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemovePendingNamesAndDie(int sig) {
    const int savedErrno = errno;
    g_ending.store(true);
    // The steps hold the cleaned signals back, so none runs in this thread: each ends after a
    // few system calls in its own. A step stuck in a file system that no longer answers must
    // not keep the signal from ending the process, so the wait has a bound (some 5 s).
    for (int waited = 0; g_nameSteps.load() != 0 && waited < 50000; ++waited) {
        const timespec pause{0, 100000};
        ::nanosleep(&pause, nullptr);
    }
    RemoveArmedNames();
    // The signal is blocked while its handler runs: raised again under its default action,
    // it ends the process as soon as the handler returns, with the status it would have had.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

} // namespace

// Installed over a default action only: a signal the program ignores or handles itself stays
// the program's.
void InstallSignalCleanup() {
    for (const int sig : kCleanedSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction act {};
        act.sa_handler = RemovePendingNamesAndDie;
        sigemptyset(&act.sa_mask);
        for (const int other : kCleanedSignals) {
            sigaddset(&act.sa_mask, other);
        }
        act.sa_flags = SA_RESTART;
        ::sigaction(sig, &act, nullptr);
    }
}

// The signals are held back before the count rises: the handler may not run in this thread
// from then on (it would wait for itself).
CNameStep::CNameStep() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanedSignals) {
        sigaddset(&set, sig);
    }
    ::pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    g_nameSteps.fetch_add(1);
    if (g_ending.load()) {
        g_nameSteps.fetch_sub(1);
        for (;;) {
            ::pause(); // the cleaned signals are held: only the process's end is left
        }
    }
}

CNameStep::~CNameStep() {
    g_nameSteps.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace kestrin::detail
