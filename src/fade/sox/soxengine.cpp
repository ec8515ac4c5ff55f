#include "fade/sox/soxengine.h"

#include "fade/copycheck.h"
#include "fade/framegain/framegain.h"
#include "fade/sox/fadefile.h"
#include "fade/tagcopy.h"
#include "fade/sox/trueend.h"
#include "mp3/mpegheader.h"
#include "mp3/musicend.h"
#include "mp3/songend.h"
#include "mp3/truelength.h"
#include "mp3/vbrheader.h"

#include "core/pathhelpers.h"
#include "tools/getbitrate.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

constexpr int CopyRate = 48000;
// What libmp3lame puts before the audio at SoX's settings.
constexpr int LameEncoderDelay = 576;
constexpr int CopyFrameSamples = 1152;

// The copy's frames: stereo 48 kHz MPEG-1, or the source's rate and frame
// size when it keeps the source's sound. SoX gives a VBR copy a Xing frame
// of its own.
struct CopyShape
{
    int rate = CopyRate;
    int frameSamples = CopyFrameSamples;
    bool vbrHeader = false;
    // SoX's own copy at the source's rate carries the source's tags, whose
    // length (TLEN) SoX would trust on reading it back.
    bool readWhole = false;
};

// How long the song is, from its frames, to judge the copy by.
struct SoxPlan : FadePlan
{
    SoxPlan(double seconds, double allowance, double fadeSeconds, double sourceEnd,
            qint64 gaplessSamples, CopyShape copy)
        : seconds(seconds), allowance(allowance), fadeSeconds(fadeSeconds), sourceEnd(sourceEnd),
          gaplessSamples(gaplessSamples), copy(copy)
    {
    }
    double seconds = 0;
    // SoX's decoder may drop the last frame and its estimate may be a frame short.
    double allowance = 0;
    double fadeSeconds = 0; // as long as the fade really is: never longer than the copy
    // Where the copy's end lies in what SoX decodes of the source, seconds.
    double sourceEnd = 0;
    // Samples per channel that SoX hands its encoder, for the copy's LAME
    // tag; -1: the copy gets none.
    qint64 gaplessSamples = -1;
    CopyShape copy;
};

// LAME has no MPEG-1 rate below the lowest, and the copy is always 48 kHz
// stereo: it takes that rate whatever the command asks for.
QString LowRateWarning(const QString &bitrate)
{
    bool number = false;
    const int kbps = bitrate.toInt(&number);
    const int lowest = Mpeg1Layer3Kbps().lowest;
    if (!number || kbps <= 0 || kbps >= lowest)
        return QString();
    return QCoreApplication::translate("SoxEngine", "encoded at %1 kb/s, the lowest rate for 48 kHz stereo MP3 (source: %2 kb/s)")
        .arg(lowest)
        .arg(kbps);
}

// The fade without re-encoding is named only where it takes the file.
QString LosslessHint(const FadeJob &job)
{
    const FrameGainPlan plan = PlanFrameGainFade(job.source, job.style, job.fadeLength.seconds, job.musicEnd,
                                                 job.silenceFloorDb, job.canceller);
    return plan.refusal.isEmpty() ? QCoreApplication::translate("SoxEngine", "; fade it without re-encoding") : QString();
}

// ffmpeg's names for the three MPEG audio layers: Layer I and II songs in
// .mp3 files are framed like Layer III ones, and read by the same walk.
bool IsMpegAudio(const QString &codec)
{
    return codec == QLatin1String("mp3") || codec == QLatin1String("mp2")
        || codec == QLatin1String("mp1");
}

// The copy's frames hold the encoder's delay, its padding (less than a
// frame) and the frame its flush may add on top of the song.
double CopyOverhead(const CopyShape &copy)
{
    return double(LameEncoderDelay + 2 * copy.frameSamples) / copy.rate;
}

