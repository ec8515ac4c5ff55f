/*
 * Copies the tags of a FLAC, Ogg Vorbis, Opus, MP4, WAV, AIFF or WavPack source onto its faded
 * copy, and leaves the copy's audio exactly as it was. KindOf tells the container by its bytes,
 * and that kind then picks the TagLib class, the audio digest, the field reader and the copier.
 * CopyFormatTagsOrFail hashes the copy's audio, writes the source's tags onto a working duplicate,
 * reads that back, and checks the audio digest and properties. Only then does it rename the
 * duplicate over the copy. The result is empty on full success, a "tags not copied" reason when
 * the copy is left untouched, or a list of fields lost along the way.
 */
#include "formattags.h"

#include "taglibname.h"
#include "tagcopy.h"

#include "core/platform.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QtEndian>

#include <aifffile.h>
#include <apetag.h>
#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v1tag.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <id3v2synchdata.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4file.h>
#include <opusfile.h>
#include <textidentificationframe.h>
#include <tfilestream.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <wavpackfile.h>
#include <xiphcomment.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace {

// Each known kind selects a TagLib class in Opened and a branch in AudioDigest, FieldsOf, Unread
// and CopyAndSave. Unknown means no tags are copied.
enum class Kind { Unknown, Flac, Vorbis, Opus, Mp4, Wav, Aiff, WavPack };

// Names the kind in the message about a copy of another kind. Unknown gives an empty name.
QString KindName(Kind kind)
{
    switch (kind) {
    case Kind::Flac: return QStringLiteral("FLAC");
    case Kind::Vorbis: return QStringLiteral("Ogg Vorbis");
    case Kind::Opus: return QStringLiteral("Opus");
    case Kind::Mp4: return QStringLiteral("MP4");
    case Kind::Wav: return QStringLiteral("WAV");
    case Kind::Aiff: return QStringLiteral("AIFF");
    case Kind::WavPack: return QStringLiteral("WavPack");
    case Kind::Unknown: break;
    }
    return QString();
}

// The reason used when nothing was written to the copy.
QString NotCopied(const QString &why)
{
    return QCoreApplication::translate("TagCopy", "tags not copied: ") + why;
}

// Takes the list by value so it can drop repeats. For example, two comment blocks of one FLAC file
// can report the same unreadable field. An empty list gives an empty string, which callers read as
// a complete copy.
QString NotAllCopied(QStringList lost)
{
    lost.removeDuplicates();
    return lost.isEmpty() ? QString() : QCoreApplication::translate("TagCopy", "tags not copied in full: ") + lost.join(QStringLiteral("; "));
}

// Goes through a wide string, so text outside Latin-1 keeps its characters.
QString FromTagLib(const TagLib::String &text)
{
    return QString::fromStdWString(text.toWString());
}

// Copies the bytes into a QByteArray, so the result no longer depends on the TagLib vector's
// lifetime.
QByteArray Bytes(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

// ID3v2 synchsafe size of a tag at data, header and footer included; 0 when
// data holds no ID3v2 header.
qint64 Id3v2Size(const QByteArray &data)
{
    if (data.size() < 10 || !data.startsWith("ID3"))
        return 0;
    // Bytes 6 to 9 each give 7 bits of a 28-bit size that counts the bytes after the header. Bit
    // 0x10 of byte 5 marks a footer. For example, size bytes 00 00 02 01 give 2*128+1 = 257, so
    // 267 bytes in all, or 277 with a footer.
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uchar(data[i]) & 0x7f);
    return 10 + size + ((uchar(data[5]) & 0x10) ? 10 : 0);
}

// By the bytes: an engine's working file may have any name.
Kind KindOf(const QString &path)
{
    // Reads only the first 512 bytes; a file that cannot be opened is Unknown.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Unknown;
    QByteArray head = file.read(512);
    // FLAC is the one of these that taggers put behind an ID3v2 tag.
    const qint64 id3 = Id3v2Size(head);
    // Behind an ID3v2 tag only FLAC is accepted. Any other content there, or a tag size that
    // points past the end (the read then comes back short), gives Unknown.
    if (id3 > 0) {
        if (!file.seek(id3))
            return Kind::Unknown;
        return file.read(4) == "fLaC" ? Kind::Flac : Kind::Unknown;
    }
    if (head.startsWith("fLaC"))
        return Kind::Flac;
    if (head.startsWith("wvpk"))
        return Kind::WavPack;
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return Kind::Wav;
    if (head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC"))
        return Kind::Aiff;
    // An MP4 file starts with an atom whose 4-byte size is followed by the type "ftyp".
    if (head.mid(4, 4) == "ftyp")
        return Kind::Mp4;
    // An Ogg page header is 27 bytes, and byte 26 counts the lacing values that follow it, so the
    // first packet starts at 27 plus that count. With one segment it starts at 28. A first packet
    // lying beyond the 512 bytes read compares unequal and gives Unknown.
    if (head.startsWith("OggS") && head.size() > 27) {
        const int packet = 27 + uchar(head[26]);
        if (head.mid(packet, 7) == "\x01vorbis")
            return Kind::Vorbis;
        if (head.mid(packet, 8) == "OpusHead")
            return Kind::Opus;
    }
    return Kind::Unknown;
}

// A file opened by TagLib as the class of its kind. Members go in reverse:
// the file before its stream, the stream before its name.
struct Opened
{
    QByteArray name;
    std::unique_ptr<TagLib::FileStream> stream;
    std::unique_ptr<TagLib::File> file;

    // Leaves file null when the stream cannot open or TagLib judges the file invalid, so callers
    // only need to test file. FLAC gets the ID3v2 frame factory so that an ID3v2 tag in front of
    // it is parsed.
    Opened(Kind kind, const QString &path, bool readOnly)
        : stream(new TagLib::FileStream(TagLibName(path, name), readOnly))
    {
        if (!stream->isOpen())
            return;
        TagLib::IOStream *io = stream.get();
        switch (kind) {
        case Kind::Flac: file.reset(new TagLib::FLAC::File(io, TagLib::ID3v2::FrameFactory::instance())); break;
        case Kind::Vorbis: file.reset(new TagLib::Ogg::Vorbis::File(io)); break;
        case Kind::Opus: file.reset(new TagLib::Ogg::Opus::File(io)); break;
        case Kind::Mp4: file.reset(new TagLib::MP4::File(io)); break;
        case Kind::Wav: file.reset(new TagLib::RIFF::WAV::File(io)); break;
        case Kind::Aiff: file.reset(new TagLib::RIFF::AIFF::File(io)); break;
        case Kind::WavPack: file.reset(new TagLib::WavPack::File(io)); break;
        case Kind::Unknown: break;
        }
        if (file && !file->isValid())
            file.reset();
    }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
};

// --- The audio's bytes ----------------------------------------------------
// Each kind's audio, hashed the way its container stores it, skipping only
// what tags live in; equal before and after tagging, or the tags stay off.
// SHA-1 finds an accidental change and is three times as fast as SHA-256 here.

bool HashRange(QFile &file, qint64 from, qint64 length, QCryptographicHash &hash)
{
    // Reads in pieces of at most 1 MiB: 2.5 MiB goes as 1, 1 and 0.5. A negative length, a failed
    // seek, or a read that comes back empty before the range is done all fail. A truncated file
    // therefore never yields a digest.
    if (length < 0 || !file.seek(from))
        return false;
    while (length > 0) {
        const QByteArray chunk = file.read(std::min<qint64>(length, 1 << 20));
        if (chunk.isEmpty())
            return false;
        hash.addData(chunk);
        length -= chunk.size();
    }
    return true;
}

// Always 8 little-endian bytes, whatever the host's byte order. Sizes hashed this way keep
// adjacent pieces apart, so bytes moved from one packet to the next change the digest.
void HashNumber(QCryptographicHash &hash, qint64 number)
{
    const qint64 little = qToLittleEndian(number);
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&little), sizeof little));
}

