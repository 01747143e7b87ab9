#pragma once
// Scratch files for tests: each test gets a fresh folder that is removed afterwards.

#include <filesystem>
#include <string>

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

std::string ReadFileBytes(const std::string& path);

// The checked-in project tree, for fixtures and examples.
std::filesystem::path SourceDir();

} // namespace kestrin::test
