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

bool Is(const uchar *data, qint64 size, qint64 at, const char *text)
{
    const auto length = qint64(std::strlen(text));
    return at >= 0 && at + length <= size && std::memcmp(data + at, text, size_t(length)) == 0;
}

qint64 SyncSafe(const uchar *at)
{
    qint64 value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at[i] & 0x80)
            return -1;
        value = (value << 7) | at[i];
    }
    return value;
}

qint64 Id3v2At(const uchar *data, qint64 size, qint64 at)
{
    if (!Is(data, size, at, "ID3") || at + 10 > size || data[at + 3] == 0xFF || data[at + 4] == 0xFF)
        return 0;
    const qint64 body = SyncSafe(data + at + 6);
    if (body < 0)
        return 0;
    const qint64 footer = (data[at + 5] & 0x10) ? 10 : 0;
    return std::min(size - at, 10 + body + footer);
}

qint64 ApeAt(const uchar *data, qint64 size, qint64 at)
{
    if (!Is(data, size, at, "APETAGEX") || at + ApeFooterBytes > size)
        return 0;
    const quint32 flags = ReadLe32(data + at + 20);
    if (!(flags & 0x20000000u)) // a footer, not a header
        return 0;
    const qint64 items = ReadLe32(data + at + 12); // items and footer
    return std::min(size - at, ApeFooterBytes + items);
}

qint64 Lyrics3At(const uchar *data, qint64 size, qint64 at)
{
    if (!Is(data, size, at, "LYRICSBEGIN"))
        return 0;
    const qint64 last = std::min(size, at + Lyrics3Longest);
    for (qint64 p = at + 11; p + 9 <= last; ++p) {
        if (data[p] != 'L')
            continue;
        if (Is(data, last, p, "LYRICS200") || Is(data, last, p, "LYRICSEND"))
            return p + 9 - at;
    }
    return 0;
}

// Start of the tag that ends exactly at end, or -1.
qint64 TagEndingAt(const uchar *data, qint64 begin, qint64 end, Mp3TagKind &kind)
{
    if (end - begin >= Id3v1Bytes && Is(data, end, end - Id3v1Bytes, "TAG")) {
        kind = Mp3TagKind::Id3v1;
        return end - Id3v1Bytes;
    }
    if (end - begin >= ApeFooterBytes && Is(data, end, end - ApeFooterBytes, "APETAGEX")) {
        const uchar *footer = data + end - ApeFooterBytes;
        const qint64 tagBytes = ReadLe32(footer + 12);
        const bool hasHeader = ReadLe32(footer + 20) & 0x80000000u;
        const qint64 whole = tagBytes + (hasHeader ? ApeFooterBytes : 0);
        if (tagBytes >= ApeFooterBytes && whole <= end - begin) {
            kind = Mp3TagKind::Ape;
            return end - whole;
        }
    }
    if (end - begin >= 15 + 11 && Is(data, end, end - 9, "LYRICS200")) {
        qint64 length = 0;
        bool digits = true;
        for (qint64 i = end - 15; i < end - 9; ++i) {
            digits = digits && data[i] >= '0' && data[i] <= '9';
            length = length * 10 + (data[i] - '0');
        }
        const qint64 start = end - 15 - length;
        if (digits && start >= begin && Is(data, end, start, "LYRICSBEGIN")) {
            kind = Mp3TagKind::Lyrics3;
            return start;
        }
    }
    if (end - begin >= 20 && Is(data, end, end - 9, "LYRICSEND")) {
        for (qint64 start = end - 20; start >= std::max(begin, end - Lyrics3v1Longest); --start) {
            if (Is(data, end, start, "LYRICSBEGIN")) {
                kind = Mp3TagKind::Lyrics3;
                return start;
            }
        }
    }
    if (end - begin >= 20 && Is(data, end, end - 10, "3DI")) {
        const qint64 body = SyncSafe(data + end - 4);
        const qint64 start = end - 20 - body;
        if (body >= 0 && start >= begin && Is(data, end, start, "ID3")) {
            kind = Mp3TagKind::Id3v2;
            return start;
        }
    }
    return -1;
}

} // namespace

qint64 Mp3TagBytesAt(const uchar *data, qint64 size, qint64 at, Mp3TagKind *kind)
{
    if (at < 0 || at >= size)
        return 0;
    const auto found = [&](Mp3TagKind which, qint64 bytes) {
        if (kind && bytes > 0)
            *kind = which;
        return bytes;
    };
    switch (data[at]) {
    case 'I': return found(Mp3TagKind::Id3v2, Id3v2At(data, size, at));
    case 'A': return found(Mp3TagKind::Ape, ApeAt(data, size, at));
    case 'L': return found(Mp3TagKind::Lyrics3, Lyrics3At(data, size, at));
    case 'T':
        // An ID3v1 tag is 128 bytes wherever a second one was stacked.
        return found(Mp3TagKind::Id3v1, Is(data, size, at, "TAG") && at + Id3v1Bytes == size ? Id3v1Bytes : 0);
    default: return 0;
    }
}

qint64 Mp3AudioEnd(const uchar *data, qint64 begin, qint64 size, QVector<Mp3TagRegion> *tags)
{
    qint64 end = size;
    Mp3TagKind kind = Mp3TagKind::Id3v1;
    for (qint64 start = TagEndingAt(data, begin, end, kind); start >= begin;
         start = TagEndingAt(data, begin, end, kind)) {
        if (tags)
            tags->append({kind, start, end - start});
        end = start;
    }
    return end;
}