// One FLAC metadata block or one RIFF/AIFF chunk: its identifier and where its contents lie.
struct Block
{
    QByteArray id;     // a chunk's four letters; a FLAC block's type as one byte
    qint64 data = 0;   // where its contents start
    qint64 length = 0; // of its contents
};

// FLAC's metadata blocks; returns where its frames start, or -1.
qint64 FlacBlocks(QFile &file, QVector<Block> &blocks)
{
    // Starts behind any ID3v2 tag, since Id3v2Size gives 0 when there is none.
    if (!file.seek(0))
        return -1;
    qint64 at = Id3v2Size(file.read(10));
    if (!file.seek(at) || file.read(4) != "fLaC")
        return -1;
    at += 4;
    for (;;) {
        if (!file.seek(at))
            return -1;
        const QByteArray header = file.read(4);
        if (header.size() != 4)
            return -1;
        Block block;
        // In each block header, the low 7 bits of the first byte give the type and its high bit
        // marks the last block. The next 3 bytes hold the length, big-endian. For example,
        // STREAMINFO right after "fLaC" has the header 00 00 00 22: type 0, 34 bytes of data at
        // offset 8, and the next block at 42.
        block.id = QByteArray(1, char(uchar(header[0]) & 0x7f));
        block.data = at + 4;
        block.length = (qint64(uchar(header[1])) << 16) | (uchar(header[2]) << 8) | uchar(header[3]);
        // A block running past the file's end makes the whole layout unusable.
        if (block.data + block.length > file.size())
            return -1;
        blocks.push_back(block);
        at = block.data + block.length;
        if (uchar(header[0]) & 0x80)
            return at;
    }
}

// Of the metadata, only STREAMINFO (type 0) is hashed. Comments, pictures, padding and their sizes
// may change freely, but the frames from their start to the end of the file may not.
QByteArray FlacAudioDigest(QFile &file)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QVector<Block> blocks;
    const qint64 frames = FlacBlocks(file, blocks);
    if (frames < 0)
        return QByteArray();
    for (const Block &block : blocks)
        if (block.id == QByteArray(1, '\0') && !HashRange(file, block.data, block.length, hash)) // STREAMINFO
            return QByteArray();
    qint64 end = file.size();
    // TagLib keeps an ID3v1 tag last.
    if (end - frames >= 128 && file.seek(end - 128) && file.read(3) == "TAG")
        end -= 128;
    return HashRange(file, frames, end - frames, hash) ? hash.result() : QByteArray();
}

// index is the packet's position within its own logical stream, counting from 0. Stream serial
// numbers keep the packets of interleaved streams apart.
struct OggPacket
{
    quint32 serial = 0;
    int index = 0;
    QByteArray bytes;
};

// The packets of every logical stream, and the granule positions of pages
// that end one; false when the pages do not hold together.
bool ReadOggPackets(const QByteArray &data, QVector<OggPacket> &packets, QVector<qint64> *granules)
{
    // open holds each stream's packet while it is being assembled across segments and pages.
    // counts numbers each stream's finished packets.
    QMap<quint32, OggPacket> open;
    QMap<quint32, int> counts;
    qint64 at = 0;
    while (at < data.size()) {
        // Every page must begin with "OggS" right where the previous one ended. Any gap or
        // trailing junk fails the whole read.
        if (data.size() - at < 27 || data.mid(at, 4) != "OggS")
            return false;
        const uchar *page = reinterpret_cast<const uchar *>(data.constData() + at);
        // The granule position sits at offset 6 and the serial at offset 14, both little-endian.
        // Byte 26 counts the lacing values.
        const qint64 granule = qFromLittleEndian<qint64>(page + 6);
        const quint32 serial = qFromLittleEndian<quint32>(page + 14);
        const int segments = page[26];
        if (data.size() - at < 27 + segments)
            return false;
        qint64 body = at + 27 + segments;
        OggPacket &packet = open[serial];
        packet.serial = serial;
        for (int i = 0; i < segments; ++i) {
            const int lacing = page[27 + i];
            if (body + lacing > data.size())
                return false;
            packet.bytes += data.mid(body, lacing);
            body += lacing;
            // A lacing value below 255 ends a packet, while 255 continues it in the next segment,
            // even on the next page. Lacing values 255, 255, 10 make one packet of 520 bytes. A
            // packet still unfinished at the end of the data is never added.
            if (lacing < 255) {
                packet.index = counts[serial]++;
                packets.push_back(packet);
                packet.bytes.clear();
            }
        }
        // Header pages carry 0, pages that end no packet -1; TagLib may
        // split the comment over more such pages.
        if (granules && granule != 0 && granule != -1) {
            // Stored as flat pairs, serial then granule, so the digest also ties each granule to
            // its stream.
            granules->push_back(serial);
            granules->push_back(granule);
        }
        at = body;
    }
    return true;
}

// Reads the whole file into memory. Page boundaries, sequence numbers and checksums are not
// hashed, so TagLib may repage the header packets without changing the digest. Every packet's
// bytes and size, and the granules of pages that end packets, still count.
QByteArray OggAudioDigest(QFile &file)
{
    QVector<OggPacket> packets;
    QVector<qint64> granules;
    if (!ReadOggPackets(file.readAll(), packets, &granules) || packets.isEmpty())
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const OggPacket &packet : packets) {
        // The second packet of Vorbis and Opus is the comment header.
        if (packet.index == 1)
            continue;
        HashNumber(hash, packet.serial);
        HashNumber(hash, packet.bytes.size());
        hash.addData(packet.bytes);
    }
    for (qint64 granule : granules)
        HashNumber(hash, granule);
    return hash.result();
}

