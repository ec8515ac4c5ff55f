#include "fade/framegain/framegain.h"

#include "core/fadecurve.h"
#include "core/fadestyles.h"
#include "core/platform.h"
#include "mp3/mp3stream.h"
#include "mp3/musicend.h"
#include "mp3/sideinfo.h"
#include "mp3/songend.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Chunks of the changed tail read, patched and written at a time: memory stays
// the same whatever the song's length.
constexpr qint64 Chunk = 4 << 20;

QString ReencodeHint()
{
    return QStringLiteral("; fade it with re-encoding");
}

// The re-encode is named only where it takes the file: SoX refuses a stream
// whose sound changes.
QString ReencodeHint(const Mp3Stream &stream)
{
    return stream.OneSound() ? ReencodeHint() : QString();
}

QString NoAudio()
{
    // Other formats than MP3 are the re-encode's to take.
    return QStringLiteral("no MPEG audio found, so it cannot be faded without re-encoding") + ReencodeHint();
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

QString Changed()
{
    return SourceChangedReason();
}

// Leaves out every audio frame from keep on and rewrites the VBR header
// frame so that players show the new length; empty, or why it cannot be done.
QString ShortenHeader(const Mp3Stream &stream, Mp3Bytes &data, const SongEnd &song, qint64 keep,
                      double musicEnd, FrameGainPlan &plan)
{
    const Mp3Frame &lastKept = stream.frames[song.firstFrame + keep - 1];
    const qint64 keepEnd = lastKept.offset + lastKept.bytes;
    const Mp3Frame &last = stream.frames.back();
    plan.dropOffset = keepEnd;
    plan.dropBytes = std::max(stream.audioEnd, last.offset + last.bytes) - keepEnd;
    plan.tailLeftOut = true;
    if (!stream.vbrHeaderFrame)
        return QString();
    const Mp3VbrHeader &vbr = stream.vbr;
    if (vbr.kind == Mp3VbrHeader::Kind::Vbri)
        return QStringLiteral("its VBRI header cannot be shortened, so the tail after the music "
                              "cannot be left out")
            + ReencodeHint(stream);
    const Mp3Frame &headerFrame = stream.frames.front();
    plan.headerOffset = headerFrame.offset;
    const uchar *headerData = data.At(headerFrame.offset, headerFrame.bytes);
    if (!headerData)
        return data.Error();
    plan.header = QByteArray(reinterpret_cast<const char *>(headerData), headerFrame.bytes);
    auto *frame = reinterpret_cast<uchar *>(plan.header.data());
    const auto put32 = [&](int at, quint32 value) {
        frame[at] = uchar(value >> 24);
        frame[at + 1] = uchar(value >> 16);
        frame[at + 2] = uchar(value >> 8);
        frame[at + 3] = uchar(value);
    };
    const qint64 bytes = keepEnd - headerFrame.offset;
    if (vbr.framesAt >= 0)
        put32(vbr.framesAt, quint32(keep));
    if (vbr.bytesAt >= 0)
        put32(vbr.bytesAt, quint32(bytes));
    // The TOC maps each percent of the playing time to a 256th of the bytes.
    if (vbr.tocAt >= 0) {
        for (int i = 0; i < 100; ++i) {
            const qint64 f = qint64(std::floor(double(i) * double(keep) / 100.0));
            const qint64 at = stream.frames[song.firstFrame + f].offset - headerFrame.offset;
            frame[vbr.tocAt + i] = uchar(std::min<qint64>(255, at * 256 / bytes));
        }
    }
    if (vbr.lame) {
        // ffmpeg stops at frames x samples - padding - delay: the padding
        // makes the copy end at the music's end.
        const Mp3Header lastHeader = stream.HeaderOf(song.firstFrame + keep - 1);
        const double keptSamples = (song.frameStart[keep - 1] - song.frameStart[0]) * lastHeader.rate
            + lastHeader.samplesPerFrame;
        const auto padding = qint64(std::llround(keptSamples - double(vbr.encoderDelay)
                                                 - musicEnd * lastHeader.rate));
        if (padding < 0 || padding > 4095)
            return QStringLiteral("the LAME tag cannot hold the shortened length") + ReencodeHint(stream);
        uchar *tag = frame + vbr.lameAt;
        tag[22] = uchar((tag[22] & 0xF0) | ((padding >> 8) & 0x0F));
        tag[23] = uchar(padding);
        put32(vbr.MusicLengthAt(), quint32(bytes));
        plan.headerCrcAt = vbr.MusicCrcAt();
        plan.musicFrom = stream.frames[song.firstFrame].offset;
    }
    return QString();
}

} // namespace

