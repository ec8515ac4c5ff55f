#pragma once

#include "mp3/mp3stream.h"

#include <QVector>
#include <QtGlobal>

// The end of a song on the decoded timeline, as a player that honours the
// LAME tag plays it (ffmpeg and the players built on it): 0 s is the first
// sample it puts out. Time is counted frame by frame at each frame's own
// rate, so a stream whose rate changes keeps every part at its true length.
struct SongEnd
{
    bool ok = false;
    qint64 firstFrame = 0;     // index in Mp3Stream::frames of the first audio frame
    // Output dropped at the start: the encoder's delay and the decoder's own,
    // where a LAME tag says how much; seconds.
    double trimStart = 0;
    // Encoder padding dropped at the end (same condition), seconds.
    double trimEnd = 0;
    double end = 0;            // seconds: where the decoded audio ends
    // Seconds (before the start trim) at which each audio frame's samples begin.
    QVector<double> frameStart;

    qint64 Frames() const { return frameStart.size(); }
    // Where, on the timeline, the middle of a granule's audio comes out;
    // frame counts from the first audio frame.
    double GranuleMiddle(const Mp3Stream &stream, qint64 frame, int granule) const;
    // The audio frame (counted from the first) whose samples hold that second; -1 before the audio.
    qint64 FrameAt(double seconds) const;
};

// A decoder's output lags its input by this many samples (the hybrid filter
// bank); the LAME tag's delay comes on top.
inline constexpr int DecoderDelay = 529;

SongEnd PlanSongEnd(const Mp3Stream &stream);

// SoX decodes with libmad, whose timeline differs from SongEnd's: it plays
// every frame whole, so the VBR header frame comes out as a frame of
// silence, and it drops neither the encoder's delay nor its own lag. This
// is the one place that converts between the two.
struct SoxTimeline
{
    // Seconds of silence libmad makes of the VBR header frame; 0 without one.
    double headerFrame = 0;
    // Where SongEnd's 0 s comes out in SoX's decoding.
    double offset = 0;
    // Where SoX's decoding reaches the song's first sample: without a LAME
    // tag nobody knows the encoder's delay, only the decoder's own lag.
    double start = 0;

    double SoxSeconds(double songSeconds) const { return offset + songSeconds; }
};

SoxTimeline SoxTimelineOf(const Mp3Stream &stream, const SongEnd &song);
