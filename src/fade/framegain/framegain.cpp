#include "fade/framegain/framegain.h"

#include "fade/copycheck.h"

#include "core/fadecurve.h"
#include "core/fadestyles.h"
#include "core/fileidentity.h"
#include "core/pathhelpers.h"
#include "core/platform.h"
#include "mp3/mp3stream.h"
#include "mp3/musicend.h"
#include "mp3/playedmp3.h"
#include "mp3/sideinfo.h"
#include "mp3/songend.h"

#include <QCoreApplication>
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
    return QCoreApplication::translate("FrameGain", "; fade it with re-encoding");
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
    return QCoreApplication::translate("FrameGain", "no MPEG audio found, so it cannot be faded without re-encoding") + ReencodeHint();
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
    for (qint64 f = song.firstFrame + keep; f < stream.frames.size(); ++f) {
        if (!stream.frames[f].cutShort)
            plan.samplesLeftOut += stream.HeaderOf(f).samplesPerFrame;
    }
    if (!stream.vbrHeaderFrame)
        return QString();
    const Mp3VbrHeader &vbr = stream.vbr;
    if (vbr.kind == Mp3VbrHeader::Kind::Vbri)
        return QCoreApplication::translate("FrameGain", "its VBRI header cannot be shortened, so the tail after the music "
                              "cannot be left out")
            + ReencodeHint(stream);
    // A LAME tag states a length in frames of the first frame's size;
    // players count a stream whose frames change size each their own way
    // (ffmpeg, libmpg123 and a plain sum of the frames all differ), so no
    // shortened tag can say where such a copy ends.
    const int firstSize = stream.HeaderOf(song.firstFrame).samplesPerFrame;
    for (qint64 f = song.firstFrame + 1; f < song.firstFrame + keep; ++f) {
        if (stream.HeaderOf(f).samplesPerFrame != firstSize)
            return QCoreApplication::translate("FrameGain", "%1, and players disagree on the length of such a song, so a "
                                                            "copy that leaves out the tail after the music cannot state "
                                                            "its own; fade it to the end of the file")
                .arg(stream.ChangeText());
    }
    const Mp3Frame &headerFrame = stream.frames.front();
    plan.headerOffset = headerFrame.offset;
    const uchar *headerData = data.At(headerFrame.offset, headerFrame.bytes);
    if (!headerData)
        return data.Error();
    plan.header = QByteArray(reinterpret_cast<const char *>(headerData), headerFrame.bytes);
    Mp3VbrWriter writer(reinterpret_cast<uchar *>(plan.header.data()), vbr);
    const qint64 bytes = keepEnd - headerFrame.offset;
    writer.SetFrames(keep);
    writer.SetBytes(bytes);
    writer.SetToc(keep, bytes, [&](qint64 f) { return stream.frames[song.firstFrame + f].offset - headerFrame.offset; });
    if (vbr.lame) {
        // ffmpeg stops at frames x samples - padding - delay: the padding
        // makes the copy end at the music's end.
        const Mp3Header lastHeader = stream.HeaderOf(song.firstFrame + keep - 1);
        const double keptSamples = (song.frameStart[keep - 1] - song.frameStart[0]) * lastHeader.rate
            + lastHeader.samplesPerFrame;
        const auto padding = qint64(std::llround(keptSamples - double(vbr.encoderDelay)
                                                 - musicEnd * lastHeader.rate));
        if (padding < 0 || padding > 4095)
            return QCoreApplication::translate("FrameGain", "the LAME tag cannot hold the shortened length") + ReencodeHint(stream);
        writer.SetPadding(int(padding));
        // Every kept frame holds firstSize samples (refused above otherwise).
        plan.playedSamples = keep * qint64(firstSize) - vbr.encoderDelay - padding;
        writer.SetMusicLength(bytes);
        plan.headerCrcAt = vbr.MusicCrcAt();
        plan.musicFrom = stream.frames[song.firstFrame].offset;
        plan.sourceMusicCrc = lastKept.musicCrc;
    }
    return QString();
}

} // namespace

