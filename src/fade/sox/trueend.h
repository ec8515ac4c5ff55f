#pragma once

#include "core/canceller.h"
#include "fade/sox/fadecommand.h"
#include "mp3/truelength.h"

#include <QString>
#include <QtGlobal>

// How SoX is to end a fade and at which bitrate it encodes, from what the file
// really holds and what SoX would assume from its header.
struct FadeEnd
{
    bool exact = false;      // read the whole file and stop at stopSamples
    qint64 stopSamples = 0;  // per channel, at the source's rate
    bool wholeSong = false;  // the fade-out starts at the first sample
    QString bitrate;         // kbit/s
    // For the file's report when more than a frame's worth of it is not
    // audio (DamageWarning); the fade then ends at the end of the audio.
    QString warning;
};

// The bitrate for SoX's encoder when the probe finds none because the stream
// is free format: the frames' average, kbit/s (LAME takes the nearest rate it
// has). Empty for any other stream.
QString FreeFormatBitrate(const Mp3Frames &frames);

// assumedSamples is SoX's own length of the file (SoxAssumedSamples, on SoX's
// timeline: see SoxTimeline in mp3/songend.h); negative when unknown, which
// keeps the fade where SoX puts it.
// An empty bitrate is taken from the frames of a free-format stream.
FadeEnd PlanFadeEnd(const Mp3Frames &frames, qint64 assumedSamples, const QString &bitrate,
                    double fadeSeconds);

// The length SoX takes from the file's header before it decodes (an ID3 TLEN
// frame, a Xing frame count or an extrapolation), in samples per channel, as
// "sox --info -s" reports it; -1 when SoX cannot tell or does not answer.
qint64 SoxAssumedSamples(const QString &soxPath, const QString &source);

// Samples per channel that SoX's decoder delivers when it reads the whole
// file (--ignore-length); -1 when SoX cannot tell or does not answer in time.
// It decodes the file: about a second for ten minutes of audio.
qint64 SoxDecodedSamples(const QString &soxPath, const QString &source, const Mp3Frames &frames);

// RMS level (0..1, every channel) of length seconds from `from` on, in what
// SoX decodes of path (wholeFile: whatever its header says, --ignore-length);
// -1 when SoX cannot tell or does not answer in time.
double SoxRmsLevel(const QString &soxPath, const QString &path, double from, double length,
                   bool wholeFile, Canceller *canceller = nullptr);

// ScanMp3Frames, with decodedSamples counted by SoX itself where damage leaves
// the count to the frames' audio data (uncertainFrames).
Mp3Frames ScanMp3FramesAsSoxDecodes(const QString &soxPath, const QString &source);

// The same for frames already summed up from source's stream.
Mp3Frames FramesAsSoxDecodes(const QString &soxPath, const QString &source, Mp3Frames frames);

// The fade command for end; the plain SoX command line when end is not exact.
ToolCommand BuildTrueEndFadeCommand(const QString &soxPath, const QString &source,
                                    const QString &output, FadeStyle style,
                                    const FadeLength &fadeLength, const FadeEnd &end,
                                    const Mp3Encoding &encoding = {});
