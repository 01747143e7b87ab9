/*
 * Keeps a list of 64-entry chunks that a signal handler can walk to unlink temporary files.
 * ReserveSlot claims a free entry, Arm publishes a name in it, Disarm hides the name from the
 * handler while the owner keeps the entry, and ReleaseSlot frees it. Chunks once linked are not
 * deleted here, so slot pointers stay valid and the walk needs no lock.
 */
#include "PendingName.h"

#include <cstring>
#include <new>
#include <unistd.h>

namespace kestrin::detail {
namespace {

struct PendingChunk {
    PendingName names[64];
    std::atomic<PendingChunk*> next{nullptr};
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<PendingChunk*>::is_always_lock_free);

// The first chunk is static: a handler may walk the table before any sink has opened.
PendingChunk g_firstChunk;

} // namespace

PendingName* ReserveSlot() {
    for (PendingChunk* c = &g_firstChunk;;) {
        for (PendingName& p : c->names) {
            // Set afresh for each entry, because a failed exchange overwrites it with the state it
            // found.
            int expected = PendingName::kFree;
            if (p.state.compare_exchange_strong(expected, PendingName::kReserved,
                                                std::memory_order_acq_rel)) {
                return &p;
            }
        }
        PendingChunk* next = c->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            auto* fresh = new (std::nothrow) PendingChunk;
            if (fresh == nullptr) {
                return nullptr;
            }
            // Another thread may have hung its chunk here first: then that one is taken.
            if (c->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) {
                next = fresh;
            } else {
                // The failed exchange has put the other thread's chunk into next, so the search
                // goes on there.
                delete fresh;
            }
        }
        c = next;
    }
}

void Arm(PendingName* slot, int folder, const char* name) {
    slot->folder = folder;
    std::memcpy(slot->name, name, std::strlen(name) + 1);
    // Stored last and with release order, so a handler that reads kArmed with acquire also sees
    // the folder and the whole name.
    slot->state.store(PendingName::kArmed, std::memory_order_release);
}

void Disarm(PendingName* slot) {
    slot->state.store(PendingName::kReserved, std::memory_order_release);
}

void ReleaseSlot(PendingName* slot) {
    slot->state.store(PendingName::kFree, std::memory_order_release);
}

void RemoveArmedNames() {
    for (PendingChunk* c = &g_firstChunk; c != nullptr;
         c = c->next.load(std::memory_order_acquire)) {
        for (PendingName& p : c->names) {
            if (p.state.load(std::memory_order_acquire) == PendingName::kArmed) {
                ::unlinkat(p.folder, p.name, 0);
            }
        }
    }
}

} // namespace kestrin::detail
