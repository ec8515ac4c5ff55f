// SPDX-License-Identifier: GPL-3.0-or-later
#include "fade/ffmpegkeep/ffmpegkeep.h"

#include "fade/copycheck.h"
#include "core/pathhelpers.h"
#include "fade/formattags.h"
#include "mp3/musicend.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Samples per channel of one codec frame at its usual size: what an encoder
// may add at the end (AAC's padding) or a player may drop.
qint64 CodecFrameSamples(const FfmpegAudio &audio)
{
    if (audio.codec == QLatin1String("opus"))
        return audio.rate / 50; // 20 ms, libopus's frame
    if (audio.codec == QLatin1String("alac"))
        return 4096;
    // HE-AAC decodes each frame to twice its core's 1024 samples.
    return audio.profile.startsWith(QLatin1String("HE-AAC")) ? 2048 : 1024;
}

// The job's plan, worked out from the decoded source.
struct KeepPlan : FadePlan
{
    FfmpegAudio audio;
    qint64 sourceSamples = 0; // the source decoded, per channel
    qint64 start = 0;         // the source's samples before the copy's first: an encoder's delay
    qint64 end = 0;           // the source's sample after the copy's last: the song's, or the music's end
    qint64 fadeSamples = 0;
    qint64 allowance = 0;     // one codec frame
    bool lossless = false;
};

using CopyCheck::EndWindowSeconds;
using CopyCheck::EndWindowShare;
using CopyCheck::LatestWindowStart;
using CopyCheck::SilentRms;
using CopyCheck::FadedRatio;
using CopyCheck::EndMarginSeconds;

// Decoded before a window: a decoder's seek lands near the time asked for,
// and an Opus decoder needs 80 ms to settle after one.
constexpr double SeekLeadSeconds = 0.5;

double Rms(const PcmTail &tail, qint64 tailStart, qint64 from, qint64 to)
{
    const qint64 first = std::max<qint64>(0, from - tailStart) * tail.channels;
    const qint64 last = std::min<qint64>(tail.samples.size(), (to - tailStart) * tail.channels);
    if (last <= first)
        return -1;
    double sum = 0;
    for (qint64 i = first; i < last; ++i)
        sum += double(tail.samples[i]) * double(tail.samples[i]);
    return std::sqrt(sum / double(last - first));
}

// RMS of samples [from, to) of a file that decodes to `length` samples a channel.
double RmsOf(const QString &ffmpeg, const QString &path, const FfmpegAudio &audio, qint64 length, qint64 from,
             qint64 to, Canceller *canceller)
{
    const double seconds = std::max(0.0, double(from) / audio.rate - SeekLeadSeconds);
    const PcmTail tail = DecodeTailWithFfmpeg(ffmpeg, path, seconds, audio.channels, canceller);
    if (!tail.error.isEmpty() || tail.channels <= 0)
        return -1;
    // Counted back from the end: a seek does not land on a sample.
    const qint64 tailStart = tail.wholeSong ? 0 : length - qint64(tail.samples.size() / tail.channels);
    return Rms(tail, tailStart, from, to);
}

// "alac, 44100 Hz, stereo, 24-bit"
QString Describe(const FfmpegAudio &audio, bool bits)
{
    QString text = QStringLiteral("%1, %2 Hz, %3").arg(audio.codec).arg(audio.rate).arg(audio.layout);
    if (bits && audio.bits > 0)
        text += QCoreApplication::translate("FfmpegKeep", ", %1-bit").arg(audio.bits);
    return text;
}

QString Seconds(double seconds)
{
    return QString::number(seconds, 'f', seconds < 10 ? 2 : 1);
}

FadeOutcome Failed(const QString &output, const QString &reason)
{
    RemoveFile(output);
    return {false, reason, QString()};
}