// The top-level chunks of a RIFF or AIFF file; a LIST chunk's id is
// followed by its list type ("LISTINFO"). A chunk that runs past the end
// of the file is cut to it.
QVector<Block> Chunks(QFile &file, bool bigEndian)
{
    // Starts at offset 12, past the RIFF or FORM header with its size and form type. The size
    // fields are big-endian in AIFF and little-endian in RIFF.
    QVector<Block> chunks;
    for (qint64 at = 12; at + 8 <= file.size();) {
        if (!file.seek(at))
            break;
        // Asks for 12 bytes so that a LIST chunk's list type comes with its header. A shorter read
        // still serves any chunk with at least its 8-byte header.
        const QByteArray header = file.read(12);
        if (header.size() < 8)
            break;
        const uchar *size = reinterpret_cast<const uchar *>(header.constData() + 4);
        const qint64 length = bigEndian ? qFromBigEndian<quint32>(size) : qFromLittleEndian<quint32>(size);
        Block chunk;
        chunk.id = header.left(4);
        if (chunk.id == "LIST")
            chunk.id += header.mid(8, 4);
        chunk.data = at + 8;
        chunk.length = std::min(length, file.size() - chunk.data);
        chunks.push_back(chunk);
        // Advances by the declared length plus a pad byte for odd lengths, not by the cut length.
        // A chunk at 12 with length 5 puts the next one at 26, and a chunk cut at the end of the
        // file ends the loop.
        at += 8 + length + (length & 1);
    }
    return chunks;
}

// The chunks that hold the audio and its format.
QByteArray ChunkAudioDigest(QFile &file, bool bigEndian, const QList<QByteArray> &audioChunks)
{
    // Each audio chunk's identifier and length go in before its contents. A file with none of the
    // listed chunks gives no digest, so the tag copy stops.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    bool any = false;
    for (const Block &chunk : Chunks(file, bigEndian)) {
        if (!audioChunks.contains(chunk.id))
            continue;
        hash.addData(chunk.id);
        HashNumber(hash, chunk.length);
        if (!HashRange(file, chunk.data, chunk.length, hash))
            return QByteArray();
        any = true;
    }
    return any ? hash.result() : QByteArray();
}

QByteArray WavPackAudioDigest(QFile &file)
{
    // WavPack is a run of blocks, each "wvpk" followed by a little-endian size that counts the
    // bytes after those first 8. A size of 1000 makes a block of 1008 bytes. Whole blocks are
    // hashed, and hashing stops at the first non-block, where the APE and ID3v1 tags sit.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        if (!file.seek(at))
            return QByteArray();
        const QByteArray header = file.read(8);
        if (!header.startsWith("wvpk"))
            break;
        const qint64 length = 8 + qint64(qFromLittleEndian<quint32>(header.constData() + 4));
        if (!HashRange(file, at, length, hash))
            return QByteArray();
        at += length;
    }
    // A file that does not start with a block gives no digest.
    return at > 0 ? hash.result() : QByteArray();
}

struct Mp4Atom
{
    QByteArray type;
    qint64 start = 0;   // of the atom
    qint64 payload = 0; // of its contents
    qint64 end = 0;
};

// Lists the sibling atoms in [from, to). A 32-bit size of 1 means a 64-bit size follows, with the
// contents starting at offset 16. A size of 0 runs the atom to the end of its parent.
QVector<Mp4Atom> Mp4Children(QFile &file, qint64 from, qint64 to)
{
    QVector<Mp4Atom> atoms;
    for (qint64 at = from; at + 8 <= to;) {
        if (!file.seek(at))
            break;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        Mp4Atom atom;
        atom.type = header.mid(4, 4);
        atom.start = at;
        qint64 size = qFromBigEndian<quint32>(header.constData());
        atom.payload = at + 8;
        if (size == 1 && header.size() == 16) {
            size = qFromBigEndian<qint64>(header.constData() + 8);
            atom.payload = at + 16;
        } else if (size == 0) {
            size = to - at;
        }
        // Stops at an atom smaller than its own header, or one reaching past its parent. For
        // example, a 64-bit size of 8 with payload at 16 is rejected. The atoms listed so far are
        // still returned.
        if (size < atom.payload - at || at + size > to)
            break;
        atom.end = at + size;
        atoms.push_back(atom);
        at = atom.end;
    }
    return atoms;
}

// The tracks' atoms as stored, but chunk offsets counted from the first
// media data, which TagLib moves when the tags before it grow.
bool HashMp4Tracks(QFile &file, const Mp4Atom &parent, qint64 media, QCryptographicHash &hash)
{
    // udta, meta, free and skip hold tags and padding that a tagger may rewrite, so they are left
    // out. Every other atom's type is hashed, its contents too, and containers are descended into.
    static const QList<QByteArray> containers = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf"};
    for (const Mp4Atom &atom : Mp4Children(file, parent.payload, parent.end)) {
        if (atom.type == "udta" || atom.type == "meta" || atom.type == "free" || atom.type == "skip")
            continue;
        hash.addData(atom.type);
        if (containers.contains(atom.type)) {
            if (!HashMp4Tracks(file, atom, media, hash))
                return false;
        } else if (atom.type == "stco" || atom.type == "co64") {
            const bool wide = atom.type == "co64";
            // Skips the 4 bytes of version and flags to reach the entry count; each entry then
            // takes 4 bytes in stco and 8 in co64.
            if (!file.seek(atom.payload + 4))
                return false;
            const QByteArray count = file.read(4);
            if (count.size() != 4)
                return false;
            const quint32 entries = qFromBigEndian<quint32>(count.constData());
            const QByteArray table = file.read(qint64(entries) * (wide ? 8 : 4));
            if (table.size() != qint64(entries) * (wide ? 8 : 4))
                return false;
            // Offsets are hashed relative to the first media data. Entries of 5000 and 9000 with
            // mdat contents at 4000 hash as 1000 and 5000. After tags grow by 200 bytes they read
            // 5200 and 9200 with media at 4200, and hash the same.
            for (quint32 i = 0; i < entries; ++i)
                HashNumber(hash, (wide ? qFromBigEndian<qint64>(table.constData() + 8 * i)
                                       : qint64(qFromBigEndian<quint32>(table.constData() + 4 * i)))
                                     - media);
        } else if (!HashRange(file, atom.payload, atom.end - atom.payload, hash)) {
            return false;
        }
    }
    return true;
}

// Every top-level mdat's contents are hashed, then every moov's tracks. The first mdat's payload
// is the base for chunk offsets. Without both an mdat and a moov there is no digest.
QByteArray Mp4AudioDigest(QFile &file)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QVector<Mp4Atom> top = Mp4Children(file, 0, file.size());
    qint64 media = -1;
    bool moov = false;
    for (const Mp4Atom &atom : top) {
        if (atom.type != "mdat")
            continue;
        if (media < 0)
            media = atom.payload;
        if (!HashRange(file, atom.payload, atom.end - atom.payload, hash))
            return QByteArray();
    }
    for (const Mp4Atom &atom : top) {
        if (atom.type != "moov")
            continue;
        moov = true;
        if (!HashMp4Tracks(file, atom, media, hash))
            return QByteArray();
    }
    return media >= 0 && moov ? hash.result() : QByteArray();
}

