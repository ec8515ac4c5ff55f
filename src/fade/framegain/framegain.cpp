#include "fade/framegain/framegain.h"

#include "core/fadecurve.h"

#include "core/fadestyles.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int GranuleSamples = 576;
// Decoders put out a granule's audio this many samples after the granule starts
// (the hybrid filter bank's delay); LAME's encoder delay comes on top.
constexpr int DecoderDelay = 529;
constexpr qint64 WriteChunk = 8 << 20;

QString ReencodeHint()
{
    return QStringLiteral("; fade it with re-encoding");
}

struct FrameHeader
{
    int versionBits = 0;    // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = 0;          // 1..3
    bool crc = false;
    int bitrateIndex = 0;
    int rate = 0;
    bool mono = false;
    int length = 0;         // bytes, 0 for free format
    int samples = 0;        // per channel

    bool Mpeg1() const { return versionBits == 3; }
    int Granules() const { return Mpeg1() ? 2 : 1; }
    int Channels() const { return mono ? 1 : 2; }
    int SideInfoBytes() const { return Mpeg1() ? (mono ? 17 : 32) : (mono ? 9 : 17); }
    int SideInfoStart() const { return 4 + (crc ? 2 : 0); }
    // Bits before the first granule's fields: main_data_begin, private bits, scfsi.
    int SideInfoLeadBits() const { return Mpeg1() ? (mono ? 18 : 20) : (mono ? 9 : 10); }
    int GranuleBits() const { return Mpeg1() ? 59 : 63; }
};

// The bits that stay the same in every frame of one stream: sync, version, layer, rate.
constexpr quint32 StreamKeyMask = 0xFFFE0C00;

quint32 ReadBe32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 ReadLe32(const uchar *p)
{
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

bool ParseHeader(quint32 h, FrameHeader &out)
{
    if ((h & 0xFFE00000) != 0xFFE00000)
        return false;
    const int versionBits = (h >> 19) & 3;
    const int layerBits = (h >> 17) & 3;
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};
    out.versionBits = versionBits;
    out.layer = 4 - layerBits;
    out.crc = ((h >> 16) & 1) == 0;
    out.bitrateIndex = bitrateIndex;
    out.rate = rates[rateIndex] >> (versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2);
    out.mono = ((h >> 6) & 3) == 3;
    const bool padding = (h >> 9) & 1;
    const int bitrate = kbps[versionBits == 3 ? 0 : 1][out.layer - 1][bitrateIndex] * 1000;
    if (out.layer == 1) {
        out.samples = 384;
        out.length = bitrate ? (12 * bitrate / out.rate + padding) * 4 : 0;
    } else {
        const bool lsfLayer3 = out.layer == 3 && versionBits != 3;
        out.samples = lsfLayer3 ? 576 : 1152;
        out.length = bitrate ? (lsfLayer3 ? 72 : 144) * bitrate / out.rate + padding : 0;
    }
    return true;
}