// The working file's name says nothing of its format: the muxer is the
// source's container's.
QString MuxerFor(const FfmpegAudio &audio, const QString &source)
{
    const QString extension = QFileInfo(source).suffix().toLower();
    if (audio.container == QLatin1String("ogg"))
        return QStringLiteral("ogg");
    if (audio.container.startsWith(QLatin1String("mov,mp4,m4a"))) {
        if (extension == QLatin1String("mov"))
            return QStringLiteral("mov");
        if (extension == QLatin1String("m4a") || extension == QLatin1String("m4b") || extension == QLatin1String("m4r"))
            return QStringLiteral("ipod");
        return QStringLiteral("mp4");
    }
    if (audio.container == QLatin1String("matroska,webm"))
        return extension == QLatin1String("webm") ? QStringLiteral("webm") : QStringLiteral("matroska");
    if (audio.container == QLatin1String("aac"))
        return QStringLiteral("adts");
    if (audio.container == QLatin1String("caf"))
        return QStringLiteral("caf");
    return QString();
}

QString NotWritten(const FfmpegAudio &audio)
{
    return QCoreApplication::translate("FfmpegKeep", "ffmpeg cannot write %1 audio in the %2 format; "
                                                     "fade it without keeping its format")
        .arg(audio.codec, audio.container);
}

// Prepare gets only a view of the run's canceller; a tool it starts is still
// one the stop must end.
Canceller *Stop(const FadeJob &job)
{
    return const_cast<Canceller *>(job.canceller);
}

} // namespace

QString FfmpegFadeCurve(FadeStyle style)
{
    // afade's gain at sample k of a fade-out of n samples starting at s is
    // curve((s + n - k) / n), SoX's fade-in curve played backwards as SoX
    // plays it; "exp" is SoX's logarithmic fade, 0.1^(5 (1 - x)).
    switch (style) {
    case FadeStyle::QuarterSine:
        return QStringLiteral("qsin");
    case FadeStyle::Triangular:
        return QStringLiteral("tri");
    case FadeStyle::HalfSine:
        return QStringLiteral("hsin");
    case FadeStyle::InvertedParabola:
        return QStringLiteral("ipar");
    case FadeStyle::Logarithmic:
        break;
    }
    return QStringLiteral("exp");
}

QString FfmpegFadeFilter(FadeStyle style, qint64 start, qint64 end, qint64 fadeSamples)
{
    // Timestamps become sample counts: an Ogg stream's first page or an MP4
    // edit list may start the audio anywhere on the stream's own clock.
    QStringList filters{QStringLiteral("asetpts=N/SR/TB")};
    if (start > 0)
        filters << QStringLiteral("atrim=start_sample=%1:end_sample=%2").arg(start).arg(end)
                << QStringLiteral("asetpts=N/SR/TB");
    else
        filters << QStringLiteral("atrim=end_sample=%1").arg(end);
    const qint64 length = end - std::max<qint64>(0, start);
    if (fadeSamples > 0)
        filters << QStringLiteral("afade=t=out:ss=%1:ns=%2:curve=%3")
                       .arg(std::max<qint64>(0, length - fadeSamples))
                       .arg(std::min(fadeSamples, length))
                       .arg(FfmpegFadeCurve(style));
    return filters.join(QLatin1Char(','));
}

