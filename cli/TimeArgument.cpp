/*
 * Turns a command-line time into epoch seconds: one to twelve digits are taken as seconds
 * directly, otherwise a "yyyy-MM-dd HH:mm:ss" local time is converted, else nothing.
 */
#include "TimeArgument.h"

#include <QDateTime>
#include <QRegularExpression>

namespace korvex::cli {

std::optional<int64_t> parseTimeArgument(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d{1,12}$"));
    if (digits.match(t).hasMatch())
        return t.toLongLong();
    const QDateTime local =
        QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
}

} // namespace korvex::cli
