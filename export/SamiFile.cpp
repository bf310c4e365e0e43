/*
 * Builds a SAMI document from a fixed head, the body lines in UTF-8 and the closing tags. It
 * writes the document through QSaveFile, so the file at the path is replaced only once the whole
 * text is written and committed.
 */
#include "SamiFile.h"

#include <QSaveFile>

namespace korvex {

namespace {

const char* const kSamiHead[] = {
    "<sami>",
    "<head>",
    "<title></title>",
    "<STYLE TYPE=text/css>",
    "<!--",
    "P { margin-left:2pt; margin-right:2pt; margin-bottom:1pt;",
    "    margin-top:1pt; font-size:1pt; text-align:center;",
    "    font-family:gothic, Sans-serif; font-weight:bold; color:white;",
    "    }",
    ".KRCC { Name:Korean; lang:ko-KR; SAMIType:CC; }",
    "-->",
    "</STYLE>",
    "</head>",
    "<body>",
};

} // namespace

QByteArray samiFileText(const QStringList& bodyLines) {
    QByteArray text;
    for (const char* line : kSamiHead)
        text.append(line).append('\n');
    for (const QString& line : bodyLines)
        text.append(line.toUtf8()).append('\n');
    text.append("</body>\n</sami>\n");
    return text;
}

bool writeSamiFile(const QString& path, const QStringList& bodyLines) {
    const QByteArray text = samiFileText(bodyLines);
    // Written whole or not at all: a caption file cut short by a full disk would not parse.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // On a short write, cancelWriting drops the temporary output and leaves any earlier file at
    // the path as it was.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace korvex