ToolCommand BuildKeepFormatCommand(const QString &ffmpeg, const QString &source, const QString &output,
                                   const FfmpegAudio &audio, const QString &kbps, const QString &filter,
                                   qint64 hashSamples, QString *refusal)
{
    ToolCommand command;
    const QString muxer = MuxerFor(audio, source);
    QStringList codec;
    // libopus's free VBR spends half as much again on a plain tone; held
    // to its average, the copy takes the source's room.
    if (audio.codec == QLatin1String("opus"))
        codec << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a") << kbps + QLatin1Char('k')
              << QStringLiteral("-vbr") << QStringLiteral("constrained");
    else if (audio.codec == QLatin1String("aac"))
        codec << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << kbps + QLatin1Char('k');
    else if (audio.codec == QLatin1String("alac"))
        codec << QStringLiteral("-c:a") << QStringLiteral("alac") << QStringLiteral("-sample_fmt")
              << (audio.bits > 16 ? QStringLiteral("s32p") : QStringLiteral("s16p"));
    if (muxer.isEmpty() || codec.isEmpty()) {
        *refusal = NotWritten(audio);
        return command;
    }
    command.program = ffmpeg;
    command.arguments << QStringLiteral("-nostdin") << QStringLiteral("-hide_banner") << QStringLiteral("-nostats")
                      << QStringLiteral("-v") << QStringLiteral("error") << QStringLiteral("-i")
                      << AbsoluteForTool(source) << QStringLiteral("-map")
                      << QStringLiteral("0:%1").arg(audio.audioStream);
    // Ogg takes no picture streams from ffmpeg; its covers are tags, which
    // the tag copy brings over.
    const bool pictures = !audio.pictures.isEmpty() && muxer != QLatin1String("ogg");
    if (pictures) {
        for (const int picture : audio.pictures)
            command.arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(picture);
    }
    command.arguments << QStringLiteral("-map_metadata") << QStringLiteral("0") << QStringLiteral("-af") << filter
                      << codec;
    if (pictures)
        command.arguments << QStringLiteral("-c:v") << QStringLiteral("copy");
    // The working file exists already, empty.
    command.arguments << QStringLiteral("-f") << muxer << QStringLiteral("-y") << AbsoluteForTool(output);
    // The source is decoded once: what the encoder was given is hashed as it goes in.
    if (hashSamples > 0)
        command.arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(audio.audioStream)
                          << PrefixMd5Output(hashSamples);
    QStringList shown;
    for (const QString &argument : std::as_const(command.arguments)) {
        const bool plain = !argument.isEmpty()
            && std::all_of(argument.cbegin(), argument.cend(), [](QChar c) {
                   return c.isLetterOrNumber() || QStringLiteral("-_.,:=/+%").contains(c);
               });
        shown << (plain ? argument : QLatin1Char('"') + argument + QLatin1Char('"'));
    }
    command.commandLine = QLatin1Char('"') + ffmpeg + QStringLiteral("\" ") + shown.join(QLatin1Char(' '));
    return command;
}

bool FfmpegKeepEngine::Writes(const QString &codec)
{
    return codec == QLatin1String("opus") || codec == QLatin1String("aac") || codec == QLatin1String("alac");
}

SourceProbe FfmpegKeepEngine::Probe(const QString &source, const ProbeContext &context)
{
    SourceProbe probe;
    if (const QString problem = SourceProblem(source); !problem.isEmpty()) {
        probe.failure = problem;
        return probe;
    }
    const FfmpegLook look = LookWithFfmpeg(m_tools.ffmpeg, source, FfmpegLookFor::Packets, context.canceller);
    probe.codec = look.audio.codec;
    probe.bitrate = AverageKbps(look);
    probe.failure = look.failure;
    if (probe.failure.isEmpty() && !Writes(look.audio.codec))
        probe.failure = NotWritten(look.audio);
    return probe;
}