FrameGainPlan PlanFrameGainFade(const QString &source, FadeStyle style, double fadeSeconds,
                                bool musicEnd, double floorDb)
{
    FrameGainPlan plan;
    plan.style = style;
    if (!(fadeSeconds > 0)) {
        plan.refusal = QStringLiteral("the fade must last longer than 0 seconds");
        return plan;
    }
    QFile file(source);
    if (QFileInfo(source).isDir() || !file.open(QIODevice::ReadOnly)) {
        plan.refusal = OpenFailure(file);
        return plan;
    }
    plan.sourceSize = file.size();
    plan.sourceModified = QFileInfo(file).lastModified();
    file.close();

    Mp3Source reader(source);
    if (!reader.IsOpen()) {
        plan.refusal = reader.Error();
        return plan;
    }
    const Mp3Stream stream = reader.Read();
    if (!stream.error.isEmpty()) {
        plan.refusal = stream.error;
        return plan;
    }
    // A few chance sync words in other data must not pass for a stream.
    if (!stream.ok || stream.AudioFrameCount() <= 0
        || !stream.MostlyAudio()) {
        plan.refusal = NoAudio();
        return plan;
    }
    // ffmpeg and the players built on it cannot decode free format, so no
    // copy of it could be checked the way every other copy is; nor of a file
    // that turns to free format after a join.
    const bool freeFormat = std::any_of(stream.frames.cbegin(), stream.frames.cend(),
                                        [](const Mp3Frame &frame) {
                                            Mp3Header header;
                                            return ParseMp3Header(frame.word, header) && header.FreeFormat();
                                        });
    if (freeFormat) {
        plan.refusal = QStringLiteral("free-format MP3 cannot be faded without re-encoding") + ReencodeHint(stream);
        return plan;
    }
    for (const Mp3Frame &frame : stream.frames) {
        Mp3Header header;
        ParseMp3Header(frame.word, header);
        if (header.layer != 3) {
            plan.refusal = QStringLiteral("Layer %1 audio cannot be faded without re-encoding")
                               .arg(header.layer == 1 ? QStringLiteral("I") : QStringLiteral("II"))
                + ReencodeHint(stream);
            return plan;
        }
    }

    const SongEnd song = PlanSongEnd(stream);
    if (stream.vbr.lame) {
        plan.lameTagOffset = stream.frames.front().offset;
        plan.lameTagLength = stream.vbr.TagCrcCovers();
        const Mp3Frame &last = stream.frames.back();
        plan.musicEnd = last.offset + last.bytes;
    }
    plan.fadeEnd = song.end;
    qint64 keep = song.Frames();
    if (musicEnd) {
        const MusicEnd found = FindMusicEnd(stream, reader, song, floorDb);
        if (!found.error.isEmpty()) {
            plan.refusal = found.error;
            return plan;
        }
        if (!found.found) {
            plan.warning = QStringLiteral("%1; faded at the end of the file").arg(DescribeMusicEnd(found, floorDb));
        } else {
            plan.musicEndSeconds = found.seconds;
            plan.fadeEnd = found.seconds;
            // The last kept frame puts out the music's last sample; later
            // frames never feed earlier ones, so leaving them out loses nothing.
            keep = std::max<qint64>(1, song.FrameAt(found.seconds) + 1);
            if (keep < song.Frames()) {
                const QString refusal = ShortenHeader(stream, reader, song, keep, found.seconds, plan);
                if (!refusal.isEmpty()) {
                    plan.refusal = refusal;
                    return plan;
                }
            } else {
                keep = song.Frames();
            }
        }
    }
    plan.fadeStart = fadeSeconds >= plan.fadeEnd ? 0.0 : plan.fadeEnd - fadeSeconds;
    const double span = plan.fadeEnd - plan.fadeStart;

    for (qint64 f = 0; f < keep; ++f) {
        const Mp3Frame &frame = stream.frames[song.firstFrame + f];
        const Mp3Header header = stream.HeaderOf(song.firstFrame + f);
        FrameGainPatch patch;
        bool changed = false;
        for (int g = 0; g < header.Granules(); ++g) {
            const double middle = song.GranuleMiddle(stream, f, g);
            if (middle <= plan.fadeStart)
                continue;
            const double gain = span > 0 ? FadeOutGain(style, (middle - plan.fadeStart) / span) : 0.0;
            int steps = FrameGainPatch::ZeroGain;
            if (gain > 0)
                steps = int(std::min<long>(FrameGainPatch::ZeroGain, std::lround(-4.0 * std::log2(gain))));
            if (steps <= 0)
                continue;
            patch.steps[g] = quint8(steps);
            changed = true;
            ++plan.granules;
        }
        if (!changed)
            continue;
        if (frame.bytes < header.FixedBytes()) {
            plan.dropOffset = frame.offset;
            plan.dropBytes = frame.bytes;
            const QString dropped =
                QStringLiteral("frame %1 (at %2 s) is cut short before its gain and left out of the copy (%3 ms)")
                    .arg(f + 1)
                    .arg(QLocale::c().toString(std::max(0.0, song.frameStart[f] - song.trimStart), 'f', 2))
                    .arg(std::lround(1000.0 * header.samplesPerFrame / header.rate));
            plan.warning = plan.warning.isEmpty() ? dropped : plan.warning + QStringLiteral("; ") + dropped;
            continue;
        }
        patch.offset = frame.offset;
        patch.header = frame.word;
        plan.patches.push_back(patch);
    }
    return plan;
}

