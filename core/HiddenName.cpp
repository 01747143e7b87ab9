/*
 * Assembles a temporary's name piece by piece in the caller's buffer, the process id and an atomic
 * counter telling names apart between processes and threads.
 */
#include "HiddenName.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace kestrin::detail {

bool NextHiddenName(char (&out)[kNameSize], const char* tail) {
    static std::atomic<unsigned> counter{0};
    // Digits come out lowest first and are copied back in reverse: 407 is held as 7, 0, 4. The do
    // loop gives the value 0 its one digit.
    const auto number = [](char* at, unsigned long value) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) {
            *at++ = digits[--n];
        }
        return at;
    };
    char* at = out;
    const char kPrefix[] = ".kestrin-";
    std::memcpy(at, kPrefix, sizeof kPrefix - 1);
    at += sizeof kPrefix - 1;
    at = number(at, static_cast<unsigned long>(::getpid()));
    *at++ = '-';
    at = number(at, counter++);
    const char* end = tail == nullptr ? ".tmp" : tail;
    const std::size_t rest = std::strlen(end);
    if (tail != nullptr) {
        *at++ = '-';
    }
    // The length compared here leaves out the terminating zero, which the copy below takes along
    // as rest + 1.
    if (static_cast<std::size_t>(at - out) + rest > NAME_MAX) {
        return false;
    }
    std::memcpy(at, end, rest + 1);
    return true;
}

} // namespace kestrin::detail
