/*
 * Turns a list such as "0,2,5-7" into sorted, distinct indexes below count. A std::set removes
 * duplicates and keeps the order. The first bad part sets *error and returns nullopt, without
 * returning any entries.
 */
#include "EntryList.h"

#include <QStringList>

#include <set>

namespace korvex::cli {

namespace {

// Ranges are expanded one entry at a time: this bounds what a typo like "0-999999999" costs.
constexpr int kMaxListed = 100000;

} // namespace

std::optional<std::vector<int>> parseEntryList(const QString& text, int count, QString* error) {
    std::set<int> entries;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        const QStringList ends = part.split(QLatin1Char('-'));
        // A single number leaves okLast true and last equal to first. "5-" fails because the empty
        // end does not parse, and "-3" fails because its empty first end does not parse, so
        // negative numbers cannot be written.
        bool okFirst = false, okLast = ends.size() == 1;
        const int first = ends.value(0).toInt(&okFirst);
        const int last = ends.size() == 2 ? ends.value(1).toInt(&okLast) : first;
        if (part.isEmpty() || ends.size() > 2 || !okFirst || !okLast || first < 0 || last < first) {
            *error = QStringLiteral("\"%1\" is not an entry list like 0,2,5-7").arg(text);
            return std::nullopt;
        }
        // With count 0, every entry is refused, and the message reads "0 to -1".
        if (last >= count) {
            *error =
                QStringLiteral("entry %1 does not exist: the catalogue has %2 entries (0 to %3)")
                    .arg(last)
                    .arg(count)
                    .arg(count - 1);
            return std::nullopt;
        }
        // Once 100000 distinct entries are collected, further ones are dropped without an error.
        for (int e = first; e <= last && int(entries.size()) < kMaxListed; ++e)
            entries.insert(e);
    }
    return std::vector<int>(entries.begin(), entries.end());
}

} // namespace korvex::cli
