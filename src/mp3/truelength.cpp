#include "mp3/truelength.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// libmad will not decode a frame unless this many bytes follow it (MAD_BUFFER_GUARD).
constexpr qint64 DecoderGuard = 8;
// Free format tops out at 640 kbit/s for Layer III: under 2,900 bytes a frame.
constexpr qint64 LongestFreeFrame = 8192;

struct Header
{
    quint32 word = 0;
    int version = 0;        // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int layer = 0;          // 1..3
    int bitrateIndex = 0;   // 0: free format
    int rateIndex = 0;
    int rate = 0;
    int kbps = 0;
    int padding = 0;
    bool mono = false;
    bool crc = false;
    int samplesPerFrame = 0;

    bool SameStream(const Header &other) const
    {
        return version == other.version && layer == other.layer && rateIndex == other.rateIndex
            && (bitrateIndex == 0) == (other.bitrateIndex == 0);
    }
    int SlotBytes() const { return layer == 1 ? 4 : 1; }
};

quint32 Word(const uchar *at)
{
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | quint32(at[3]);
}

// The checks libmad makes before it trusts a header.
bool ParseHeader(quint32 word, Header &header)
{
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const int versionBits = (word >> 19) & 3;
    const int layerBits = (word >> 17) & 3;
    const int bitrateIndex = (word >> 12) & 15;
    const int rateIndex = (word >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    static const int kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 II, III
    };
    header.word = word;
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    header.layer = 4 - layerBits;
    header.bitrateIndex = bitrateIndex;
    header.rateIndex = rateIndex;
    header.rate = rates[header.version - 1][rateIndex];
    const int table = header.version == 1 ? header.layer - 1 : (header.layer == 1 ? 3 : 4);
    header.kbps = kbps[table][bitrateIndex];
    header.padding = (word >> 9) & 1;
    header.mono = ((word >> 6) & 3) == 3;
    header.crc = ((word >> 16) & 1) == 0;
    header.samplesPerFrame = header.layer == 1 ? 384
        : (header.layer == 2 || header.version == 1) ? 1152 : 576;
    return true;
}

// Bytes of a frame with a stated bitrate.
qint64 FrameBytes(const Header &header)
{
    const qint64 bits = qint64(header.kbps) * 1000;
    if (header.layer == 1)
        return (12 * bits / header.rate + header.padding) * 4;
    const int bytesPerKbit = (header.layer == 3 && header.version != 1) ? 72 : 144;
    return bytesPerKbit * bits / header.rate + header.padding;
}

bool HasTag(const uchar *at, qint64 available, const char *tag)
{
    return available >= 4 && std::memcmp(at, tag, 4) == 0;
}

// A Xing or Info tag sits right after the side information; a VBRI tag 32
// bytes into the body whatever the stream.
bool IsVbrHeaderFrame(const Header &header, const uchar *frame, qint64 bytes)
{
    if (header.layer != 3)
        return false;
    qint64 sideInfo = header.version == 1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    const qint64 body = 4 + (header.crc ? 2 : 0);
    return HasTag(frame + body + sideInfo, bytes - body - sideInfo, "Xing")
        || HasTag(frame + body + sideInfo, bytes - body - sideInfo, "Info")
        || HasTag(frame + 36, bytes - 36, "VBRI");
}

// Length of an ID3v2 tag starting at 'at'; 0 when there is none.
qint64 Id3v2Bytes(const uchar *at, qint64 available)
{
    if (available < 10 || std::memcmp(at, "ID3", 3) != 0 || at[3] == 0xFF || at[4] == 0xFF)
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (at[i] & 0x80)
            return 0;
        size = (size << 7) | at[i];
    }
    const qint64 footer = (at[5] & 0x10) ? 10 : 0;
    return std::min(available, 10 + size + footer);
}

