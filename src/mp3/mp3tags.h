#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Bytes of a file or of memory, read on demand. A file is read with read(),
// never mapped: one that shrinks while it is read gives a failed read here,
// where a mapping would kill the program with SIGBUS.
class Mp3Bytes
{
public:
    virtual ~Mp3Bytes() = default;
    qint64 Size() const { return m_size; }
    // The bytes at..at + bytes, valid until the next call; nullptr when they
    // are not all there (then Error() says why, unless they lie past Size()).
    virtual const uchar *At(qint64 at, qint64 bytes) = 0;
    // Why a read failed; empty while none has.
    QString Error() const { return m_error; }
    bool Failed() const { return !m_error.isEmpty(); }
    // The same bytes when the last At() already brought them into memory,
    // else nullptr: a walk asks for a few bytes a frame, and a call each is dear.
    const uchar *Held(qint64 at, qint64 bytes) const
    {
        return at >= m_heldAt && bytes >= 0 && at + bytes <= m_heldEnd ? m_held + (at - m_heldAt) : nullptr;
    }

protected:
    qint64 m_size = 0;
    QString m_error;
    const uchar *m_held = nullptr;
    qint64 m_heldAt = 0;
    qint64 m_heldEnd = 0;
};

// Bytes already in memory; data must outlive it.
class Mp3Memory : public Mp3Bytes
{
public:
    Mp3Memory(const uchar *data, qint64 size) : m_data(data)
    {
        m_size = data ? size : 0;
        m_held = data;
        m_heldEnd = m_size;
    }
    const uchar *At(qint64 at, qint64 bytes) override
    {
        return at >= 0 && bytes >= 0 && at + bytes <= m_size ? m_data + at : nullptr;
    }

private:
    const uchar *m_data;
};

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
// size: where the tag must end at the latest, at most bytes.Size().
qint64 Mp3TagBytesAt(Mp3Bytes &bytes, qint64 size, qint64 at, Mp3TagKind *kind = nullptr);
qint64 Mp3TagBytesAt(const uchar *data, qint64 size, qint64 at, Mp3TagKind *kind = nullptr);

// Where the audio may end: before the tags that close the file (ID3v1,
// Lyrics3, an APE tag, an ID3v2 tag with a footer, in any order and number).
// Each tag found is appended to tags. begin: where the audio starts.
qint64 Mp3AudioEnd(Mp3Bytes &bytes, qint64 begin, qint64 size, QVector<Mp3TagRegion> *tags);
qint64 Mp3AudioEnd(const uchar *data, qint64 begin, qint64 size, QVector<Mp3TagRegion> *tags);

// The ten bytes that open an ID3v2 tag.
struct Id3v2Header
{
    static constexpr int Bytes = 10;
    int version = 0;          // the major version as stated (2, 3, 4, ...)
    uchar flags = 0;
    qint64 body = 0;          // bytes after the header, a footer not counted

    bool HasFooter() const { return flags & 0x10; }
    // Header, body and footer.
    qint64 TagBytes() const { return Bytes + body + (HasFooter() ? Bytes : 0); }
};

// Reads the header at data (Id3v2Header::Bytes bytes). False when they are
// none: no "ID3", a version or revision of 0xFF, or a size not syncsafe.
bool ReadId3v2Header(const uchar *data, Id3v2Header &header);

// ID3v2 sizes are syncsafe: four bytes of seven bits, so that no size looks
// like a frame sync. -1 when a byte has its top bit set.
qint64 ReadSyncSafe(const uchar *data);
// value, below 2^28, as four syncsafe bytes.
QByteArray SyncSafeBytes(quint32 value);
