// What an export did, channel by channel, for the dialog and the command-line tool to tell.
#pragma once

#include <QString>
#include <QVector>

namespace korvex {

struct ChannelOutcome {
    enum class State {
        NoKeyFrame, // no key frame of the channel in the range: nothing written
        Skipped,    // the file existed and overwrite was off: left untouched
        OpenFailed, // the muxer could not create the file
        Written,    // the file (and captions when asked for) is complete
        Discarded,  // the export was stopped: the partial file was removed
    };
    int channel = 0;
    State state = State::NoKeyFrame;
    QString videoPath;
    QString subtitlePath; // empty when no caption file was written
    int videoFrames = 0;
    int audioFrames = 0;
};

struct ExportReport {
    int selectedItems = 0; // banks or recordings the range covers
    bool stopped = false;
    QVector<ChannelOutcome> channels;

    bool anyWritten() const {
        for (const ChannelOutcome& c : channels)
            if (c.state == ChannelOutcome::State::Written)
                return true;
        return false;
    }
};

} // namespace korvex
