/*
 * Gives tests real places on disk: a temporary folder removed with its object, and a small tmpfs
 * that can be filled up or made read-only to provoke write errors. Helpers read files back and
 * list folders.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

namespace kestrin::test {

CScratchDir::CScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so tmpl holds the real name afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = tmpl;
}

CScratchDir::~CScratchDir() {
    std::error_code ec;
    // A test may have taken away the owner's rights to the folder, which would stop the removal.
    // Errors go into ec, as a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string CScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const auto path = m_path / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then is still caught by the check
    // below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

CSmallDisk::CSmallDisk(const std::filesystem::path& where, std::size_t bytes)
    : m_path(where / "disk") {
    std::filesystem::create_directory(m_path);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    // A failed mount does not throw; the reason is kept in m_why and the destructor has nothing to
    // unmount.
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        m_why = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

CSmallDisk::~CSmallDisk() {
    // A lazy detach succeeds even while files on the disk are open.
    if (m_mounted) {
        ::umount2(m_path.c_str(), MNT_DETACH);
    }
}

void CSmallDisk::Fill() const {
    const std::string filler = (m_path / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + filler);
    }
    // Big blocks first, then single bytes for the last partly used page.
    const std::string block(4096, 'f');
    // The sizes go 4096, 2048 and so on to 1, each repeated until a write fails or falls short.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    // Saved first, because close may change errno.
    const int err = errno;
    ::close(fd);
    // Any other error means the disk is not known to be full.
    if (err != ENOSPC) {
        throw std::runtime_error("filling " + m_path.string() + ": " + std::strerror(err));
    }
}

bool CSmallDisk::MakeReadOnly() const {
    return ::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path SourceDir() {
    return KESTRIN_SOURCE_DIR;
}

} // namespace kestrin::test
