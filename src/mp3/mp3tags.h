#pragma once

#include <QVector>
#include <QtGlobal>

// Tags that MP3 files carry around and between their frames. None of them is
// audio, wherever it sits.
enum class Mp3TagKind { Id3v2, Ape, Lyrics3, Id3v1 };

struct Mp3TagRegion
{
    Mp3TagKind kind = Mp3TagKind::Id3v2;
    qint64 offset = 0;
    qint64 bytes = 0;
};

// Bytes of the tag that starts at 'at' (an ID3v2 header, an APE header or
// "LYRICSBEGIN"), never more than the data holds; 0 when none starts there.
qint64 Mp3TagBytesAt(const uchar *data, qint64 size, qint64 at, Mp3TagKind *kind = nullptr);

// Where the audio may end: before the tags that close the file (ID3v1,
// Lyrics3, an APE tag, an ID3v2 tag with a footer, in any order and number).
// Each tag found is appended to tags. begin: where the audio starts.
qint64 Mp3AudioEnd(const uchar *data, qint64 begin, qint64 size, QVector<Mp3TagRegion> *tags);