PreparedFade FfmpegKeepEngine::Prepare(const FadeJob &job)
{
    PreparedFade prepared;
    const FfmpegLook look = LookWithFfmpeg(m_tools.ffmpeg, job.source, FfmpegLookFor::DecodedLength, Stop(job));
    if (!look.failure.isEmpty()) {
        prepared.refusal = look.failure;
        return prepared;
    }
    const FfmpegAudio &audio = look.audio;
    prepared.format = audio.codec;
    if (!Writes(audio.codec)) {
        prepared.refusal = NotWritten(audio);
        return prepared;
    }
    if (look.decodedSamples <= 0) {
        prepared.refusal = QCoreApplication::translate("FfmpegKeep", "the file holds no audio samples");
        return prepared;
    }
    auto plan = std::make_shared<KeepPlan>();
    plan->audio = audio;
    plan->sourceSamples = look.decodedSamples;
    plan->end = look.decodedSamples;
    plan->allowance = CodecFrameSamples(audio);
    plan->lossless = audio.codec == QLatin1String("alac");
    // ffmpeg follows an MP4 edit list but not iTunes's gapless field: a file
    // with the field and no edit list decodes with its encoder's delay and
    // padding, which the copy leaves out (its own delay goes in its edit list).
    if (audio.gaplessSamples > 0 && audio.gaplessDelay >= 0 && audio.gaplessPadding >= 0
        && look.decodedSamples == audio.gaplessDelay + audio.gaplessSamples + audio.gaplessPadding) {
        plan->start = audio.gaplessDelay;
        plan->end = audio.gaplessDelay + audio.gaplessSamples;
    }
    QStringList warnings;
    if (job.musicEnd) {
        const double songEnd = double(look.decodedSamples) / audio.rate;
        const MusicEnd found = FindMusicEndInPcm(
            songEnd,
            [&](double from) { return DecodeTailWithFfmpeg(m_tools.ffmpeg, job.source, from, audio.channels, Stop(job)); },
            job.silenceFloorDb, job.canceller);
        if (!found.error.isEmpty()) {
            prepared.refusal = found.error;
            return prepared;
        }
        if (found.found) {
            const qint64 end = std::clamp<qint64>(std::llround(found.seconds * audio.rate), plan->start + 1, plan->end);
            prepared.tailLeftOut = end < plan->end;
            plan->end = end;
            prepared.musicEnd = double(end - plan->start) / audio.rate;
        } else {
            warnings << QCoreApplication::translate("FfmpegKeep", "%1; faded at the end of the file")
                            .arg(DescribeMusicEnd(found, job.silenceFloorDb));
        }
    }
    // SoX counts a fade's length in samples rounded to the nearest, and a
    // fade longer than the song fades all of it.
    plan->fadeSamples = job.fadeLength.seconds > 0
        ? std::min(plan->end - plan->start, qint64(std::llround(job.fadeLength.seconds * audio.rate)))
        : 0;
    if (audio.audioStreams > 1) {
        const int others = audio.audioStreams - 1;
        warnings << (others == 1 ? QCoreApplication::translate("FfmpegKeep", "the copy leaves out 1 more audio stream")
                                 : QCoreApplication::translate("FfmpegKeep", "the copy leaves out %n more audio streams",
                                                               nullptr, others));
    }
    if (audio.codec == QLatin1String("aac") && audio.profile.startsWith(QLatin1String("HE-AAC")))
        warnings << QCoreApplication::translate("FfmpegKeep", "encoded as AAC-LC: ffmpeg cannot write %1").arg(audio.profile);
    if (!job.bitrate.isEmpty() || plan->lossless) {
        const QString filter = FfmpegFadeFilter(job.style, plan->start, plan->end, plan->fadeSamples);
        QString refusal;
        prepared.command = BuildKeepFormatCommand(m_tools.ffmpeg, job.source, job.output, audio, job.bitrate, filter,
                                                  plan->lossless && plan->start == 0 ? plan->end - plan->fadeSamples : 0,
                                                  &refusal);
        prepared.refusal = refusal;
    } else {
        prepared.refusal = QCoreApplication::translate("FfmpegKeep", "no bitrate found for the %1 audio").arg(audio.codec);
    }
    prepared.commandLine = prepared.command.commandLine;
    prepared.warning = warnings.join(QStringLiteral("; "));
    prepared.plan = plan;
    return prepared;
}