// CRC-16 of MPEG audio frames: polynomial 0x8005, most significant bit first.
quint16 MpegCrc(const uchar *data, int size, quint16 crc)
{
    for (int i = 0; i < size; ++i) {
        crc ^= quint16(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
    }
    return crc;
}

// CRC-16 of the LAME tag's fields: polynomial 0x8005 reflected, starting at 0.
struct LameCrcTable
{
    quint16 entries[256];
    LameCrcTable()
    {
        for (int i = 0; i < 256; ++i) {
            quint16 crc = quint16(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
            entries[i] = crc;
        }
    }
};

quint16 LameCrc(const uchar *data, qint64 size)
{
    static const LameCrcTable table;
    quint16 crc = 0;
    for (qint64 i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table.entries[(crc ^ data[i]) & 0xFF]);
    return crc;
}

int ReadBits(const uchar *data, int bit, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = (value << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
    return value;
}

void WriteBits(uchar *data, int bit, int count, int value)
{
    for (int i = count - 1; i >= 0; --i, ++bit) {
        const uchar mask = uchar(0x80 >> (bit & 7));
        if ((value >> i) & 1)
            data[bit >> 3] |= mask;
        else
            data[bit >> 3] &= uchar(~mask);
    }
}

QString OpenFailure(const QFile &file)
{
    if (!QFileInfo::exists(file.fileName()))
        return QStringLiteral("file not found");
    if (QFileInfo(file.fileName()).isDir())
        return QStringLiteral("is a folder, not a file");
    if (file.error() == QFileDevice::PermissionsError)
        return QStringLiteral("permission denied");
    return file.errorString();
}

// Where the audio frames may be: after ID3v2 tags, before an APE tag and ID3v1.
void FindAudioRegion(const uchar *data, qint64 size, qint64 &begin, qint64 &end)
{
    begin = 0;
    while (begin + 10 <= size && std::memcmp(data + begin, "ID3", 3) == 0) {
        const uchar *s = data + begin + 6;
        if ((s[0] | s[1] | s[2] | s[3]) & 0x80)
            break;
        const qint64 body = (qint64(s[0]) << 21) | (qint64(s[1]) << 14) | (qint64(s[2]) << 7) | s[3];
        const bool footer = data[begin + 5] & 0x10;
        begin += 10 + body + (footer ? 10 : 0);
    }
    begin = std::min(begin, size);
    end = size;
    if (end - begin >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0)
        end -= 128;
    if (end - begin >= 32 && std::memcmp(data + end - 32, "APETAGEX", 8) == 0) {
        const qint64 tagSize = ReadLe32(data + end - 32 + 12);
        const bool hasHeader = ReadLe32(data + end - 32 + 20) & 0x80000000u;
        const qint64 whole = tagSize + (hasHeader ? 32 : 0);
        if (tagSize >= 32 && whole <= end - begin)
            end -= whole;
    }
}

struct Frame
{
    qint64 offset;
    quint32 header;
    int length;
};

struct LameTag
{
    bool present = false;
    int startPad = 0;
    int endPad = 0;
    qint64 xingFrames = -1;
    qint64 tagOffset = 0;   // of the LAME extension in the file
};

// A Xing or Info tag follows the side information, a VBRI tag sits 32 bytes
// into the body whatever the stream.
bool IsXingAt(const uchar *frame, const FrameHeader &h, int at)
{
    return at + 8 <= h.length
        && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
}

bool IsVbrHeaderFrame(const uchar *frame, const FrameHeader &h, LameTag &lame, qint64 frameOffset)
{
    // LAME 3.100 with -p sets the CRC bit on its Info frame yet writes the tag
    // where it would be without the CRC; ffmpeg looks only there.
    int xing = 4 + h.SideInfoBytes();
    if (!IsXingAt(frame, h, xing))
        xing = h.SideInfoStart() + h.SideInfoBytes();
    if (IsXingAt(frame, h, xing)) {
        const quint32 flags = ReadBe32(frame + xing + 4);
        int at = xing + 8;
        if (flags & 1) {
            if (at + 4 <= h.length)
                lame.xingFrames = ReadBe32(frame + at);
            at += 4;
        }
        if (flags & 2)
            at += 4;
        if (flags & 4)
            at += 100;
        if (flags & 8)
            at += 4;
        // ffmpeg's muxer writes the same tag under its own names.
        if (at + 36 <= h.length
            && (std::memcmp(frame + at, "LAME", 4) == 0 || std::memcmp(frame + at, "Lavf", 4) == 0
                || std::memcmp(frame + at, "Lavc", 4) == 0)) {
            lame.present = true;
            lame.startPad = (frame[at + 21] << 4) | (frame[at + 22] >> 4);
            lame.endPad = ((frame[at + 22] & 15) << 8) | frame[at + 23];
            lame.tagOffset = frameOffset + at;
        }
        return true;
    }
    return 36 + 4 <= h.length && std::memcmp(frame + 36, "VBRI", 4) == 0;
}

struct Walk
{
    QString refusal;
    QVector<Frame> frames;
    FrameHeader first;
};

// Accepts a frame only where another frame of the same stream follows it, the
// audio ends with it, or the frame before it ended right there, so damage and
// runs of junk are skipped rather than read as frames.
Walk WalkFrames(const uchar *data, qint64 begin, qint64 end)
{
    Walk walk;
    quint32 key = 0;
    qint64 chainedEnd = -1;
    qint64 covered = 0;
    bool sawFreeFormat = false;
    qint64 p = begin;
    while (p + 4 <= end) {
        if (data[p] != 0xFF) {
            const void *next = std::memchr(data + p, 0xFF, size_t(end - p));
            if (!next)
                break;
            p = static_cast<const uchar *>(next) - data;
            continue;
        }
        const quint32 h = ReadBe32(data + p);
        FrameHeader header;
        if (!ParseHeader(h, header) || (key && (h & StreamKeyMask) != key)) {
            ++p;
            continue;
        }
        if (header.length == 0) {
            // Free format: only a stream that starts so counts as one.
            if (p == begin)
                sawFreeFormat = true;
            ++p;
            continue;
        }
        const qint64 frameEnd = p + header.length;
        if (frameEnd > end) {
            ++p;
            continue;
        }
        FrameHeader next;
        const bool followed = frameEnd == end
            || (frameEnd + 4 <= end && ParseHeader(ReadBe32(data + frameEnd), next) && next.length > 0
                && (ReadBe32(data + frameEnd) & StreamKeyMask) == (h & StreamKeyMask));
        if (p != chainedEnd && !followed) {
            ++p;
            continue;
        }
        if (!key) {
            key = h & StreamKeyMask;
            walk.first = header;
        }
        walk.frames.push_back({p, h, header.length});
        covered += header.length;
        chainedEnd = frameEnd;
        // Where no frame follows, the length may be what is damaged: the next
        // frame is looked for right after this one's side information.
        p = followed ? frameEnd : p + header.SideInfoStart() + (header.layer == 3 ? header.SideInfoBytes() : 0);
    }

    if (walk.frames.isEmpty() && sawFreeFormat)
        walk.refusal = QStringLiteral("free-format MP3 cannot be faded without re-encoding") + ReencodeHint();
    // A few chance sync words in other data must not pass for a stream.
    else if (walk.frames.isEmpty() || covered * 2 < end - begin)
        walk.refusal = QStringLiteral("no MPEG audio found, so it cannot be faded without re-encoding")
            + ReencodeHint();
    else if (walk.first.layer != 3)
        walk.refusal = QStringLiteral("Layer %1 audio cannot be faded without re-encoding")
                           .arg(walk.first.layer == 1 ? QStringLiteral("I") : QStringLiteral("II"))
            + ReencodeHint();
    return walk;
}

} // namespace

FrameGainPlan PlanFrameGainFade(const QString &source, const QString &letter, double fadeSeconds)
{
    FrameGainPlan plan;
    plan.letter = letter;
    if (FadeStyleNameOfLetter(letter).isEmpty()) {
        plan.refusal = QStringLiteral("unknown fade shape \"%1\"").arg(letter);
        return plan;
    }
    if (!(fadeSeconds > 0)) {
        plan.refusal = QStringLiteral("the fade must last longer than 0 seconds");
        return plan;
    }
    QFile file(source);
    if (QFileInfo(source).isDir() || !file.open(QIODevice::ReadOnly)) {
        plan.refusal = OpenFailure(file);
        return plan;
    }
    const qint64 size = file.size();
    plan.sourceSize = size;
    plan.sourceModified = QFileInfo(file).lastModified();
    if (size < 4) {
        plan.refusal = QStringLiteral("no MPEG audio found, so it cannot be faded without re-encoding")
            + ReencodeHint();
        return plan;
    }
    // One read of the whole file beats mapping it: page faults cost more than the copy.
    const QByteArray bytes = file.readAll();
    if (bytes.size() != size) {
        plan.refusal = file.errorString();
        return plan;
    }
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());

    qint64 begin = 0;
    qint64 end = 0;
    FindAudioRegion(data, size, begin, end);
    Walk walk = WalkFrames(data, begin, end);
    if (!walk.refusal.isEmpty()) {
        plan.refusal = walk.refusal;
        return plan;
    }

    LameTag lame;
    FrameHeader firstHeader;
    ParseHeader(walk.frames.front().header, firstHeader);
    qint64 audioFirst = 0;
    if (IsVbrHeaderFrame(data + walk.frames.front().offset, firstHeader, lame,
                         walk.frames.front().offset))
        audioFirst = 1;
    const qint64 audioFrames = walk.frames.size() - audioFirst;
    if (audioFrames <= 0) {
        plan.refusal = QStringLiteral("the file holds no audio frames");
        return plan;
    }
    if (lame.present) {
        plan.lameTagOffset = walk.frames.front().offset;
        plan.lameTagLength = int(lame.tagOffset + 34 - plan.lameTagOffset);
        plan.musicEnd = walk.frames.back().offset + walk.frames.back().length;
    }

    const int samplesPerFrame = walk.first.samples;
    const int granulesPerFrame = samplesPerFrame / GranuleSamples;
    const double rate = walk.first.rate;
    // Decoders drop the encoder delay and their own at the start, and the
    // encoder's padding (less their delay) at the end, only where a LAME tag
    // says how much; the padding only while the tag's frame count is still right.
    const qint64 trim = lame.present ? lame.startPad + DecoderDelay : 0;
    qint64 rawEnd = audioFrames * samplesPerFrame;
    if (lame.present && lame.xingFrames == audioFrames)
        rawEnd = std::min(rawEnd, rawEnd + DecoderDelay - lame.endPad);
    const qint64 decodedSamples = std::max<qint64>(0, rawEnd - trim);
    plan.fadeEnd = decodedSamples / rate;
    plan.fadeStart = fadeSeconds >= plan.fadeEnd ? 0.0 : plan.fadeEnd - fadeSeconds;
    const double span = plan.fadeEnd - plan.fadeStart;

    for (qint64 f = 0; f < audioFrames; ++f) {
        const Frame &frame = walk.frames[audioFirst + f];
        FrameGainPatch patch;
        bool changed = false;
        for (int g = 0; g < granulesPerFrame; ++g) {
            const qint64 granule = f * granulesPerFrame + g;
            const double centre
                = (granule * GranuleSamples + GranuleSamples / 2 + DecoderDelay - trim) / rate;
            if (centre <= plan.fadeStart)
                continue;
            const double gain = span > 0 ? FadeOutGain(letter, (centre - plan.fadeStart) / span) : 0.0;
            int steps = FrameGainPatch::ZeroGain;
            if (gain > 0)
                steps = std::min<long>(FrameGainPatch::ZeroGain, std::lround(-4.0 * std::log2(gain)));
            if (steps <= 0)
                continue;
            patch.steps[g] = quint8(steps);
            changed = true;
            ++plan.granules;
        }
        if (changed) {
            patch.offset = frame.offset;
            patch.header = frame.header;
            plan.patches.push_back(patch);
        }
    }
    return plan;
}

QString DescribeFrameGainPlan(const FrameGainPlan &plan)
{
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    return QStringLiteral("lossless fade %1 s \u2192 %2 s, %3, %4 granules")
        .arg(QString::number(plan.fadeStart, 'f', 2), QString::number(plan.fadeEnd, 'f', 2),
             FadeStyleNameOfLetter(plan.letter))
        .arg(plan.granules);
}

namespace {

// Lowers the global_gain fields of one frame in place and keeps its CRC as
// right (or as wrong) as it was.
void PatchFrame(uchar *frame, const FrameHeader &h, const FrameGainPatch &patch)
{
    uchar *side = frame + h.SideInfoStart();
    const int sideBytes = h.SideInfoBytes();
    quint16 before = 0;
    if (h.crc)
        before = MpegCrc(side, sideBytes, MpegCrc(frame + 2, 2, 0xFFFF));
    for (int g = 0; g < h.Granules(); ++g) {
        for (int ch = 0; ch < h.Channels(); ++ch) {
            const int bit = h.SideInfoLeadBits() + (g * h.Channels() + ch) * h.GranuleBits() + 21;
            const int gain = ReadBits(side, bit, 8);
            const int steps = patch.steps[g];
            WriteBits(side, bit, 8,
                      steps == FrameGainPatch::ZeroGain ? 0 : std::max(0, gain - steps));
        }
    }
    if (h.crc) {
        const quint16 after = MpegCrc(side, sideBytes, MpegCrc(frame + 2, 2, 0xFFFF));
        const quint16 stored = quint16((frame[4] << 8) | frame[5]) ^ before ^ after;
        frame[4] = uchar(stored >> 8);
        frame[5] = uchar(stored);
    }
}

QString WriteAll(QFile &out, const uchar *data, qint64 size, const Canceller *stop)
{
    while (size > 0) {
        if (stop && stop->IsCancelled())
            return QStringLiteral("stopped");
        const qint64 chunk = std::min(size, WriteChunk);
        const qint64 written = out.write(reinterpret_cast<const char *>(data), chunk);
        if (written <= 0)
            return out.errorString();
        data += written;
        size -= written;
    }
    return QString();
}

QString WriteFaded(const QString &source, QFile &out, const FrameGainPlan &plan,
                   const Canceller *stop, bool &opened)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return OpenFailure(in);
    const qint64 size = in.size();
    if (size != plan.sourceSize || QFileInfo(in).lastModified() != plan.sourceModified)
        return QStringLiteral("the source changed after it was scanned");
    // Read whole, patched in memory and written once: measured faster than a
    // copy followed by patches in place, and as fast as copy_file_range here.
    QByteArray bytes = in.readAll();
    if (bytes.size() != size)
        return in.errorString();
    in.close();
    uchar *data = reinterpret_cast<uchar *>(bytes.data());
    const QString changed = QStringLiteral("the source changed after it was scanned");

    const qint64 tailStart = plan.patches.isEmpty() ? size : plan.patches.front().offset;
    const bool lameTag = plan.lameTagOffset >= 0 && !plan.patches.isEmpty();
    if (lameTag
        && (plan.lameTagOffset + plan.lameTagLength + 2 > tailStart || plan.musicEnd > size
            || plan.musicEnd < tailStart))
        return changed;
    // The music CRC is linear and starts at 0, so the bytes that change tell how
    // it changes: everything before the first patched frame drops out.
    const quint16 musicBefore = lameTag ? LameCrc(data + tailStart, plan.musicEnd - tailStart) : 0;

    for (const FrameGainPatch &patch : plan.patches) {
        FrameHeader h;
        if (patch.offset < 0 || patch.offset + 4 > size || ReadBe32(data + patch.offset) != patch.header
            || !ParseHeader(patch.header, h) || h.layer != 3 || patch.offset + h.length > size)
            return changed;
        PatchFrame(data + patch.offset, h, patch);
    }

    if (lameTag) {
        uchar *info = data + plan.lameTagOffset;
        const int musicCrcAt = plan.lameTagLength - 2;
        const quint16 musicDelta = musicBefore ^ LameCrc(data + tailStart, plan.musicEnd - tailStart);
        const quint16 tagBefore = LameCrc(info, plan.lameTagLength);
        const quint16 music = quint16((info[musicCrcAt] << 8) | info[musicCrcAt + 1]) ^ musicDelta;
        info[musicCrcAt] = uchar(music >> 8);
        info[musicCrcAt + 1] = uchar(music);
        const quint16 tag = quint16((info[plan.lameTagLength] << 8) | info[plan.lameTagLength + 1])
            ^ tagBefore ^ LameCrc(info, plan.lameTagLength);
        info[plan.lameTagLength] = uchar(tag >> 8);
        info[plan.lameTagLength + 1] = uchar(tag);
    }

    if (stop && stop->IsCancelled())
        return QStringLiteral("stopped");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return out.errorString();
    opened = true;
    QString failure = WriteAll(out, data, size, stop);
    if (failure.isEmpty() && stop && stop->IsCancelled())
        failure = QStringLiteral("stopped");
    out.close();
    if (failure.isEmpty() && out.error() != QFileDevice::NoError)
        failure = out.errorString();
    return failure;
}

} // namespace

