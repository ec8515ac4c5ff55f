#pragma once

#include "mp3/mp3tags.h"
#include "mp3/mpegheader.h"
#include "mp3/vbrheader.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>

class Canceller;
class QFile;

// One frame the walk found.
struct Mp3Frame
{
    qint64 offset = 0;     // of the header in the file
    quint32 word = 0;      // the header
    int bytes = 0;         // in the file, header included
    bool cutShort = false; // the file (or a tag) ends before the frame does
    bool reservoirLost = false; // counted in Mp3Stream::reservoirLost
    // LAME music CRC from the first audio frame to this frame's end; only
    // worked out when the walk is asked to and the stream has a LAME tag.
    quint16 musicCrc = 0;
};

// Where the sound changes between two frames: another rate or channel count.
struct Mp3FormatChange
{
    qint64 frame = 0;       // index in Mp3Stream::frames of the first frame of the new sound
    Mp3Header from;
    Mp3Header to;
    double seconds = 0;     // of audio before it
};

// What a walk over an MP3's frame headers finds, without decoding any audio.
// The walk follows the stream the way decoders do: it trusts the chain of
// frames while each header is valid, and after damage or junk searches byte
// by byte for a header that the next frame's header confirms. Tags are
// stepped over wherever they sit.
struct Mp3Stream
{
    bool ok = false;                 // MPEG audio frames were found
    QString error;                   // a read failed (the file shrank); ok is then false
    QVector<Mp3Frame> frames;        // in file order; frames[0] is the VBR header frame when there is one
    Mp3Header first;                 // of the first frame
    bool vbrHeaderFrame = false;     // frames[0] holds a Xing, Info or VBRI header
    Mp3VbrHeader vbr;                // that header
    QVector<Mp3TagRegion> tags;      // in the order found
    QVector<Mp3FormatChange> changes;
    qint64 audioBegin = 0;           // after the leading tags
    qint64 audioEnd = 0;             // before the closing tags
    qint64 leadingJunk = 0;          // bytes before the first frame that are neither tags nor frames
    // Frames inside the leading ID3v2 tag's stated size, in a chain that runs
    // on into the first frame after it: a tag whose size is too large.
    // Decoders (ffmpeg, SoX, libmpg123) skip the tag by its size, so these
    // frames are no part of the song they play; this says what they miss.
    qint64 framesInTag = 0;
    double secondsInTag = 0;
    // A header in that junk of another rate or channel count, with a sync
    // word where its frame ends: libmad (SoX's decoder) locks on to it, and
    // SoX then takes its rate for the song's when its bytes happen to decode.
    bool leadingHeader = false;
    Mp3Header leadingHeaderOf;
    // Bytes after the first frame that are neither frames nor tags: a zero
    // tail, junk, damaged frames.
    qint64 junkBytes = 0;
    qint64 audioBytes = 0;           // of the audio frames, the VBR header frame not included
    int largestFrameBytes = 0;       // of the audio frames
    bool bitrateChanges = false;     // between audio frames
    bool freeFormat = false;         // the headers state no bitrate

    // How libmad (SoX's decoder) gets on with the frames: it decodes a frame
    // only when the bit reservoir holds the data the frame points back to,
    // and only when 8 bytes follow it.
    qint64 reservoirLost = 0;        // complete frames it cannot decode
    // Frames past damage whose bit reservoir holds other frames' bytes, or
    // a lone frame of another rate: decoded or not, depending on their data.
    int uncertainFrames = 0;
    bool lastFrameGuardLost = false;

    qint64 AudioFrameCount() const { return frames.size() - (vbrHeaderFrame ? 1 : 0); }
    qint64 FirstAudioFrame() const { return vbrHeaderFrame ? 1 : 0; }
    Mp3Header HeaderOf(qint64 frame) const
    {
        Mp3Header header;
        if (frame >= 0 && frame < frames.size())
            ParseMp3Header(frames[frame].word, header);
        return header;
    }
    // At least half of the bytes between the tags are frames: other formats
    // hold byte runs that pass for a few MPEG frames.
    bool MostlyAudio() const { return audioBytes * 2 >= audioEnd - audioBegin; }
    // "the stream changes from 44.1 kHz stereo to 22.05 kHz mono at 8.0 s"; empty when it does not.
    QString ChangeText() const;
    // "junk before the audio holds a frame header of 16 kHz stereo"; empty when it does not.
    QString LeadingHeaderText() const;
    // "the ID3v2 tag's stated size takes in 5.7 s of audio, which players
    // skip as well; the copy leaves it out"; empty when it takes in none.
    QString AudioInTagText() const;
    // libmad puts out the whole stream at one rate and channel count: true
    // when that is the stream's, with no junk in front that it may take instead.
    bool OneSound() const { return changes.isEmpty() && !leadingHeader; }
};

// Walks data (size bytes). passed, when given, hears how far the walk has got.
Mp3Stream ReadMp3Stream(const uchar *data, qint64 size,
                        const std::function<void(qint64 upTo)> &passed = {});
// musicCrcs: fill in each frame's musicCrc, so that a copy cut after any
// frame gets its LAME tag without reading its audio again.
Mp3Stream ReadMp3Stream(Mp3Bytes &bytes, const std::function<void(qint64 upTo)> &passed = {},
                        bool musicCrcs = false);

// A file read through a small window with read(), never mapped, so that a
// long song does not stay in memory and a file that another program cuts
// short gives an error, not a crash. The size is the one it had when opened.
class Mp3Source : public Mp3Bytes
{
public:
    explicit Mp3Source(const QString &path);
    ~Mp3Source() override;
    Mp3Source(const Mp3Source &) = delete;
    Mp3Source &operator=(const Mp3Source &) = delete;

    bool IsOpen() const { return m_open; }
    // Once stop (may be null) is cancelled, reads fail with the error
    // "stopped": a walk or a decode over a long file ends within a window.
    void SetStop(const Canceller *stop) { m_stop = stop; }
    // The open file, for a caller that goes on to copy it: one open a file.
    QFile *File() const { return m_file.get(); }
    const uchar *At(qint64 at, qint64 bytes) override;
    Mp3Stream Read(bool musicCrcs = false);

private:
    bool m_open = false;
    const Canceller *m_stop = nullptr;
    std::unique_ptr<QFile> m_file;
    QByteArray m_window;
    qint64 m_windowAt = 0;
    qint64 m_windowEnd = 0;
};
