/*
 * Forks a child that writes into a pipe while the parent keeps the reading end and offers it as a
 * path. The object owns both the descriptor and the child process, and its destructor gives up the
 * two in that order.
 */
#include "PipeFeed.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrin::test {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // A signal that arrives before any byte is written is no failure, so the write is tried
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // A pipe may take only part of the bytes; the loop goes on with the rest.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

CPipeFeed::CPipeFeed(const std::function<void(int fd)>& write) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // After the fork both processes hold both ends. If the parent kept its writing end, a reader
    // would never see the end of the input.
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The child only writes: a closed reading end stops it (EPIPE, or SIGPIPE).
        ::close(fds[0]);
        // An ignored SIGPIPE would be inherited through the fork.
        std::signal(SIGPIPE, SIG_DFL);
        try {
            write(fds[1]);
        } catch (...) {
            ::_exit(1);
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    m_readFd = fds[0];
    m_pid = pid;
}

CPipeFeed CPipeFeed::Of(const std::string& bytes) {
    return CPipeFeed([&bytes](int fd) { WriteAll(fd, bytes.data(), bytes.size()); });
}

CPipeFeed CPipeFeed::Endless(const std::string& once, const std::string& again) {
    // Adding nothing would never bring the block up to its size. With 3 bytes it stops at 65538.
    if (again.empty()) {
        throw std::invalid_argument("an endless pipe needs bytes to repeat");
    }
    return CPipeFeed([&once, &again](int fd) {
        if (!WriteAll(fd, once.data(), once.size())) {
            return;
        }
        // Whole copies of `again`, 64 KiB or more a write, as a busy writer gives them.
        std::string block;
        while (block.size() < (1u << 16)) {
            block += again;
        }
        while (WriteAll(fd, block.data(), block.size())) {
        }
    });
}

CPipeFeed::CPipeFeed(CPipeFeed&& other) noexcept : m_readFd(other.m_readFd), m_pid(other.m_pid) {
    other.m_readFd = -1;
    other.m_pid = -1;
}

CPipeFeed::~CPipeFeed() {
    // Closing comes first: a child blocked on a full pipe would otherwise never end, nor would the
    // wait.
    if (m_readFd >= 0) {
        ::close(m_readFd);
    }
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string CPipeFeed::Path() const {
    return "/dev/fd/" + std::to_string(m_readFd);
}

} // namespace kestrin::test