// Where the audio may end: before an ID3v1 tag and an APEv2 tag at the end.
qint64 EndBeforeTags(const uchar *data, qint64 size)
{
    qint64 end = size;
    if (end >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0)
        end -= 128;
    if (end >= 32 && std::memcmp(data + end - 32, "APETAGEX", 8) == 0) {
        const uchar *footer = data + end - 32;
        const qint64 tagBytes = qint64(footer[12]) | (qint64(footer[13]) << 8)
            | (qint64(footer[14]) << 16) | (qint64(footer[15]) << 24);
        const bool hasHeader = footer[23] & 0x80;
        const qint64 whole = tagBytes + (hasHeader ? 32 : 0);
        if (whole >= 32 && whole <= end)
            end -= whole;
    }
    return end;
}

class Walk
{
public:
    Walk(const uchar *data, qint64 size, QList<Mp3FrameSpan> *spans)
        : m_data(data), m_size(size), m_spans(spans) {}

    Mp3Frames Run();

private:
    // Bytes of the frame at 'at' with this header; 0 when it cannot be known.
    qint64 LengthAt(qint64 at, const Header &header);
    bool HeaderAt(qint64 at, Header &header) const
    {
        return at + 4 <= m_end && ParseHeader(Word(m_data + at), header);
    }
    void Count(qint64 at, const Header &header, qint64 bytes);
    enum class Decoding { Decoded, Lost, Unknown };
    Decoding Reservoir(qint64 at, const Header &header, qint64 bytes);

    const uchar *m_data;
    qint64 m_size;
    qint64 m_end = 0;
    QList<Mp3FrameSpan> *m_spans;
    Mp3Frames m_scan;
    Header m_stream;
    bool m_haveStream = false;
    qint64 m_freeUnpadded = 0; // bytes of an unpadded free-format frame
    int m_firstKbps = 0;
    qint64 m_unplayed = 0;
    qint64 m_reservoir = 0;
    // The reservoir's last bytes that are the stream's own, in the order the
    // encoder wrote them; bytes before them came from before a gap.
    qint64 m_reservoirIntact = 0;
    qint64 m_lastEnd = -1; // just past the frame the reservoir last saw
};

// Layer III's main_data_begin: how far back into earlier frames this frame's
// audio data starts.
int MainDataBegin(const Header &header, const uchar *frame)
{
    const uchar *side = frame + 4 + (header.crc ? 2 : 0);
    return header.version == 1 ? (side[0] << 1) | (side[1] >> 7) : side[0];
}

qint64 Walk::LengthAt(qint64 at, const Header &header)
{
    if (header.bitrateIndex != 0)
        return FrameBytes(header);
    const qint64 padding = header.padding * header.SlotBytes();
    if (m_freeUnpadded > 0)
        return m_freeUnpadded + padding;
    // As libmad does, measure the first free-format frame by the distance to
    // the next header of the same stream and keep that size.
    const quint32 mask = 0xFFFEFC00u;
    const qint64 last = std::min(m_end - 4, at + LongestFreeFrame);
    for (qint64 next = at + 24; next <= last; ++next) {
        if (m_data[next] == 0xFF && (Word(m_data + next) & mask) == (header.word & mask)) {
            Header following;
            if (ParseHeader(Word(m_data + next), following))
                return next - at;
        }
    }
    return 0;
}

