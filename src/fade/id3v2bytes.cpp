/*
 * Reads stacked ID3v2 tags from raw bytes, merges their frames into one list, and renders a new
 * tag from such a list. ReadId3v2Tags walks from tag to tag and hands each one to ParseTag.
 * ParseTag walks the frame headers, and where a frame's size can be read two ways it keeps the
 * reading that lands on a frame or on the tag's end. MergeId3v2Tags brings every tag to a common
 * version through UpgradedFrames and drops any field that an earlier tag already holds, as
 * FieldKey keys it. Frame bodies stay as stored except where an upgrade must rewrite them, and
 * RenderId3v2Tag writes the list with sizes in the target version's form.
 */
#include "id3v2bytes.h"

#include "mp3/mp3tags.h"

#include <QCoreApplication>
#include <QHash>
#include <QIODevice>
#include <QSet>

#include <algorithm>

namespace {

// Both the tag header and a 2.3 or 2.4 frame header take ten bytes; FrameOrEndAt and
// FrameOrPaddingAt use this as the room a following frame header needs.
constexpr int TagHeaderSize = 10;
// 2^28 - 1, the largest size that four syncsafe bytes of seven bits each can hold.
constexpr qint64 LargestTag = (qint64(1) << 28) - 1;

// Bits of the tag header's flags byte, for unsynchronisation and for the extended header.
constexpr char HeaderUnsynchronised = char(0x80);
constexpr char HeaderExtended = 0x40;

// Reads count bytes from at as one big-endian number, so the bytes 00 00 01 00 give 256; callers
// pass at most four.
quint32 BigEndian(const QByteArray &bytes, int at, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// The syncsafe number at at; -1 when it is none.
qint64 SyncSafeAt(const QByteArray &bytes, int at)
{
    return ReadSyncSafe(reinterpret_cast<const uchar *>(bytes.constData()) + at);
}

// The inverse of BigEndian: 256 with count 4 gives 00 00 01 00, and bits beyond what count bytes
// hold are dropped.
QByteArray BigEndianBytes(quint32 value, int count)
{
    QByteArray bytes(count, '\0');
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// Undoes the whole-tag unsynchronisation of ID3v2.2 and 2.3: FF 00 back to
// FF. rawEnds, when given, gets for each byte kept where it ends in data.
QByteArray Resynchronised(const QByteArray &data, QVector<int> *rawEnds = nullptr)
{
    QByteArray out;
    out.reserve(data.size());
    // Example: stored FF 00 41 gives FF 41 and rawEnds 2, 3. The FF's entry counts the dropped
    // zero, so each entry is the stored length up to and including that kept byte.
    for (int i = 0; i < data.size(); ++i) {
        out += data.at(i);
        if (quint8(data.at(i)) == 0xff && i + 1 < data.size() && data.at(i + 1) == 0)
            ++i;
        if (rawEnds)
            rawEnds->push_back(i + 1);
    }
    return out;
}

bool LooksLikeId(const QByteArray &id)
{
    // A frame name may hold only uppercase ASCII letters and digits, and an empty name never
    // qualifies.
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

QString Printable(const QByteArray &id)
{
    // Names that break the rules appear in messages as quoted hex, so control bytes never reach
    // the text.
    return LooksLikeId(id) ? QString::fromLatin1(id) : QStringLiteral("\"%1\"").arg(QString::fromLatin1(id.toHex()));
}

// Whether pos in data could start a frame or the padding: where a 2.4 frame
// size decides between its two readings.
bool FrameOrEndAt(const QByteArray &data, qint64 pos)
{
    // The exact end counts as a match; anywhere else a full frame header must fit, and a zero byte
    // (padding) or a four-character name must start there.
    if (pos == data.size())
        return true;
    if (pos + TagHeaderSize > data.size())
        return false;
    return data.at(int(pos)) == 0 || LooksLikeId(data.mid(int(pos), 4));
}

// The same, strictly: a frame's name, or nothing but padding to the end.
bool FrameOrPaddingAt(const QByteArray &data, qint64 pos)
{
    // Past the end never matches, while the exact end does, because all_of over no bytes is true.
    if (pos > data.size())
        return false;
    if (pos + TagHeaderSize <= data.size() && LooksLikeId(data.mid(int(pos), 4)))
        return true;
    return std::all_of(data.begin() + pos, data.end(), [](char c) { return c == 0; });
}

Id3v2Tag ParseTag(int version, char flags, QByteArray data)
{
    Id3v2Tag tag;
    tag.version = version;
    // ID3v2.4 unsynchronises frame by frame, and each such frame keeps its flag.
    // rawEnds maps the resynchronised bytes back to the stored ones.
    QVector<int> rawEnds;
    // Only 2.2 and 2.3 resynchronise the whole tag here, so every later offset and size in this
    // function refers to resynchronised bytes.
    const bool unsynchronised = version < 4 && (flags & HeaderUnsynchronised);
    if (unsynchronised)
        data = Resynchronised(data, &rawEnds);
    // A 2.4 tag unsynchronised whole, the 2.3 way, by writers that count the
    // frame sizes before it; plainEnds maps those bytes to the stored ones.
    QVector<int> plainEnds;
    // The return value is dropped: data stays as stored, and only plainEnds is kept for the size
    // check below.
    if (version == 4 && (flags & HeaderUnsynchronised))
        Resynchronised(data, &plainEnds);
    int pos = 0;
    // In a 2.2 tag this header bit marks compression, and the tag is not parsed any further.
    if (version == 2 && (flags & 0x40)) {
        tag.damage = QCoreApplication::translate("Id3v2", "the whole ID3v2.2 tag (compressed, a form never defined)");
        return tag;
    }
    if (version >= 3 && (flags & HeaderExtended)) {
        if (data.size() < 4) {
            tag.damage = QCoreApplication::translate("Id3v2", "the whole ID3v2 tag (its extended header is cut short)");
            return tag;
        }
        // 2.3 counts the header without its size field, 2.4 with it.
        const qint64 size = version == 3 ? qint64(BigEndian(data, 0, 4)) + 4 : SyncSafeAt(data, 0);
        // A 2.3 field of 6 puts pos at 10; a 2.4 size that is not syncsafe comes back as -1 and is
        // rejected with the whole tag, and so is one that runs past the data.
        if (size < 0 || size > data.size()) {
            tag.damage = QCoreApplication::translate("Id3v2", "the whole ID3v2 tag (its extended header runs past the tag's end)");
            return tag;
        }
        pos = int(size);
    }
    // A 2.2 header is three name bytes and three size bytes with no flags; 2.3 and 2.4 add a
    // fourth name byte, a fourth size byte and two flag bytes.
    const int headerSize = version == 2 ? 6 : 10;
    const int idSize = version == 2 ? 3 : 4;
    // The loop stops once fewer bytes than a frame header remain, and any trailing bytes are left
    // unread without marking damage.
    while (pos + headerSize <= data.size()) {
        // Padding, or the end of what the writer filled in.
        if (data.at(pos) == 0)
            break;
        Id3v2Frame frame;
        frame.id = data.mid(pos, idSize);
        qint64 size = 0;
        if (version == 2) {
            size = BigEndian(data, pos + 3, 3);
        } else if (version == 3) {
            size = BigEndian(data, pos + 4, 4);
        } else {
            // Some writers put 2.3's plain sizes into 2.4 tags; the frame that
            // follows tells which reading is meant, as ffmpeg and TagLib decide.
            const qint64 plain = BigEndian(data, pos + 4, 4);
            const qint64 safe = SyncSafeAt(data, pos + 4);
            size = safe >= 0 ? safe : plain;
            // Example: the size bytes 00 00 01 00 read as 256 plain but 128 syncsafe. 256 is taken
            // only when the byte 128 past the header starts neither padding nor a name while the
            // byte 256 past it does; when the syncsafe reading fails, size already equals plain.
            if (size != plain && !FrameOrEndAt(data, pos + headerSize + size)
                && FrameOrEndAt(data, pos + headerSize + plain))
                size = plain;
        }
        if (version >= 3)
            frame.flags = quint16(BigEndian(data, pos + 8, 2));
        // A 2.4 header flag says every frame is unsynchronised; the copy's
        // header has no flags, so each frame says it.
        if (version == 4 && (flags & HeaderUnsynchronised))
            frame.flags |= 0x0002;
        // Some writers count a 2.3 frame's size in the stored, unsynchronised
        // bytes, as ffmpeg reads it; where only that reading ends on a frame
        // or the tag's end, it is the one meant.
        if (unsynchronised && pos + headerSize < data.size()
            && (size > data.size() - pos - headerSize || !FrameOrPaddingAt(data, pos + headerSize + size))) {
            // bodyRaw is the stored offset where this frame's body begins, that is, the end of the
            // header's last kept byte.
            const int bodyRaw = pos + headerSize == 0 ? 0 : rawEnds.at(pos + headerSize - 1);
            const auto end = std::lower_bound(rawEnds.begin(), rawEnds.end(), bodyRaw + size);
            if (end != rawEnds.end() && *end == bodyRaw + size) {
                // The kept byte whose stored end is exactly bodyRaw + size closes the body.
                // Example: a clean header at 0 and a stored body FF 00 41 counted as 3 give
                // bodyRaw 10, a match at index 11, and a stored size of 2 kept bytes.
                const qint64 stored = (end - rawEnds.begin()) + 1 - pos - headerSize;
                if (FrameOrPaddingAt(data, pos + headerSize + stored))
                    size = stored;
            }
        }
        if (!plainEnds.isEmpty() && pos + headerSize < data.size() && size > 0
            && (size > data.size() - pos - headerSize || !FrameOrPaddingAt(data, pos + headerSize + size))) {
            // Here data is still as stored and the size counts resynchronised bytes, so the
            // conversion runs the other way from the one above.
            const qint64 safe = SyncSafeAt(data, pos + 4);
            const qint64 counted = safe >= 0 ? safe : size;
            // before counts the kept bytes that end at or before the body's start, which is how
            // many resynchronised bytes come before the body.
            const qint64 before = std::upper_bound(plainEnds.begin(), plainEnds.end(), pos + headerSize) - plainEnds.begin();
            if (counted > 0 && before + counted <= plainEnds.size()) {
                // Example: a clean header at 0 and a body stored as FF 00 41 counted as 2 give
                // before 10, plainEnds[11] = 13, and a stored size of 3.
                const qint64 stored = plainEnds.at(int(before + counted - 1)) - pos - headerSize;
                if (FrameOrPaddingAt(data, pos + headerSize + stored))
                    size = stored;
            }
        }
        // The frames read so far are kept; only this frame and the ones after it are given up.
        if (size > data.size() - pos - headerSize) {
            tag.damage = QCoreApplication::translate("Id3v2", "ID3v2 frame %1 and all after it (it runs past the tag's end)").arg(Printable(frame.id));
            break;
        }
        frame.body = data.mid(pos + headerSize, int(size));
        pos += headerSize + int(size);
        // An empty frame holds nothing; readers step over it.
        if (size > 0)
            tag.frames.push_back(frame);
    }
    return tag;
}

// Each pair of bytes becomes one UTF-16 code unit in the given byte order, and an odd trailing
// byte is ignored.
QString FromUtf16(const QByteArray &bytes, bool littleEndian)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const quint8 a = quint8(bytes.at(i));
        const quint8 b = quint8(bytes.at(i + 1));
        text += QChar(littleEndian ? ushort(b << 8 | a) : ushort(a << 8 | b));
    }
    return text;
}

// The ID3v2 encoding byte: 0 is Latin-1, 1 is UTF-16 with an optional byte-order mark (big-endian
// when it has none), 2 is UTF-16 big-endian, and any other value is read as UTF-8.
QString Decode(const QByteArray &bytes, char encoding)
{
    switch (encoding) {
    case 0:
        return QString::fromLatin1(bytes);
    case 1:
        if (bytes.startsWith("\xff\xfe"))
            return FromUtf16(bytes.mid(2), true);
        if (bytes.startsWith("\xfe\xff"))
            return FromUtf16(bytes.mid(2), false);
        return FromUtf16(bytes, false);
    case 2:
        return FromUtf16(bytes, false);
    default:
        return QString::fromUtf8(bytes);
    }
}

// The string at from, up to its terminator in the frame's encoding; end gets
// where the next string starts.
QString Terminated(const QByteArray &body, int from, char encoding, int *end = nullptr)
{
    // For the UTF-16 encodings the terminator is two zero bytes at an even distance from from, so
    // a zero byte inside a character does not end the string.
    const bool wide = encoding == 1 || encoding == 2;
    int stop = from;
    if (wide) {
        while (stop + 1 < body.size() && !(body.at(stop) == 0 && body.at(stop + 1) == 0))
            stop += 2;
        // When no terminator is found, the string runs to the body's end and end becomes the
        // body's size.
        if (stop + 1 >= body.size())
            stop = int(body.size());
    } else {
        stop = int(body.indexOf('\0', from));
        if (stop < 0)
            stop = int(body.size());
    }
    if (end)
        *end = std::min(int(body.size()), stop + (wide ? 2 : 1));
    return Decode(body.mid(from, stop - from), encoding);
}

// One field as readers key it: a later tag's frame with a key an earlier tag
// has already given is what readers do not show.
QString FieldKey(const Id3v2Frame &frame)
{
    const QString id = QString::fromLatin1(frame.id) + QLatin1Char('\n');
    const QByteArray &body = frame.body;
    if (frame.id == "TXXX" || frame.id == "WXXX")
        return id + FrameDescription(frame).toCaseFolded();
    // COMM and USLT add their three language bytes, so the same description in two languages stays
    // two separate fields.
    if (frame.id == "COMM" || frame.id == "USLT")
        return id + QString::fromLatin1(body.mid(1, 3)) + FrameDescription(frame).toCaseFolded();
    if (frame.id == "UFID" || frame.id == "PRIV" || frame.id == "POPM")
        return id + QString::fromLatin1(body.left(body.indexOf('\0')));
    // An APIC body holds an encoding byte, MIME text ending in a zero byte, a picture type, then a
    // description. type is the index of the picture-type byte, and the key holds that type and the
    // description.
    if (frame.id == "APIC" && !body.isEmpty()) {
        const int type = int(body.indexOf('\0', 1)) + 1;
        if (type > 0 && type < body.size())
            return id + QString::number(quint8(body.at(type))) + QLatin1Char('\n')
                + Terminated(body, type + 1, body.at(0));
    }
    // Any other text frame counts as one field per name, whatever text it holds.
    if (frame.id.startsWith('T'))
        return id;
    // The remaining frames are told apart by their whole body, so only byte-identical copies count
    // as the same field.
    return id + QString::fromLatin1(body.toHex());
}

bool Upgrade3To4(Id3v2Frame &frame, QString &why)
{
    // Only these two 2.3 frames are renamed for 2.4; every other id is kept.
    if (frame.id == "TORY")
        frame.id = "TDOR";
    else if (frame.id == "IPLS")
        frame.id = "TIPL";
    const quint16 flags = frame.flags;
    // 2.3 stores the extras as size, encryption method, group; 2.4 as group,
    // method, size, and the size then needs the data-length flag.
    QByteArray rest = frame.body;
    QByteArray decompressed, method, group;
    // Each extra is taken only when its flag is set, in the 2.3 order; a body too short for an
    // extra leaves that piece short, and the check below catches it.
    if (flags & 0x0080) {
        decompressed = rest.left(4);
        rest = rest.mid(4);
    }
    if (flags & 0x0040) {
        method = rest.left(1);
        rest = rest.mid(1);
    }
    if (flags & 0x0020) {
        group = rest.left(1);
        rest = rest.mid(1);
    }
    if (((flags & 0x0080) && decompressed.size() < 4) || ((flags & 0x0040) && method.isEmpty())
        || ((flags & 0x0020) && group.isEmpty())) {
        why = QCoreApplication::translate("Id3v2", "cut short");
        return false;
    }
    // The three status flags sit one bit lower in 2.4, so 0x8000 in 2.3 becomes 0x4000.
    quint16 upgraded = quint16((flags & 0xe000) >> 1);
    QByteArray body = group + method;
    if (flags & 0x0020)
        upgraded |= 0x0040;
    if (flags & 0x0040)
        upgraded |= 0x0004;
    if (flags & 0x0080) {
        // Compression in 2.4 also sets the data-length flag, and the four-byte size is written
        // again in syncsafe form.
        upgraded |= 0x0008 | 0x0001;
        body += SyncSafeBytes(BigEndian(decompressed, 0, 4));
    }
    frame.flags = upgraded;
    frame.body = body + rest;
    return true;
}

bool Upgrade2To4(Id3v2Frame &frame, QString &why)
{
    static const QHash<QByteArray, QByteArray> ids = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
        {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "TIPL"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
        {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"},
        {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"},
        {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TKE", "TKEY"}, {"TLA", "TLAN"},
        {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"},
        {"TOR", "TDOR"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
        {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
        {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
        {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"UFI", "UFID"}, {"ULT", "USLT"},
        {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
        {"WPB", "WPUB"}, {"WXX", "WXXX"},
        // iTunes' own, which readers take as the 2.3 frames they stand for.
        {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSA", "TSOA"}, {"TSP", "TSOP"}, {"TS2", "TSO2"},
        {"TSC", "TSOC"}};
    // A PIC body holds an encoding byte and a three-letter format, followed by the same picture
    // type, description and data that APIC holds.
    if (frame.id == "PIC") {
        // An image format of three letters where APIC has a MIME type.
        if (frame.body.size() < 5) {
            why = QCoreApplication::translate("Id3v2", "cut short");
            return false;
        }
        const QByteArray format = frame.body.mid(1, 3).toUpper();
        // Example: "png" becomes "image/png", "JPG" becomes "image/jpeg", and "-->" stays as it
        // is.
        const QByteArray mime = format == "JPG" ? QByteArray("image/jpeg")
            : format == "-->"                   ? format
                                                : "image/" + format.toLower();
        frame.id = "APIC";
        // Only the format bytes are replaced; the zero byte ends the MIME text, so the picture
        // type follows where APIC expects it.
        frame.body = frame.body.left(1) + mime + '\0' + frame.body.mid(4);
        return true;
    }
    const auto found = ids.constFind(frame.id);
    // A 2.2 frame missing from the table is named in lost and is not carried over.
    if (found == ids.constEnd()) {
        why = QCoreApplication::translate("Id3v2", "no ID3v2.4 frame holds it");
        return false;
    }
    frame.id = found.value();
    return true;
}

bool IsDigits(const QString &text, int count)
{
    return text.size() == count
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// One tag's frames in ID3v2.4. Year, day and month (DDMM) and time (HHMM)
// become one TDRC where the year stood, as readers join them.
QVector<Id3v2Frame> UpgradedFrames(const Id3v2Tag &tag, QStringList &lost)
{
    const bool v22 = tag.version == 2;
    const QByteArray yearId = v22 ? "TYE" : "TYER";
    const QByteArray dayId = v22 ? "TDA" : "TDAT";
    const QByteArray timeId = v22 ? "TIM" : "TIME";
    const Id3v2Frame *year = nullptr;
    const Id3v2Frame *day = nullptr;
    const Id3v2Frame *time = nullptr;
    // Only the first year, day and time frames count; any later frames with those ids are skipped
    // below without an entry in lost.
    for (const Id3v2Frame &frame : tag.frames) {
        if (frame.id == yearId && !year)
            year = &frame;
        else if (frame.id == dayId && !day)
            day = &frame;
        else if (frame.id == timeId && !time)
            time = &frame;
    }
    const QString source = QStringLiteral("ID3v2.%1 ").arg(tag.version);
    QString date;
    if (year) {
        date = FrameText(*year).trimmed();
        const QString dayText = day ? FrameText(*day).trimmed() : QString();
        const QString timeText = time ? FrameText(*time).trimmed() : QString();
        bool dayKept = false;
        // Example: a year of 2001, a day of 3105 and a time of 1430 give 2001-05-31T14:30. The day
        // text holds the day and then the month, so the month comes from its last two digits.
        if (day && IsDigits(dayText, 4) && IsDigits(date, 4)) {
            date += QLatin1Char('-') + dayText.mid(2, 2) + QLatin1Char('-') + dayText.left(2);
            dayKept = true;
        } else if (day) {
            lost << source + QString::fromLatin1(dayId) + QCoreApplication::translate("Id3v2", " (not DDMM after a four-digit year)");
        }
        // A time joins only a date that has its day, so a year on its own never gets a time.
        if (time && dayKept && IsDigits(timeText, 4))
            date += QLatin1Char('T') + timeText.left(2) + QLatin1Char(':') + timeText.mid(2, 2);
        else if (time)
            lost << source + QString::fromLatin1(timeId) + QCoreApplication::translate("Id3v2", " (not HHMM after a whole date)");
    } else {
        // Without a year, a day or time frame has nothing to attach to and is reported as lost.
        for (const Id3v2Frame *orphan : {day, time})
            if (orphan)
                lost << source + QString::fromLatin1(orphan->id) + QCoreApplication::translate("Id3v2", " (no year to join)");
    }

    QVector<Id3v2Frame> frames;
    for (const Id3v2Frame &frame : tag.frames) {
        // TDRC takes the place of the first year frame, which keeps the frame order; it is always
        // written in 2.4 form.
        if (&frame == year) {
            frames.push_back(TextFrame("TDRC", date, 4));
            continue;
        }
        if (frame.id == yearId || frame.id == dayId || frame.id == timeId)
            continue;
        Id3v2Frame upgraded = frame;
        QString why;
        // Upgrade3To4 refuses a 2.3 frame only when its extras are cut short.
        if (v22 ? Upgrade2To4(upgraded, why) : Upgrade3To4(upgraded, why))
            frames.push_back(upgraded);
        else
            lost << source + Printable(frame.id) + QStringLiteral(" (") + why + QLatin1Char(')');
    }
    return frames;
}

} // namespace

QVector<Id3v2Tag> ReadId3v2Tags(QIODevice &file, qint64 offset)
{
    QVector<Id3v2Tag> tags;
    // Each pass reads one tag at offset. A failed seek or a missing or invalid header ends the
    // walk, so an offset that holds no tag yields an empty list.
    for (;;) {
        if (!file.seek(offset))
            break;
        const QByteArray header = file.read(Id3v2Header::Bytes);
        Id3v2Header parsed;
        if (header.size() < Id3v2Header::Bytes
            || !ReadId3v2Header(reinterpret_cast<const uchar *>(header.constData()), parsed))
            break;
        const int stated = parsed.version;
        // A version after 2.4 is read as 2.4, as TagLib reads it; ffmpeg steps over it.
        const int version = std::min(stated, 4);
        const qint64 size = parsed.body;
        const QByteArray data = file.read(size);
        // A version below 2 is kept as an empty, damaged 2.3 entry so that its damage reaches
        // lost; because it is 2.3, it does not on its own force the merge to 2.4.
        if (version < 2) {
            Id3v2Tag unknown;
            unknown.version = 3;
            unknown.damage = QCoreApplication::translate("Id3v2", "the whole ID3v2.%1 tag (a version no reader reads)").arg(stated);
            tags.push_back(unknown);
        } else {
            // Byte 5 of the header is its flags byte.
            tags.push_back(ParseTag(version, header.at(5), data));
        }
        // A short read still parses the bytes that were read, then stops, because no further tag
        // can follow the file's end.
        if (data.size() < size) {
            if (tags.last().damage.isEmpty())
                tags.last().damage = QCoreApplication::translate("Id3v2", "the end of an ID3v2 tag (the file ends inside it)");
            break;
        }
        // Only 2.4 defines the footer flag.
        offset += version == 4 ? parsed.TagBytes() : Id3v2Header::Bytes + size;
    }
    return tags;
}

QVector<Id3v2Frame> MergeId3v2Tags(const QVector<Id3v2Tag> &tags, int &version, QStringList &lost)
{
    // all_of is also true when there are no tags at all, so an empty list reports version 3.
    version = std::all_of(tags.begin(), tags.end(), [](const Id3v2Tag &tag) { return tag.version == 3; }) ? 3 : 4;
    QVector<Id3v2Frame> merged;
    QSet<QString> earlier;
    for (const Id3v2Tag &tag : tags) {
        if (!tag.damage.isEmpty())
            lost << tag.damage;
        // Tags already in the target version keep their frames unchanged, while a 2.2 tag, or a
        // 2.3 tag merged into 2.4, goes through UpgradedFrames.
        const QVector<Id3v2Frame> frames = tag.version == version ? tag.frames : UpgradedFrames(tag, lost);
        QSet<QString> keys;
        for (const Id3v2Frame &frame : frames) {
            const QString key = FieldKey(frame);
            if (earlier.contains(key))
                continue;
            // Keys join earlier only after the whole tag is done, so repeats within one tag all
            // stay, while a matching field in a later tag is dropped.
            keys.insert(key);
            merged.push_back(frame);
        }
        earlier.unite(keys);
    }
    return merged;
}

QString FrameText(const Id3v2Frame &frame)
{
    // Byte 0 is the encoding, and the first string starts at byte 1.
    return frame.body.isEmpty() ? QString() : Terminated(frame.body, 1, frame.body.at(0));
}

QString FrameDescription(const Id3v2Frame &frame)
{
    if (frame.body.isEmpty())
        return QString();
    if (frame.id == "TXXX" || frame.id == "WXXX")
        return Terminated(frame.body, 1, frame.body.at(0));
    // COMM and USLT put three language bytes between the encoding and the description, which is
    // why the description starts at 4.
    if ((frame.id == "COMM" || frame.id == "USLT") && frame.body.size() >= 4)
        return Terminated(frame.body, 4, frame.body.at(0));
    return QString();
}

Id3v2Frame TextFrame(const QByteArray &id, const QString &text, int version)
{
    Id3v2Frame frame;
    frame.id = id;
    // The text is Latin-1 (encoding 0) when every character fits in one byte. Otherwise it is
    // UTF-8 (encoding 3) for 2.4, or UTF-16 little-endian with an FF FE mark (encoding 1) for
    // earlier versions, and no terminator is written.
    const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    if (latin1) {
        frame.body = '\0' + text.toLatin1();
    } else if (version >= 4) {
        frame.body = '\x03' + text.toUtf8();
    } else {
        frame.body = QByteArray("\x01\xff\xfe", 3);
        for (const QChar c : text)
            frame.body += QByteArray(1, char(c.unicode() & 0xff)) + char(c.unicode() >> 8);
    }
    return frame;
}

QByteArray RenderId3v2Tag(int version, QVector<Id3v2Frame> frames)
{
    // TagLib stops at a frame whose name breaks the rules; last, it hides no other.
    std::stable_partition(frames.begin(), frames.end(),
                          [](const Id3v2Frame &frame) { return LooksLikeId(frame.id); });
    QByteArray data;
    for (const Id3v2Frame &frame : frames) {
        const quint32 size = quint32(frame.body.size());
        // Each frame header is the name, then the size (syncsafe for 2.4, plain big-endian
        // otherwise), then the two flag bytes.
        data += frame.id + (version >= 4 ? SyncSafeBytes(size) : BigEndianBytes(size, 4))
            + BigEndianBytes(frame.flags, 2) + frame.body;
    }
    // A size above 2^28 - 1 cannot be written as a syncsafe tag size, so the caller gets an empty
    // result.
    if (data.size() > LargestTag)
        return QByteArray();
    // A ten-byte header of "ID3", the version, a zero revision, zero flags and the syncsafe size,
    // with no padding after the frames.
    return QByteArray("ID3", 3) + char(version) + QByteArray(2, '\0') + SyncSafeBytes(quint32(data.size())) + data;
}
