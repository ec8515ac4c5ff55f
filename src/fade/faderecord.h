#pragma once

#include "fade/filefader.h"

#include <QMap>
#include <QString>

// What a faded copy was made from and with, kept with the copy so that a
// later run can tell a finished output from one to fade again. The record is
// a line of "key=value" pairs joined by "; ":
//   engine       reencode | frame-gain
//   length       the fade length in seconds, as a plain number
//   style        the fade style's command-line name
//   music-end    "off" (the fade ends at the file's end), or the silence floor
//                the music's end was found under ("floor -50 dB")
//   keep-format  "on" (the copy keeps its source's format) or "off"; a record
//                from before the choice has no such key and stands for "off",
//                so that those copies are not all faded again
//   format       the copy's audio as ffmpeg names its codec ("mp3", "flac");
//                it says what the copy is and is not compared: the settings
//                and the source decide it
//   source-size  the source's size in bytes, when faded
//   source-time  the source's modification time, ms since 1970 UTC
//   samples      samples per channel that the copy's frames hold, when made
//   stream-bytes bytes of the copy behind its ID3v2 tag, when made
// A new setting is one more key: a copy recorded without it (or with another
// value) no longer matches and is faded again. The copy counts as complete
// while its bytes behind the front tag are as many as recorded: a copy cut
// short or grown since is faded again. Its frames are not walked again: that
// would read every byte of every copy of a library on each re-run.
// The record is the extended attribute user.brindlemark.fade, not a tag: the
// copy's tags are the source's, exactly, and the frame-gain copy stays byte
// for byte the source outside the frames it changed. A file system without
// user attributes keeps none, and such a copy is always faded again.
using FadeRecord = QMap<QString, QString>;

// The record a fade of source under settings gets, without "samples"; empty
// when the source cannot be looked at.
FadeRecord FadeRecordFor(const QString &source, const FadeSettings &settings);
// The same for the source as it stood (SourceStateOf); empty when unknown.
FadeRecord FadeRecordFor(const SourceState &source, const FadeSettings &settings);

// The record as one line, and back; a line that is not one gives an empty record.
QString FadeRecordText(const FadeRecord &record);
FadeRecord ParseFadeRecord(const QString &text);

// Writes the record of this fade, with the copy's format and the samples its
// frames hold, onto output (the finished copy, before it is put in place).
// source is the source as it stood before the fade; samples is what the
// engine planned the copy to hold, or -1 to walk an MP3 copy for it (a copy
// of another format is recorded without). Returns empty on success,
// otherwise the reason. The record sits beside the contents, so a failed
// write leaves the copy's bytes as they were.
QString WriteFadeRecord(const QString &output, const SourceState &source,
                        const FadeSettings &settings, qint64 samples,
                        const QString &format = QStringLiteral("mp3"));

// True when output is a complete copy made from source as it is now, under
// these settings: its record matches, and it holds the recorded stream bytes.
// format, when given, receives the recorded format of a finished copy.
bool IsFinishedOutput(const QString &source, const QString &output, const FadeSettings &settings,
                      QString *format = nullptr);
