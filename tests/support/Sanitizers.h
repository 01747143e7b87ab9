#pragma once
// KESTRIN_ASAN is 1 in a build under AddressSanitizer, KESTRIN_TSAN in one under
// ThreadSanitizer. Both reserve more address space than a cap leaves:
// KESTRIN_NO_ADDRESS_CAP is 1 under either, where a test that caps it cannot run.

#if defined(__SANITIZE_ADDRESS__)
#define KESTRIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRIN_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KESTRIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRIN_TSAN 1
#endif
#endif

#if defined(KESTRIN_ASAN) || defined(KESTRIN_TSAN)
#define KESTRIN_NO_ADDRESS_CAP 1
#endif
