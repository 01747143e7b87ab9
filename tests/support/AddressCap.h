#pragma once
// A capped address space, so that the large allocations of a read, a filtering or a paint
// fail for real. Set in a child process (EXPECT_EXIT), since the cap stays until lifted; a
// cap that cannot be set ends the process with status 3. Not under AddressSanitizer, which
// reserves far more address space than any cap allows (see Sanitizers.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace kestrin::test {

class CAddressCap {
public:
    // While set, the process may take only headroom bytes more address space than it held
    // when the cap was set.
    static void Set(std::uint64_t headroom) {
        Apply(InUse() + headroom);
        s_active = true;
    }
    static void Lift() {
        Apply(RLIM_INFINITY);
        s_active = false;
    }

    // Lifts the cap for a scope and sets it again, with the same headroom, afterwards: for
    // working memory that is not what is under test, such as a plain model's.
    class CSuspend {
    public:
        explicit CSuspend(std::uint64_t headroom) : m_was(s_active), m_headroom(headroom) {
            if (m_was) {
                Lift();
            }
        }
        ~CSuspend() {
            if (m_was) {
                Set(m_headroom);
            }
        }
        CSuspend(const CSuspend&) = delete;
        CSuspend& operator=(const CSuspend&) = delete;

    private:
        bool m_was;
        std::uint64_t m_headroom;
    };

private:
    static std::uint64_t InUse() {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    static void Apply(rlim_t limit) {
        const rlimit l{limit, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &l) != 0) {
            std::perror("setrlimit");
            std::exit(3);
        }
    }
    static inline bool s_active = false;
};

} // namespace kestrin::test
