// The recording store: finds what is on a recorder card and builds its catalogue (banks of
// bank media, recording files of per-recording media, banks of smart-backup archives).
//
// Everything read from the card is treated as hostile: sizes, counts and offsets are checked
// against the bytes actually there, and damaged input is skipped or refused with a log line.
#pragma once

#include "BackwardList.h"
#include "CatalogueTypes.h"
#include "LoadedUnit.h"
#include "PasswordCheck.h"
#include "RecordFormat.h"
#include "RecordingConversion.h"
#include "Telemetry.h"

#include <QFile>
#include <QMutex>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <vector>

namespace korvex {

constexpr int kMaxChannels = 16;     // size of the per-channel picture tables
constexpr int kMaxMediaChannels = 8; // channels a card can describe
constexpr int kMaxBankFiles = 1000;  // 2 TiB of card; more means a damaged index
constexpr int kDeviceConfigBlockSize = 19008;

// Why the last opening operation failed, for callers that must tell the user.
enum class OpenFailure { None, NotMedia, PasswordRefused, MissingBankFile, Damaged };

class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // ---- catalogue operations (each replaces the catalogue of its kind) ----
    int openIndex(const QString& root);
    int scanBanks(const QString& root);
    int openConfig(const QString& root);
    int openRecordFolder(const QString& root);
    int openFolder(const QString& path);
    int openRecordingFile(const QString& path);
    int openBackupFile(const QString& path);
    int selectRange(int kind, int64_t start, int64_t end);

    // Drops both catalogues and the media state, as before opening other media.
    void reset();

    // ---- accessors ----
    std::vector<BankEntry> bankCatalogue() const;
    std::vector<RecordingDescriptor> recordingCatalogue() const;
    std::vector<BankEntry> bankSelection() const;
    std::vector<RecordingDescriptor> recordingSelection() const;
    int bankChannelCount() const; // from the index's media info or the archive header, at most 8
    int recordingChannelCount() const; // largest trailer channel count
    int channelCount() const;          // of the current media kind
    uint32_t bankSize() const;
    uint64_t totalMediaSize() const;
    int mediaKind() const;
    void setMediaKind(int kind);
    uint32_t pictureWidth(int channel) const;
    uint32_t pictureHeight(int channel) const;
    bool isAuthorised() const;
    QString rootPath() const;
    QString configPath() const; // "<root>/Config/DudadIda.cfg" once a record folder was opened
    QByteArray modelTag() const;
    const MediaInfo& mediaInfo() const { return mediaInfo_; }
    uint8_t* deviceConfig() { return deviceConfig_.data(); }
    OpenFailure lastFailure() const { return lastFailure_; }
    // What was found, in words for the user ("bank file 03.dav is missing ..."), when the last
    // opening operation could say more than its OpenFailure; empty otherwise.
    QString failureDetail() const { return failureDetail_; }

    // Carry buffer of "$GPRMC" text split across GPS records; each store has its own.
    NmeaCarry& nmeaCarry() { return nmea_; }

    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }

    // The store's lock: the read and export threads hold it while they use the store.
    QMutex& mutex() const { return mutex_; }

    // ---- record reading for playback ----
    // Frame buffers are passed with their capacity; a record that does not fit is skipped
    // (logged), never written short.
    //
    // Memory of a loaded unit: a bank is held up to its data length, plus 45 bytes per listed
    // record; a recording costs 45 bytes per record and its converted telemetry, its video and
    // audio payloads being read from the file as they are handed out. A backward list adds 4
    // bytes per record. Loads do their reading and parsing without the store's mutex and take it
    // only to install the result.
    static constexpr uint32_t kEndOfPlayList = 0xFFFFFFFF;

    // Loads bank `index` of the catalogue for playback and lists its records (from
    // `targetSerial` on when non-zero, forward or backward); 0, or -1 when the bank cannot be read.
    int loadBank(int index, const BankEntry& entry, bool reuseBuffer, bool backward,
                 uint64_t targetSerial);
    // Loads recording `index` for playback as records, from `targetSerial` on (backward: up to
    // it) when non-zero, with a backward list when asked; the payload bytes listed, below 1 when
    // the file cannot be read. Updates the audio parameters, the channel count and the
    // per-channel picture sizes.
    int64_t loadRecording(int index, const RecordingDescriptor& recording, bool reuseBuffer,
                          bool backward, uint64_t targetSerial);
    // Next record of the play list: the payload (video with its parameter sets in front) goes to
    // `frame`, the header to `header`. Returns the bytes written, kEndOfPlayList at the end.
    // Unlocked: only the read thread calls it, and it alone loads playback units while it runs.
    uint32_t readNextRecord(uint8_t* frame, size_t capacity, RecordHeader* header);
    // The same on the backward list; `keyFrame` tells whether the record starts a group. Returns
    // 0 at the end (records without any bytes are passed over). Holds the mutex only to take the
    // record at the cursor.
    uint32_t readPrevRecord(uint8_t* frame, size_t capacity, RecordHeader* header, bool* keyFrame);
    // The most bytes a record of the playback unit hands out (prefix and payload), in either
    // direction: a frame buffer this large takes every record.
    uint64_t largestRecordSize() const;
    // Moves the read cursor to a channel-0 key frame near `time` (seconds): on the play list for
    // play modes 0 and 3, on the backward list for 5 and 8; other modes do nothing.
    void seek(int64_t time, int playMode);

    std::vector<TelemetrySample> gsensorSamples() const;
    int64_t startTime() const;
    int64_t endTime() const;
    uint32_t duration() const; // seconds, of the loaded recording
    int audioSampleRate() const;
    int audioChannelCount() const; // 0 until a recording with an audio stream was loaded
    uint16_t ownerIndex() const;
    int loadedChannelCount() const; // of the recording loaded for playback
    QSize loadedPictureSize(int channel) const;
    size_t playListSize() const;
    size_t backwardListSize() const;
    // Records of the playback unit passed over since it was loaded because their payload could
    // not be read (a card pulled out, a file cut short since it was listed) or was damaged.
    size_t unreadableRecords() const { return unreadable_; }

    // ---- record reading for export (own buffer, list and cursor) ----
    int loadBankForExport(const BankEntry& entry, bool reuseBuffer);
    int64_t loadRecordingForExport(int index, const RecordingDescriptor& recording,
                                   bool reuseBuffer);
    // Returns the bytes written, 0 at the end of the export list.
    uint32_t readNextExportRecord(uint8_t* frame, size_t capacity, RecordHeader* header);
    size_t exportPosition() const;    // records handed out so far
    size_t exportRecordCount() const; // records listed

    // The 103-byte H.265 parameter sets for a picture size; returns 103, or 0 (nothing copied)
    // for a size without a known set or an output smaller than the set.
    int codecConfigForSize(int width, int height, uint8_t* out, size_t capacity) const;
    // The audio codec configuration of the last loaded recording; its size, 0 when there is
    // none, on bank media, or when it does not fit `capacity`.
    int codecConfigOfFile(uint8_t* out, size_t capacity) const;