// LAME's VBR qualities 0..9 and what each gives on average for stereo
// 44.1 kHz music, kbit/s (LAME's own table).
constexpr int LameVbrAverages[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};

// The quality whose average is nearest the source's, counted as for stereo
// 44.1 kHz: at one quality LAME spends about 0.85 of that on mono and 0.65
// at the MPEG-2 rates (measured at V2 and V5).
int VbrQualityFor(const Mp3Frames &frames)
{
    const double average = frames.AverageKbps() / (frames.channels == 1 ? 0.85 : 1.0)
        / (frames.rate < 32000 ? 0.65 : 1.0);
    int best = 0;
    for (int quality = 1; quality < int(std::size(LameVbrAverages)); ++quality) {
        if (std::abs(LameVbrAverages[quality] - average) < std::abs(LameVbrAverages[best] - average))
            best = quality;
    }
    return best;
}

// Keeping the format, the copy keeps the source's rate and channels, and a
// VBR source stays VBR; a CBR one keeps its bitrate.
Mp3Encoding EncodingFor(const FadeJob &job, const Mp3Frames &frames)
{
    Mp3Encoding encoding;
    if (!job.keepFormat)
        return encoding;
    encoding.keepSound = true;
    if (frames.ok && frames.vbr && frames.AverageKbps() > 0)
        encoding.vbrQuality = VbrQualityFor(frames);
    return encoding;
}

CopyShape ShapeFor(const Mp3Encoding &encoding, const Mp3Frames &frames)
{
    CopyShape copy;
    if (encoding.keepSound && frames.ok && frames.rate > 0 && frames.samplesPerFrame > 0) {
        copy.rate = frames.rate;
        copy.frameSamples = frames.samplesPerFrame;
        copy.vbrHeader = encoding.vbrQuality >= 0;
        copy.readWhole = true;
    }
    return copy;
}

QString Seconds(double seconds)
{
    return QString::number(seconds, 'f', seconds < 10 ? 2 : 1);
}

double FadeSecondsWithin(const FadeLength &fadeLength, double seconds)
{
    return fadeLength.seconds > 0 ? std::min(fadeLength.seconds, seconds) : 0.0;
}

// How far behind the source's timeline SoX decodes its own copy: LAME's
// delay, and libmad's own lag on top, as on the source (SoxTimeline). A CBR
// copy has no VBR header frame until AddGaplessTag puts one in; libmad plays
// a VBR copy's as a frame of silence when told to read the whole file.
double CopyLagSeconds(const CopyShape &copy)
{
    return double(LameEncoderDelay + DecoderDelay + (copy.vbrHeader ? copy.frameSamples : 0)) / copy.rate;
}

using CopyCheck::EndWindowSeconds;
using CopyCheck::EndWindowShare;
using CopyCheck::LatestWindowStart;
using CopyCheck::SilentRms;
using CopyCheck::FadedRatio;
using CopyCheck::EndMarginSeconds;

// Empty when the copy's last moments are well below the source's there:
// SoX's fade does nothing for a stop position past the audio, and an end it
// pads with silence would take the fade instead of the song. decodable is
// how much of the copy SoX itself reads back, on the source's timeline:
// libmad leaves out a last frame that nothing follows.
QString EndNotFaded(const QString &sox, const FadeJob &job, double seconds, double fadeSeconds,
                    double sourceEnd, double decodable, const CopyShape &shape, Canceller *canceller)
{
    const double window = std::min(EndWindowSeconds, fadeSeconds * EndWindowShare);
    // SoX refuses a window whose last sample rounds past the end of the audio
    // and reads nothing, so the window stops a little short of the end.
    const double end = std::min(seconds, decodable) - EndMarginSeconds;
    const double from = end - window;
    if (!(window > 0) || from < seconds - fadeSeconds * (1.0 - LatestWindowStart))
        return QString();
    const double copy = SoxRmsLevel(sox, job.output, from + CopyLagSeconds(shape), window, shape.readWhole, canceller);
    // A silent end is faded whatever the source holds there, even where SoX
    // cannot read the source that far and the copy ends in its padding.
    if (copy >= 0 && copy <= SilentRms)
        return QString();
    const double source = SoxRmsLevel(sox, job.source, sourceEnd - (seconds - from), window, true, canceller);
    if (source < 0 || copy < 0)
        return QCoreApplication::translate("SoxEngine", "the end of the copy could not be measured");
    if (copy <= SilentRms || copy <= source * FadedRatio)
        return QString();
    return QCoreApplication::translate("SoxEngine", "SoX did not fade the end: the copy ends at %1 dB of the song's level there")
        .arg(QString::number(source > 0 ? 20.0 * std::log10(copy / source) : 0.0, 'f', 1));
}

