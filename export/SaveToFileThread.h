// The export thread: writes a time range of the opened media to one Matroska file (and one
// SAMI caption file) per chosen camera channel, reading the export records of a recording store.
#pragma once

#include "ExportChannel.h"
#include "ExportReport.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <array>
#include <cstdint>
#include <memory>

namespace korvex {

class Reader;

class SaveToFileThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kChannelSlots = 9; // channel numbers 0..8
    static constexpr int kFrameRate = 30;
    static constexpr size_t kFrameBufferSize = 5 * 1024 * 1024;
    static constexpr int kDefaultSettleDelayMs = 1000;

    // `store` must outlive the thread; while the thread runs it reads the store's export
    // records (the store's own lock guards them), so nobody else may load units for export.
    explicit SaveToFileThread(Reader& store, QObject* parent = nullptr);
    // Stops a running export and waits for it.
    ~SaveToFileThread() override;

    void setDateTime(bool on);
    void setSpeed(bool on);
    void setLocation(bool on);
    void setSaveAudio(bool on);
    void setOverwrite(bool on);
    // Text burned into the pictures (re-encoding them); nothing asked for keeps the export
    // lossless.
    void setBurnIn(const BurnInOptions& options);
    // Pause between the last record and the closing of the files (default one second), which
    // lets a dialog show the last progress before the files close; 0 for batch use.
    void setSettleDelay(int milliseconds);

    // Stores the export's base path ("<folder>/<name>", see exportBasePath), the range in
    // seconds since 1970 (both ends included) and the channel numbers, and starts the thread.
    // Ignored while an export runs.
    void startExport(const QString& basePath, int64_t start, int64_t end,
                     const QList<int>& channels);

    void requestStop();
    bool isStopRequested() const;

    // The outcome of the last export; complete once the thread has finished.
    ExportReport report() const;

signals:
    void updateProgress(int percent);

protected:
    void run() override;

private:
    struct RunState;

    bool stopRequested() const;
    // Loads playlist item `item` for export, closing the coverage of the previous one.
    bool loadItem(RunState& state, size_t item);
    // Names the stretches of the current item's part of the range that gave no pictures.
    void closeCoverage(RunState& state);
    // Names the stretches of the range that no bank or recording of the playlist covers.
    void addUncatalogued(RunState& state) const;
    // After a failed write of channel `c`: a refused record, or a file that cannot be completed.
    void noteWriteFailure(RunState& state, int c);
    void openChannel(RunState& state, ExportChannel& channel, const RecordHeader& header,
                     const uint8_t* frame, uint32_t size);
    void handleRecord(RunState& state, const RecordHeader& header, const uint8_t* frame,
                      uint32_t size);
    void finish(RunState& state);
    // Reading the records; with a burn-in it takes the first part of the bar only.
    void reportProgress(RunState& state, int percent);
    void emitProgress(RunState& state, int percent);

    Reader& store_;
    mutable QMutex stopMutex_;
    bool stop_ = false;

    // Settings of the next or current export; written only while the thread is not running.
    QString basePath_;
    int64_t start_ = 0;
    int64_t end_ = 0;
    QList<int> channels_;
    SubtitleOptions subtitles_;
    bool saveAudio_ = false;
    bool overwrite_ = false;
    BurnInOptions burnIn_;
    int settleDelayMs_ = kDefaultSettleDelayMs;

    std::array<std::unique_ptr<ExportChannel>, kChannelSlots> exportChannels_;

    mutable QMutex reportMutex_;
    ExportReport report_;
};

} // namespace korvex