QString DescribeFrameGainPlan(const FrameGainPlan &plan)
{
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    QString text = QStringLiteral("lossless fade %1 s \u2192 %2 s, %3, %4 granules")
                       .arg(QString::number(plan.fadeStart, 'f', 2), QString::number(plan.fadeEnd, 'f', 2),
                            FadeStyleName(plan.style))
                       .arg(plan.granules);
    if (plan.tailLeftOut)
        text += QStringLiteral(", the tail after the music left out");
    return text;
}

namespace {

QString WriteAll(QFile &out, const uchar *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = out.write(reinterpret_cast<const char *>(data), size);
        if (written <= 0)
            return out.errorString();
        data += written;
        size -= written;
    }
    return QString();
}

bool ReadAt(QFile &in, qint64 at, QByteArray &buffer, qint64 bytes)
{
    buffer.resize(bytes);
    return in.seek(at) && in.read(buffer.data(), bytes) == bytes;
}

// A read that comes up short without an error met the end of a source that
// shrank since it was scanned; QFile then says only "Unknown error".
QString ReadFailure(const QFile &in)
{
    return in.error() == QFileDevice::NoError ? Changed() : in.errorString();
}

// The part before the fade, unchanged: copied inside the kernel where it
// can, which also shares the blocks on file systems that can.
QString CopyHead(QFile &in, QFile &out, qint64 bytes, const Canceller *stop)
{
    qint64 done = 0;
    const qint64 kernel = Platform::CopyFileRange(in.handle(), 0, out.handle(), bytes);
    if (kernel > 0)
        done = kernel;
    if (done == bytes)
        return out.seek(bytes) ? QString() : out.errorString();
    if (!out.seek(done))
        return out.errorString();
    QByteArray buffer;
    while (done < bytes) {
        if (stop && stop->IsCancelled())
            return QStringLiteral("stopped");
        const qint64 chunk = std::min(Chunk, bytes - done);
        if (!ReadAt(in, done, buffer, chunk))
            return ReadFailure(in);
        const QString failure = WriteAll(out, reinterpret_cast<const uchar *>(buffer.constData()), chunk);
        if (!failure.isEmpty())
            return failure;
        done += chunk;
    }
    return QString();
}

