/*
 * Parses per-recording file names of the form prefix, sequence, start time and flag letters,
 * joined by underscores, into a catalogue descriptor. splitName holds the grammar: it strips the
 * last extension, notes whether it is exactly "MF2", checks the sequence and the start time, and
 * keeps either one flag letter or eleven. parseRecordingName pads the letters to eleven and maps
 * each position to one descriptor field. recordingFlagLetters hands back the letters that
 * splitName kept, unpadded.
 */
#include "RecordingName.h"

namespace korvex {

namespace {

struct NameParts {
    uint32_t sequence = 0;
    QDateTime start;
    QString flags; // 1 or 11 letters
    bool mf2 = false;
};

// An empty field returns false, so a name with two adjacent underscores is rejected.
bool allDigits(const QStringRef& text) {
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    return !text.isEmpty();
}

// "yyyyMMdd-HHmmss" as local time; invalid unless every digit is there and the date and time
// exist. Read digit by digit: a format-driven QDateTime::fromString costs more than the rest of
// cataloguing a recording.
QDateTime startTimeOf(const QStringRef& text) {
    // Index 8 splits the 8 date digits from the 6 time digits, as in "20261212-153000".
    if (text.size() != 15 || text.at(8) != QLatin1Char('-'))
        return QDateTime();
    // At most four digits are read, so the value cannot overflow an int.
    const auto number = [&](int from, int digits, int& out) {
        out = 0;
        for (int i = from; i < from + digits; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            out = out * 10 + (c.unicode() - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(4, 2, month) || !number(6, 2, day) || !number(9, 2, hour) ||
        !number(11, 2, minute) || !number(13, 2, second))
        return QDateTime();
    // A day or month that does not exist, such as 20260230 or month 13, gives an invalid date and
    // rejects the name.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // Local time, so the instant this yields depends on the machine's time zone.
    return QDateTime(date, time, Qt::LocalTime);
}

std::optional<NameParts> splitName(const QString& fileName) {
    NameParts parts;
    // Only the last dot counts, and the comparison is case-sensitive: ".mf2" does not set the
    // flag.
    const int dot = fileName.lastIndexOf('.');
    parts.mf2 = dot >= 0 && fileName.mid(dot + 1) == QLatin1String("MF2");
    const QString stem = dot >= 0 ? fileName.left(dot) : fileName;

    // prefix "_" sequence "_" date-time "_" flags
    const int first = stem.indexOf('_');
    if (first < 0)
        return std::nullopt;
    const int second = stem.indexOf('_', first + 1);
    // A name ending right after the second underscore has no start time and is rejected.
    if (second < 0 || second + 1 >= stem.size())
        return std::nullopt;
    const QStringRef sequence = stem.midRef(first + 1, second - first - 1);
    // Seven digits keep the value below 10,000,000, well inside uint32_t.
    if (sequence.size() > 7 || !allDigits(sequence))
        return std::nullopt;
    parts.sequence = sequence.toUInt();

    // Without a third underscore there is no flags field, and the name is rejected.
    const int third = stem.indexOf('_', second + 1);
    if (third < 0)
        return std::nullopt;
    parts.start = startTimeOf(stem.midRef(second + 1, third - second - 1));
    if (!parts.start.isValid())
        return std::nullopt;

    const QString flags = stem.mid(third + 1);
    // Fewer than six letters keeps only the first one: "NDP" gives "N". Six to ten letters are
    // rejected. Eleven or more keep the first eleven.
    if (flags.size() < 6) {
        if (flags.isEmpty())
            return std::nullopt;
        parts.flags = flags.left(1);
    } else {
        if (flags.size() < kFlagLetterCount)
            return std::nullopt;
        parts.flags = flags.left(kFlagLetterCount);
    }
    return parts;
}

uint32_t classOfLetter(QChar c) {
    if (c == 'N')
        return kClassNormal;
    if (c == 'E')
        return kClassEvent;
    if (c == 'F')
        return kClassForced;
    return kClassManual; // "M" and any other letter
}

} // namespace

std::optional<RecordingDescriptor> parseRecordingName(const QString& fileName) {
    const auto parts = splitName(fileName);
    if (!parts)
        return std::nullopt;

    RecordingDescriptor d;
    d.sourceKind = 2;
    d.mf2 = parts->mf2 ? 1 : 0;
    d.sequence = parts->sequence;
    d.start = parts->start;

    // With a single letter, positions 1 to 10 are unset letters.
    QString letters = parts->flags;
    // "E" becomes "E----------", so every later position reads as unset.
    letters = letters.leftJustified(kFlagLetterCount, QChar('-'));
    auto is = [&](int pos, char c) -> uint32_t { return letters.at(pos) == QChar(c) ? 1 : 0; };
    d.recordingClass = classOfLetter(letters.at(0));
    // Any letter but 'D' sets parking, including the '-' padding.
    d.parking = letters.at(1) == QChar('D') ? 0 : 1;
    d.firstP = is(2, 'P');
    d.secondP = is(3, 'P');
    d.impact = is(4, 'I');
    d.suddenStop = is(5, 'S');
    d.suddenAcceleration = is(6, 'A');
    d.sharpTurn = is(7, 'T');
    d.emergency = is(8, 'E');
    d.overspeed = is(9, 'O');
    d.externalSignal = is(10, 'X');
    return d;
}

// One letter or eleven, as split; empty when the name does not parse.
QString recordingFlagLetters(const QString& fileName) {
    const auto parts = splitName(fileName);
    return parts ? parts->flags : QString();
}

} // namespace korvex
