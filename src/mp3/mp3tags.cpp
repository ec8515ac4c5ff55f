/*
 * Finds the tags that MP3 files carry, by their marker bytes alone, and reads ID3v2 syncsafe
 * sizes. Mp3TagBytesAt measures a tag that starts at a given offset, choosing the check by the
 * first byte. Mp3AudioEnd works back from the end of the data, peeling off ID3v1, APE, Lyrics3 and
 * footed ID3v2 tags one after another until none ends where the last began. Every read goes
 * through Mp3Bytes::At, so a failed read counts as no tag.
 */
#include "mp3/mp3tags.h"

#include "mp3/mpegheader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 Id3v1Bytes = 128;
constexpr qint64 ApeFooterBytes = 32;
// Lyrics3 v1 holds at most 5100 bytes between its markers.
constexpr qint64 Lyrics3v1Longest = 5100 + 11 + 9;
// A Lyrics3 tag in the middle of the audio is looked for no further than this.
constexpr qint64 Lyrics3Longest = 1 << 20;

// size: where the data ends for this lookup, at most bytes.Size().
bool Is(Mp3Bytes &bytes, qint64 size, qint64 at, const char *text)
{
    const auto length = qint64(std::strlen(text));
    // The text must lie wholly before size, which may be less than the data's own size; a negative
    // offset is never a match.
    if (at < 0 || at + length > size)
        return false;
    const uchar *data = bytes.At(at, length);
    return data && std::memcmp(data, text, size_t(length)) == 0;
}

qint64 Id3v2At(Mp3Bytes &bytes, qint64 size, qint64 at)
{
    if (!Is(bytes, size, at, "ID3") || at + Id3v2Header::Bytes > size)
        return 0;
    const uchar *data = bytes.At(at, Id3v2Header::Bytes);
    Id3v2Header header;
    if (!data || !ReadId3v2Header(data, header))
        return 0;
    // The stated size is clamped to what is left, so a tag whose size runs past the data ends at
    // the data's end.
    return std::min(size - at, header.TagBytes());
}

qint64 ApeAt(Mp3Bytes &bytes, qint64 size, qint64 at)
{
    if (!Is(bytes, size, at, "APETAGEX") || at + ApeFooterBytes > size)
        return 0;
    const uchar *data = bytes.At(at, ApeFooterBytes);
    if (!data)
        return 0;
    const quint32 flags = ReadLe32(data + 20);
    if (!(flags & 0x20000000u)) // a footer, not a header
        return 0;
    // The size field at byte 12 counts the items and the footer but not the 32-byte header, which
    // is added back.
    const qint64 items = ReadLe32(data + 12); // items and footer
    return std::min(size - at, ApeFooterBytes + items);
}

qint64 Lyrics3At(Mp3Bytes &bytes, qint64 size, qint64 at)
{
    if (!Is(bytes, size, at, "LYRICSBEGIN"))
        return 0;
    const qint64 last = std::min(size, at + Lyrics3Longest);
    // The scan starts after the 11 bytes of "LYRICSBEGIN", reads one byte at a time and only tries
    // the end markers on an 'L'; the length returned includes the 9-byte marker.
    for (qint64 p = at + 11; p + 9 <= last; ++p) {
        const uchar *data = bytes.At(p, 1);
        if (!data)
            return 0;
        if (*data != 'L')
            continue;
        if (Is(bytes, last, p, "LYRICS200") || Is(bytes, last, p, "LYRICSEND"))
            return p + 9 - at;
    }
    return 0;
}

