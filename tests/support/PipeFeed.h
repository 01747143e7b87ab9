#pragma once
// A real pipe, fed by a child process, for reading the way `cat FILE | kestrin-cli ...`
// does: nothing can be seeked and the size is not known.

#include <cstddef>
#include <functional>
#include <string>

namespace kestrin::test {

// Writes all of the bytes to the descriptor; false once a write fails (the reading end has
// been closed).
bool WriteAll(int fd, const void* data, std::size_t size);

class CPipeFeed {
public:
    // The child runs write(fd) with the writing end, then ends; a write into the pipe after
    // the reading end has been closed ends it too. The bytes can then be read from Path().
    explicit CPipeFeed(const std::function<void(int fd)>& write);
    // The bytes given, then the end of the input.
    static CPipeFeed Of(const std::string& bytes);
    // `once`, then `again` over and over: a pipe that never ends.
    static CPipeFeed Endless(const std::string& once, const std::string& again);

    // Closes the reading end and waits for the child. Sources opened from Path() must be
    // gone by then.
    ~CPipeFeed();
    CPipeFeed(CPipeFeed&& other) noexcept;
    CPipeFeed(const CPipeFeed&) = delete;
    CPipeFeed& operator=(const CPipeFeed&) = delete;
    CPipeFeed& operator=(CPipeFeed&&) = delete;

    // The reading end as a path ("/dev/fd/N"), to be opened as a file.
    std::string Path() const;

private:
    int m_readFd = -1;
    int m_pid = -1;
};

} // namespace kestrin::test
