#pragma once
// The recent-file list: the full paths of the last documents opened or saved, the most
// recent first, each at most once, at most `capacity` of them. Kept in the settings under
// the section "Recent File List" as "File1" .. "FileN"; read at start-up, written at exit.

#include <string>
#include <vector>

namespace kestrin {

class CSettingsStore;

class CRecentFiles {
public:
    explicit CRecentFiles(int capacity);

    // Puts the path first (moving it there when it is already listed) and drops the oldest
    // entry beyond the capacity. An empty path is ignored.
    void Add(const std::string& path);
    const std::vector<std::string>& Entries() const { return m_entries; }
    int Capacity() const { return m_nCapacity; }

    void ReadFrom(const CSettingsStore& settings);
    // Writes File1..FileN and removes the entries beyond the list.
    void WriteTo(CSettingsStore& settings) const;

    static constexpr const char* kSection = "Recent File List";

private:
    int m_nCapacity;
    std::vector<std::string> m_entries;
};

} // namespace kestrin
