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

// Moves a top-level window that is about to be shown so that its frame is centred over the
// owner's (over the screen's work area without an owner), as far as the work area allows.
void CenterWindow(QWidget& dialog, const QWidget* owner);

} // namespace kestrin::internal
