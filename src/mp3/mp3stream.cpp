#include "mp3/mp3stream.h"

#include "mp3/sideinfo.h"

#include "core/canceller.h"
#include "core/pathhelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// libmad will not decode a frame unless this many bytes follow it (MAD_BUFFER_GUARD).
constexpr qint64 DecoderGuard = 8;
// Free format tops out at 640 kbit/s for Layer III: under 2,900 bytes a frame.
constexpr qint64 LongestFreeFrame = 8192;
// Frames in a row, of one stream, that a new stream must begin with before
// the walk follows it: decoders sync the same way (ffmpeg wants three), so
// junk that holds a header or two of another rate never counts as audio.
constexpr int ChainFrames = 3;
// How often the walk says how far it got.
constexpr qint64 PassedStep = 4 << 20;
// A file is read through a window of this size: a buffer read again and
// again stays in the processor's cache, and a long song never sits in memory.
constexpr qint64 WindowBytes = 512 << 10;

class Walk
{
public:
    Walk(Mp3Bytes &bytes, const std::function<void(qint64)> &passed, bool musicCrcs)
        : m_bytes(bytes), m_size(bytes.Size()), m_passed(passed), m_musicCrcs(musicCrcs) {}

    Mp3Stream Run();

private:
    // header holds its word's parse, or is blank (word 0) until one succeeds.
    bool HeaderAt(qint64 at, Mp3Header &header)
    {
        if (at < 0 || at + 4 > m_end)
            return false;
        const quint32 word = ReadBe32(Near(at, 4));
        // Along a chain most headers repeat the last one word for word.
        if (word == header.word && word != 0)
            return true;
        return ParseMp3Header(word, header);
    }
    // The bytes at..at + bytes, which the file held when it was opened. After
    // a failed read they are zeros, and the walk stops at its next step.
    const uchar *Near(qint64 at, qint64 bytes)
    {
        if (const uchar *data = m_bytes.Held(at, bytes))
            return data;
        return Fetch(at, bytes);
    }
    const uchar *Fetch(qint64 at, qint64 bytes);
    // Bytes of the frame at 'at' with this header; 0 when it cannot be known.
    qint64 LengthAt(qint64 at, const Mp3Header &header);
    // A frame of header at 'at' is followed by one of the same stream, or ends the audio.
    bool Confirmed(qint64 at, const Mp3Header &header, qint64 bytes);
    // The same, by ChainFrames frames of the stream; a chain that the audio's end cuts off counts.
    bool Chained(qint64 at, const Mp3Header &header, qint64 bytes);
    // Both run once a frame: inlined, a call's register saves and argument
    // passing no longer cost as much as the work.
    Q_ALWAYS_INLINE void Count(qint64 at, const Mp3Header &header, qint64 bytes, bool cutShort = false);
    enum class Decoding { Decoded, Lost, Unknown };
    Q_ALWAYS_INLINE Decoding Reservoir(qint64 at, const Mp3Header &header, qint64 bytes);
    Q_ALWAYS_INLINE void AddFrame(const Mp3Frame &frame);
    bool SkipTag(qint64 &at);
    void FindFramesInTag();
    void Passed(qint64 at);

    Mp3Bytes &m_bytes;
    qint64 m_size;
    const std::function<void(qint64)> &m_passed;
    QByteArray m_zeros;
    bool m_failed = false;
    qint64 m_nextPassed = PassedStep;
    qint64 m_end = 0;
    Mp3Stream m_scan;
    // m_scan.frames is sized ahead in blocks and cut to this at the end: a
    // call to append for each frame cost more than the frame's other bookkeeping.
    qint64 m_frameCount = 0;
    Mp3Frame *m_frameData = nullptr;
    Mp3Header m_stream;      // the stream the chain follows now
    Mp3Header m_last;        // of the last counted frame
    bool m_haveStream = false;
    qint64 m_freeUnpadded = 0; // bytes of an unpadded free-format frame
    int m_firstKbps = 0;
    double m_seconds = 0;    // of the frames counted so far
    // A frame's seconds for the last header kind (bits 20..10) seen: the
    // same division every frame gives the same double.
    quint32 m_secondsKind = ~0u;
    double m_frameSeconds = 0;
    qint64 m_reservoir = 0;
    // The reservoir's last bytes that are the stream's own, in the order the
    // encoder wrote them; bytes before them came from before a gap.
    qint64 m_reservoirIntact = 0;
    qint64 m_lastEnd = -1;   // just past the frame the reservoir last saw
    qint64 m_lastComplete = -1; // end of the last complete frame
    bool m_musicCrcs = false;
    quint16 m_musicCrc = 0;
    qint64 m_musicCrcTo = -1;   // where m_musicCrc has got to
};

