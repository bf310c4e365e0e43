// A file an export writes: it is written under a temporary name beside its final one and put
// in place only once it is complete, so a file under the final name is always whole. Nothing
// existing is ever replaced unless asked, and a file that appears under the final name while
// the export runs (a second export to the same name) is never overwritten.
#pragma once

#include <QString>

namespace korvex {

class OutputFile {
public:
    enum class Commit {
        Done,   // the file is in place under its final name
        Exists, // the final name is taken and replacing was not asked for; nothing changed
        Failed, // the file system refused (error() says why); the temporary is kept for discard()
    };

    OutputFile() = default;
    // Removes the temporary unless the file was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates an empty temporary file, exclusively, in the folder of `finalPath`: a hidden name
    // made of the final file name, a random part and the final name's extension
    // (".clip-0.Xy12ab.mkv" for "clip-0.mkv"). False, with error(), when it cannot be created.
    bool create(const QString& finalPath);

    QString finalPath() const { return finalPath_; }
    QString temporaryPath() const { return temporaryPath_; }
    // The temporary path without the extension, for writers that add it themselves.
    QString temporaryBase() const;
    bool isOpen() const { return !temporaryPath_.isEmpty(); }

    // Writes `bytes` as the whole content of the temporary file; false with error() when they
    // did not all reach the disk.
    bool writeAll(const QByteArray& bytes);

    // Flushes the temporary to the disk and moves it to the final name: atomically replacing an
    // existing file when `replace`, else only when the name is free.
    Commit commit(bool replace);
    // Removes the temporary (nothing when committed or never created).
    void discard();

    QString error() const { return error_; }

private:
    QString finalPath_;
    QString temporaryPath_;
    QString extension_; // with its dot, or empty
    QString error_;
};

} // namespace korvex
