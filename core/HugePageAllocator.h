#pragma once
// An allocator for long vectors that are filled right after they are taken (a wave's
// summary levels): a block of 1 MiB or more comes in whole 2 MiB pages, advised as huge
// pages on Linux, so that filling it takes one page fault where small pages take 512;
// smaller blocks come from the ordinary allocator. A huge block is rounded up to whole
// 2 MiB pages: at most one page more than asked, and only for blocks of 1 MiB or more.
// Elements a vector grows by without a value are left uninitialized (default-initialized):
// the user writes them.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrin {

template <class T> struct CHugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kPage = std::size_t{1} << 21;
    static constexpr std::size_t kFrom = std::size_t{1} << 20;

    CHugePageAllocator() = default;
    template <class U> explicit CHugePageAllocator(const CHugePageAllocator<U>& /*other*/) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kFrom) {
            return std::allocator<T>{}.allocate(n);
        }
        const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        void* p = std::aligned_alloc(kPage, rounded);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        (void)::madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < kFrom) {
            std::allocator<T>{}.deallocate(p, n);
            return;
        }
        std::free(p);
    }
    // A vector's resize leaves new elements default-initialized, not zeroed: what takes this
    // allocator writes every element it grows by, and zeroing fresh memory first would write
    // it twice. Construction with a value goes on as allocator_traits does it without this.
    template <class U> void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U> bool operator==(const CHugePageAllocator<U>& /*other*/) const {
        return true;
    }
};

} // namespace kestrin
