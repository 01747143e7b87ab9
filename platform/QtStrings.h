#pragma once
// Text between the program and Qt: the program's strings are UTF-8, Qt's are QString.
// Platform-internal: includes Qt, never included outside platform/.

#include <QString>
#include <string>
#include <string_view>

namespace kestrin::internal {

inline QString ToQt(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string FromQt(const QString& s) {
    return s.toStdString();
}

} // namespace kestrin::internal
