#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// ID3v2 tags read and written as bytes, for what TagLib 1.13 reads short or
// drops: frames after an empty one, a last frame behind an extended header, a
// second tag stacked after the first, frames it cannot parse. Frames keep
// their bytes wherever the tag's version allows.

struct Id3v2Frame
{
    QByteArray id;     // four characters; three in ID3v2.2
    quint16 flags = 0; // as stored; ID3v2.2 has none
    QByteArray body;   // the bytes after the frame header, as stored
};

struct Id3v2Tag
{
    int version = 0;            // 2, 3 or 4
    QVector<Id3v2Frame> frames; // empty frames left out
    QString damage;             // what could not be read, and why; empty when all could
};

// The tag at offset and those stacked right after it, as ffmpeg reads them;
// empty when offset holds no ID3v2 header.
QVector<Id3v2Tag> ReadId3v2Tags(QIODevice &file, qint64 offset);

// The frames of all tags in one list, in ID3v2.3 when every tag is 2.3,
// otherwise in ID3v2.4 (version says which). Where two tags hold the same
// field the first wins, as readers take it. ID3v2.2 and 2.3 dates (year, day
// and month, time) become one TDRC in 2.4. Fields that could not be carried
// over are named in lost.
QVector<Id3v2Frame> MergeId3v2Tags(const QVector<Id3v2Tag> &tags, int &version, QStringList &lost);

// The first string of a text frame.
QString FrameText(const Id3v2Frame &frame);
// The description of a TXXX, WXXX, COMM or USLT frame; empty for others.
QString FrameDescription(const Id3v2Frame &frame);

// A text frame holding text, in the form the version wants.
Id3v2Frame TextFrame(const QByteArray &id, const QString &text, int version);

// A whole tag, unpadded, with no extended header; frames whose names break
// the rules go last. Empty when the frames are too large for one tag.
QByteArray RenderId3v2Tag(int version, QVector<Id3v2Frame> frames);