FrameGainPlan PlanFrameGainFade(const QString &source, FadeStyle style, double fadeSeconds,
                                bool musicEnd, double floorDb, const Canceller *stop)
{
    FrameGainPlan plan;
    plan.style = style;
    if (!(fadeSeconds > 0)) {
        plan.refusal = QCoreApplication::translate("FrameGain", "the fade must last longer than 0 seconds");
        return plan;
    }
    plan.reader = std::make_shared<Mp3Source>(source);
    Mp3Source &reader = *plan.reader;
    if (!reader.IsOpen()) {
        plan.refusal = reader.Error();
        plan.reader.reset();
        return plan;
    }
    reader.SetStop(stop);
    plan.sourceSize = reader.Size();
    plan.sourceModified = QFileInfo(source).lastModified();
    // A shortened copy's LAME tag needs the music CRC up to its last frame.
    const Mp3Stream stream = reader.Read(musicEnd);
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
    // One parse a frame: free format is named before another layer.
    bool freeFormat = false;
    int otherLayer = 0;
    for (const Mp3Frame &frame : stream.frames) {
        Mp3Header header;
        const bool parsed = ParseMp3Header(frame.word, header);
        freeFormat = freeFormat || (parsed && header.FreeFormat());
        if (header.layer != 3 && otherLayer == 0)
            otherLayer = header.layer == 1 ? 1 : 2;
    }
    if (freeFormat) {
        plan.refusal = QCoreApplication::translate("FrameGain", "free-format MP3 cannot be faded without re-encoding") + ReencodeHint(stream);
        return plan;
    }
    if (otherLayer != 0) {
        plan.refusal = QCoreApplication::translate("FrameGain", "Layer %1 audio cannot be faded without re-encoding")
                           .arg(otherLayer == 1 ? QStringLiteral("I") : QStringLiteral("II"))
            + ReencodeHint(stream);
        return plan;
    }

    const SongEnd song = PlanSongEnd(stream);
    plan.vbr = stream.vbr;
    if (stream.vbr.lame) {
        plan.lameTagOffset = stream.frames.front().offset;
        plan.lameTagLength = stream.vbr.TagCrcCovers();
        const Mp3Frame &last = stream.frames.back();
        plan.musicEnd = last.offset + last.bytes;
    }
    plan.fadeEnd = song.end;
    qint64 keep = song.Frames();
    if (musicEnd) {
        const MusicEnd found = FindMusicEnd(stream, reader, song, floorDb, stop);
        if (!found.error.isEmpty()) {
            plan.refusal = found.error;
            return plan;
        }
        if (!found.found) {
            plan.warning = QCoreApplication::translate("FrameGain", "%1; faded at the end of the file").arg(DescribeMusicEnd(found, floorDb));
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

    // A granule's middle comes out at most about 0.1 s after its frame
    // starts (MPEG-2.5 at 8 kHz), so frames that start more than a quarter
    // second before the fade stay as they are and need no look.
    const qint64 firstChanged = std::max<qint64>(0, song.FrameAt(plan.fadeStart - 0.25));
    for (qint64 f = firstChanged; f < keep; ++f) {
        const Mp3Frame &frame = stream.frames[song.firstFrame + f];
        const Mp3Header header = stream.HeaderOf(song.firstFrame + f);
        FrameGainPatch patch;
        bool changed = false;
        for (int g = 0; g < header.Granules(); ++g) {
            const double middle = song.GranuleMiddle(stream, f, g);
            if (middle <= plan.fadeStart)
                continue;
            const double gain = span > 0 ? FadeOutGain(style, (middle - plan.fadeStart) / span) : 0.0;
            const int steps = SideInfo::GainSteps(gain);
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
                QCoreApplication::translate("FrameGain", "frame %1 (at %2 s) is cut short before its gain and left out of the copy (%3 ms)")
                    .arg(f + 1)
                    .arg(QLocale::c().toString(std::max(0.0, song.frameStart[f] - song.trimStart), 'f', 2))
                    .arg(std::lround(1000.0 * header.samplesPerFrame / header.rate));
            plan.warning = plan.warning.isEmpty() ? dropped : plan.warning + QStringLiteral("; ") + dropped;
            continue;
        }
        patch.offset = frame.offset;
        patch.header = frame.word;
        plan.patches.push_back(patch);
        if (plan.firstChangedFrame < 0)
            plan.firstChangedFrame = f;
    }
    if (const QString hidden = stream.AudioInTagText(); !hidden.isEmpty())
        plan.warning = plan.warning.isEmpty() ? hidden : hidden + QStringLiteral("; ") + plan.warning;

    // What a walk of the copy will count: the source's complete frames up to
    // the last one kept, less those left out, less those SoX's decoder cannot
    // decode (a frame whose reservoir is lost stays lost, since the frames
    // before it are the same; the last one, when fewer than 8 bytes follow it).
    plan.copyBytes = plan.sourceSize - (plan.dropOffset >= 0 ? plan.dropBytes : 0);
    const qint64 lastFrame = plan.tailLeftOut ? song.firstFrame + keep - 1 : stream.frames.size() - 1;
    qint64 counted = 0;
    qint64 lastEnd = -1;
    for (qint64 i = 0; i <= lastFrame; ++i) {
        const Mp3Frame &frame = stream.frames[i];
        if (frame.cutShort
            || (plan.dropOffset >= 0 && frame.offset >= plan.dropOffset
                && frame.offset < plan.dropOffset + plan.dropBytes))
            continue;
        ++counted;
        if (frame.reservoirLost)
            --counted;
        lastEnd = frame.offset + frame.bytes;
    }
    // libmpg123 plays whole frames only, and trims a LAME tag's delay and
    // padding while the tag counts no more frames than there are; the frames
    // past its count it leaves out.
    qint64 wholeSamples = 0;
    for (qint64 i = stream.FirstAudioFrame(); i < stream.frames.size(); ++i) {
        if (!stream.frames[i].cutShort)
            wholeSamples += stream.HeaderOf(i).samplesPerFrame;
    }
    plan.sourcePlayedSamples = wholeSamples;
    if (stream.vbr.lame && stream.vbr.frames > 0) {
        const qint64 tagged = stream.vbr.frames * stream.HeaderOf(song.firstFrame).samplesPerFrame;
        if (tagged <= wholeSamples)
            plan.sourcePlayedSamples = tagged - stream.vbr.encoderDelay - stream.vbr.encoderPadding;
    }
    constexpr qint64 DecoderGuard = 8;
    if (lastEnd >= 0 && plan.copyBytes - lastEnd < DecoderGuard)
        --counted;
    plan.copySamples = std::max<qint64>(0, counted) * stream.first.samplesPerFrame;
    return plan;
}

QString DescribeFrameGainPlan(const FrameGainPlan &plan)
{
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    const int granules = static_cast<int>(plan.granules);
    QString text = (granules == 1
                        ? QCoreApplication::translate("FrameGain", "lossless fade %1 s → %2 s, %3, 1 granule")
                        : QCoreApplication::translate("FrameGain", "lossless fade %1 s → %2 s, %3, %n granules",
                                                      nullptr, granules))
                       .arg(QString::number(plan.fadeStart, 'f', 2), QString::number(plan.fadeEnd, 'f', 2),
                            FadeStyleName(plan.style));
    if (plan.tailLeftOut)
        text += QCoreApplication::translate("FrameGain", ", the tail after the music left out");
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
            return QCoreApplication::translate("FrameGain", "stopped");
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

// The music CRC is the source's over the kept frames, changed by what the
// patches changed.
QString WriteShortenedHeader(QFile &out, const FrameGainPlan &plan, quint16 musicChange)
{
    QByteArray header = plan.header;
    auto *frame = reinterpret_cast<uchar *>(header.data());
    if (plan.headerCrcAt >= 0) {
        Mp3VbrWriter writer(frame, plan.vbr);
        writer.SetMusicCrc(plan.sourceMusicCrc ^ musicChange);
        writer.SealTagCrc();
    }
    if (!out.seek(plan.headerOffset))
        return out.errorString();
    return WriteAll(out, frame, header.size());
}

QString WriteFaded(const QString &source, QFile &out, const FrameGainPlan &plan,
                   const Canceller *stop, bool &opened)
{
    QFile reopened(source);
    QFile *file = plan.reader && plan.reader->File() ? plan.reader->File() : &reopened;
    if (file == &reopened && !reopened.open(QIODevice::ReadOnly))
        return CannotOpenReason(reopened);
    QFile &in = *file;
    const qint64 size = in.size();
    if (size != plan.sourceSize || QFileInfo(source).lastModified() != plan.sourceModified)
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
        return QCoreApplication::translate("FrameGain", "stopped");
    // Read and write: the check decodes the copy through the same open file.
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return out.errorString();
    opened = true;
    QString failure = CopyHead(in, out, tailStart, stop);
    if (!failure.isEmpty())
        return failure;

    // How the music CRC changes: the CRC of the patched bytes XOR their
    // originals, over zeros everywhere else (LameCrcZeros).
    quint16 musicChange = 0;
    qint64 changeTo = 0;
    const qint64 musicTo = lameTag ? plan.musicEnd : plan.headerCrcAt >= 0 ? plan.dropOffset : -1;
    qsizetype next = 0;
    QByteArray buffer;
    qint64 at = tailStart;
    while (at < size) {
        if (stop && stop->IsCancelled())
            return QCoreApplication::translate("FrameGain", "stopped");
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
        for (; next < plan.patches.size() && plan.patches[next].offset < end; ++next) {
            const FrameGainPatch &patch = plan.patches[next];
            Mp3Header header;
            if (patch.offset < at || ReadBe32(data + (patch.offset - at)) != patch.header
                || !ParseMp3Header(patch.header, header))
                return Changed();
            uchar *fields = data + (patch.offset - at);
            const int fieldBytes = header.FixedBytes();
            uchar before[64];
            std::memcpy(before, fields, size_t(fieldBytes));
            SideInfo::LowerGlobalGains(fields, header, patch.steps);
            if (patch.offset + fieldBytes <= musicTo) {
                for (int i = 0; i < fieldBytes; ++i)
                    before[i] ^= fields[i];
                musicChange = LameCrc(before, fieldBytes, LameCrcZeros(musicChange, patch.offset - changeTo));
                changeTo = patch.offset + fieldBytes;
            }
        }
        failure = WriteAll(out, data, end - at);
        if (!failure.isEmpty())
            return failure;
        at = end;
    }
    if (next != plan.patches.size())
        return Changed();
    if (musicTo >= 0)
        musicChange = LameCrcZeros(musicChange, musicTo - changeTo);

    if (lameTag) {
        QByteArray info;
        if (!ReadAt(in, plan.lameTagOffset, info, plan.lameTagLength + 2))
            return ReadFailure(in);
        auto *tag = reinterpret_cast<uchar *>(info.data());
        Mp3VbrWriter(tag, plan.vbr).ChangeMusicCrc(musicChange);
        if (!out.seek(plan.lameTagOffset))
            return out.errorString();
        failure = WriteAll(out, tag, info.size());
        if (!failure.isEmpty())
            return failure;
    }
    if (!plan.header.isEmpty()) {
        failure = WriteShortenedHeader(out, plan, musicChange);
        if (!failure.isEmpty())
            return failure;
    }
    if (stop && stop->IsCancelled())
        return QCoreApplication::translate("FrameGain", "stopped");
    // Every patch went in (checked above); the bytes are the rest of the copy.
    if (out.size() != plan.copyBytes)
        return QCoreApplication::translate("FrameGain", "the copy holds %1 bytes where %2 were planned")
            .arg(out.size())
            .arg(plan.copyBytes);
    // Bytes read after a rewrite began are of neither version.
    if (QFileInfo(source).size() != plan.sourceSize
        || QFileInfo(source).lastModified() != plan.sourceModified)
        return Changed();
    return QString();
}

// Where a source is silent, its copy is faded whatever the curve says.
using CopyCheck::SilentRms;
// The level before the fade: a stretch of frames that ends a few frames
// before the first changed one, since libmpg123 may count a frame of junk
// before the stream that the walk does not.
constexpr qint64 BeforeFrames = 10;
constexpr qint64 BeforeMargin = 3;
constexpr double BeforeAllowanceDb = 1;
// The last moments: the fade's last fortieth, at most a quarter second,
// where every shape is far down. Whole 1.5 dB steps leave a granule up to
// 0.75 dB above the curve; the rest is for the overlap with louder granules.
constexpr double EndShare = 1.0 / 40;
constexpr double EndSecondsMax = 0.25;
constexpr double EndAllowanceDb = 6;
// A granule's gain reaches the output from its own first sample to the end
// of the next granule's, where their windows overlap: a stretch hears
// granules that begin up to two granules (576 samples each) before it.
constexpr qint64 GranuleReach = 2 * 576;

double DbOf(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

QString DbText(double db)
{
    return QLocale::c().toString(db, 'f', 1);
}

double Rms(const QVector<double> &power, qsizetype from, qsizetype to)
{
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += power[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

QString CheckCopy(QFile &copyFile, QFile &sourceFile, const FrameGainPlan &plan)
{
    PlayedMp3 copied(copyFile);
    if (!copied.Error().isEmpty())
        return QCoreApplication::translate("FrameGain", "the faded copy cannot be decoded (%1)").arg(copied.Error());
    // Up to the copy's last frame the source's frames lie where the copy's do.
    PlayedMp3 original(sourceFile, &copied);
    if (!original.Error().isEmpty())
        return QCoreApplication::translate("FrameGain", "the source cannot be decoded to check its faded copy (%1)")
            .arg(original.Error());

    // The copy's frames are the source's, so one decoder counts them alike to
    // the sample. A copy cut at the music end has a LAME tag of its own, whose
    // padding rounds the music's end to a whole sample: the one sample allowed.
    // Where the walk's guess of the source's length misses, the decoder
    // walks the source itself.
    const auto expectedFor = [&](qint64 sourceSamples) {
        return plan.playedSamples >= 0 ? plan.playedSamples : sourceSamples - plan.samplesLeftOut;
    };
    qint64 expected = expectedFor(plan.sourcePlayedSamples);
    if (std::abs(copied.Samples() - expected) > 1 && plan.playedSamples < 0) {
        const PlayedMp3 walked(sourceFile);
        if (!walked.Error().isEmpty())
            return QCoreApplication::translate("FrameGain", "the source cannot be decoded to check its faded copy (%1)")
                .arg(walked.Error());
        expected = expectedFor(walked.Samples());
    }
    if (std::abs(copied.Samples() - expected) > 1)
        return QCoreApplication::translate("FrameGain", "the faded copy decodes to %1 samples where the source gives %2")
            .arg(copied.Samples())
            .arg(expected);

    // Before the fade the copy plays the source's frames.
    const qint64 beforeTo = plan.firstChangedFrame - BeforeMargin;
    if (beforeTo > 0) {
        const qint64 beforeFrom = std::max<qint64>(0, beforeTo - BeforeFrames);
        const PlayedMp3::Stretch copyBefore = copied.Decode(beforeFrom, beforeTo);
        const PlayedMp3::Stretch sourceBefore = original.Decode(beforeFrom, beforeTo);
        if (copyBefore.power.isEmpty() || sourceBefore.power.isEmpty())
            return QCoreApplication::translate("FrameGain", "the faded copy cannot be measured before the fade (%1)")
                .arg(copyBefore.power.isEmpty() ? copied.Error() : original.Error());
        const double copyLevel = Rms(copyBefore.power, 0, copyBefore.power.size());
        const double sourceLevel = Rms(sourceBefore.power, 0, sourceBefore.power.size());
        const double change = DbOf(copyLevel / std::max(sourceLevel, 1e-12));
        if (std::max(copyLevel, sourceLevel) > SilentRms && std::abs(change) > BeforeAllowanceDb)
            return QCoreApplication::translate("FrameGain", "before the fade, the faded copy plays at %1 dB of the source's level")
                .arg(DbText(change));
    }

    // The last moments against the same samples of the source: both decoded
    // from the same frame, so they line up whatever the rate.
    const double span = plan.fadeEnd - plan.fadeStart;
    if (!(span > 0))
        return QString();
    // Frames enough for the last moments, one more for the padding trimmed off the last.
    const int frameSamples = copied.Rate() >= 32000 ? 1152 : 576;
    const auto endFrames = qint64(std::ceil(std::min(EndSecondsMax, span * EndShare) * copied.Rate() / frameSamples)) + 1;
    const qint64 tailFrom = std::max<qint64>(0, copied.Frames() - endFrames);
    const PlayedMp3::Stretch copyTail = copied.Decode(tailFrom, -1);
    const PlayedMp3::Stretch sourceTail = original.Decode(tailFrom, copied.Frames());
    if (copyTail.power.isEmpty() || sourceTail.power.isEmpty() || copyTail.rate <= 0
        || sourceTail.power.size() < copyTail.power.size())
        return QCoreApplication::translate("FrameGain", "the end of the faded copy cannot be measured (%1)")
            .arg(copyTail.power.isEmpty() ? copied.Error() : original.Error());
    const qsizetype end = copyTail.power.size();
    const qsizetype window = std::clamp<qsizetype>(
        qsizetype(std::llround(std::min(EndSecondsMax, span * EndShare) * copyTail.rate)), 1, end);
    const double copyLevel = Rms(copyTail.power, end - window, end);
    // A silent end is faded, the source's silence included.
    if (copyLevel <= SilentRms)
        return QString();
    const double sourceLevel = Rms(sourceTail.power, end - window, end);
    // The copy ends where the fade does, or a part of a frame after it.
    const double curve = FadeOutGain(plan.style, 1.0 - double(window + GranuleReach) / copyTail.rate / span);
    const double allowedDb = DbOf(curve) + EndAllowanceDb;
    const double measuredDb = DbOf(copyLevel / std::max(sourceLevel, 1e-12));
    if (measuredDb <= allowedDb)
        return QString();
    return QCoreApplication::translate("FrameGain", "the end of the faded copy is not faded: it plays at %1 dB of the source's level where the fade leaves at most %2 dB")
        .arg(DbText(measuredDb), DbText(allowedDb));
}

} // namespace

QString CheckFrameGainCopy(const QString &source, const QString &copy, const FrameGainPlan &plan)
{
    QFile copyFile(copy);
    if (!copyFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QCoreApplication::translate("FrameGain", "the faded copy cannot be decoded (%1)").arg(CannotOpenReason(copyFile));
    QFile sourceFile(source);
    if (!sourceFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QCoreApplication::translate("FrameGain", "the source cannot be decoded to check its faded copy (%1)")
            .arg(CannotOpenReason(sourceFile));
    return CheckCopy(copyFile, sourceFile, plan);
}

QString WriteFrameGainFade(const QString &source, const QString &working,
                           const FrameGainPlan &plan, const Canceller *stop)
{
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    if (stop && stop->IsCancelled())
        return QCoreApplication::translate("FrameGain", "stopped");
    if (IsSameFile(source, working))
        return QCoreApplication::translate("FrameGain", "the working file is the source itself");
    QFile out(working);
    bool opened = false;
    QString failure = WriteFaded(source, out, plan, stop, opened);
    if (failure.isEmpty()) {
        // The source as the walk opened it: one open a file.
        QFile reopened(source);
        QFile *in = plan.reader && plan.reader->File() ? plan.reader->File() : &reopened;
        if (in == &reopened && !reopened.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            failure = CannotOpenReason(reopened);
        else
            failure = CheckCopy(out, *in, plan);
    }
    if (failure.isEmpty()) {
        out.close();
        if (out.error() != QFileDevice::NoError)
            failure = out.errorString();
    }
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
    auto plan = std::make_shared<FrameGainPlan>(PlanFrameGainFade(job.source, job.style, job.fadeLength.seconds,
                                                                  job.musicEnd, job.silenceFloorDb, job.canceller));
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
                          : QCoreApplication::translate("FrameGain", "no plan for the fade without re-encoding");
    outcome.ok = outcome.reason.isEmpty();
    if (outcome.ok)
        outcome.samples = plan->copySamples;
    return outcome;
}