// Puts an Info frame with a LAME tag in front of SoX's copy: players then
// drop the encoder's delay and padding, and the copy is as long as what SoX
// was given. The Xing frame SoX gives a VBR copy counts the whole encode,
// delay and flush included, and gives way.
QString AddGaplessTag(const QString &path, qint64 samples)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    QByteArray data = file.readAll();
    file.close();
    Mp3Stream stream = ReadMp3Stream(reinterpret_cast<const uchar *>(data.constData()), data.size());
    if (stream.ok && stream.vbrHeaderFrame && !stream.frames.isEmpty()) {
        data.remove(stream.frames.front().offset, stream.frames.front().bytes);
        stream = ReadMp3Stream(reinterpret_cast<const uchar *>(data.constData()), data.size());
    }
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (!stream.ok || stream.frames.isEmpty())
        return QCoreApplication::translate("SoxEngine", "the copy holds no MPEG audio");
    const qint64 padding = stream.frames.size() * qint64(stream.first.samplesPerFrame)
        - LameEncoderDelay - samples;
    const QByteArray info = MakeInfoFrame(stream, bytes, LameEncoderDelay, int(std::clamp<qint64>(padding, -1, 4096)));
    if (info.isEmpty())
        return QCoreApplication::translate("SoxEngine", "the copy's length could not be written into a LAME tag");
    // Anything SoX wrote before the first frame (an ID3 tag) stays in front.
    const qint64 first = stream.frames.front().offset;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    if (file.write(data.constData(), first) != first || file.write(info) != info.size()
        || file.write(data.constData() + first, data.size() - first) != data.size() - first)
        return file.errorString();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

// Where the copy lies in SoX's decoding of the source, for Write to judge
// the copy by.
struct CopySpan
{
    double seconds = 0;
    double allowance = 0;
    double sourceEnd = 0;
    qint64 gaplessSamples = -1;
};

// What one of the two fade commands makes of the source.
struct CopyCut
{
    QString refusal;
    ToolCommand command;
    QString bitrate; // what SoX encodes at
    QString warning;
    std::optional<CopySpan> span; // none: the frames tell nothing to judge the copy by
    double musicEnd = -1;
    bool tailLeftOut = false;
};

// SoX ends the plain fade where the file's header says the song ends, and
// a wrong header or a damaged tail gives a cut, padded or unfaded copy; the
// frames tell the truth, and SoX is told their end only then. Mp3Frames
// counts on SoX's own timeline, so nothing here is converted.
CopyCut CutAtTrueEnd(const ToolSet &tools, const FadeJob &job, const Mp3Frames &read,
                     const Mp3Encoding &encoding)
{
    CopyCut cut;
    const Mp3Frames frames = FramesAsSoxDecodes(tools.sox, job.source, read);
    FadeEnd end = PlanFadeEnd(frames, -1, job.bitrate, job.fadeLength.seconds);
    // SoX's own idea of the length matters only where the frames leave the
    // plain command in charge.
    if (frames.ok && !end.exact)
        end = PlanFadeEnd(frames, SoxAssumedSamples(tools.sox, job.source), job.bitrate, job.fadeLength.seconds);
    cut.command = BuildTrueEndFadeCommand(tools.sox, job.source, job.output, job.style, job.fadeLength, end, encoding);
    cut.bitrate = end.bitrate;
    cut.warning = end.warning;
    if (frames.ok && frames.rate > 0) {
        const double seconds = double(frames.decodedSamples) / frames.rate;
        cut.span = CopySpan{seconds, 2.0 * frames.samplesPerFrame / frames.rate, seconds, -1};
    }
    return cut;
}

