#pragma once
// The file a document is read from or written to, as the document's Serialize sees it.
// When storing, Serialize appends the document's bytes with Write; they reach the file after
// Serialize has returned. When loading, Serialize reads the file at Path() itself.

#include <string>
#include <string_view>
#include <utility>

namespace kestrin {

class CArchive {
public:
    enum class Mode { Load, Store };
    CArchive(Mode mode, std::string path) : m_mode(mode), m_strPath(std::move(path)) {}
    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }
    const std::string& Path() const { return m_strPath; }
    void Write(std::string_view bytes) { m_strBytes.append(bytes); }
    const std::string& Bytes() const { return m_strBytes; }

private:
    Mode m_mode;
    std::string m_strPath;
    std::string m_strBytes;
};

} // namespace kestrin
