// Small shared pieces of the command-line tool: argument walking and error exits.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvex::cli {

// Options of one subcommand: positional words and --name [value] pairs.
class Arguments {
public:
    // `valueOptions` take a value ("--password TEXT"), `flags` do not ("--json").
    Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flags);

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QStringList positional() const { return positional_; }
    bool has(const QString& name) const;
    std::optional<QString> value(const QString& name) const;

private:
    QStringList positional_;
    QStringList flags_;
    QHash<QString, QString> values_;
    QString error_;
};

// Prints "korvex-tool: <message>" on stderr; returns the exit code to use.
int fail(const QString& message, int code = 1);

} // namespace korvex::cli
