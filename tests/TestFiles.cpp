/*
 * Gives tests a scratch folder that lives as long as its CScratchDir, and reads whole files as raw
 * bytes.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kestrin::test {

CScratchDir::CScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    if (::mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = tmpl;
}

CScratchDir::~CScratchDir() {
    // Errors go into ec because a destructor must not throw.
    std::error_code ec;
    // Removal fails in a folder whose owner rights a test took away.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string CScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const auto path = m_path / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes, so the check also sees late write errors.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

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
