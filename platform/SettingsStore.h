#pragma once
// The user's settings of one program: kept per user under a key (the organisation) and the
// application's name, in the platform's configuration folder
// (~/.config/<key>/<application>.conf on Linux). Values are strings in sections.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class CSettingsStore {
public:
    CSettingsStore(std::string_view key, std::string_view application);
    ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    std::optional<std::string> ReadString(std::string_view section, std::string_view entry) const;
    void WriteString(std::string_view section, std::string_view entry, std::string_view value);
    void RemoveEntry(std::string_view section, std::string_view entry);
    // Writes everything to the file now; false when it could not be written.
    bool Flush();
    std::string FilePath() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace kestrin
