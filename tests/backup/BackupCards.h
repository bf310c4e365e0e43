// Cards the backup tests start from, and what they check on them: file hashes of a whole card
// folder (a backup must leave its source untouched) and what a folder holds.
#pragma once

#include "Forge.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace korvex::test {

constexpr int32_t kFirstStart = 1797000000;
constexpr uint32_t kBankSize = 1u << 20;

// Bank media with three banks of different lengths (10, 20 and 15 frames of 320 x 240 video),
// two banks per bank file so that entries 0 and 2 lie in different files.
inline int writeThreeBankCard(const QString& root, bool encoded) {
    forge::BankCardLayout card;
    card.bankSize = kBankSize;
    card.slotsPerFile = 2;
    card.channelCount = 1;
    if (encoded)
        card.payloads = forge::encodedPayloadSource();
    const int frames[] = {10, 20, 15};
    for (int i = 0; i < 3; ++i) {
        forge::ForgeBank bank;
        bank.file = i / 2;
        bank.slot = i % 2;
        bank.serial = uint32_t(10 + i);
        bank.startTime = kFirstStart + 60 * i;
        bank.durationSec = 2 + i;
        bank.event = i == 2;
        bank.framesPerChannel = frames[i];
        bank.keyFrameInterval = 10;
        bank.resolution[0] = 1; // 320 x 240
        card.banks.push_back(bank);
    }
    return forge::writeBankCard(root, card);
}

// Per-recording media with three recordings (structure only: the bytes are what is compared).
inline int writeRecordingCard(const QString& root) {
    forge::RecordingCardLayout card;
    for (uint32_t i = 0; i < 3; ++i) {
        forge::ForgeRecording r;
        r.sequence = 20 + i;
        r.mf2 = i == 1;
        card.recordings.push_back(r);
    }
    return forge::writeRecordingCard(root, card);
}

// Relative path -> MD5 of every file under `root`.
inline QMap<QString, QByteArray> folderHashes(const QString& root) {
    QMap<QString, QByteArray> hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        if (f.open(QIODevice::ReadOnly))
            md5.addData(&f);
        hashes.insert(QDir(root).relativeFilePath(path), md5.result().toHex());
    }
    return hashes;
}

// Names in a folder, hidden ones (a temporary left behind) included.
inline QStringList folderNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace korvex::test