// The music CRC covers the copy's audio as written, so it is read back.
QString WriteShortenedHeader(QFile &out, const FrameGainPlan &plan, const Canceller *stop)
{
    QByteArray header = plan.header;
    auto *frame = reinterpret_cast<uchar *>(header.data());
    if (plan.headerCrcAt >= 0) {
        QFile back(out.fileName());
        if (!back.open(QIODevice::ReadOnly))
            return back.errorString();
        quint16 music = 0;
        QByteArray buffer;
        for (qint64 at = plan.musicFrom; at < plan.dropOffset;) {
            if (stop && stop->IsCancelled())
                return QStringLiteral("stopped");
            const qint64 chunk = std::min(Chunk, plan.dropOffset - at);
            if (!ReadAt(back, at, buffer, chunk))
                return back.errorString();
            music = LameCrc(reinterpret_cast<const uchar *>(buffer.constData()), chunk, music);
            at += chunk;
        }
        frame[plan.headerCrcAt] = uchar(music >> 8);
        frame[plan.headerCrcAt + 1] = uchar(music);
        const int covered = plan.headerCrcAt + 2;
        const quint16 tag = LameCrc(frame, covered);
        frame[covered] = uchar(tag >> 8);
        frame[covered + 1] = uchar(tag);
    }
    if (!out.seek(plan.headerOffset))
        return out.errorString();
    return WriteAll(out, frame, header.size());
}

QString WriteFaded(const QString &source, QFile &out, const FrameGainPlan &plan,
                   const Canceller *stop, bool &opened)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return OpenFailure(in);
    const qint64 size = in.size();
    if (size != plan.sourceSize || QFileInfo(in).lastModified() != plan.sourceModified)
        return Changed();
    const bool dropping = plan.dropOffset >= 0;
    qint64 tailStart = plan.patches.isEmpty() ? size : plan.patches.front().offset;
    if (dropping)
        tailStart = std::min(tailStart, plan.dropOffset);
    if (dropping && plan.dropOffset + plan.dropBytes > size)
        return Changed();
    // The LAME tag's CRCs follow the music; a copy that leaves out a cut
    // frame had a wrong music CRC already and keeps it.
    const bool lameTag = plan.lameTagOffset >= 0 && !plan.patches.isEmpty() && !dropping;
    if (lameTag
        && (plan.lameTagOffset + plan.lameTagLength + 2 > tailStart || plan.musicEnd > size
            || plan.musicEnd < tailStart))
        return Changed();

    if (stop && stop->IsCancelled())
        return QStringLiteral("stopped");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return out.errorString();
    opened = true;
    QString failure = CopyHead(in, out, tailStart, stop);
    if (!failure.isEmpty())
        return failure;

    // The music CRC is linear and starts at 0, so the bytes that change tell
    // how it changes: everything before the tail drops out.
    quint16 musicBefore = 0;
    quint16 musicAfter = 0;
    qsizetype next = 0;
    QByteArray buffer;
    qint64 at = tailStart;
    while (at < size) {
        if (stop && stop->IsCancelled())
            return QStringLiteral("stopped");
        if (dropping && at == plan.dropOffset) {
            at += plan.dropBytes;
            continue;
        }
        qint64 end = std::min(size, at + Chunk);
        if (dropping && plan.dropOffset > at && plan.dropOffset < end)
            end = plan.dropOffset;
        // A chunk never splits the fields of a frame it changes.
        for (qsizetype p = next; p < plan.patches.size() && plan.patches[p].offset < end; ++p) {
            Mp3Header header;
            if (!ParseMp3Header(plan.patches[p].header, header) || header.layer != 3)
                return Changed();
            const qint64 fieldsEnd = plan.patches[p].offset + header.FixedBytes();
            if (fieldsEnd > end) {
                end = plan.patches[p].offset > at ? plan.patches[p].offset : fieldsEnd;
                break;
            }
        }
        if (end > size)
            return Changed();
        if (!ReadAt(in, at, buffer, end - at))
            return ReadFailure(in);
        auto *data = reinterpret_cast<uchar *>(buffer.data());
        const qint64 crcFrom = std::max(at, tailStart);
        const qint64 crcTo = lameTag ? std::min(end, plan.musicEnd) : crcFrom;
        if (crcTo > crcFrom)
            musicBefore = LameCrc(data + (crcFrom - at), crcTo - crcFrom, musicBefore);
        for (; next < plan.patches.size() && plan.patches[next].offset < end; ++next) {
            const FrameGainPatch &patch = plan.patches[next];
            Mp3Header header;
            if (patch.offset < at || ReadBe32(data + (patch.offset - at)) != patch.header
                || !ParseMp3Header(patch.header, header))
                return Changed();
            SideInfo::LowerGlobalGains(data + (patch.offset - at), header, patch.steps);
        }
        if (crcTo > crcFrom)
            musicAfter = LameCrc(data + (crcFrom - at), crcTo - crcFrom, musicAfter);
        failure = WriteAll(out, data, end - at);
        if (!failure.isEmpty())
            return failure;
        at = end;
    }
    if (next != plan.patches.size())
        return Changed();

    if (lameTag) {
        QByteArray info;
        if (!ReadAt(in, plan.lameTagOffset, info, plan.lameTagLength + 2))
            return ReadFailure(in);
        auto *tag = reinterpret_cast<uchar *>(info.data());
        const int musicCrcAt = plan.lameTagLength - 2;
        const quint16 tagBefore = LameCrc(tag, plan.lameTagLength);
        const quint16 music = quint16((tag[musicCrcAt] << 8) | tag[musicCrcAt + 1]) ^ musicBefore ^ musicAfter;
        tag[musicCrcAt] = uchar(music >> 8);
        tag[musicCrcAt + 1] = uchar(music);
        const quint16 crc = quint16((tag[plan.lameTagLength] << 8) | tag[plan.lameTagLength + 1])
            ^ tagBefore ^ LameCrc(tag, plan.lameTagLength);
        tag[plan.lameTagLength] = uchar(crc >> 8);
        tag[plan.lameTagLength + 1] = uchar(crc);
        if (!out.seek(plan.lameTagOffset))
            return out.errorString();
        failure = WriteAll(out, tag, info.size());
        if (!failure.isEmpty())
            return failure;
    }
    if (!plan.header.isEmpty()) {
        failure = WriteShortenedHeader(out, plan, stop);
        if (!failure.isEmpty())
            return failure;
    }
    if (stop && stop->IsCancelled())
        return QStringLiteral("stopped");
    out.close();
    if (out.error() != QFileDevice::NoError)
        return out.errorString();
    // Bytes read after a rewrite began are of neither version.
    if (QFileInfo(source).size() != plan.sourceSize
        || QFileInfo(source).lastModified() != plan.sourceModified)
        return Changed();
    return QString();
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
    if (!failure.isEmpty() && opened) {
        out.close();
        out.remove();
    }
    return failure;
}

