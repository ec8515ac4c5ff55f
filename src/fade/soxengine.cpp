#include "soxengine.h"

#include "fade/fadefile.h"
#include "fade/tagcopy.h"
#include "fade/trueend.h"
#include "fade/truelength.h"

namespace {

// SoX ends the fade where the file's header says the song ends, and a wrong
// header or a damaged tail gives a cut, padded or unfaded copy; the frames
// tell the truth.
FadeEnd PlanEnd(const ToolSet &tools, const FadeJob &job)
{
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
    prepared.warning = end.warning;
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