FadeOutcome FfmpegKeepEngine::Write(const PreparedFade &prepared, const FadeJob &job, const RunRequest &given)
{
    const auto *plan = dynamic_cast<const KeepPlan *>(prepared.plan.get());
    if (!plan || prepared.command.program.isEmpty())
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "nothing was planned for this file"));
    const SourceState before = job.sourceBefore.IsKnown() ? job.sourceBefore : SourceStateOf(job.source);
    if (SourceStateOf(job.source) != before)
        return Failed(job.output, SourceChangedReason());

    RunRequest request = given;
    QByteArray errors;
    QByteArray printed;
    request.program = prepared.command.program;
    request.arguments = prepared.command.arguments;
    if (!request.standardError)
        request.standardError = &errors;
    if (!request.standardOutput)
        request.standardOutput = &printed;
    const int exitCode = RunAndWait(request);
    Canceller *canceller = request.canceller;
    if (canceller && canceller->IsCancelled())
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "cancelled"));
    if (exitCode < -1)
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "ffmpeg could not be started"));
    if (exitCode == -1)
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "ffmpeg stopped unexpectedly"));
    if (exitCode != 0) {
        const QString detail = FfmpegErrorLine(*request.standardError);
        return Failed(job.output, detail.isEmpty()
                                      ? QCoreApplication::translate("FfmpegKeep", "ffmpeg failed with exit code %1").arg(exitCode)
                                      : QCoreApplication::translate("FfmpegKeep", "ffmpeg failed: %1").arg(detail));
    }
    if (SourceStateOf(job.source) != before)
        return Failed(job.output, SourceChangedReason());

    // The copy is what it claims only when it decodes as the source's
    // format, as long as the song, and faded at its end.
    const FfmpegAudio &audio = plan->audio;
    // On the copy's own count, from its first sample.
    const qint64 length = plan->end - plan->start;
    const qint64 fadeStart = length - plan->fadeSamples;
    const bool compare = plan->lossless && plan->start == 0 && fadeStart > 0;
    const FfmpegLook copy = LookWithFfmpeg(m_tools.ffmpeg, job.output, FfmpegLookFor::DecodedLength, canceller,
                                           compare ? fadeStart : 0);
    if (!copy.failure.isEmpty())
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "the copy cannot be read back: %1").arg(copy.failure));
    const FfmpegAudio &written = copy.audio;
    if (written.codec != audio.codec || written.rate != audio.rate || written.layout != audio.layout
        || (plan->lossless && written.bits != audio.bits))
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "ffmpeg wrote %1 instead of %2")
                                      .arg(Describe(written, plan->lossless), Describe(audio, plan->lossless)));
    const double rate = audio.rate;
    if (copy.decodedSamples < length - plan->allowance)
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "ffmpeg stopped early: the copy holds %1 s of the song's %2 s")
                                      .arg(Seconds(double(copy.decodedSamples) / rate), Seconds(double(length) / rate)));
    if (copy.decodedSamples > length + plan->allowance)
        return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "the copy is longer than the song: %1 s, the song %2 s")
                                      .arg(Seconds(double(copy.decodedSamples) / rate), Seconds(double(length) / rate)));

    if (compare) {
        const QByteArray source = Md5Of(*request.standardOutput);
        const QByteArray &kept = copy.prefixMd5;
        if (source.isEmpty() || kept.isEmpty())
            return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "the samples before the fade could not be compared"));
        if (source != kept)
            return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "the copy's samples before the fade differ from the source's"));
    }

    const qint64 window = std::llround(
        std::min(EndWindowSeconds, double(plan->fadeSamples) / rate * EndWindowShare) * rate);
    const qint64 to = length - std::llround(EndMarginSeconds * rate);
    const qint64 from = to - window;
    if (window > 0 && from >= length - qint64(double(plan->fadeSamples) * (1.0 - LatestWindowStart))) {
        const double faded = RmsOf(m_tools.ffmpeg, job.output, audio, copy.decodedSamples, from, to, canceller);
        if (faded < 0 || faded > SilentRms) {
            const double level = RmsOf(m_tools.ffmpeg, job.source, audio, plan->sourceSamples, from + plan->start,
                                       to + plan->start, canceller);
            if (level < 0 || faded < 0)
                return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "the end of the copy could not be measured"));
            if (faded > level * FadedRatio)
                return Failed(job.output, QCoreApplication::translate("FfmpegKeep", "ffmpeg did not fade the end: the copy ends at %1 dB of the song's level there")
                                              .arg(QString::number(level > 0 ? 20.0 * std::log10(faded / level) : 0.0, 'f', 1)));
        }
    }
    // ffmpeg keeps the common fields but renames or drops others, and puts
    // no pictures into Ogg. In the containers the tag copy does not know
    // (Matroska, CAF, raw AAC) ffmpeg's copy of the tags is the one there is.
    FadeOutcome outcome{true, QString(),
                        FormatTagsCover(job.source) ? CopyFormatTags(job.source, job.output) : QString()};
    outcome.samples = copy.decodedSamples;
    return outcome;
}