SourceProbe FrameGainEngine::Probe(const QString &source, const ProbeContext &)
{
    // The frames say everything this engine needs; no tool runs.
    SourceProbe probe;
    probe.failure = SourceProblem(source);
    return probe;
}

PreparedFade FrameGainEngine::Prepare(const FadeJob &job)
{
    PreparedFade prepared;
    auto plan = std::make_shared<FrameGainPlan>(
        PlanFrameGainFade(job.source, job.style, job.fadeLength.seconds, job.musicEnd, job.silenceFloorDb));
    prepared.refusal = plan->refusal;
    prepared.warning = plan->warning;
    prepared.musicEnd = plan->musicEndSeconds;
    prepared.tailLeftOut = plan->tailLeftOut;
    prepared.commandLine = DescribeFrameGainPlan(*plan);
    prepared.plan = plan;
    return prepared;
}

FadeOutcome FrameGainEngine::Write(const PreparedFade &prepared, const FadeJob &job,
                                   const RunRequest &request)
{
    const auto *plan = dynamic_cast<const FrameGainPlan *>(prepared.plan.get());
    FadeOutcome outcome;
    outcome.reason = plan ? WriteFrameGainFade(job.source, job.output, *plan, request.canceller)
                          : QStringLiteral("no plan for the fade without re-encoding");
    outcome.ok = outcome.reason.isEmpty();
    return outcome;
}
