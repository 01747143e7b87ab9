#pragma once
// Scratch files for tests: each test gets a fresh folder that is removed afterwards.

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

class CScratchDir {
public:
    CScratchDir();
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes the bytes to a file of that name in the folder and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

// A real, small file system: a tmpfs of the given size mounted on a new folder, unmounted
// again when the object ends. Mounting needs root; Mounted() says whether it worked, and
// Why() why not.
class CSmallDisk {
public:
    CSmallDisk(const std::filesystem::path& where, std::size_t bytes);
    ~CSmallDisk();
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::filesystem::path& Path() const { return m_path; }

    // Takes every free byte with a file named "filler", so that the next block written fails.
    void Fill() const;
    // Remounts the disk read-only; false when that fails.
    bool MakeReadOnly() const;

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_why;
};

// The names in a folder, sorted, as bytes.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

std::string ReadFileBytes(const std::string& path);

// The checked-in project tree, for fixtures and examples.
std::filesystem::path SourceDir();

} // namespace kestrin::test