// The copy keeps what a player that honours the LAME tag plays of the
// source (SongEnd), up to the music's end, or the song's when the music end
// is not asked for. SoX's decoder (libmad) puts out every frame whole: the
// decoder's lag and the encoder's delay come first, its padding last; so
// SoX cuts on its own timeline, which SoxTimeline converts to.
CopyCut CutAtSongEnd(const QString &sox, const FadeJob &job, const Mp3Stream &stream, Mp3Bytes &bytes,
                     const SongEnd &song, const Mp3Frames &frames, const Mp3Encoding &encoding,
                     const CopyShape &copy)
{
    CopyCut cut;
    const MusicEnd found = job.musicEnd ? FindMusicEnd(stream, bytes, song, job.silenceFloorDb, job.canceller)
                                        : MusicEnd();
    if (!found.error.isEmpty()) {
        cut.refusal = found.error;
        return cut;
    }
    const Mp3Header first = stream.HeaderOf(song.firstFrame);
    const SoxTimeline timeline = SoxTimelineOf(stream, song);
    const double start = timeline.start;
    const double musicEnd = found.found ? found.seconds : song.end;
    // libmad may leave out the last frames (a lost reservoir, no bytes after
    // the last one); the LAME tag must count only what SoX really encodes.
    const double decoded = frames.rate > 0 ? double(frames.decodedSamples) / frames.rate : 0.0;
    const double wanted = std::max(start, timeline.SoxSeconds(musicEnd));
    const double end = std::max(start, std::min(decoded, wanted));
    // What SoX cannot decode is made up with silence, so the copy keeps the length.
    const double missing = wanted - end;
    cut.musicEnd = found.found ? found.seconds : -1;
    // Less than a millisecond is rounding, not a tail.
    cut.tailLeftOut = found.found && found.seconds < song.end - 0.001;
    if (!found.found && job.musicEnd)
        cut.warning = QCoreApplication::translate("SoxEngine", "%1; faded at the end of the file")
                          .arg(DescribeMusicEnd(found, job.silenceFloorDb));
    cut.bitrate = PlanFadeEnd(frames, -1, job.bitrate, job.fadeLength.seconds).bitrate;
    cut.command = BuildMusicEndFadeCommand(sox, job.source, cut.bitrate, job.output, job.style, start, end,
                                           missing, job.fadeLength, encoding);
    const double seconds = wanted - start;
    cut.span = CopySpan{seconds, 2.0 * first.samplesPerFrame / first.rate, wanted,
                        qint64(std::llround(seconds * copy.rate))};
    return cut;
}

} // namespace