const uchar *Walk::Fetch(qint64 at, qint64 bytes)
{
    if (const uchar *data = m_bytes.At(at, bytes))
        return data;
    m_failed = true;
    if (m_zeros.size() < bytes)
        m_zeros.fill('\0', bytes);
    return reinterpret_cast<const uchar *>(m_zeros.constData());
}

void Walk::Passed(qint64 at)
{
    if (m_passed && at >= m_nextPassed) {
        m_passed(at);
        m_nextPassed = at + PassedStep;
    }
}

qint64 Walk::LengthAt(qint64 at, const Mp3Header &header)
{
    if (!header.FreeFormat())
        return header.StatedBytes();
    const qint64 padding = header.padding * header.SlotBytes();
    if (m_freeUnpadded > 0 && m_haveStream && header.SameStream(m_stream))
        return m_freeUnpadded + padding;
    // As libmad does, measure the first free-format frame by the distance to
    // the next header of the same stream and keep that size.
    const quint32 mask = 0xFFFEFC00u;
    const qint64 last = std::min(m_end - 4, at + LongestFreeFrame);
    if (last < at + 24)
        return 0;
    const uchar *data = Near(at, last + 4 - at);
    for (qint64 next = at + 24; next <= last; ++next) {
        const uchar *word = data + (next - at);
        if (word[0] == 0xFF && (ReadBe32(word) & mask) == (header.word & mask)) {
            Mp3Header following;
            if (ParseMp3Header(ReadBe32(word), following))
                return next - at;
        }
    }
    return 0;
}

bool Walk::Confirmed(qint64 at, const Mp3Header &header, qint64 bytes)
{
    if (bytes <= 0 || at + bytes > m_end)
        return false;
    if (at + bytes == m_end)
        return true;
    Mp3Header next;
    return HeaderAt(at + bytes, next) && next.SameStream(header);
}

bool Walk::Chained(qint64 at, const Mp3Header &header, qint64 bytes)
{
    const qint64 unpadded = bytes - header.padding * header.SlotBytes();
    qint64 next = at + bytes;
    for (int found = 1; found < ChainFrames; ++found) {
        if (bytes <= 0 || next > m_end)
            return false;
        if (next == m_end)
            return true;
        Mp3Header following;
        if (!HeaderAt(next, following) || !following.SameStream(header))
            return false;
        bytes = following.FreeFormat() ? unpadded + following.padding * following.SlotBytes()
                                       : following.StatedBytes();
        next += bytes;
    }
    return true;
}

