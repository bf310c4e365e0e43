/*
 * Implements the settings command: reads the recorder settings block a card folder keeps and
 * prints it as KEY=value lines or as JSON, optionally changing fields first. cardSettings picks
 * the layout, file and raw block by media kind. applySets checks every --set against the decoded
 * block and gathers the valid ones into a separate edit set. Only when no --set failed are the
 * changes encoded into a copy of the block and written, with the block as read passed alongside as
 * the before image. The printout then decodes the written copy.
 */
#include "SettingsCommand.h"

#include "BankSettingsLayout.h"
#include "CardSettingsWriter.h"
#include "CommandLine.h"
#include "DeviceBlockLayout.h"
#include "MediaArgument.h"
#include "MediaSettingsWriter.h"
#include "Reader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstring>
#include <vector>

namespace korvex::cli {

namespace {

// Where the card keeps its recorder settings, and a copy of them as read.
struct CardSettings {
    // Set to the address of one of two layouts returned by the config layer; nothing here frees
    // it.
    const config::SettingsLayout* layout = nullptr;
    QString file; // index file or "Config/DudadIda.cfg"
    QString kind; // "bank" or "per-recording"
    // Raw bytes as read, kMediaSettingsSize long for bank media and kDeviceConfigBlockSize
    // otherwise.
    std::vector<uint8_t> block;
};

// Only a card folder holds settings: a dropped recording file or an archive has none.
std::optional<CardSettings> cardSettings(Reader& reader, const QString& path) {
    // A path that is a regular file, such as a recording or an archive, is turned away before the
    // media kind is looked at.
    if (QFileInfo(path).isFile())
        return std::nullopt;
    CardSettings s;
    if (reader.mediaKind() == kBankMedia) {
        s.file = config::indexFileOf(reader.rootPath());
        if (s.file.isEmpty())
            return std::nullopt;
        s.layout = &config::bankSettingsLayout();
        s.kind = QStringLiteral("bank");
        const uint8_t* settings = reader.mediaInfo().settings;
        s.block.assign(settings, settings + config::kMediaSettingsSize);
        return s;
    }
    s.file = reader.configPath();
    // Per-recording media need the configuration path to name an existing regular file, not just
    // to be non-empty.
    if (s.file.isEmpty() || !QFileInfo(s.file).isFile())
        return std::nullopt;
    s.layout = &config::deviceBlockLayout();
    s.kind = QStringLiteral("per-recording");
    s.block.assign(reader.deviceConfig(), reader.deviceConfig() + kDeviceConfigBlockSize);
    return s;
}

// Converts a decoded value to JSON by field kind; a key the decoded settings hold no value for
// becomes null.
QJsonValue jsonValue(const config::SettingsField& field, const QVariant& value) {
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (field.kind) {
    case config::FieldKind::Boolean:
        return value.toBool();
    case config::FieldKind::Integer:
        return value.toInt();
    case config::FieldKind::Text:
        return value.toString();
    }
    return QJsonValue();
}

void printSettings(const CardSettings& card, bool json) {
    const config::SetupSettings values = card.layout->decode(card.block.data());
    QTextStream out(stdout);
    if (!json) {
        for (const config::SettingsField& f : card.layout->fields()) {
            const QVariant v = values.value(f.key);
            // A field without a value still prints as KEY= with nothing after it, so every field
            // of the layout appears.
            out << f.key << '=' << (v.isValid() ? config::fieldValueText(f, v) : QString()) << '\n';
        }
        return;
    }
    QJsonObject settings;
    QJsonArray readOnly;
    for (const config::SettingsField& f : card.layout->fields()) {
        settings.insert(f.key, jsonValue(f, values.value(f.key)));
        if (f.readOnly)
            readOnly.append(f.key);
    }
    const QJsonObject root{
        {"media", card.kind}, {"file", card.file}, {"settings", settings}, {"readOnly", readOnly}};
    out << QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Every --set checked before anything is written; the errors, all of them, or none.
QStringList applySets(const CardSettings& card, const QStringList& sets,
                      config::SetupSettings& edit) {
    QStringList errors;
    // Every --set is checked against the block as read, not against values set by earlier --set
    // options.
    const config::SetupSettings current = card.layout->decode(card.block.data());
    for (const QString& set : sets) {
        const int eq = set.indexOf('=');
        // eq <= 0 rejects both a missing '=' (index -1) and an empty key ("=5" gives 0).
        if (eq <= 0) {
            errors << QStringLiteral("--set takes KEY=VALUE, not \"%1\"").arg(set);
            continue;
        }
        const QString key = set.left(eq);
        const config::SettingsField* field = card.layout->field(key);
        if (field == nullptr) {
            errors << QStringLiteral("%1 is not a setting of %2 media (see korvex-tool settings "
                                     "PATH)")
                          .arg(key, card.kind);
            continue;
        }
        // A key the layout knows, but the decoded block gives no value for, cannot be set.
        if (!current.value(key).isValid()) {
            errors << QStringLiteral("%1: the card's configuration lists no recording profile "
                                     "to hold it")
                          .arg(key);
            continue;
        }
        QString error;
        const auto value = config::parseFieldValue(*field, set.mid(eq + 1), &error);
        if (!value) {
            errors << error;
            continue;
        }
        edit.setValue(key, *value);
    }
    return errors;
}

} // namespace

int runSettings(const QStringList& rawArgs) {
    // --set may repeat; the rest goes through the shared option parser.
    QStringList sets, args;
    // Takes each --set and the argument after it out before the shared parser sees them, so the
    // option may repeat; "--set" as the last argument is a usage error.
    for (int i = 0; i < rawArgs.size(); ++i) {
        if (rawArgs.at(i) == QLatin1String("--set")) {
            if (i + 1 >= rawArgs.size())
                return fail(QStringLiteral("--set needs KEY=VALUE"), 2);
            sets << rawArgs.at(++i);
        } else {
            args << rawArgs.at(i);
        }
    }
    const Arguments arguments(args, {"--password"}, {"--json"});
    if (!arguments.ok())
        return fail(arguments.error(), 2);
    if (arguments.positional().size() != 1)
        return fail(QStringLiteral("settings takes one PATH (a card folder)"), 2);
    const QString path = arguments.positional().first();

    Reader reader;
    if (!openMediaArgument(reader, path, arguments.value("--password")))
        return 1;
    std::optional<CardSettings> card = cardSettings(reader, path);
    if (!card)
        return fail(QStringLiteral("%1: these media hold no recorder settings (no index file or "
                                   "Config/DudadIda.cfg); settings can be read and saved only "
                                   "on a card folder")
                        .arg(path));

    if (!sets.isEmpty()) {
        config::SetupSettings edit;
        const QStringList errors = applySets(*card, sets, edit);
        if (!errors.isEmpty()) {
            for (const QString& e : errors)
                fail(e);
            // Each error gets its own line, then one closing line, whose fail call gives the exit
            // status.
            return fail(QStringLiteral("nothing was written"));
        }
        // Edits go into a copy, so card->block stays the before image handed to the writer beside
        // the edited bytes.
        std::vector<uint8_t> edited = card->block;
        card->layout->encodeChanges(edit, edited.data());
        const config::CardWriteResult written =
            card->kind == QLatin1String("bank")
                ? config::writeBankSettingsChanges(card->file, card->block.data(), edited.data())
                : config::writeCardDeviceConfig(card->file, card->block.data(), edited.data());
        if (!written.ok())
            return fail(config::cardWriteMessage(written));
        // On success the writer's message goes to stderr, leaving stdout to the settings printed
        // next.
        std::fprintf(stderr, "%s\n", qUtf8Printable(config::cardWriteMessage(written)));
        // Adopting the edited bytes makes the printout that follows show the values now written.
        card->block = edited;
    }
    printSettings(*card, arguments.has("--json"));
    return 0;
}

} // namespace korvex::cli