SourceProbe SoxEngine::Probe(const QString &source, const ProbeContext &context)
{
    SourceProbe probe;
    GetBitrate::AudioStream stream;
    probe.bitrate = GetBitrate::GetBitrateOfMP3(source, m_tools, *context.reporter, context.bar,
                                                context.count, context.canceller, &stream);
    // ffmpeg guesses the container from the first bytes after the first ID3
    // tag alone; behind a second tag it may see no MP3 at all, though it
    // reads the file once told what it is.
    if (probe.bitrate.isEmpty() && stream.codec.isEmpty()) {
        const Mp3Frames frames = ScanMp3Frames(source);
        if (frames.ok && !frames.freeFormat)
            probe.bitrate = GetBitrate::GetBitrateOfMP3(source, m_tools, *context.reporter, context.bar, context.count,
                                                        context.canceller, &stream, QStringLiteral("mp3"));
    }
    probe.codec = stream.codec;
    // The copy is an MP3 whatever the source; a WAV's 1411 or a Vorbis
    // quality is no MP3 bitrate.
    if (!stream.codec.isEmpty() && stream.codec != QLatin1String("mp3"))
        probe.bitrate = GetBitrate::BitrateForOtherCodec(stream, Mpeg1Layer3Kbps().highest);
    // ffmpeg states no bitrate for a free-format stream; its frames do.
    if (probe.bitrate.isEmpty())
        probe.bitrate = FreeFormatBitrate(ScanMp3Frames(source));
    // Without a bitrate SoX cannot encode; nothing is started and nothing deleted.
    if (probe.bitrate.isEmpty()) {
        const QString problem = SourceProblem(source);
        probe.failure = problem.isEmpty() ? QCoreApplication::translate("SoxEngine", "no audio found (not an MP3 file?)") : problem;
    }
    return probe;
}

PreparedFade SoxEngine::Prepare(const FadeJob &job)
{
    PreparedFade prepared;
    // A copy that keeps the format keeps the length a player plays of the
    // source too: what the music-end fade does, cut at the song's end, with
    // a LAME tag that drops LAME's delay and padding.
    const bool toSongEnd = job.musicEnd || job.keepFormat;
    // PCM and other streams hold byte runs that pass for MPEG frame headers;
    // the plain command fades them as SoX reads them.
    const bool mpeg = job.codec.isEmpty() || IsMpegAudio(job.codec);
    if (!mpeg && toSongEnd) {
        prepared.refusal = QCoreApplication::translate("SoxEngine", "the end of the music is found in MP3 files only");
        return prepared;
    }
    std::optional<Mp3Source> source;
    Mp3Stream stream;
    if (mpeg) {
        source.emplace(job.source);
        // Only the song-end plans go on to decode the song; a stopped walk
        // would leave the plain command without the frames' true end.
        if (toSongEnd)
            source->SetStop(job.canceller);
        stream = source->Read();
    }
    if (toSongEnd && !source->IsOpen()) {
        prepared.refusal = source->Error();
        return prepared;
    }
    // The plain command counts on SoX's timeline and needs no player's times.
    const SongEnd song = toSongEnd ? PlanSongEnd(stream) : SongEnd();
    if (toSongEnd && !song.ok) {
        prepared.refusal = stream.error.isEmpty() ? QCoreApplication::translate("SoxEngine", "no MPEG audio found") : stream.error;
        return prepared;
    }
    const Mp3Frames frames = SummariseMp3Stream(stream);
    // libmad plays a part of another rate at the first part's rate, and
    // takes a mono part for stereo, so no SoX command can fade such a file.
    if (!frames.formatChange.isEmpty()) {
        prepared.refusal = frames.formatChange + QCoreApplication::translate("SoxEngine", ", which SoX cannot follow") + LosslessHint(job);
        return prepared;
    }
    const Mp3Encoding encoding = EncodingFor(job, frames);
    const CopyShape copy = ShapeFor(encoding, frames);
    const CopyCut cut = toSongEnd ? CutAtSongEnd(m_tools.sox, job, stream, *source, song, frames, encoding, copy)
                                  : CutAtTrueEnd(m_tools, job, frames, encoding);
    if (!cut.refusal.isEmpty()) {
        prepared.refusal = cut.refusal;
        return prepared;
    }
    prepared.command = cut.command;
    prepared.commandLine = prepared.command.commandLine;
    prepared.musicEnd = cut.musicEnd;
    prepared.tailLeftOut = cut.tailLeftOut;
    if (cut.span) {
        prepared.plan = std::make_shared<const SoxPlan>(cut.span->seconds, cut.span->allowance,
                                                        FadeSecondsWithin(job.fadeLength, cut.span->seconds),
                                                        cut.span->sourceEnd, cut.span->gaplessSamples, copy);
    }
    QStringList warnings;
    if (!frames.audioInTag.isEmpty())
        warnings << frames.audioInTag;
    if (!cut.warning.isEmpty())
        warnings << cut.warning;
    if (const QString low = encoding.keepSound ? QString() : LowRateWarning(cut.bitrate); !low.isEmpty())
        warnings << low;
    prepared.warning = warnings.join(QStringLiteral("; "));
    return prepared;
}

