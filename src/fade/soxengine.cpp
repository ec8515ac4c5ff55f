#include "soxengine.h"

#include "fade/fadefile.h"
#include "fade/tagcopy.h"
#include "fade/trueend.h"
#include "fade/truelength.h"

namespace {

constexpr int LowestMp3Kbps = 32;

// SoX ends the fade where the file's header says the song ends, and a wrong
// header or a damaged tail gives a cut, padded or unfaded copy; the frames
// tell the truth.
FadeEnd PlanEnd(const ToolSet &tools, const FadeJob &job)
{
    // PCM and other streams hold byte runs that pass for MPEG frame headers.
    if (!job.codec.isEmpty() && job.codec != QLatin1String("mp3"))
        return PlanFadeEnd(Mp3Frames(), -1, job.bitrate, job.fadeLength);
    const Mp3Frames frames = ScanMp3FramesAsSoxDecodes(tools.sox, job.source);
    const qint64 assumed = frames.ok ? SoxAssumedSamples(tools.sox, job.source) : -1;
    return PlanFadeEnd(frames, assumed, job.bitrate, job.fadeLength);
}

} // namespace

ToolCommand PrepareFadeCommand(const ToolSet &tools, const FadeJob &job)
{
    return BuildTrueEndFadeCommand(tools.sox, job.source, job.output, job.letter, job.fadeLength,
                                   PlanEnd(tools, job));
}

PreparedFade SoxEngine::Prepare(const FadeJob &job)
{
    const FadeEnd end = PlanEnd(m_tools, job);
    PreparedFade prepared;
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
    // The encoder keeps only a few text tags and garbles their UTF-8.
    if (outcome.ok)
        outcome.warning = CopyTags(job.source, job.output);
    return outcome;
}
