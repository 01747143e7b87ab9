#pragma once
// Helpers shared by the platform's own sources; never included outside platform/.

#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace kestrin::internal {

inline QString ToQt(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string FromQt(const QString& s) {
    return s.toStdString();
}

// The window that owns modal boxes: the main frame's, or none before it exists.
QWidget* MainWindowWidget();

} // namespace kestrin::internal
