/*
 * Stores strings through one QSettings object held in CImpl, which keeps Qt out of the class's
 * header. Reading, writing and removing join the UTF-8 section and entry into a key in the same
 * way, so they address the same value. A write lands in QSettings' memory first; Flush forces it
 * out and tells whether that worked.
 */
#include "SettingsStore.h"

#include <QSettings>
#include <QString>

namespace kestrin {
namespace {

// The slash makes the section a QSettings group: "Window" and "Width" give the key "Window/Width".
QString Key(std::string_view section, std::string_view entry) {
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
           QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
}

QString FromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

struct CSettingsStore::CImpl {
    QSettings settings;
    CImpl(std::string_view key, std::string_view application)
        : settings(QSettings::NativeFormat, QSettings::UserScope, FromUtf8(key),
                   FromUtf8(application)) {}
};

CSettingsStore::CSettingsStore(std::string_view key, std::string_view application)
    : m_impl(std::make_unique<CImpl>(key, application)) {}

CSettingsStore::~CSettingsStore() = default;

std::optional<std::string> CSettingsStore::ReadString(std::string_view section,
                                                      std::string_view entry) const {
    const QVariant v = m_impl->settings.value(Key(section, entry));
    // A missing entry yields nullopt, which keeps it distinct from a stored empty string.
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString().toStdString();
}

void CSettingsStore::WriteString(std::string_view section, std::string_view entry,
                                 std::string_view value) {
    m_impl->settings.setValue(Key(section, entry), FromUtf8(value));
}

void CSettingsStore::RemoveEntry(std::string_view section, std::string_view entry) {
    m_impl->settings.remove(Key(section, entry));
}

bool CSettingsStore::Flush() {
    // The sync must come first, since status only reports errors already met.
    m_impl->settings.sync();
    return m_impl->settings.status() == QSettings::NoError;
}

std::string CSettingsStore::FilePath() const {
    return m_impl->settings.fileName().toStdString();
}

} // namespace kestrin
