#pragma once

#include "mp3/mp3stream.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// One frame the walk counted: where it sits in the file and how long it is.
struct Mp3FrameSpan
{
    qint64 offset = 0;  // of the frame header
    int bytes = 0;      // header included
};

// The MP3 stream (ReadMp3Stream) summed up as SoX's decoder (libmad) will
// read it: how many samples it delivers, and how much of the file is not audio.
struct Mp3Frames
{
    bool ok = false;            // false: not an MPEG audio stream, or unreadable
    int rate = 0;               // Hz
    int samplesPerFrame = 0;    // per channel
    int channels = 0;
    qint64 frames = 0;          // every frame, a leading VBR header frame included
    qint64 decodedSamples = 0;  // per channel, as SoX's MP3 reader will deliver them
    bool vbr = false;           // the bitrate changes between audio frames
    bool vbrHeader = false;     // the first frame is a Xing, Info or VBRI header
    bool freeFormat = false;    // the headers state no bitrate (free format)
    qint64 audioBytes = 0;      // bytes of the audio frames, headers included, tags and VBR header frame not
    qint64 audioEnd = 0;        // file offset just past the last counted frame
    // Bytes between the first frame and the end of the file that are neither
    // frames nor tags: a zero-filled or junk tail, damaged frames.
    qint64 junkBytes = 0;
    int largestFrameBytes = 0;  // of the audio frames
    // Frames past damage whose decoding depends on their audio data, which the
    // headers cannot show: a frame whose bit reservoir holds bytes of other
    // frames than its own, a frame of another rate. decodedSamples counts the
    // first kind and not the second; SoX may decode either or neither.
    int uncertainFrames = 0;
    bool layer3 = false;        // every frame is Layer III
    bool cutShort = false;      // the last frame is cut short (libmad does not decode it)
    // The sound's first change of rate or channels, or junk before the audio
    // that libmad may take for the song's rate; empty when none.
    QString formatChange;
    // Audio that the leading tag's stated size hides from decoders; empty when none.
    QString audioInTag;

    // Samples per channel that the frames hold.
    qint64 FrameSamples() const { return frames * samplesPerFrame; }
    // Audio bytes over the audio frames' playing time, in kbit/s; 0 when unknown.
    // For a free-format stream this is the bitrate its headers leave out.
    int AverageKbps() const;
    // More than one frame's worth of the file is not audio.
    bool Damaged() const;
    // junkBytes as playing time at the stream's average bitrate; 0 when unknown.
    double JunkSeconds() const;
};

Mp3Frames SummariseMp3Stream(const Mp3Stream &stream);

// spans, when given, receives every complete frame in file order.
Mp3Frames ScanMp3Frames(const QString &path, QList<Mp3FrameSpan> *spans = nullptr);

// The warning for a file whose frames stop short of its end or that holds
// damage worth more than one frame: "12.4 s of the file is not audio (cut
// short or damaged); faded at the end of the audio". Empty when there is none.
QString DamageWarning(const Mp3Frames &frames);
