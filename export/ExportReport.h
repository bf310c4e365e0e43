// What an export did, channel by channel and gap by gap, for the dialog and the command-line
// tool to tell the user in words.
#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

namespace korvex {

struct ChannelOutcome {
    enum class State {
        NoKeyFrame, // no key frame of the channel in the range: nothing written
        Skipped,    // the file existed and overwrite was off: left untouched
        OpenFailed, // the file could not be created (reason says why)
        Written,    // the file (and captions when asked for) is complete and in place
        Discarded,  // the export was stopped: what was written was removed
        Failed,     // writing failed (reason says why, e.g. a full disk): what was written was
                    // removed
    };
    int channel = 0;
    State state = State::NoKeyFrame;
    QString videoPath;
    QString subtitlePath; // empty when no caption file was written
    QString reason;       // OpenFailed and Failed: why; Written: why the captions are missing
    int videoFrames = 0;
    int audioFrames = 0;
    bool burnedIn = false; // the pictures were encoded again with the overlay drawn on them
};

// A stretch of the range asked for that no exported file holds.
struct ExportGap {
    enum class Cause {
        Unreadable,  // the bank or recording could not be read at all
        NoPictures,  // it was read, but holds no pictures for this stretch (damaged or cut short)
        NotRecorded, // no bank or recording of the card's catalogue covers it (item is empty)
    };
    int64_t fromMs = 0; // recorder's clock, ms since 1970
    int64_t toMs = 0;
    Cause cause = Cause::Unreadable;
    QString item; // the bank or recording, as the user knows it
};

struct ExportReport {
    enum class Outcome {
        Complete,        // every file asked for is written, and the whole recorded range
        Partial,         // files are written, but parts of the range could not be read (gaps)
        Failed,          // a file could not be written, or nothing was written
        NothingSelected, // nothing is recorded in the range
        Stopped,         // stopped before the end; nothing partial was kept
    };

    int selectedItems = 0; // banks or recordings the range covers
    bool stopped = false;
    QVector<ChannelOutcome> channels;
    QVector<ExportGap> gaps;

    bool anyWritten() const { return count(ChannelOutcome::State::Written) > 0; }
    bool anyFailed() const {
        return count(ChannelOutcome::State::Failed) + count(ChannelOutcome::State::OpenFailed) > 0;
    }
    int count(ChannelOutcome::State state) const {
        int n = 0;
        for (const ChannelOutcome& c : channels)
            n += c.state == state ? 1 : 0;
        return n;
    }

    Outcome outcome() const {
        if (stopped)
            return Outcome::Stopped;
        if (selectedItems == 0)
            return Outcome::NothingSelected;
        if (anyFailed() || !anyWritten())
            return Outcome::Failed;
        for (const ChannelOutcome& c : channels)
            if (c.state == ChannelOutcome::State::Written && !c.reason.isEmpty())
                return Outcome::Failed; // captions asked for could not be written
        return gaps.isEmpty() ? Outcome::Complete : Outcome::Partial;
    }
};

} // namespace korvex
