#pragma once

#include <QString>
#include <QtGlobal>

// What a walk over an MP3's frame headers finds, without decoding any audio.
struct Mp3Frames
{
    bool ok = false;            // false: not an MPEG audio stream, unreadable, or the walk broke off
    int rate = 0;               // Hz
    int samplesPerFrame = 0;    // per channel
    qint64 frames = 0;          // every frame, a leading VBR header frame included
    qint64 decodedSamples = 0;  // per channel, as SoX's MP3 reader will deliver them
    bool vbr = false;           // the bitrate changes between audio frames
    bool vbrHeader = false;     // the first frame is a Xing, Info or VBRI header
    qint64 audioBytes = 0;      // bytes of the audio frames, headers included, tags and VBR header frame not

    // Samples per channel that the frames hold.
    qint64 FrameSamples() const { return frames * samplesPerFrame; }
    // Audio bytes over the audio frames' playing time, in kbit/s; 0 when unknown.
    int AverageKbps() const;
};

Mp3Frames ScanMp3Frames(const QString &path);