// Empty when the audio could not be found.
QByteArray AudioDigest(Kind kind, const QString &path)
{
    // Opens the file read-only. WAV keeps its audio in fmt, fact and data, AIFF in COMM and SSND.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    switch (kind) {
    case Kind::Flac: return FlacAudioDigest(file);
    case Kind::Vorbis:
    case Kind::Opus: return OggAudioDigest(file);
    case Kind::Mp4: return Mp4AudioDigest(file);
    case Kind::Wav: return ChunkAudioDigest(file, false, {"fmt ", "fact", "data"});
    case Kind::Aiff: return ChunkAudioDigest(file, true, {"COMM", "SSND"});
    case Kind::WavPack: return WavPackAudioDigest(file);
    case Kind::Unknown: break;
    }
    return QByteArray();
}

// --- Which fields describe the encoding -----------------------------------

// Fields about an encoding rather than the song: the encoder's name and
// settings, iTunSMPB's delay, padding and length, iTunPGAP's gapless join
// (the copy ends in its own fade), MP3Gain's undo steps for frames the copy
// does not have. The copy keeps what its own encoder wrote, and the source's
// stay behind. ReplayGain, R128 gains and iTunNORM describe the song and go
// with it.
bool IsEncodingField(const QString &name)
{
    // Compared after upper-casing, so any spelling of a name matches.
    static const QStringList fields = {
        QStringLiteral("ENCODER"), QStringLiteral("ENCODING PARAMS"), QStringLiteral("ITUNSMPB"),
        QStringLiteral("ITUNPGAP"), QStringLiteral("MP3GAIN_UNDO"), QStringLiteral("MP3GAIN_MINMAX"),
        QStringLiteral("MP3GAIN_ALBUM_MINMAX"),
        // MP4's encoding tool and gapless flag; RIFF INFO's software.
        QStringLiteral("\u00a9TOO"), QStringLiteral("PGAP"), QStringLiteral("ISFT")};
    QString key = name.toUpper();
    // MP4 freeform items are "----:mean:name".
    if (key.startsWith(QLatin1String("----:")))
        key = key.section(QLatin1Char(':'), 2);
    return fields.contains(key);
}

bool IsEncodingFrame(const TagLib::ID3v2::Frame *frame)
{
    // These frames give the stream's length, size, encoder settings, MPEG lookup table and seek
    // points, all of which belong to the copy's own encoding. User text and comment frames are
    // judged by their description.
    const TagLib::ByteVector id = frame->frameID();
    if (id == "TLEN" || id == "TSSE" || id == "TSIZ" || id == "MLLT" || id == "SEEK" || id == "ASPI")
        return true;
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame))
        return IsEncodingField(FromTagLib(text->description()));
    if (const auto *comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame *>(frame))
        return IsEncodingField(FromTagLib(comment->description()));
    return false;
}

// --- What each tag holds, for comparing ---------------------------------
// Field name -> its values as bytes, sorted; encoding fields left out.
using Fields = QMap<QString, QList<QByteArray>>;

// Pictures are keyed by type and description. Two pictures that share both collect under one key,
// and their sorted values are compared as a set.
QString PictureName(int type, const TagLib::String &description)
{
    QString name = QCoreApplication::translate("TagCopy", "picture of type %1").arg(type);
    if (!description.isEmpty())
        name += QStringLiteral(" \"") + FromTagLib(description) + QLatin1Char('"');
    return name;
}

// A null comment adds nothing. Values are compared as UTF-8 bytes, and pictures as their rendered
// blocks.
void AddXiph(Fields &fields, TagLib::Ogg::XiphComment *xiph)
{
    if (!xiph)
        return;
    for (const auto &field : xiph->fieldListMap()) {
        const QString key = FromTagLib(field.first);
        if (IsEncodingField(key))
            continue;
        for (const TagLib::String &value : field.second)
            fields[key] << QByteArray(value.toCString(true));
    }
    for (TagLib::FLAC::Picture *picture : xiph->pictureList())
        fields[PictureName(picture->type(), picture->description())] << Bytes(picture->render());
}

// Adds the description of user text, comment and picture frames. Two user text frames with
// different descriptions therefore count as separate fields.
QString FrameName(const TagLib::ID3v2::Frame *frame)
{
    QString name = QString::fromLatin1(Bytes(frame->frameID()));
    TagLib::String description;
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame))
        description = text->description();
    else if (const auto *comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame *>(frame))
        description = comment->description();
    else if (const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame))
        description = picture->description();
    if (!description.isEmpty())
        name += QStringLiteral(" \"") + FromTagLib(description) + QLatin1Char('"');
    return name;
}

// The tag's frames parsed again from the tag rendered in 2.4, so that tags
// read from 2.3 and from 2.4 compare and copy alike, and frames TagLib knows
// no class for go over as their bytes.
std::vector<std::unique_ptr<TagLib::ID3v2::Frame>> FramesIn24(const TagLib::ID3v2::Tag *tag)
{
    // Every frame here is owned by the returned vector. A caller that hands one to a tag must
    // release it first.
    std::vector<std::unique_ptr<TagLib::ID3v2::Frame>> frames;
    const TagLib::ByteVector bytes = tag->render(TagLib::ID3v2::v4);
    if (bytes.size() < 10)
        return frames;
    const TagLib::ID3v2::Header header; // 2.4, as rendered
    // The tag's own synchsafe size at bytes 6 to 9, plus its 10-byte header, limits the walk. The
    // rendered length limits it too, whichever is smaller.
    const unsigned int end = std::min<unsigned int>(bytes.size(), 10 + TagLib::ID3v2::SynchData::toUInt(bytes.mid(6, 4)));
    // A zero byte where a frame ID would start marks padding, which ends the frames. In 2.4 each
    // frame's size is synchsafe too. For example, 00 00 01 00 gives 128 bytes of contents, so 138
    // with the header.
    for (unsigned int at = 10; at + 10 <= end && bytes[at] != 0;) {
        const unsigned int size = 10 + TagLib::ID3v2::SynchData::toUInt(bytes.mid(at + 4, 4));
        if (TagLib::ID3v2::Frame *frame = TagLib::ID3v2::FrameFactory::instance()->createFrame(bytes.mid(at, size), &header))
            frames.emplace_back(frame);
        at += size;
    }
    return frames;
}

// Keys get an "ID3v2 " prefix so they never meet names from other tags of the same file. The value
// is the whole rendered frame, so a change of text encoding also shows.
void AddId3v2(Fields &fields, const TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return;
    for (const auto &frame : FramesIn24(tag))
        if (!IsEncodingFrame(frame.get()))
            fields[QStringLiteral("ID3v2 ") + FrameName(frame.get())] << Bytes(frame->render());
}