FadeOutcome SoxEngine::Write(const PreparedFade &prepared, const FadeJob &job,
                             const RunRequest &request)
{
    // The plan was made from the source as it stood; SoX reads it as it is.
    const SourceState before = job.sourceBefore.IsKnown() ? job.sourceBefore : SourceStateOf(job.source);
    if (SourceStateOf(job.source) != before) {
        RemoveFile(job.output);
        return {false, SourceChangedReason(), QString()};
    }
    FadeOutcome outcome = RunFadeCommand(prepared.command, job, request);
    // A source rewritten while SoX read it (a copy over it truncates it
    // first) gives a copy of neither version: SoX pads what it read with
    // silence up to the length it took from the header.
    if (outcome.ok && SourceStateOf(job.source) != before) {
        RemoveFile(job.output);
        return {false, SourceChangedReason(), QString()};
    }
    const auto *plan = dynamic_cast<const SoxPlan *>(prepared.plan.get());
    if (outcome.ok && plan && plan->seconds > 0) {
        const Mp3Frames written = ScanMp3Frames(job.output);
        const double seconds = written.ok && written.rate > 0
            ? double(written.decodedSamples) / written.rate
            : 0.0;
        // SoX stops early but cleanly on SIGINT or SIGTERM (Ctrl-C reaching the
        // whole process group, a shutdown, `pkill sox`): exit status 0 and a valid
        // file that is cut short and unfaded. libmad also skips whatever an
        // ID3v2 header's size covers, audio included.
        if (seconds < plan->seconds - plan->allowance) {
            RemoveFile(job.output);
            return {false,
                    QCoreApplication::translate("SoxEngine", "SoX stopped early or skipped part of the song: the copy holds %1 s of "
                                   "the song's %2 s")
                        .arg(Seconds(seconds), Seconds(plan->seconds)),
                    QString()};
        }
        // Longer is as wrong: SoX took something else for audio (a tag it
        // does not skip as the frame walk does) or a length from a header,
        // and the fade sits on what is not the song's end.
        if (seconds > plan->seconds + plan->allowance / 2 + CopyOverhead(plan->copy)) {
            RemoveFile(job.output);
            return {false,
                    QCoreApplication::translate("SoxEngine", "SoX read more than the song: the copy holds %1 s, the song %2 s")
                        .arg(Seconds(seconds), Seconds(plan->seconds)),
                    QString()};
        }
        const double decodable = written.ok && written.rate > 0
            ? double((written.frames - 1) * written.samplesPerFrame) / written.rate - CopyLagSeconds(plan->copy)
            : 0.0;
        const QString notFaded = EndNotFaded(m_tools.sox, job, plan->seconds, plan->fadeSeconds,
                                             plan->sourceEnd, decodable, plan->copy, request.canceller);
        if (!notFaded.isEmpty()) {
            RemoveFile(job.output);
            return {false, notFaded, QString()};
        }
    }
    if (outcome.ok && plan && plan->gaplessSamples >= 0) {
        const QString failure = AddGaplessTag(job.output, plan->gaplessSamples);
        if (!failure.isEmpty()) {
            RemoveFile(job.output);
            return {false, failure, QString()};
        }
    }
    // The encoder keeps only a few text tags and garbles their UTF-8.
    if (outcome.ok)
        outcome.warning = CopyTags(job.source, job.output);
    return outcome;
}