// libmad's bit reservoir, byte for byte: a frame whose data starts further
// back than the reservoir holds is not decoded (BADDATAPTR). The reservoir
// keeps only what the frame before promised to the next header it saw, so
// the first frame past a broken header is lost unless its data starts in it.
// A frame that starts within the reservoir but reaches back past a gap reads
// other frames' bytes as its own: whether libmad then fails on its Huffman
// data or plays a frame of garbage depends on the bytes (Unknown).
Walk::Decoding Walk::Reservoir(qint64 at, const Mp3Header &header, qint64 bytes)
{
    if (at != m_lastEnd)
        m_reservoirIntact = 0;
    m_lastEnd = at + bytes;
    const qint64 frameSpace = bytes - header.FixedBytes();
    if (frameSpace < 0) {
        m_reservoir = 0;
        m_reservoirIntact = 0;
        return Decoding::Lost;
    }
    const qint64 begin = SideInfo::MainDataBegin(Near(at, header.FixedBytes()), header);
    qint64 nextBegin = 0;
    const qint64 next = at + bytes;
    // libmad peeks at whatever Layer III header comes next, valid or not, for
    // the bytes that frame will take from the reservoir. Only the bytes the
    // file holds: a header close to the end has no side information.
    if (next + 4 <= m_size) {
        const uchar *peek = Near(next, std::min<qint64>(8, m_size - next));
        const quint32 word = ReadBe32(peek);
        const qint64 side = next + 4 + ((word & 0x00010000u) ? 0 : 2);
        if ((word & 0xFFE60000u) == 0xFFE20000u && side + 2 <= m_size) {
            const uchar *at = peek + (side - next);
            nextBegin = (word & 0x00080000u) ? (at[0] << 1) | (at[1] >> 7) : at[0];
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

void Walk::Count(qint64 at, const Mp3Header &header, qint64 bytes, bool cutShort)
{
    bool lost = false;
    if (!cutShort && header.layer == 3) {
        const Decoding decoding = Reservoir(at, header, bytes);
        lost = decoding == Decoding::Lost;
        if (lost)
            ++m_scan.reservoirLost;
        else if (decoding == Decoding::Unknown)
            ++m_scan.uncertainFrames;
    }
    if (!m_haveStream) {
        m_haveStream = true;
        m_stream = header;
        m_scan.first = header;
        m_scan.freeFormat = header.FreeFormat();
        if (m_scan.freeFormat)
            m_freeUnpadded = bytes - header.padding * header.SlotBytes();
    } else if (!header.SameSound(m_last)) {
        m_scan.changes.append({m_frameCount, m_last, header, m_seconds});
    }
    if (!header.SameStream(m_stream)) {
        m_stream = header;
        m_freeUnpadded = header.FreeFormat() ? bytes - header.padding * header.SlotBytes() : 0;
    }
    m_last = header;

    bool headerFrame = false;
    if (m_frameCount == 0) {
        if (!cutShort) {
            headerFrame = ReadVbrHeader(Near(at, bytes), bytes, header, m_scan.vbr);
            m_scan.vbrHeaderFrame = headerFrame;
        }
        // Room for the whole song at once, so that a long one is not copied
        // over and over as the list grows: the count its VBR header states
        // when that fits the file, else the size over this frame's, but not
        // so many that a small first frame reserves several times the memory.
        const qint64 left = m_end - at;
        qint64 expected = left / std::max<qint64>(bytes, 200) + 1;
        if (headerFrame && m_scan.vbr.frames > 0 && m_scan.vbr.frames <= left / 24)
            expected = m_scan.vbr.frames + 1;
        m_scan.frames.reserve(expected);
    }
    if (!headerFrame) {
        if (m_firstKbps == 0)
            m_firstKbps = header.kbps;
        else if (header.kbps != m_firstKbps)
            m_scan.bitrateChanges = true;
        m_scan.audioBytes += bytes;
        m_scan.largestFrameBytes = std::max(m_scan.largestFrameBytes, int(bytes));
    }
    quint16 musicCrc = 0;
    if (m_musicCrcs && m_scan.vbr.lame && !headerFrame && !cutShort) {
        // The bytes were just walked, so they are still in the window.
        if (m_musicCrcTo < 0)
            m_musicCrcTo = at;
        while (m_musicCrcTo < at + bytes) {
            const qint64 piece = std::min<qint64>(WindowBytes / 2, at + bytes - m_musicCrcTo);
            m_musicCrc = LameCrc(Near(m_musicCrcTo, piece), piece, m_musicCrc);
            m_musicCrcTo += piece;
        }
        musicCrc = m_musicCrc;
    }
    AddFrame({at, header.word, int(bytes), cutShort, lost, musicCrc});
    if (!cutShort)
        m_lastComplete = at + bytes;
    const quint32 kind = (header.word >> 10) & 0x7FF;
    if (kind != m_secondsKind) {
        m_secondsKind = kind;
        m_frameSeconds = double(header.samplesPerFrame) / header.rate;
    }
    m_seconds += m_frameSeconds;
    Passed(at);
}

void Walk::AddFrame(const Mp3Frame &frame)
{
    if (m_frameCount == m_scan.frames.size()) {
        // Within the room reserved for the song, so that the last block
        // never moves the whole list to a larger one.
        constexpr qint64 Block = 1024;
        const qint64 room = m_scan.frames.capacity();
        m_scan.frames.resize(m_frameCount < room ? std::min(room, m_frameCount + Block) : m_frameCount + Block);
        m_frameData = m_scan.frames.data();
    }
    m_frameData[m_frameCount++] = frame;
}

bool Walk::SkipTag(qint64 &at)
{
    Mp3TagKind kind = Mp3TagKind::Id3v2;
    qint64 bytes = Mp3TagBytesAt(m_bytes, m_end, at, &kind);
    // An ID3v1 tag left between two joined files is one when something readable follows it.
    if (bytes == 0 && at + 128 + 4 <= m_end && std::memcmp(Near(at, 3), "TAG", 3) == 0) {
        Mp3Header next;
        if (HeaderAt(at + 128, next) || Mp3TagBytesAt(m_bytes, m_end, at + 128) > 0) {
            kind = Mp3TagKind::Id3v1;
            bytes = 128;
        }
    }
    if (bytes <= 0)
        return false;
    m_scan.tags.append({kind, at, bytes});
    at += bytes;
    return true;
}

void Walk::FindFramesInTag()
{
    if (m_scan.frames.isEmpty() || m_scan.tags.isEmpty())
        return;
    const Mp3TagRegion &tag = m_scan.tags.front();
    const qint64 target = m_scan.frames.front().offset;
    if (tag.kind != Mp3TagKind::Id3v2 || tag.offset != 0 || target == tag.bytes
        || tag.bytes >= target)
        return;
    // A frame on a chain that fell short is no start either: each is walked once.
    std::unordered_set<qint64> fellShort;
    for (qint64 at = tag.offset + 10; at + 4 <= tag.bytes; ++at) {
        Mp3Header header;
        if (*Near(at, 1) != 0xFF || fellShort.count(at) || !HeaderAt(at, header)
            || !header.SameStream(m_scan.first))
            continue;
        std::vector<qint64> chain;
        qint64 next = at;
        double seconds = 0;
        while (next < target && !fellShort.count(next) && HeaderAt(next, header)
               && header.SameStream(m_scan.first)) {
            const qint64 bytes = LengthAt(next, header);
            if (bytes <= 0)
                break;
            chain.push_back(next);
            next += bytes;
            seconds += double(header.samplesPerFrame) / header.rate;
        }
        if (next == target && chain.size() >= size_t(ChainFrames)) {
            m_scan.framesInTag = qint64(chain.size());
            m_scan.secondsInTag = seconds;
            return;
        }
        fellShort.insert(chain.begin(), chain.end());
    }
}

Mp3Stream Walk::Run()
{
    qint64 at = 0;
    m_end = m_size;
    while (at < m_size && SkipTag(at)) {
    }
    m_scan.audioBegin = at;
    m_end = Mp3AudioEnd(m_bytes, at, m_size, &m_scan.tags);
    m_scan.audioEnd = m_end;

    bool synced = false;
    // Outside the loop, so that a header like the last frame's is not parsed again.
    Mp3Header header;
    while (at + 4 <= m_end && !m_failed && !m_bytes.Failed()) {
        if (synced) {
            // Inside a chain of frames every valid header of the stream is believed.
            if (HeaderAt(at, header)) {
                const qint64 bytes = LengthAt(at, header);
                if (header.SameStream(m_stream) || Chained(at, header, bytes)) {
                    if (bytes > 0 && at + bytes <= m_end) {
                        Count(at, header, bytes);
                        at += bytes;
                        continue;
                    }
                    // The file ends inside this frame: what it holds is the
                    // song's last frame, cut short.
                    if (bytes > 0 && header.SameStream(m_stream)) {
                        Count(at, header, m_end - at, true);
                        at = m_end;
                        break;
                    }
                }
                // libmad takes a lone valid header of another rate as one frame
                // of its own length and loses sync only after it. Whether that
                // garbage decodes depends on its body; it is not counted, since
                // a stop a frame early costs a frame of garbage while one a
                // frame late makes SoX pad the copy with silence.
                if (!header.FreeFormat() && header.layer == m_stream.layer) {
                    const qint64 garbage = header.StatedBytes();
                    if (at + garbage <= m_end) {
                        if (header.layer == 3) {
                            Reservoir(at, header, garbage);
                            // Its bytes sit where the stream's frame put them, not
                            // where the next frame looks for them.
                            m_reservoirIntact = 0;
                        }
                        ++m_scan.uncertainFrames;
                        m_scan.junkBytes += garbage;
                        at += garbage;
                    }
                }
            }
            synced = false;
        }
        // Lost: a tag, or a header that the next frame's header confirms.
        if (SkipTag(at))
            continue;
        if (*Near(at, 1) == 0xFF && HeaderAt(at, header)) {
            const qint64 bytes = LengthAt(at, header);
            // Back in the stream after damage, one header to confirm is
            // enough; a new stream (the first, or another rate) needs a chain.
            const bool known = m_haveStream && header.SameStream(m_stream);
            if (bytes > 0 && at + bytes < m_end
                && (known ? Confirmed(at, header, bytes) : Chained(at, header, bytes))) {
                synced = true;
                // A new stream after junk or a tag: the walk follows it from here.
                if (!m_haveStream || !header.SameStream(m_stream)) {
                    if (m_haveStream)
                        m_freeUnpadded = 0;
                    m_stream = header;
                }
                continue;
            }
        }
        if (m_haveStream) {
            ++m_scan.junkBytes;
        } else {
            ++m_scan.leadingJunk;
            // libmad wants no more than a sync word where the frame ends.
            if (!m_scan.leadingHeader && HeaderAt(at, header) && !header.FreeFormat()) {
                const qint64 next = at + header.StatedBytes();
                const uchar *sync = next + 2 <= m_end ? Near(next, 2) : nullptr;
                if (sync && sync[0] == 0xFF && (sync[1] & 0xE0) == 0xE0) {
                    m_scan.leadingHeader = true;
                    m_scan.leadingHeaderOf = header;
                }
            }
        }
        ++at;
        Passed(at);
    }
    m_scan.frames.resize(m_frameCount);
    // A read that came up short: what was walked is no longer the file.
    if (m_failed || !m_bytes.Error().isEmpty()) {
        Mp3Stream failed;
        failed.error = m_bytes.Error().isEmpty() ? QCoreApplication::translate("Mp3Stream", "the file could not be read")
                                                  : m_bytes.Error();
        return failed;
    }
    if (m_scan.frames.isEmpty())
        return m_scan;
    if (m_scan.leadingHeader && m_scan.leadingHeaderOf.SameSound(m_scan.first))
        m_scan.leadingHeader = false;
    const Mp3Frame &last = m_scan.frames.back();
    m_scan.junkBytes += std::max<qint64>(0, m_end - std::max(at, last.offset + last.bytes));
    // SoX decodes with libmad, which decodes a frame only when at least 8 bytes
    // (MAD_BUFFER_GUARD) follow it: a file that ends right after its last frame
    // loses that frame. Measured with SoX 14.4.2 on files with and without tags.
    m_scan.lastFrameGuardLost = m_lastComplete >= 0 && m_size - m_lastComplete < DecoderGuard;
    FindFramesInTag();
    m_scan.ok = true;
    return m_scan;
}

} // namespace

QString Mp3Stream::ChangeText() const
{
    if (changes.isEmpty())
        return QString();
    const Mp3FormatChange &change = changes.front();
    return QCoreApplication::translate("Mp3Stream", "the stream changes from %1 to %2 at %3 s")
        .arg(change.from.SoundText(), change.to.SoundText(),
             QLocale::c().toString(change.seconds, 'f', 1));
}

QString Mp3Stream::LeadingHeaderText() const
{
    if (!leadingHeader)
        return QString();
    return QCoreApplication::translate("Mp3Stream", "junk before the audio holds a frame header of %1").arg(leadingHeaderOf.SoundText());
}

QString Mp3Stream::AudioInTagText() const
{
    if (framesInTag <= 0)
        return QString();
    return QCoreApplication::translate("Mp3Stream", "the ID3v2 tag's stated size takes in %1 s of audio, which "
                                                    "players skip as well; the copy leaves it out")
        .arg(QLocale::c().toString(std::max(0.1, secondsInTag), 'f', 1));
}

Mp3Stream ReadMp3Stream(const uchar *data, qint64 size, const std::function<void(qint64)> &passed)
{
    Mp3Memory bytes(data, size);
    return ReadMp3Stream(bytes, passed);
}

Mp3Stream ReadMp3Stream(Mp3Bytes &bytes, const std::function<void(qint64)> &passed, bool musicCrcs)
{
    if (bytes.Size() < 4)
        return Mp3Stream();
    return Walk(bytes, passed, musicCrcs).Run();
}

Mp3Source::Mp3Source(const QString &path)
{
    const QFileInfo info(path);
    // Opening a named pipe would wait for a writer.
    if (info.exists() && !info.isFile()) {
        m_error = CannotOpenReason(QFile(path));
        return;
    }
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: the window is the only buffer, and every read reaches the file.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_error = CannotOpenReason(*file);
        return;
    }
    m_size = file->size();
    m_file = std::move(file);
    m_open = true;
}

Mp3Source::~Mp3Source() = default;

const uchar *Mp3Source::At(qint64 at, qint64 bytes)
{
    if (!m_file || at < 0 || bytes < 0 || at + bytes > m_size)
        return nullptr;
    if (at < m_windowAt || at + bytes > m_windowEnd) {
        if (m_stop && m_stop->IsCancelled()) {
            m_error = QStringLiteral("stopped");
            return nullptr;
        }
        // A look just before the window (a tag's footer read backwards) gets
        // the window that ends with it; any other, the one that starts there.
        const qint64 length = std::min(std::max(WindowBytes, bytes), m_size);
        const qint64 start = at < m_windowAt && at + bytes > m_windowAt - length
            ? std::max<qint64>(0, at + bytes - length)
            : std::min(at, m_size - length);
        m_held = nullptr;
        m_heldAt = m_heldEnd = 0;
        m_window.resize(length);
        m_windowAt = start;
        m_windowEnd = start;
        qint64 got = 0;
        qint64 read = m_file->seek(start) ? 1 : -1;
        while (read > 0 && got < length) {
            read = m_file->read(m_window.data() + got, length - got);
            got += std::max<qint64>(0, read);
        }
        if (got < length) {
            // Another program rewrote or truncated the file after it was opened.
            m_error = read < 0 ? m_file->errorString()
                               : QCoreApplication::translate("Mp3Stream", "the file was cut short while it was read (%1 of its %2 bytes are left)")
                                     .arg(start + got)
                                     .arg(m_size);
            return nullptr;
        }
        m_windowEnd = start + got;
        m_held = reinterpret_cast<const uchar *>(m_window.constData());
        m_heldAt = m_windowAt;
        m_heldEnd = m_windowEnd;
    }
    return reinterpret_cast<const uchar *>(m_window.constData()) + (at - m_windowAt);
}

Mp3Stream Mp3Source::Read(bool musicCrcs)
{
    if (!m_open)
        return Mp3Stream();
    return ReadMp3Stream(*this, {}, musicCrcs);
}