// libmad's bit reservoir, byte for byte: a frame whose data starts further
// back than the reservoir holds is not decoded (BADDATAPTR). The reservoir
// keeps only what the frame before promised to the next header it saw, so
// the first frame past a broken header is lost unless its data starts in it.
// A frame that starts within the reservoir but reaches back past a gap reads
// other frames' bytes as its own: whether libmad then fails on its Huffman
// data or plays a frame of garbage depends on the bytes (Unknown).
Walk::Decoding Walk::Reservoir(qint64 at, const Header &header, qint64 bytes)
{
    if (at != m_lastEnd)
        m_reservoirIntact = 0;
    m_lastEnd = at + bytes;
    const qint64 sideInfo = header.version == 1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    const qint64 frameSpace = bytes - 4 - (header.crc ? 2 : 0) - sideInfo;
    if (frameSpace < 0) {
        m_reservoir = 0;
        m_reservoirIntact = 0;
        return Decoding::Lost;
    }
    const qint64 begin = MainDataBegin(header, m_data + at);
    qint64 nextBegin = 0;
    const qint64 next = at + bytes;
    if (next + 6 <= m_size) {
        const quint32 word = Word(m_data + next);
        if ((word & 0xFFE60000u) == 0xFFE20000u) {
            const uchar *side = m_data + next + 4 + ((word & 0x00010000u) ? 0 : 2);
            nextBegin = (word & 0x00080000u) ? (side[0] << 1) | (side[1] >> 7) : side[0];
        }
    }
    if (nextBegin > begin + frameSpace)
        nextBegin = 0;
    const qint64 frameData = begin + frameSpace - nextBegin;
    qint64 used = 0;
    Decoding decoding = Decoding::Decoded;
    if (begin == 0) {
        m_reservoir = 0;
        m_reservoirIntact = 0;
        used = frameData;
    } else if (begin > m_reservoir) {
        decoding = Decoding::Lost;
    } else {
        if (begin > m_reservoirIntact)
            decoding = Decoding::Unknown;
        if (frameData > begin) {
            used = frameData - begin;
            m_reservoir += used;
            m_reservoirIntact += used;
        }
    }
    const qint64 free = frameSpace - used;
    if (free >= nextBegin) {
        m_reservoir = nextBegin;
        m_reservoirIntact = nextBegin;
    } else {
        if (frameData < begin) {
            qint64 extra = begin - frameData;
            if (extra + free > nextBegin)
                extra = nextBegin - free;
            if (extra < m_reservoir)
                m_reservoir = extra;
        } else {
            m_reservoir = 0;
        }
        m_reservoirIntact = std::min(m_reservoirIntact, m_reservoir) + free;
        m_reservoir += free;
    }
    return decoding;
}

void Walk::Count(qint64 at, const Header &header, qint64 bytes)
{
    if (header.layer == 3) {
        const Decoding decoding = Reservoir(at, header, bytes);
        if (decoding == Decoding::Lost)
            ++m_unplayed;
        else if (decoding == Decoding::Unknown)
            ++m_scan.uncertainFrames;
    }
    if (!m_haveStream) {
        m_haveStream = true;
        m_stream = header;
        m_scan.rate = header.rate;
        m_scan.channels = header.mono ? 1 : 2;
        m_scan.samplesPerFrame = header.samplesPerFrame;
        m_scan.freeFormat = header.bitrateIndex == 0;
        if (m_scan.freeFormat)
            m_freeUnpadded = bytes - header.padding * header.SlotBytes();
    }
    const bool headerFrame = m_scan.frames == 0 && IsVbrHeaderFrame(header, m_data + at, bytes);
    if (headerFrame) {
        m_scan.vbrHeader = true;
    } else {
        if (m_firstKbps == 0)
            m_firstKbps = header.kbps;
        else if (header.kbps != m_firstKbps)
            m_scan.vbr = true;
        m_scan.audioBytes += bytes;
        m_scan.largestFrameBytes = std::max(m_scan.largestFrameBytes, int(bytes));
    }
    if (m_spans)
        m_spans->append({at, int(bytes)});
    m_scan.audioEnd = at + bytes;
    ++m_scan.frames;
}