// The whole 128-byte rendered tag is one field, so any of its fields that differs counts as one
// loss.
void AddId3v1(Fields &fields, TagLib::ID3v1::Tag *tag)
{
    if (tag)
        fields[QStringLiteral("ID3v1")] << Bytes(tag->render());
}

// Keys carry an "APE " prefix; the value is the rendered item, with its type and flags.
void AddApe(Fields &fields, TagLib::APE::Tag *tag)
{
    if (!tag)
        return;
    for (const auto &item : tag->itemListMap()) {
        const QString key = FromTagLib(item.second.key());
        if (!IsEncodingField(key))
            fields[QStringLiteral("APE ") + key] << Bytes(item.second.render());
    }
}

// TagLib 1.13 keeps a number item's value in a union and says nothing of
// which member holds it; the atom's name does, as TagLib's own reader picks.
QByteArray Mp4Value(const TagLib::String &key, const TagLib::MP4::Item &item)
{
    auto named = [&key](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (key == TagLib::String(name, TagLib::String::Latin1))
                return true;
        return false;
    };
    // The track or disc pair becomes "number/total": track 3 of 12 reads "3/12".
    if (named({"trkn", "disk"}))
        return QByteArray::number(item.toIntPair().first) + '/' + QByteArray::number(item.toIntPair().second);
    if (named({"cpil", "pgap", "pcst", "hdvd", "shwm"}))
        return QByteArray::number(item.toBool());
    if (named({"tmpo", "\251mvi", "\251mvc"}))
        return QByteArray::number(item.toInt());
    if (named({"tvsn", "tves", "cnID", "sfID", "atID", "geID", "cmID"}))
        return QByteArray::number(item.toUInt());
    if (named({"plID"}))
        return QByteArray::number(item.toLongLong());
    if (named({"stik", "rtng", "akID"}))
        return QByteArray::number(item.toByte());
    // Any other item is joined with a marker byte per kind: 0 before text, 1 before raw data, 2
    // before a cover and its format number. Text and data with the same bytes then still differ.
    QByteArray value;
    for (const TagLib::String &text : item.toStringList())
        value += '\0' + QByteArray(text.toCString(true));
    for (const TagLib::ByteVector &bytes : item.toByteVectorList())
        value += '\1' + Bytes(bytes);
    for (const TagLib::MP4::CoverArt &cover : item.toCoverArtList())
        value += '\2' + QByteArray::number(int(cover.format())) + ' ' + Bytes(cover.data());
    return value;
}

// The static casts rely on kind matching the class Opened made for the same file.
Fields FieldsOf(Kind kind, TagLib::File *file)
{
    Fields fields;
    switch (kind) {
    case Kind::Flac: {
        auto *flac = static_cast<TagLib::FLAC::File *>(file);
        AddXiph(fields, flac->hasXiphComment() ? flac->xiphComment() : nullptr);
        for (TagLib::FLAC::Picture *picture : flac->pictureList())
            fields[PictureName(picture->type(), picture->description())] << Bytes(picture->render());
        AddId3v2(fields, flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr);
        AddId3v1(fields, flac->hasID3v1Tag() ? flac->ID3v1Tag() : nullptr);
        break;
    }
    case Kind::Vorbis:
    case Kind::Opus:
        AddXiph(fields, dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag()));
        break;
    case Kind::Mp4: {
        auto *mp4 = static_cast<TagLib::MP4::File *>(file);
        if (mp4->hasMP4Tag())
            for (const auto &item : mp4->tag()->itemMap()) {
                const QString key = FromTagLib(item.first);
                if (!IsEncodingField(key))
                    fields[key] << Mp4Value(item.first, item.second);
            }
        break;
    }
    // WAV files can carry both an ID3v2 tag and a RIFF INFO list. INFO keys get an "INFO " prefix.
    case Kind::Wav: {
        auto *wav = static_cast<TagLib::RIFF::WAV::File *>(file);
        AddId3v2(fields, wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr);
        if (wav->hasInfoTag())
            for (const auto &field : wav->InfoTag()->fieldListMap()) {
                const QString key = QString::fromLatin1(Bytes(field.first));
                if (!IsEncodingField(key))
                    fields[QStringLiteral("INFO ") + key] << QByteArray(field.second.toCString(true));
            }
        break;
    }
    case Kind::Aiff: {
        auto *aiff = static_cast<TagLib::RIFF::AIFF::File *>(file);
        AddId3v2(fields, aiff->hasID3v2Tag() ? aiff->tag() : nullptr);
        break;
    }
    case Kind::WavPack: {
        auto *wavPack = static_cast<TagLib::WavPack::File *>(file);
        AddApe(fields, wavPack->hasAPETag() ? wavPack->APETag() : nullptr);
        AddId3v1(fields, wavPack->hasID3v1Tag() ? wavPack->ID3v1Tag() : nullptr);
        break;
    }
    case Kind::Unknown:
        break;
    }
    // Sorted so that repeated values in another order do not count as a loss.
    for (QList<QByteArray> &values : fields)
        std::sort(values.begin(), values.end());
    return fields;
}

// --- What TagLib could not read -----------------------------------------

// The Vorbis comment's entries as stored: how many hold each field, by its
// upper-case name; "" counts entries with no name.
QMap<QString, int> StoredXiphFields(const QByteArray &comment)
{
    // Parses the raw layout: a little-endian vendor length, the vendor string, an entry count,
    // then each entry's length and bytes. A 13-byte vendor puts the count at 17 and the first
    // entry at 21. If the vendor or the count cannot be read, nothing is counted.
    QMap<QString, int> counts;
    auto number = [&comment](qint64 at, qint64 &value) {
        if (at < 0 || at + 4 > comment.size())
            return false;
        value = qFromLittleEndian<quint32>(comment.constData() + at);
        return true;
    };
    qint64 vendor = 0;
    qint64 entries = 0;
    if (!number(0, vendor) || !number(4 + vendor, entries))
        return counts;
    qint64 at = 8 + vendor;
    for (qint64 i = 0; i < entries; ++i) {
        qint64 length = 0;
        // An entry running past the comment's end stops the count; the entries before it stay
        // counted.
        if (!number(at, length) || at + 4 + length > comment.size())
            break;
        const QByteArray entry = comment.mid(at + 4, length);
        const qsizetype equals = entry.indexOf('=');
        // The name is the part before the first '='. An entry that starts with '=' or has none
        // counts under the empty name.
        counts[equals > 0 ? QString::fromLatin1(entry.left(equals)).toUpper() : QString()] += 1;
        at += 4 + length;
    }
    return counts;
}