private:
    bool askPassword(const QByteArray& stored, int mode, const QByteArray& key);
    void zeroPictureSizes();
    void setBankPictureSizes(int channels, bool archiveTable);
    // Reads a bank's first header and its second one (or the stand-in for a missing second
    // header) into `out`; false when the bank is empty.
    bool readBankHeaders(const PayloadFile& file, uint64_t bankStart, uint32_t bankSize,
                         bool archiveLayout, BankHeader& out);
    bool catalogueRecordingFile(const QString& path, const QString& fileName,
                                std::vector<RecordingDescriptor>& into);
    int catalogueFolder(const QString& folder, std::vector<RecordingDescriptor>& into);
    void finishRecordingCatalogue(std::vector<RecordingDescriptor>& list);
    // Reads a bank into `unit` up to its data length; false when the bank cannot be read.
    // Unlocked: the caller has emptied the unit's list under the mutex first.
    bool readBankInto(LoadedUnit& unit, const BankEntry& entry, bool reuseBuffer);
    // Converts a recording; takes the mutex only to read the resolution codes.
    ConvertedRecording convertRecording(const RecordingDescriptor& recording, uint16_t owner) const;
    // With the mutex held: makes `converted` the content of `unit` and records what the file
    // says about the media.
    void installRecording(LoadedUnit& unit, ConvertedRecording& converted);

    mutable QMutex mutex_;
    QString root_;
    QString workPath_;
    MediaInfo mediaInfo_{};
    BankHeader headerCopy_{}; // resolution codes of the last catalogued bank
    std::vector<BankEntry> banks_;
    std::vector<RecordingDescriptor> recordings_;
    std::vector<BankEntry> bankSelection_;
    std::vector<RecordingDescriptor> recordingSelection_;
    std::array<uint32_t, kMaxChannels> width_{};
    std::array<uint32_t, kMaxChannels> height_{};
    int recordingChannels_ = 0;
    int bankChannels_ = 0;
    // Set on the interface thread while the read thread may be reading it: atomic.
    std::atomic<int> mediaKind_{kBankMedia};
    int authorised_ = 0;
    int audioSampleRate_ = 48000;
    bool currentMf2_ = false;
    QByteArray modelTag_;
    std::array<uint8_t, kDeviceConfigBlockSize> deviceConfig_{};
    NmeaCarry nmea_;
    PasswordPrompt passwordPrompt_;
    OpenFailure lastFailure_ = OpenFailure::None;
    QString failureDetail_; // set with lastFailure_, cleared when an opening operation starts

    // ---- record reading ----
    // The playback unit and its lists: replaced under mutex_ by the read thread's loads; read
    // unlocked by that same thread (readNextRecord) and under mutex_ by everyone else.
    LoadedUnit play_;
    BackwardOrder backward_;
    // Shared by the play list and the backward list; atomic because readNextRecord runs unlocked
    // while seek (interface thread) moves it.
    std::atomic<size_t> cursor_{0};
    std::atomic<size_t> unreadable_{0};
    std::vector<TelemetrySample> samples_;
    BankEntry currentBank_;
    uint16_t owner_ = 0;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    uint32_t duration_ = 0;
    int loadedChannels_ = 0;
    std::array<uint32_t, kMaxRecordingChannels> loadedWidth_{};
    std::array<uint32_t, kMaxRecordingChannels> loadedHeight_{};
    std::array<uint8_t, kMaxRecordingChannels> recordingResolution_{};
    int audioChannels_ = 0;
    CodecConfig audioConfig_;

    // The export unit: loaded and read by the export thread; its list replaced under mutex_.
    LoadedUnit export_;
    std::atomic<size_t> exportCursor_{0};
};

// Picture size of a bank-media resolution code; the archive table knows code 16.
QSize bankResolutionSize(uint8_t code, bool archiveTable);

} // namespace korvex