Mp3Frames Walk::Run()
{
    qint64 at = 0;
    while (const qint64 tag = Id3v2Bytes(m_data + at, m_size - at))
        at += tag;
    m_end = EndBeforeTags(m_data, m_size);

    bool synced = false;
    while (at + 4 <= m_end) {
        Header header;
        if (synced) {
            // Inside a chain of frames every valid header is believed.
            if (HeaderAt(at, header) && (!m_haveStream || header.SameStream(m_stream))) {
                const qint64 bytes = LengthAt(at, header);
                if (bytes > 0 && at + bytes <= m_end) {
                    Count(at, header, bytes);
                    at += bytes;
                    continue;
                }
            }
            // libmad takes a valid header of another rate as one frame of its
            // own length and loses sync only after it. Whether that garbage
            // decodes depends on its body; it is not counted, since a stop
            // a frame early costs a frame of garbage while one a frame late
            // makes SoX pad the copy with silence.
            if (HeaderAt(at, header) && header.bitrateIndex != 0 && header.layer == m_stream.layer) {
                const qint64 bytes = FrameBytes(header);
                if (at + bytes <= m_end) {
                    if (header.layer == 3) {
                        Reservoir(at, header, bytes);
                        // Its bytes sit where the stream's frame put them, not
                        // where the next frame looks for them.
                        m_reservoirIntact = 0;
                    }
                    ++m_scan.uncertainFrames;
                    m_scan.junkBytes += bytes;
                    at += bytes;
                }
            }
            synced = false;
        }
        // Lost: a tag, or a header that the next frame's header confirms.
        if (const qint64 tag = Id3v2Bytes(m_data + at, m_end - at)) {
            at += tag;
            continue;
        }
        if (m_data[at] == 0xFF && HeaderAt(at, header)) {
            const qint64 bytes = LengthAt(at, header);
            Header next;
            if (bytes > 0 && HeaderAt(at + bytes, next) && next.SameStream(header)) {
                if (!m_haveStream || header.SameStream(m_stream)) {
                    synced = true;
                    continue;
                }
                // Two frames of another rate or layer in a row: a second
                // stream, which one stop position in samples cannot describe.
                m_scan.ok = false;
                return m_scan;
            }
        }
        if (m_haveStream)
            ++m_scan.junkBytes;
        ++at;
    }
    if (m_scan.frames == 0)
        return m_scan;
    m_scan.junkBytes += m_end - std::max(at, m_scan.audioEnd);

    // SoX decodes with libmad, which decodes a frame only when at least 8 bytes
    // (MAD_BUFFER_GUARD) follow it: a file that ends right after its last frame
    // loses that frame. Measured with SoX 14.4.2 on files with and without tags.
    const bool lastFrameLost = m_size - m_scan.audioEnd < DecoderGuard;
    const qint64 played = m_scan.frames - m_unplayed - (lastFrameLost ? 1 : 0);
    m_scan.decodedSamples = std::max<qint64>(0, played) * m_scan.samplesPerFrame;
    m_scan.ok = true;
    return m_scan;
}

} // namespace

int Mp3Frames::AverageKbps() const
{
    const qint64 audioFrames = frames - (vbrHeader ? 1 : 0);
    if (!ok || audioFrames <= 0 || rate <= 0 || samplesPerFrame <= 0)
        return 0;
    const double seconds = static_cast<double>(audioFrames) * samplesPerFrame / rate;
    return static_cast<int>(std::lround(audioBytes * 8.0 / seconds / 1000.0));
}

bool Mp3Frames::Damaged() const
{
    return ok && junkBytes > largestFrameBytes;
}

double Mp3Frames::JunkSeconds() const
{
    const int kbps = AverageKbps();
    return kbps > 0 ? junkBytes * 8.0 / (kbps * 1000.0) : 0.0;
}

Mp3Frames ScanMp3Frames(const QString &path, QList<Mp3FrameSpan> *spans)
{
    if (spans)
        spans->clear();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return Mp3Frames();
    const qint64 size = file.size();
    if (size < 4)
        return Mp3Frames();
    // Mapped, so a long song is not copied into memory; read when mapping fails.
    QByteArray copy;
    const uchar *data = file.map(0, size);
    if (!data) {
        copy = file.readAll();
        if (copy.size() != size)
            return Mp3Frames();
        data = reinterpret_cast<const uchar *>(copy.constData());
    }
    Mp3Frames scan = Walk(data, size, spans).Run();
    if (!scan.ok && spans)
        spans->clear();
    return scan;
}

QString DamageWarning(const Mp3Frames &frames)
{
    if (!frames.Damaged())
        return QString();
    // At least 0.1: a damage worth more than a frame is never "0.0 s".
    const double seconds = std::max(0.1, std::round(frames.JunkSeconds() * 10.0) / 10.0);
    return QStringLiteral("%1 s of the file is not audio (cut short or damaged); faded at the end of the audio")
        .arg(QString::number(seconds, 'f', 1));
}