// Compares, per name, how many entries are stored with how many values TagLib read. Stored ARTIST
// twice but read once gives "ARTIST (unreadable)". Picture entries under either name are compared
// as one total with TagLib's picture list. A null comment counts as nothing read.
QStringList UnreadXiph(const QByteArray &comment, TagLib::Ogg::XiphComment *xiph)
{
    QStringList lost;
    int pictures = 0;
    const QMap<QString, int> stored = StoredXiphFields(comment);
    for (auto field = stored.cbegin(); field != stored.cend(); ++field) {
        if (field.key() == QLatin1String("METADATA_BLOCK_PICTURE") || field.key() == QLatin1String("COVERART")) {
            pictures += field.value();
        } else if (field.key().isEmpty()) {
            lost << QCoreApplication::translate("TagCopy", "a comment with no name");
        } else {
            const TagLib::String key(field.key().toStdWString());
            const int read = xiph && xiph->contains(key) ? int(xiph->fieldListMap()[key].size()) : 0;
            if (read < field.value())
                lost << QCoreApplication::translate("TagCopy", "%1 (unreadable)").arg(field.key());
        }
    }
    if ((xiph ? int(xiph->pictureList().size()) : 0) < pictures)
        lost << QCoreApplication::translate("TagCopy", "a picture in the comments (unreadable)");
    return lost;
}

// Chunks beside the audio that no tag copy covers: a broadcast extension,
// cue labels, AIFF's own text chunks, and the like.
QStringList OtherChunks(Kind kind, const QString &source, const QString &copy)
{
    // Chunks the audio digest or the tag copy handle, plus padding, are never reported. Any other
    // source chunk is reported only when no chunk of the same identifier is in the copy.
    static const QList<QByteArray> covered = {"fmt ", "data", "fact", "LISTINFO", "ID3 ", "id3 ", "JUNK",
                                              "junk", "PAD ", "COMM", "SSND", "FVER"};
    QFile from(source);
    QFile to(copy);
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> kept;
    for (const Block &chunk : Chunks(to, kind == Kind::Aiff))
        kept << chunk.id;
    QStringList lost;
    for (const Block &chunk : Chunks(from, kind == Kind::Aiff))
        if (!covered.contains(chunk.id) && !kept.contains(chunk.id))
            lost << QCoreApplication::translate("TagCopy", "the \"%1\" chunk")
                        .arg(QString::fromLatin1(chunk.id.size() > 4 ? chunk.id.left(4) + ' ' + chunk.id.mid(4) : chunk.id).trimmed());
    return lost;
}

// MP4 items as stored under moov/udta/meta/ilst that TagLib did not take:
// covers of an image type it does not know, data of a type the item's name
// does not allow.
QStringList UnreadMp4(const QString &source, TagLib::MP4::File *mp4)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Finds the first atom of a type among the given ones and lists its children. meta has 4 bytes
    // of version and flags before them. A missing atom gives an empty list.
    auto child = [&file](const QVector<Mp4Atom> &atoms, const char *type) {
        for (const Mp4Atom &atom : atoms)
            if (atom.type == type)
                return Mp4Children(file, atom.payload + (qstrcmp(type, "meta") == 0 ? 4 : 0), atom.end);
        return QVector<Mp4Atom>();
    };
    // Walks moov, udta, meta and ilst. If any step is missing there are no stored items to
    // compare, and nothing is reported.
    const QVector<Mp4Atom> items = child(child(child(child(Mp4Children(file, 0, file.size()), "moov"), "udta"), "meta"), "ilst");
    const TagLib::MP4::ItemMap read = mp4->hasMP4Tag() ? mp4->tag()->itemMap() : TagLib::MP4::ItemMap();
    int freeform = 0;
    // Freeform items carry their names inside their atoms, so they are only compared by count.
    // Each key that starts with "----:" adds 1.
    for (const auto &item : read)
        freeform += item.first.startsWith("----:");
    QStringList lost;
    int storedFreeform = 0;
    for (const Mp4Atom &atom : items) {
        if (atom.type == "----")
            ++storedFreeform;
        else if (!read.contains(TagLib::String(atom.type.constData(), TagLib::String::Latin1)))
            lost << QCoreApplication::translate("TagCopy", "%1 (unreadable)").arg(QString::fromLatin1(atom.type));
    }
    if (storedFreeform > freeform)
        lost << QCoreApplication::translate("TagCopy", "a freeform item (unreadable)");
    return lost;
}

// What the source holds that TagLib did not read, so it cannot go over.
QStringList Unread(Kind kind, const QString &source, TagLib::File *from, const QString &copy)
{
    // FLAC checks each comment block (type 4) against TagLib's comment, and compares the number of
    // picture blocks (type 6) with TagLib's picture list. A FLAC layout that cannot be read
    // reports nothing.
    switch (kind) {
    case Kind::Flac: {
        auto *flac = static_cast<TagLib::FLAC::File *>(from);
        QFile file(source);
        QVector<Block> blocks;
        if (!file.open(QIODevice::ReadOnly) || FlacBlocks(file, blocks) < 0)
            return {};
        QStringList lost;
        int pictures = 0;
        for (const Block &block : blocks) {
            if (block.id == QByteArray(1, '\x04') && file.seek(block.data))
                lost += UnreadXiph(file.read(block.length), flac->hasXiphComment() ? flac->xiphComment() : nullptr);
            pictures += block.id == QByteArray(1, '\x06');
        }
        if (int(flac->pictureList().size()) < pictures)
            lost << QCoreApplication::translate("TagCopy", "a picture block (unreadable)");
        return lost;
    }
    case Kind::Vorbis:
    case Kind::Opus: {
        QFile file(source);
        QVector<OggPacket> packets;
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The result is ignored: packets completed before a broken page are still searched for the
        // comment.
        ReadOggPackets(file.readAll(), packets, nullptr);
        // Only the first stream's second packet, starting with its magic, is the comment. The
        // magic is cut off before the entries are parsed.
        const QByteArray magic = kind == Kind::Vorbis ? QByteArray("\x03vorbis") : QByteArray("OpusTags");
        for (const OggPacket &packet : packets)
            if (packet.index == 1 && packet.serial == packets.front().serial && packet.bytes.startsWith(magic))
                return UnreadXiph(packet.bytes.mid(magic.size()), dynamic_cast<TagLib::Ogg::XiphComment *>(from->tag()));
        return {};
    }
    case Kind::Wav:
    case Kind::Aiff:
        return OtherChunks(kind, source, copy);
    case Kind::Mp4:
        return UnreadMp4(source, static_cast<TagLib::MP4::File *>(from));
    case Kind::WavPack:
    case Kind::Unknown:
        break;
    }
    return {};
}

// --- Copying --------------------------------------------------------------