QString WriteFrameGainFade(const QString &source, const QString &working,
                           const FrameGainPlan &plan, const Canceller *stop)
{
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    if (stop && stop->IsCancelled())
        return QStringLiteral("stopped");
    const QFileInfo sourceInfo(source);
    const QFileInfo workingInfo(working);
    if (sourceInfo.absoluteFilePath() == workingInfo.absoluteFilePath()
        || (workingInfo.exists() && sourceInfo.canonicalFilePath() == workingInfo.canonicalFilePath()))
        return QStringLiteral("the working file is the source itself");
    QFile out(working);
    bool opened = false;
    const QString failure = WriteFaded(source, out, plan, stop, opened);
    // Only a file this call truncated is half-written; anything else stays.
    if (!failure.isEmpty() && opened)
        out.remove();
    return failure;
}

PreparedFade FrameGainEngine::Prepare(const FadeJob &job)
{
    PreparedFade prepared;
    bool numeric = false;
    const double seconds = QLocale::c().toDouble(job.fadeLength, &numeric);
    if (!numeric || seconds <= 0) {
        prepared.refusal = QStringLiteral("fade length %1 is not a number of seconds").arg(job.fadeLength);
        return prepared;
    }
    auto plan = std::make_shared<FrameGainPlan>(PlanFrameGainFade(job.source, job.letter, seconds));
    prepared.refusal = plan->refusal;
    prepared.commandLine = DescribeFrameGainPlan(*plan);
    prepared.plan = plan;
    return prepared;
}

FadeOutcome FrameGainEngine::Write(const PreparedFade &prepared, const FadeJob &job,
                                   const RunRequest &request)
{
    const auto plan = std::static_pointer_cast<const FrameGainPlan>(prepared.plan);
    FadeOutcome outcome;
    outcome.reason = WriteFrameGainFade(job.source, job.output, *plan, request.canceller);
    outcome.ok = outcome.reason.isEmpty();
    return outcome;
}