// Start of the tag that ends exactly at end, or -1.
qint64 TagEndingAt(Mp3Bytes &bytes, qint64 begin, qint64 end, Mp3TagKind &kind)
{
    // ID3v1 is tried first: a 128-byte block opening with "TAG" that ends exactly at end.
    if (end - begin >= Id3v1Bytes && Is(bytes, end, end - Id3v1Bytes, "TAG")) {
        kind = Mp3TagKind::Id3v1;
        return end - Id3v1Bytes;
    }
    if (end - begin >= ApeFooterBytes && Is(bytes, end, end - ApeFooterBytes, "APETAGEX")) {
        if (const uchar *footer = bytes.At(end - ApeFooterBytes, ApeFooterBytes)) {
            const qint64 tagBytes = ReadLe32(footer + 12);
            const bool hasHeader = ReadLe32(footer + 20) & 0x80000000u;
            // The footer's size covers items and footer; the header's 32 bytes are added only when
            // flag bit 31 says one is present. A size below 32, or a tag reaching before begin, is
            // not taken.
            const qint64 whole = tagBytes + (hasHeader ? ApeFooterBytes : 0);
            if (tagBytes >= ApeFooterBytes && whole <= end - begin) {
                kind = Mp3TagKind::Ape;
                return end - whole;
            }
        }
    }
    // Lyrics3 v2 ends with a 6-digit decimal size and "LYRICS200"; the size counts from
    // "LYRICSBEGIN" up to those 15 bytes, so a size of 000100 puts the start at end - 115.
    if (end - begin >= 15 + 11 && Is(bytes, end, end - 9, "LYRICS200")) {
        const uchar *data = bytes.At(end - 15, 6);
        qint64 length = 0;
        bool digits = data != nullptr;
        for (int i = 0; digits && i < 6; ++i) {
            digits = data[i] >= '0' && data[i] <= '9';
            length = length * 10 + (data[i] - '0');
        }
        const qint64 start = end - 15 - length;
        if (digits && start >= begin && Is(bytes, end, start, "LYRICSBEGIN")) {
            kind = Mp3TagKind::Lyrics3;
            return start;
        }
    }
    if (end - begin >= 20 && Is(bytes, end, end - 9, "LYRICSEND")) {
        // Lyrics3 v1 states no size, so its begin marker is searched for backwards, from end - 20
        // (an empty tag of 11 + 9 bytes) to at most 5120 bytes before end.
        for (qint64 start = end - 20; start >= std::max(begin, end - Lyrics3v1Longest); --start) {
            if (Is(bytes, end, start, "LYRICSBEGIN")) {
                kind = Mp3TagKind::Lyrics3;
                return start;
            }
        }
    }
    // An ID3v2 footer "3DI" holds the body size in its last four bytes; header and footer together
    // add 20, so the tag starts at end - 20 - body.
    if (end - begin >= 20 && Is(bytes, end, end - 10, "3DI")) {
        const uchar *data = bytes.At(end - 4, 4);
        const qint64 body = data ? ReadSyncSafe(data) : -1;
        const qint64 start = end - 20 - body;
        if (body >= 0 && start >= begin && Is(bytes, end, start, "ID3")) {
            kind = Mp3TagKind::Id3v2;
            return start;
        }
    }
    return -1;
}

} // namespace

qint64 Mp3TagBytesAt(Mp3Bytes &bytes, qint64 size, qint64 at, Mp3TagKind *kind)
{
    // The limit is cut to the data's own size, and an offset outside it gives 0.
    size = std::min(size, bytes.Size());
    if (at < 0 || at >= size)
        return 0;
    const uchar *first = bytes.At(at, 1);
    if (!first)
        return 0;
    // kind is set only when a tag was found, so a caller's earlier value stays when the result is
    // 0.
    const auto found = [&](Mp3TagKind which, qint64 tagBytes) {
        if (kind && tagBytes > 0)
            *kind = which;
        return tagBytes;
    };
    switch (*first) {
    case 'I': return found(Mp3TagKind::Id3v2, Id3v2At(bytes, size, at));
    case 'A': return found(Mp3TagKind::Ape, ApeAt(bytes, size, at));
    case 'L': return found(Mp3TagKind::Lyrics3, Lyrics3At(bytes, size, at));
    case 'T':
        // An ID3v1 tag is 128 bytes wherever a second one was stacked.
        return found(Mp3TagKind::Id3v1, Is(bytes, size, at, "TAG") && at + Id3v1Bytes == size ? Id3v1Bytes : 0);
    default: return 0;
    }
}

qint64 Mp3TagBytesAt(const uchar *data, qint64 size, qint64 at, Mp3TagKind *kind)
{
    Mp3Memory bytes(data, size);
    return Mp3TagBytesAt(bytes, size, at, kind);
}

qint64 Mp3AudioEnd(Mp3Bytes &bytes, qint64 begin, qint64 size, QVector<Mp3TagRegion> *tags)
{
    qint64 end = std::min(size, bytes.Size());
    Mp3TagKind kind = Mp3TagKind::Id3v1;
    // Each pass sets end to the start of the tag just found, so tags are appended from the last in
    // the file backwards; the loop stops once no tag ends at end or one would start before begin.
    for (qint64 start = TagEndingAt(bytes, begin, end, kind); start >= begin;
         start = TagEndingAt(bytes, begin, end, kind)) {
        if (tags)
            tags->append({kind, start, end - start});
        end = start;
    }
    return end;
}

qint64 Mp3AudioEnd(const uchar *data, qint64 begin, qint64 size, QVector<Mp3TagRegion> *tags)
{
    Mp3Memory bytes(data, size);
    return Mp3AudioEnd(bytes, begin, size, tags);
}

bool ReadId3v2Header(const uchar *data, Id3v2Header &header)
{
    // Bytes 3 and 4 are the version and revision, neither of which may be 0xFF; the size follows
    // in bytes 6 to 9.
    if (std::memcmp(data, "ID3", 3) != 0 || data[3] == 0xFF || data[4] == 0xFF)
        return false;
    const qint64 body = ReadSyncSafe(data + 6);
    if (body < 0)
        return false;
    header.version = data[3];
    header.flags = data[5];
    header.body = body;
    return true;
}

qint64 ReadSyncSafe(const uchar *data)
{
    qint64 value = 0;
    for (int i = 0; i < 4; ++i) {
        if (data[i] & 0x80)
            return -1;
        // Each byte adds seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257.
        value = (value << 7) | data[i];
    }
    return value;
}

QByteArray SyncSafeBytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    // The low seven bits go into the last byte first; bits at or above 2^28 are dropped.
    for (int i = 3; i >= 0; --i, value >>= 7)
        bytes[i] = char(value & 0x7f);
    return bytes;
}
