/*
 * Holds the list in memory with the newest path at index 0, and copies it from and to numbered
 * settings entries. ReadFrom replaces whatever the list held, so it belongs before the first Add.
 */
#include "RecentFiles.h"

#include "SettingsStore.h"

#include <algorithm>
#include <cassert>

namespace kestrin {
namespace {

std::string EntryName(int index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

CRecentFiles::CRecentFiles(int capacity) : m_nCapacity(capacity) {
    assert(capacity >= 0);
}

void CRecentFiles::Add(const std::string& path) {
    if (path.empty() || m_nCapacity == 0) {
        return;
    }
    // Removing the old occurrence first keeps paths unique. With capacity 2, adding c to a, b
    // gives c, a, b, which is then cut to c, a.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_nCapacity) {
        m_entries.resize(static_cast<std::size_t>(m_nCapacity));
    }
}

void CRecentFiles::ReadFrom(const CSettingsStore& settings) {
    m_entries.clear();
    for (int i = 0; i < m_nCapacity; ++i) {
        // If only File1 and File3 are present, they become entries 0 and 1, and the next WriteTo
        // stores them as File1 and File2.
        const auto value = settings.ReadString(kSection, EntryName(i));
        // Gaps and repeats in a hand-edited file are dropped rather than shown twice.
        if (value && !value->empty() &&
            std::find(m_entries.begin(), m_entries.end(), *value) == m_entries.end()) {
            m_entries.push_back(*value);
        }
    }
}

void CRecentFiles::WriteTo(CSettingsStore& settings) const {
    for (int i = 0; i < m_nCapacity; ++i) {
        if (i < static_cast<int>(m_entries.size())) {
            settings.WriteString(kSection, EntryName(i), m_entries[static_cast<std::size_t>(i)]);
        } else {
            settings.RemoveEntry(kSection, EntryName(i));
        }
    }
}

} // namespace kestrin
