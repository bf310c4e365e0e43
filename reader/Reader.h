// The recording store: finds what is on a recorder card and builds its catalogue (banks of
// bank media, recording files of per-recording media, banks of smart-backup archives).
//
// Everything read from the card is treated as hostile: sizes, counts and offsets are checked
// against the bytes actually there, and damaged input is skipped or refused with a log line.
#pragma once

#include "reader/CatalogueTypes.h"
#include "reader/PasswordCheck.h"
#include "reader/RecordFormat.h"

#include <QFile>
#include <QMutex>
#include <QSize>
#include <QString>

#include <array>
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
    int bankChannelCount() const;      // from the index's media info, at most 8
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

    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }

    // The store's lock: the read and export threads hold it while they use the store.
    QMutex& mutex() const { return mutex_; }

private:
    bool askPassword(const QByteArray& stored, int mode, const QByteArray& key);
    void zeroPictureSizes();
    void setBankPictureSizes(int channels, bool archiveTable);
    // Reads a bank's first header and its second one (or the stand-in for a missing second
    // header) into `out`; false when the bank is empty.
    bool readBankHeaders(QFile& file, uint64_t bankStart, uint32_t bankSize, bool archiveLayout,
                         BankHeader& out);
    bool catalogueRecordingFile(const QString& path, const QString& fileName,
                                std::vector<RecordingDescriptor>& into);
    int catalogueFolder(const QString& folder, std::vector<RecordingDescriptor>& into);
    void finishRecordingCatalogue(std::vector<RecordingDescriptor>& list);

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
    int mediaKind_ = kBankMedia;
    int authorised_ = 0;
    int audioSampleRate_ = 48000;
    bool currentMf2_ = false;
    QByteArray modelTag_;
    std::array<uint8_t, kDeviceConfigBlockSize> deviceConfig_{};
    PasswordPrompt passwordPrompt_;
    OpenFailure lastFailure_ = OpenFailure::None;
};

// Picture size of a bank-media resolution code; the archive table knows code 16.
QSize bankResolutionSize(uint8_t code, bool archiveTable);

} // namespace korvex
