#pragma once
// Where a temporary name and its entry among the pending names (PendingName.h) change
// together, and the handler that removes the pending names when a signal ends the process.
//
// InstallSignalCleanup() puts the handler on SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ,
// each only while it has its default action: a signal the program ignores or handles itself
// stays the program's. It is called again before each new name, as the program may change its
// mind. The handler removes every armed name, restores the signal's default action and raises
// it again, so that the process ends with that signal's status.
//
// A name comes into being or goes away only while a CNameStep lives. The handler first marks
// the process as ending, then waits until no step is under way (for some seconds at most,
// should a file system stop answering): from then on no step starts, so the names it finds
// armed are all there are, and no thread renames or removes one behind its back. A step that
// would begin after that point never returns: its thread waits for the end, with its work
// neither finished nor reported. A step holds the cleaned signals back from its own thread, so
// the handler never waits for itself. Inside a step only system calls run, no allocation and no
// lock: the thread the handler interrupted may hold the allocator's lock.

#include <signal.h>

namespace kestrin::detail {

void InstallSignalCleanup();

class CNameStep {
public:
    CNameStep();
    ~CNameStep();
    CNameStep(const CNameStep&) = delete;
    CNameStep& operator=(const CNameStep&) = delete;

private:
    sigset_t m_previous; // the thread's signal mask before the step
};

} // namespace kestrin::detail