void CopyXiph(TagLib::Ogg::XiphComment *from, TagLib::Ogg::XiphComment *to)
{
    // Sets aside the copy's own encoding fields, clears the comment, and puts those fields back.
    // The source's other fields and pictures follow. With no source comment, only the copy's
    // encoding fields remain.
    TagLib::Ogg::FieldListMap own;
    for (const auto &field : to->fieldListMap())
        if (IsEncodingField(FromTagLib(field.first)))
            own.insert(field.first, field.second);
    to->removeAllFields();
    to->removeAllPictures();
    for (const auto &field : own)
        for (const TagLib::String &value : field.second)
            to->addField(field.first, value, false);
    if (!from)
        return;
    for (const auto &field : from->fieldListMap())
        if (!IsEncodingField(FromTagLib(field.first)))
            for (const TagLib::String &value : field.second)
                to->addField(field.first, value, false);
    for (TagLib::FLAC::Picture *picture : from->pictureList())
        to->addPicture(new TagLib::FLAC::Picture(picture->render()));
}

void CopyId3v2(const TagLib::ID3v2::Tag *from, TagLib::ID3v2::Tag *to)
{
    // Pointers, not a FrameList: a copy of the tag's list shares its
    // auto-delete, and would delete every frame again when it goes.
    const TagLib::ID3v2::FrameList &frames = to->frameList();
    // Removes every frame of the copy except its encoding frames, or every frame when the source
    // has no tag. The source's other frames then go on in their 2.4 form, and each one released is
    // owned by the tag it was added to.
    const std::vector<TagLib::ID3v2::Frame *> existing(frames.begin(), frames.end());
    for (TagLib::ID3v2::Frame *frame : existing)
        if (!from || !IsEncodingFrame(frame))
            to->removeFrame(frame);
    if (!from)
        return;
    for (auto &frame : FramesIn24(from))
        if (!IsEncodingFrame(frame.get()))
            to->addFrame(frame.release());
}

void CopyId3v1(TagLib::ID3v1::Tag *from, TagLib::ID3v1::Tag *to)
{
    // ID3v1 has fixed fields only, so each is copied over in turn.
    to->setTitle(from->title());
    to->setArtist(from->artist());
    to->setAlbum(from->album());
    to->setComment(from->comment());
    to->setGenreNumber(from->genreNumber());
    to->setYear(from->year());
    to->setTrack(from->track());
}

void CopyApe(TagLib::APE::Tag *from, TagLib::APE::Tag *to)
{
    // The keys are gathered first and removed afterwards, so the map is not changed while it is
    // walked. The copy's encoding items stay unless the source has no APE tag, in which case all
    // go.
    std::vector<TagLib::String> stale;
    for (const auto &item : to->itemListMap())
        if (!from || !IsEncodingField(FromTagLib(item.second.key())))
            stale.push_back(item.first);
    for (const TagLib::String &key : stale)
        to->removeItem(key);
    if (!from)
        return;
    for (const auto &item : from->itemListMap())
        if (!IsEncodingField(FromTagLib(item.second.key())))
            to->setItem(item.second.key(), item.second);
}

// Puts from's tags on to and saves it; false when TagLib could not save.
bool CopyAndSave(Kind kind, TagLib::File *from, TagLib::File *to)
{
    // Each kind copies every tag format its source can carry. A tag the source lacks is stripped
    // from the copy, so its encoder's tag cannot survive in the source's place.
    switch (kind) {
    case Kind::Flac: {
        auto *source = static_cast<TagLib::FLAC::File *>(from);
        auto *copy = static_cast<TagLib::FLAC::File *>(to);
        // The copy's comment is created when missing; pictures are replaced by fresh ones built
        // from the source's rendered blocks.
        CopyXiph(source->hasXiphComment() ? source->xiphComment() : nullptr, copy->xiphComment(true));
        copy->removePictures();
        for (TagLib::FLAC::Picture *picture : source->pictureList())
            copy->addPicture(new TagLib::FLAC::Picture(picture->render()));
        // ID3 on FLAC is rare and read by few, but it is the source's.
        if (source->hasID3v2Tag())
            CopyId3v2(source->ID3v2Tag(), copy->ID3v2Tag(true));
        else
            copy->strip(TagLib::FLAC::File::ID3v2);
        if (source->hasID3v1Tag())
            CopyId3v1(source->ID3v1Tag(), copy->ID3v1Tag(true));
        else
            copy->strip(TagLib::FLAC::File::ID3v1);
        return copy->save();
    }
    case Kind::Vorbis:
    case Kind::Opus: {
        // A copy whose tag is not a Vorbis comment cannot take one, and fails.
        auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(to->tag());
        if (!xiph)
            return false;
        CopyXiph(dynamic_cast<TagLib::Ogg::XiphComment *>(from->tag()), xiph);
        return to->save();
    }
    case Kind::Mp4: {
        auto *source = static_cast<TagLib::MP4::File *>(from);
        auto *copy = static_cast<TagLib::MP4::File *>(to);
        TagLib::MP4::Tag *tag = copy->tag();
        // A copy with no MP4 tag object fails. Otherwise the copy's non-encoding items are removed
        // and the source's are set, so an item only the copy had is gone.
        if (!tag)
            return false;
        TagLib::StringList stale;
        for (const auto &item : tag->itemMap())
            if (!IsEncodingField(FromTagLib(item.first)))
                stale.append(item.first);
        for (const TagLib::String &key : stale)
            tag->removeItem(key);
        if (source->hasMP4Tag())
            for (const auto &item : source->tag()->itemMap())
                if (!IsEncodingField(FromTagLib(item.first)))
                    tag->setItem(item.first, item.second);
        return copy->save();
    }
    case Kind::Wav: {
        auto *source = static_cast<TagLib::RIFF::WAV::File *>(from);
        auto *copy = static_cast<TagLib::RIFF::WAV::File *>(to);
        CopyId3v2(source->hasID3v2Tag() ? source->ID3v2Tag() : nullptr, copy->ID3v2Tag());
        TagLib::RIFF::Info::Tag *info = copy->InfoTag();
        for (const auto &field : info->fieldListMap())
            if (!IsEncodingField(QString::fromLatin1(Bytes(field.first))))
                info->removeField(field.first);
        if (source->hasInfoTag())
            for (const auto &field : source->InfoTag()->fieldListMap())
                if (!IsEncodingField(QString::fromLatin1(Bytes(field.first))))
                    info->setFieldText(field.first, field.second);
        // Saves both tag kinds, strips any others, and writes ID3v2 as 2.4, matching the form
        // FramesIn24 compares.
        return copy->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4);
    }
    case Kind::Aiff: {
        auto *source = static_cast<TagLib::RIFF::AIFF::File *>(from);
        auto *copy = static_cast<TagLib::RIFF::AIFF::File *>(to);
        CopyId3v2(source->hasID3v2Tag() ? source->tag() : nullptr, copy->tag());
        // AIFF carries only an ID3v2 tag, saved as 2.4.
        return copy->save(TagLib::ID3v2::v4);
    }
    case Kind::WavPack: {
        auto *source = static_cast<TagLib::WavPack::File *>(from);
        auto *copy = static_cast<TagLib::WavPack::File *>(to);
        // The APE tag is created when missing. ID3v1 is copied or stripped, like FLAC's.
        CopyApe(source->hasAPETag() ? source->APETag() : nullptr, copy->APETag(true));
        if (source->hasID3v1Tag())
            CopyId3v1(source->ID3v1Tag(), copy->ID3v1Tag(true));
        else
            copy->strip(TagLib::WavPack::File::ID3v1);
        return copy->save();
    }
    case Kind::Unknown:
        break;
    }
    return false;
}

