#pragma once
// KESTRIN_ASAN is 1 in a build under AddressSanitizer, which cannot run with a capped
// address space.

#if defined(__SANITIZE_ADDRESS__)
#define KESTRIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRIN_ASAN 1
#endif
#endif
