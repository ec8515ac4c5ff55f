#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One frame the walk counted: where it sits in the file and how long it is.
struct Mp3FrameSpan
{
    qint64 offset = 0;  // of the frame header
    int bytes = 0;      // header included
};

// What a walk over an MP3's frame headers finds, without decoding any audio.
// The walk follows the stream the way SoX's decoder (libmad) does: it trusts
// the chain of frames while each header is valid, and after damage searches
// byte by byte for a header that the next frame's header confirms. Zero
// bytes, junk and the body of a frame with a broken header are not frames.
struct Mp3Frames
{
    bool ok = false;            // false: not an MPEG audio stream, unreadable, or two streams of different rates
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

// spans, when given, receives every counted frame in file order.
Mp3Frames ScanMp3Frames(const QString &path, QList<Mp3FrameSpan> *spans = nullptr);

// The warning for a file whose frames stop short of its end or that holds
// damage worth more than one frame: "12.4 s of the file is not audio (cut
// short or damaged); faded at the end of the audio". Empty when there is none.
QString DamageWarning(const Mp3Frames &frames);
