#pragma once

#include "mp3/mpegheader.h"

#include <QByteArray>
#include <QtGlobal>

// The Xing, Info or VBRI header an encoder puts in a silent first frame, and
// the LAME tag that may follow a Xing or Info header.
struct Mp3VbrHeader
{
    enum class Kind { None, Xing, Info, Vbri };
    Kind kind = Kind::None;
    int at = 0;               // of "Xing", "Info" or "VBRI" in the frame
    qint64 frames = -1;       // audio frames the header counts; -1: not stated
    qint64 bytes = -1;        // bytes it counts; -1: not stated
    int framesAt = -1;        // of each field in the frame; -1: absent
    int bytesAt = -1;
    int tocAt = -1;           // 100 bytes

    // The LAME tag (also written by ffmpeg as "Lavf"/"Lavc").
    bool lame = false;
    int lameAt = 0;           // of the tag in the frame
    int encoderDelay = 0;     // samples the encoder added before the music
    int encoderPadding = 0;   // and after it
    quint32 musicLength = 0;  // bytes from the header frame to the music's end
    quint16 musicCrc = 0;     // over the audio frames
    quint16 tagCrc = 0;       // over the frame up to this field

    // Frame bytes the tag CRC covers: up to the CRC field itself.
    int TagCrcCovers() const { return lameAt + 34; }
    int MusicLengthAt() const { return lameAt + 28; }
    int MusicCrcAt() const { return lameAt + 32; }
};

// Reads the header of the frame at frame (available bytes of it; the header
// says how long it is). False when the frame is an ordinary audio frame.
bool ReadVbrHeader(const uchar *frame, qint64 available, const Mp3Header &header, Mp3VbrHeader &vbr);

// CRC-16 of the LAME tag's fields: polynomial 0x8005 reflected. crc carries a
// running value over several pieces; start at 0.
quint16 LameCrc(const uchar *data, qint64 size, quint16 crc = 0);
// The running value crc carried on over zeros zero bytes, without touching
// them. The CRC is linear: the CRC of a patched run differs from the
// original's by the CRC of the two XORed, where unchanged stretches are
// zeros and the part before the first change drops out.
quint16 LameCrcZeros(quint16 crc, qint64 zeros);

// Writes the fields of a Xing or Info header and its LAME tag into a frame
// laid out as vbr says; a field the header lacks is left alone.
class Mp3VbrWriter
{
public:
    Mp3VbrWriter(uchar *frame, const Mp3VbrHeader &vbr) : m_frame(frame), m_vbr(vbr) {}
    static void Put32(uchar *at, quint32 value);

    void SetFrames(qint64 frames);
    void SetBytes(qint64 bytes);
    // The TOC maps each percent of the playing time to a 256th of bytes:
    // offsetOf(f) is where audio frame f of frames starts, counted from the
    // header frame's start.
    template <typename OffsetOf>
    void SetToc(qint64 frames, qint64 bytes, OffsetOf offsetOf)
    {
        if (m_vbr.tocAt < 0 || bytes <= 0)
            return;
        for (int i = 0; i < 100; ++i) {
            const auto f = qint64(double(i) * double(frames) / 100.0);
            const qint64 at = offsetOf(f);
            m_frame[m_vbr.tocAt + i] = uchar(at * 256 / bytes < 255 ? at * 256 / bytes : 255);
        }
    }
    void SetDelay(int samples);
    void SetPadding(int samples);
    void SetMusicLength(qint64 bytes);
    quint16 MusicCrc() const;
    void SetMusicCrc(quint16 crc);
    // The tag CRC over the frame up to it; set last.
    void SealTagCrc();
    // Changes the music CRC by change (the CRC of the changed bytes XOR
    // their originals) and the tag CRC with it: both stay as right, or as
    // wrong, as they were.
    void ChangeMusicCrc(quint16 change);

private:
    uchar *m_frame;
    const Mp3VbrHeader &m_vbr;
};

struct Mp3Stream;

// An Info frame with a LAME tag for a stream that has none, to go in front of
// its first frame: frame and byte counts, TOC, the encoder's delay and
// padding (samples) and both CRCs. data holds the stream's file. Empty when
// the stream has no audio frames or already starts with a VBR header.
QByteArray MakeInfoFrame(const Mp3Stream &stream, const uchar *data, int encoderDelay,
                         int encoderPadding);
