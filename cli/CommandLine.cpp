/*
 * Arguments walks the words once, left to right. Words not starting with "--" are positional,
 * known flags are recorded, and a known value option takes the following word. The first unknown
 * option or missing value stops the walk and sets error_, leaving ok() false and later words
 * unread.
 */
#include "CommandLine.h"

#include <QHash>

#include <cstdio>

namespace korvex::cli {

Arguments::Arguments(const QStringList& args, const QStringList& valueOptions,
                     const QStringList& flags) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            positional_ << arg;
            continue;
        }
        if (flags.contains(arg)) {
            flags_ << arg;
        } else if (valueOptions.contains(arg)) {
            // A value option that is the last word is an error. A following word that starts with
            // "--" is still taken as the value: "--password --json" sets the password to "--json".
            if (i + 1 >= args.size()) {
                error_ = QStringLiteral("%1 needs a value").arg(arg);
                return;
            }
            // When an option is repeated, insert replaces the earlier value, so the last one wins.
            values_.insert(arg, args.at(++i));
        } else {
            error_ = QStringLiteral("unknown option %1").arg(arg);
            return;
        }
    }
}

bool Arguments::has(const QString& name) const {
    return flags_.contains(name) || values_.contains(name);
}

std::optional<QString> Arguments::value(const QString& name) const {
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return *it;
}

int fail(const QString& message, int code) {
    std::fprintf(stderr, "korvex-tool: %s\n", message.toLocal8Bit().constData());
    return code;
}

} // namespace korvex::cli
