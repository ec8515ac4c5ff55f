// SPDX-License-Identifier: GPL-3.0-or-later
#include "fade/soxkeep/soxkeepengine.h"

#include "fade/copycheck.h"
#include "core/pathhelpers.h"
#include "fade/fadeengines.h"
#include "fade/formattags.h"
#include "fade/sox/fadecommand.h"
#include "fade/sox/fadefile.h"
#include "mp3/musicend.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

// Codecs whose copy is checked sample for sample against the song; CodecListed walks this list up
// to the nullptr, and membership also sets plan->lossless in Prepare.
const char *const SoxKeepEngine::LosslessCodecs[] = {
    "pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_u8", "pcm_s16be", "pcm_s24be", "pcm_s32be", "pcm_s8",
    "flac",      "wavpack",   nullptr};
// Vorbis is the only lossy codec kept; its copy cannot match the song sample for sample, so
// JudgeCopy allows a length off by one block and compares levels instead.
const char *const SoxKeepEngine::LossyCodecs[] = {"vorbis", nullptr};

namespace {

// The containers SoX writes as it reads them.
const QStringList WrittenTypes = {QStringLiteral("wav"),    QStringLiteral("aiff"), QStringLiteral("aifc"),
                                  QStringLiteral("flac"),   QStringLiteral("vorbis"), QStringLiteral("ogg"),
                                  QStringLiteral("wv")};

// Ten minutes, for every SoX run in this file that reads or decodes a whole file or a window of
// it.
constexpr int MeasureTimeoutMs = 600000;
// Vorbis blocks are at most 2048 samples; the lossless codecs keep every one.
constexpr qint64 VorbisBlockSamples = 2048;

using CopyCheck::EndWindowSeconds;
using CopyCheck::EndWindowShare;
using CopyCheck::SilentRms;
using CopyCheck::FadedRatio;
using CopyCheck::EndMarginSeconds;

// Half a second of audio just before the fade starts, shortened when the fade starts earlier than
// that.
constexpr double LevelWindowSeconds = 0.5;
// A Vorbis copy whose level before the fade is more than 1 dB above or below the song's is
// refused.
constexpr double LevelToleranceDb = 1.0;

// What SoX reads in a file, from its header.
struct SoxInfo
{
    // As "sox --i -t" prints it; Prepare only goes on when it is one of WrittenTypes.
    QString type;        // SoX's file type, found from the content
    int channels = 0;
    int rate = 0;
    int bits = 0;        // 0 for a codec without a sample size
    bool floating = false;
    // Stays -1 when the Duration line gives no sample count, which ReadSoxInfo turns into an
    // error.
    qint64 samples = -1; // per channel
    QString error;
};

// Made in Prepare and handed to Write through prepared.plan, which recovers it with a
// dynamic_cast.
struct SoxKeepPlan : FadePlan
{
    SoxInfo source;
    qint64 copySamples = 0; // per channel: the song, or up to where its music ends
    bool lossless = false;
    // Clamped in Prepare to between 0 and copySamples at the song's rate.
    double fadeSeconds = 0; // never longer than the copy
};



// ok must point to a flag; it is set from the exit status, and the text returned is trimmed.
QString Run(const QString &sox, const QStringList &arguments, Canceller *canceller, bool *ok)
{
    QByteArray out;
    QByteArray err;
    RunRequest request;
    request.program = sox;
    request.arguments = arguments;
    request.standardOutput = &out;
    request.standardError = &err;
    request.timeoutMilliseconds = MeasureTimeoutMs;
    request.canceller = canceller;
    *ok = RunAndWait(request) == 0;
    // On success stdout and stderr are joined, since SoX's stat and --i reports may come on
    // either; on failure only stderr, whose last line then serves as the reason.
    return QString::fromLocal8Bit(*ok ? out + err : err).trimmed();
}

// Two SoX runs: the file type first, and only when that succeeds the full --i report.
SoxInfo ReadSoxInfo(const QString &sox, const QString &path, Canceller *canceller)
{
    SoxInfo info;
    bool ok = false;
    const QString file = AbsoluteForTool(path);
    const QString type = Run(sox, {QStringLiteral("--i"), QStringLiteral("-t"), file}, canceller, &ok);
    // A failed or empty answer leaves type empty and keeps SoX's last output line as the error.
    if (!ok || type.isEmpty()) {
        info.error = type.section(QLatin1Char('\n'), -1).trimmed();
        return info;
    }
    info.type = type;
    const QString text = Run(sox, {QStringLiteral("--i"), file}, canceller, &ok);
    // Each field is matched at the start of a line; a missing field captures an empty string,
    // which toInt makes 0.
    const auto field = [&](const QString &pattern) {
        const QRegularExpression expression(QStringLiteral("^") + pattern, QRegularExpression::MultilineOption);
        return expression.match(text).captured(1);
    };
    info.channels = field(QStringLiteral("Channels\\s*:\\s*(\\d+)")).toInt();
    info.rate = field(QStringLiteral("Sample Rate\\s*:\\s*(\\d+)")).toInt();
    info.bits = field(QStringLiteral("Precision\\s*:\\s*(\\d+)-bit")).toInt();
    info.floating = field(QStringLiteral("Sample Encoding\\s*:(.*)$")).contains(QLatin1String("Floating Point"));
    // From a line such as "Duration : ... = 441000 samples", the count per channel.
    const QString samples = field(QStringLiteral("Duration\\s*:.*= (\\d+) samples"));
    info.samples = samples.isEmpty() ? -1 : samples.toLongLong();
    // Any channel, rate or length missing makes the file unreadable for Prepare, which refuses it
    // on a non-empty error.
    if (!ok || info.channels <= 0 || info.rate <= 0 || info.samples < 0)
        info.error = text.section(QLatin1Char('\n'), -1).trimmed();
    return info;
}

// Samples per channel SoX decodes from the whole file; -1 when it cannot.
qint64 DecodedSamples(const QString &sox, const QString &path, int channels, Canceller *canceller)
{
    bool ok = false;
    // stat reports on stderr, which Run keeps; it counts the samples of every channel together.
    const QString report = Run(sox, {AbsoluteForTool(path), QStringLiteral("-n"), QStringLiteral("stat")}, canceller, &ok);
    static const QRegularExpression read(QStringLiteral("^Samples read:\\s*(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = read.match(report);
    if (!ok || !match.hasMatch() || channels <= 0)
        return -1;
    // Per channel: 882000 samples read from a stereo copy give 441000.
    return match.captured(1).toLongLong() / channels;
}

// Whether the first samples of copy and source differ at all: SoX mixes the
// copy with the source turned upside down, and identical samples leave digital
// silence. 1 differ, 0 identical, -1 not known.
int DiffersBefore(const QString &sox, const QString &source, const QString &copy, const QString &type,
                  qint64 samples, Canceller *canceller)
{
    bool ok = false;
    // The copy at gain 1 and the source at gain -1 are mixed, and only the first `samples` samples
    // ("s" suffix) are passed to stats, so the mix holds the difference before the fade.
    const QString report = Run(sox,
                               {QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("1"), QStringLiteral("-t"),
                                type, AbsoluteForTool(copy), QStringLiteral("-v"), QStringLiteral("-1"),
                                QStringLiteral("-t"), type, AbsoluteForTool(source), QStringLiteral("-n"),
                                QStringLiteral("trim"), QStringLiteral("0"), QString::number(samples) + QLatin1Char('s'),
                                QStringLiteral("stats")},
                               canceller, &ok);
    static const QRegularExpression peak(QStringLiteral("^Pk lev dB\\s+(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = peak.match(report);
    if (!ok || !match.hasMatch())
        return -1;
    // Each "-inf" is a channel or total whose difference peak is digital silence; any other value
    // means a sample differs.
    const QStringList levels = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &level : levels) {
        if (level != QLatin1String("-inf"))
            return 1;
    }
    // No levels at all on the line leaves the answer unknown.
    return levels.isEmpty() ? -1 : 0;
}

// RMS level (0..1, every channel) of length seconds from `from` on; -1 when
// SoX cannot tell. These formats seek to the sample, so SoX decodes the
// window alone (an MP3 needs the decode from the start).
double RmsLevel(const QString &sox, const QString &path, double from, double length, Canceller *canceller)
{
    // Six decimals keep a window position within a microsecond.
    const auto seconds = [](double value) { return QString::number(value, 'f', 6); };
    bool ok = false;
    const QString report = Run(sox,
                               {AbsoluteForTool(path), QStringLiteral("-n"), QStringLiteral("trim"), seconds(from),
                                seconds(length), QStringLiteral("stat")},
                               canceller, &ok);
    static const QRegularExpression rms(QStringLiteral("^RMS\\s+amplitude:\\s+([0-9.eE+-]+)\\s*$"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rms.match(report);
    bool number = false;
    const double level = match.hasMatch() ? match.captured(1).toDouble(&number) : -1;
    return ok && number && level >= 0 ? level : -1;
}

double Db(double level)
{
    // The floor of 1e-10 turns silence into -200 dB instead of minus infinity, so differences stay
    // finite.
    return 20.0 * std::log10(std::max(level, 1e-10));
}

QString Seconds(double seconds)
{
    // Two decimals under ten seconds, one above: 3.14159 gives "3.14", 62.04 gives "62.0".
    return QString::number(seconds, 'f', seconds < 10 ? 2 : 1);
}

// Empty when the copy is what it should be: as long as the song, its samples
// before the fade the song's (lossless) or at the song's level (Vorbis),
// and its end faded.
QString JudgeCopy(const QString &sox, const FadeJob &job, const SoxKeepPlan &plan, qint64 copySamples,
                  Canceller *canceller)
{
    const SoxInfo &song = plan.source;
    // The checks run in order (length, samples or level before the fade, then the faded end) and
    // the first failure is the reason returned.
    const qint64 allowance = plan.lossless ? 0 : VorbisBlockSamples;
    if (copySamples < 0)
        return QCoreApplication::translate("SoxKeep", "SoX cannot read the copy back");
    // With copySamples 441000, a Vorbis copy of 442000 is 1000 off, within 2048, and passes; a
    // lossless copy must match exactly.
    if (std::llabs(copySamples - plan.copySamples) > allowance)
        return QCoreApplication::translate("SoxKeep", "the copy holds %1 s of the song's %2 s")
            .arg(Seconds(double(copySamples) / song.rate), Seconds(double(plan.copySamples) / song.rate));
    const double seconds = double(plan.copySamples) / song.rate;
    const double fadeStart = seconds - plan.fadeSeconds;
    // Example: a 10 s copy at 44100 Hz with a 3 s fade compares the first 308700 samples.
    const auto fadeStartSamples = qint64(std::floor(fadeStart * song.rate));
    // A fade that covers the whole copy leaves nothing before it to compare.
    if (plan.lossless && fadeStartSamples > 0) {
        const int differs = DiffersBefore(sox, job.source, job.output, song.type, fadeStartSamples, canceller);
        if (differs < 0)
            return QCoreApplication::translate("SoxKeep", "the copy's samples before the fade could not be compared");
        if (differs > 0)
            return QCoreApplication::translate("SoxKeep", "the copy's samples before the fade are not the song's");
    }
    if (!plan.lossless && fadeStart > 0) {
        // The level window ends where the fade starts, in both the song and the copy.
        const double window = std::min(LevelWindowSeconds, fadeStart);
        const double before = RmsLevel(sox, job.source, fadeStart - window, window, canceller);
        const double after = RmsLevel(sox, job.output, fadeStart - window, window, canceller);
        if (before < 0 || after < 0)
            return QCoreApplication::translate("SoxKeep", "the copy's level before the fade could not be measured");
        // A song that is silent before the fade gives a level too small to compare in decibels, so
        // the check is skipped.
        if (before > SilentRms && std::abs(Db(after) - Db(before)) > LevelToleranceDb)
            return QCoreApplication::translate("SoxKeep", "the copy's level before the fade is %1 dB off the song's")
                .arg(QString::number(Db(after) - Db(before), 'f', 1));
    }
    // The end window is a share of the fade, capped at EndWindowSeconds, and is measured
    // EndMarginSeconds before the copy's end.
    const double window = std::min(EndWindowSeconds, plan.fadeSeconds * EndWindowShare);
    if (window > 0) {
        const double from = seconds - EndMarginSeconds - window;
        const double copy = RmsLevel(sox, job.output, from, window, canceller);
        // A silent copy end passes without measuring the song.
        if (copy >= 0 && copy <= SilentRms)
            return QString();
        const double source = RmsLevel(sox, job.source, from, window, canceller);
        if (copy < 0 || source < 0)
            return QCoreApplication::translate("SoxKeep", "the end of the copy could not be measured");
        // The copy's end is taken as faded only when its level is at most FadedRatio of the song's
        // there.
        if (copy > source * FadedRatio)
            return QCoreApplication::translate("SoxKeep", "SoX did not fade the end: the copy ends at %1 dB of the song's level there")
                .arg(QString::number(Db(copy) - Db(source), 'f', 1));
    }
    return QString();
}

// The song from about `from` seconds on, as SoX decodes it.
PcmTail DecodeTail(const QString &sox, const FadeJob &job, const SoxInfo &song, double from)
{
    PcmTail tail;
    // A cancelled job stops before SoX is started, with the same reason FindMusicEndInPcm uses for
    // stopping.
    if (job.canceller && job.canceller->IsCancelled()) {
        tail.error = MusicEndStopped();
        return tail;
    }
    // The first sample to decode: from 120.5 s at 44100 Hz gives sample 5314050; a negative from
    // starts at 0.
    const auto first = qint64(std::llround(std::max(0.0, from) * song.rate));
    const ToolCommand decode = BuildTailDecodeCommand(sox, job.source, song.type, first);
    QByteArray pcm;
    QByteArray errors;
    RunRequest request;
    request.program = decode.program;
    request.arguments = decode.arguments;
    request.standardOutput = &pcm;
    request.standardError = &errors;
    request.timeoutMilliseconds = MeasureTimeoutMs;
    if (RunAndWait(request) != 0) {
        // SoX's last stderr line is the reason, or a fixed one when it printed nothing.
        tail.error = QString::fromLocal8Bit(errors).trimmed().section(QLatin1Char('\n'), -1);
        if (tail.error.isEmpty())
            tail.error = QCoreApplication::translate("SoxKeep", "SoX could not decode the song's end");
        return tail;
    }
    tail.rate = song.rate;
    tail.channels = song.channels;
    // Only a decode from the first sample holds the whole song.
    tail.wholeSong = first == 0;
    // The output is read as floats; a trailing part of a float is dropped by the integer division.
    tail.samples.resize(pcm.size() / qsizetype(sizeof(float)));
    std::memcpy(tail.samples.data(), pcm.constData(), size_t(tail.samples.size()) * sizeof(float));
    return tail;
}

} // namespace

// The context is not used.
SourceProbe SoxKeepEngine::Probe(const QString &source, const ProbeContext &)
{
    // What the copy is made of is read in Prepare, from SoX itself.
    SourceProbe probe;
    probe.failure = SourceProblem(source);
    return probe;
}

// Refuses any codec, file type, sample format or empty file SoX cannot write back unchanged;
// otherwise it plans the length and fade and builds the command.
PreparedFade SoxKeepEngine::Prepare(const FadeJob &job)
{
    PreparedFade prepared;
    prepared.format = job.codec;
    const QString name = FormatNameOf(job.codec);
    if (!CodecListed(LosslessCodecs, job.codec) && !CodecListed(LossyCodecs, job.codec)) {
        prepared.refusal = KeepFormatRefusal(job.codec, false);
        return prepared;
    }
    // No canceller: the header reads are not cancellable here.
    const SoxInfo info = ReadSoxInfo(m_tools.sox, job.source, nullptr);
    if (!info.error.isEmpty() || info.type.isEmpty()) {
        prepared.refusal = QCoreApplication::translate("SoxKeep", "SoX cannot read this %1 file (%2)")
                               .arg(name, info.error.isEmpty() ? info.type : info.error);
        return prepared;
    }
    // ffmpeg found the codec; SoX must see the same, or it would write something else.
    if (!WrittenTypes.contains(info.type) || (job.codec == QLatin1String("flac")) != (info.type == QLatin1String("flac"))
        || (job.codec == QLatin1String("vorbis")) != (info.type == QLatin1String("vorbis") || info.type == QLatin1String("ogg"))
        || (job.codec == QLatin1String("wavpack")) != (info.type == QLatin1String("wv"))) {
        // For example, a flac codec that SoX reads as wav is refused; vorbis accepts either
        // "vorbis" or "ogg", and wavpack needs "wv".
        prepared.refusal = QCoreApplication::translate("SoxKeep", "SoX reads this %1 file as %2 and cannot keep its format")
                               .arg(name, info.type);
        return prepared;
    }
    // SoX works in 32-bit integers: a float's smallest steps would be lost.
    if (info.floating) {
        prepared.refusal = QCoreApplication::translate("SoxKeep", "SoX cannot keep the floating-point samples of this %1 file")
                               .arg(name);
        return prepared;
    }
    if (info.samples <= 0) {
        prepared.refusal = QCoreApplication::translate("SoxKeep", "the file holds no audio");
        return prepared;
    }
    KeptFormat format;
    format.codec = job.codec;
    format.soxType = info.type;
    // Vorbis has no sample size, whatever precision SoX reports for its decode.
    format.bits = job.codec == QLatin1String("vorbis") ? 0 : info.bits;
    format.channels = info.channels;
    format.rate = info.rate;
    // toInt gives 0 when the bitrate is empty or not a number.
    format.vorbisKbps = job.codec == QLatin1String("vorbis") ? job.bitrate.toInt() : 0;
    // A PCM copy needs a sample size to write; Vorbis has none by design.
    if (job.codec.startsWith(QLatin1String("pcm_")) && format.bits <= 0) {
        prepared.refusal = QCoreApplication::translate("SoxKeep", "SoX finds no sample size in this %1 file").arg(name);
        return prepared;
    }
    auto plan = std::make_shared<SoxKeepPlan>();
    plan->source = info;
    plan->copySamples = info.samples;
    if (job.musicEnd) {
        // The song's length in seconds and a callback that decodes from any point let the search
        // read as much of the end as it needs.
        const MusicEnd found = FindMusicEndInPcm(
            double(info.samples) / info.rate, [&](double from) { return DecodeTail(m_tools.sox, job, info, from); },
            job.silenceFloorDb, job.canceller);
        if (!found.error.isEmpty()) {
            prepared.refusal = found.error;
            return prepared;
        }
        // -1 means no music end was found and the copy keeps the whole song.
        prepared.musicEnd = found.found ? found.seconds : -1;
        // Less than a millisecond is rounding, not a tail.
        prepared.tailLeftOut = found.found && found.seconds < found.songEnd - 0.001;
        if (found.found)
            plan->copySamples = std::clamp<qint64>(qint64(std::llround(found.seconds * info.rate)), 1, info.samples);
        else
            prepared.warning = QCoreApplication::translate("SoxKeep", "%1; faded at the end of the file")
                                   .arg(DescribeMusicEnd(found, job.silenceFloorDb));
    }
    plan->lossless = CodecListed(LosslessCodecs, job.codec);
    // A 10 s fade on a 6 s copy becomes 6 s; a negative length becomes 0.
    plan->fadeSeconds = std::clamp(job.fadeLength.seconds, 0.0, double(plan->copySamples) / info.rate);
    // The command gets both the song's full length and where the copy ends, which can be earlier.
    prepared.command = BuildKeptFormatFadeCommand(m_tools.sox, job.source, job.output, format, job.style,
                                                  job.fadeLength, info.samples, plan->copySamples);
    prepared.commandLine = prepared.command.commandLine;
    prepared.plan = plan;
    return prepared;
}

// The source is checked before and after SoX runs, then the copy is decoded and judged; every
// failure after the run removes the output.
FadeOutcome SoxKeepEngine::Write(const PreparedFade &prepared, const FadeJob &job, const RunRequest &request)
{
    // A plan from another engine or none at all gives a null pointer and no run.
    const auto *plan = dynamic_cast<const SoxKeepPlan *>(prepared.plan.get());
    if (!plan) {
        RemoveFile(job.output);
        return {false, QCoreApplication::translate("SoxKeep", "no plan for keeping the format"), QString()};
    }
    // When the job has no earlier state, the state taken now is the reference, so only changes
    // from here on are caught.
    const SourceState before = job.sourceBefore.IsKnown() ? job.sourceBefore : SourceStateOf(job.source);
    if (SourceStateOf(job.source) != before) {
        RemoveFile(job.output);
        return {false, SourceChangedReason(), QString()};
    }
    FadeOutcome outcome = RunFadeCommand(prepared.command, job, request);
    if (!outcome.ok)
        return outcome;
    const auto failed = [&](const QString &reason) {
        RemoveFile(job.output);
        return FadeOutcome{false, reason, QString()};
    };
    // A source changed while SoX read it would make the comparisons below meaningless.
    if (SourceStateOf(job.source) != before)
        return failed(SourceChangedReason());
    // Counted with the source's channel count, since the copy keeps the song's channels.
    const qint64 samples = DecodedSamples(m_tools.sox, job.output, plan->source.channels, request.canceller);
    if (request.canceller && request.canceller->IsCancelled())
        return failed(QCoreApplication::translate("SoxKeep", "cancelled"));
    // An empty answer means the copy passed every check.
    const QString wrong = JudgeCopy(m_tools.sox, job, *plan, samples, request.canceller);
    if (!wrong.isEmpty())
        return failed(wrong);
    outcome.samples = samples;
    // SoX keeps Vorbis comments alone, and rewrites them its own way.
    outcome.warning = CopyFormatTags(job.source, job.output);
    return outcome;
}