// A field is lost when the copy lacks it or holds different sorted values. Fields found only in
// the copy, such as its own tags, are not counted.
QStringList Missing(const Fields &source, const Fields &copy)
{
    QStringList lost;
    for (auto field = source.cbegin(); field != source.cend(); ++field)
        if (copy.value(field.key()) != field.value())
            lost << field.key();
    return lost;
}

// Two files without properties count as equal; one without and one with count as different.
// Otherwise length in milliseconds, sample rate and channels must match.
bool SameAudioProperties(TagLib::File *one, TagLib::File *other)
{
    const TagLib::AudioProperties *a = one->audioProperties();
    const TagLib::AudioProperties *b = other->audioProperties();
    if (!a || !b)
        return a == b;
    return a->lengthInMilliseconds() == b->lengthInMilliseconds() && a->sampleRate() == b->sampleRate()
        && a->channels() == b->channels();
}

QString CopyFormatTagsOrFail(const QString &source, const QString &copy)
{
    const Kind kind = KindOf(source);
    if (kind == Kind::Unknown)
        return NotCopied(QCoreApplication::translate("TagCopy", "the source is of no format whose tags can be kept"));
    // Opening first gives a readable error message, where KindOf would only say Unknown.
    QFile readable(copy);
    if (!readable.open(QIODevice::ReadOnly))
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be read (%1)").arg(readable.errorString()));
    readable.close();
    if (KindOf(copy) != kind)
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file is not %1 like its source").arg(KindName(kind)));
    // The copy's digest is taken before anything is written, as the baseline the tagged duplicate
    // must match.
    const QByteArray audio = AudioDigest(kind, copy);
    if (audio.isEmpty())
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file's audio could not be read"));

    Opened from(kind, source, true);
    if (!from.file)
        return NotCopied(QCoreApplication::translate("TagCopy", "the source's tags could not be read"));
    const Fields wanted = FieldsOf(kind, from.file.get());
    // Unread needs the copy as well: WAV and AIFF chunks already in the copy are not reported as
    // lost.
    QStringList lost = Unread(kind, source, from.file.get(), copy);
    {
        // Untagged in, untagged out: nothing to rewrite.
        Opened faded(kind, copy, true);
        if (!faded.file)
            return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be opened"));
        // Nothing is written then, but source fields TagLib could not read are still reported.
        if (wanted.isEmpty() && FieldsOf(kind, faded.file.get()).isEmpty())
            return NotAllCopied(lost);
    }

    // A working file of the program's own kind, so that one left by a killed
    // run is cleared away with the others.
    QString error;
    // The duplicate sits in the copy's folder, so ReplaceFile can rename it over the copy in that
    // same folder.
    const QString workPath = Platform::CreateWorkingFile(QFileInfo(copy).absolutePath(), QStringLiteral(".tags"), &error);
    if (workPath.isEmpty())
        return NotCopied(QCoreApplication::translate("TagCopy", "no working copy beside the faded file (%1)").arg(error));
    // Gone on every way out; once renamed into place there is nothing left to remove.
    struct RemovedAtEnd
    {
        QString path;
        // On the success path the rename has already moved the file away, and this removal finds
        // nothing.
        ~RemovedAtEnd() { QFile::remove(path); }
    } const removeWork{workPath};
    {
        QFile faded(copy);
        QFile work(workPath);
        if (!faded.open(QIODevice::ReadOnly))
            return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be read (%1)").arg(faded.errorString()));
        if (!work.open(QIODevice::WriteOnly))
            return NotCopied(QCoreApplication::translate("TagCopy", "no working copy beside the faded file (%1)").arg(work.errorString()));
        // In the kernel where it can, sharing the blocks where the file system can.
        const qint64 size = faded.size();
        // If the range copy falls short, the duplicate is truncated and rewound before the plain
        // copy. No partial bytes from the first try then remain in it.
        if (Platform::CopyFileRange(faded.handle(), 0, work.handle(), size) != size
            && !(work.resize(0) && work.seek(0) && CopyFileContents(faded, work, error)))
            return NotCopied(QCoreApplication::translate("TagCopy", "no working copy beside the faded file (%1)")
                                 .arg(error.isEmpty() ? work.errorString() : error));
    }
    {
        Opened to(kind, workPath, false);
        // A stream that could only be opened read-only leaves TagLib unable to save, so this
        // counts as failing to open.
        if (!to.file || to.file->readOnly())
            return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be opened"));
        if (!CopyAndSave(kind, from.file.get(), to.file.get()))
            return NotCopied(QCoreApplication::translate("TagCopy", "they could not be written"));
    }

    // What TagLib wrote is read back as any reader would find it.
    {
        Opened tagged(kind, workPath, true);
        Opened faded(kind, copy, true);
        // The source and the duplicate are both closed before this reread. The duplicate's audio
        // must hash as the copy's did, and its length, rate and channels must match the copy's.
        if (!tagged.file || !faded.file || AudioDigest(kind, workPath) != audio
            || !SameAudioProperties(tagged.file.get(), faded.file.get()))
            return NotCopied(QCoreApplication::translate("TagCopy", "writing them would have changed the audio"));
        // Fields written but not read back the same are added to what was lost.
        lost += Missing(wanted, FieldsOf(kind, tagged.file.get()));
    }

    // The working file takes the copy's place in one step, with its permissions.
    QFile tagged(workPath);
    // The duplicate was created with its own permissions; it takes the copy's before it replaces
    // it.
    if (!tagged.setPermissions(QFileInfo(copy).permissions()))
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be replaced (%1)").arg(tagged.errorString()));
    // A non-empty result is the reason the rename failed. The copy then stays as it was, and the
    // duplicate is removed.
    const QString replaced = Platform::ReplaceFile(workPath, copy);
    if (!replaced.isEmpty())
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be replaced (%1)").arg(replaced));
    // Empty when every field went over; otherwise the lost fields, with the tags that did go over
    // already in place.
    return NotAllCopied(lost);
}

} // namespace

// Judged by the file's first bytes alone; no tag is parsed.
bool FormatTagsCover(const QString &path)
{
    return KindOf(path) != Kind::Unknown;
}

// Any std::exception from TagLib or Qt becomes a "tags not copied" reason. Exceptions of other
// types pass on to the caller.
QString CopyFormatTags(const QString &source, const QString &copy)
{
    // A damaged tag can still ask TagLib for more memory than there is; the
    // copy's audio is never at stake here.
    try {
        return CopyFormatTagsOrFail(source, copy);
    } catch (const std::exception &error) {
        return NotCopied(QString::fromLocal8Bit(error.what()));
    }
}
