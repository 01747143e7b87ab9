#pragma once
// The names that a signal ending the process removes: every temporary name a replacing file
// sink (or a folder's case probe) has made and not yet renamed or removed.
//
// A table of fixed entries that only grows, so that the signal handler walks it without a lock
// or an allocation while other threads add to it. A user reserves an entry before it makes any
// name (so that nothing can fail later), arms it with a name for as long as that name exists,
// disarms it when the name is gone and releases it at the end. Arming and disarming go inside
// a name step (NameStep.h), which keeps the handler from walking the table half-way through a
// change. There is no limit on the entries in use at once but memory.

#include <atomic>
#include <climits>
#include <cstddef>

namespace kestrin::detail {

// Room for one file name and its terminating zero.
constexpr std::size_t kNameSize = NAME_MAX + 1;

struct PendingName {
    enum : int { kFree, kReserved, kArmed };
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[kNameSize] = {};
};

// A free entry, reserved for the caller; null only when no memory is left for one.
PendingName* ReserveSlot();
// The entry now stands for `name` in `folder` (a descriptor): a signal removes that name.
void Arm(PendingName* slot, int folder, const char* name);
// The name is gone (renamed or removed): a signal leaves the entry alone.
void Disarm(PendingName* slot);
// The entry is free for another user.
void ReleaseSlot(PendingName* slot);

// Removes every armed name. Async-signal-safe: for the signal handler, once no name step is
// under way.
void RemoveArmedNames();

} // namespace kestrin::detail
