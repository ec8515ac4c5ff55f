#include "fade/sox/soxengine.h"

#include "fade/sox/fadefile.h"
#include "fade/tagcopy.h"
#include "fade/sox/trueend.h"
#include "mp3/truelength.h"

#include "core/pathhelpers.h"
#include "tools/getbitrate.h"

namespace {

constexpr int LowestMp3Kbps = 32;

// How long the song is, from its frames, to judge the copy by.
struct SoxPlan : FadePlan
{
    SoxPlan(double seconds, double allowance) : seconds(seconds), allowance(allowance) {}
    double seconds = 0;
    // SoX's decoder may drop the last frame and its estimate may be a frame short.
    double allowance = 0;
};

// SoX ends the fade where the file's header says the song ends, and a wrong
// header or a damaged tail gives a cut, padded or unfaded copy; the frames
// tell the truth. frames, when given, receives what the scan found.
FadeEnd PlanEnd(const ToolSet &tools, const FadeJob &job, Mp3Frames *frames)
{
    // PCM and other streams hold byte runs that pass for MPEG frame headers.
    if (!job.codec.isEmpty() && job.codec != QLatin1String("mp3"))
        return PlanFadeEnd(Mp3Frames(), -1, job.bitrate, job.fadeLength);
    const Mp3Frames scanned = ScanMp3FramesAsSoxDecodes(tools.sox, job.source);
    *frames = scanned;
    FadeEnd end = PlanFadeEnd(scanned, -1, job.bitrate, job.fadeLength);
    // SoX's own idea of the length matters only where the frames leave the
    // plain command in charge.
    if (scanned.ok && !end.exact && scanned.formatChange.isEmpty())
        end = PlanFadeEnd(scanned, SoxAssumedSamples(tools.sox, job.source), job.bitrate, job.fadeLength);
    return end;
}

} // namespace

SourceProbe SoxEngine::Probe(const QString &source, const ProbeContext &context)
{
    SourceProbe probe;
    GetBitrate::AudioStream stream;
    probe.bitrate = GetBitrate::GetBitrateOfMP3(source, m_tools, *context.reporter, context.bar,
                                                context.count, context.canceller, &stream);
    probe.codec = stream.codec;
    // The copy is an MP3 whatever the source; a WAV's 1411 or a Vorbis
    // quality is no MP3 bitrate.
    if (!stream.codec.isEmpty() && stream.codec != QLatin1String("mp3"))
        probe.bitrate = GetBitrate::BitrateForOtherCodec(stream);
    // ffmpeg states no bitrate for a free-format stream; its frames do.
    if (probe.bitrate.isEmpty())
        probe.bitrate = FreeFormatBitrate(ScanMp3Frames(source));
    // Without a bitrate SoX cannot encode; nothing is started and nothing deleted.
    if (probe.bitrate.isEmpty()) {
        const QString problem = SourceProblem(source);
        probe.failure = problem.isEmpty() ? QStringLiteral("no audio found (not an MP3 file?)") : problem;
    }
    return probe;
}

PreparedFade SoxEngine::Prepare(const FadeJob &job)
{
    Mp3Frames frames;
    const FadeEnd end = PlanEnd(m_tools, job, &frames);
    PreparedFade prepared;
    // libmad plays a part of another rate at the first part's rate, and
    // takes a mono part for stereo, so no SoX command can fade such a file.
    if (!frames.formatChange.isEmpty()) {
        prepared.refusal = frames.formatChange + QStringLiteral(", which SoX cannot follow");
        if (frames.layer3)
            prepared.refusal += QStringLiteral("; fade it without re-encoding");
        return prepared;
    }
    if (frames.ok && frames.rate > 0)
        prepared.plan = std::make_shared<const SoxPlan>(double(frames.decodedSamples) / frames.rate,
                                                        2.0 * frames.samplesPerFrame / frames.rate);
    prepared.command = BuildTrueEndFadeCommand(m_tools.sox, job.source, job.output, job.letter,
                                               job.fadeLength, end);
    prepared.commandLine = prepared.command.commandLine;
    QStringList warnings;
    if (!end.warning.isEmpty())
        warnings << end.warning;
    // LAME has no MPEG-1 rate below 32 kbit/s, and the copy is always 48 kHz
    // stereo: it takes 32 whatever the command asks for.
    bool number = false;
    const int kbps = end.bitrate.toInt(&number);
    if (number && kbps > 0 && kbps < LowestMp3Kbps)
        warnings << QStringLiteral("encoded at %1 kb/s, the lowest rate for 48 kHz stereo MP3 (source: %2 kb/s)")
                        .arg(LowestMp3Kbps)
                        .arg(kbps);
    prepared.warning = warnings.join(QStringLiteral("; "));
    return prepared;
}

FadeOutcome SoxEngine::Write(const PreparedFade &prepared, const FadeJob &job,
                             const RunRequest &request)
{
    FadeOutcome outcome = RunFadeCommand(prepared.command, job, request);
    // SoX stops early but cleanly on SIGINT or SIGTERM (Ctrl-C reaching the
    // whole process group, a shutdown, `pkill sox`): exit status 0 and a valid
    // file that is cut short and unfaded.
    const auto *plan = dynamic_cast<const SoxPlan *>(prepared.plan.get());
    if (outcome.ok && plan && plan->seconds > 0) {
        const Mp3Frames written = ScanMp3Frames(job.output);
        const double seconds = written.ok && written.rate > 0
            ? double(written.decodedSamples) / written.rate
            : 0.0;
        if (seconds < plan->seconds - plan->allowance) {
            RemoveFile(job.output);
            return {false,
                    QStringLiteral("SoX stopped early: the copy holds %1 s of the song's %2 s")
                        .arg(seconds, 0, 'f', 1)
                        .arg(plan->seconds, 0, 'f', 1),
                    QString()};
        }
    }
    // The encoder keeps only a few text tags and garbles their UTF-8.
    if (outcome.ok)
        outcome.warning = CopyTags(job.source, job.output);
    return outcome;
}
