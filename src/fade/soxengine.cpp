#include "soxengine.h"

#include "fade/fadefile.h"
#include "fade/tagcopy.h"
#include "fade/trueend.h"
#include "fade/truelength.h"

ToolCommand PrepareFadeCommand(const ToolSet &tools, const FadeJob &job)
{
    // SoX ends the fade where the file's header says the song ends, and a wrong
    // header gives a cut, padded or unfaded copy; the frames tell the truth.
    const Mp3Frames frames = ScanMp3Frames(job.source);
    const qint64 assumed = frames.ok ? SoxAssumedSamples(tools.sox, job.source) : -1;
    const FadeEnd end = PlanFadeEnd(frames, assumed, job.bitrate, job.fadeLength);
    return BuildTrueEndFadeCommand(tools.sox, job.source, job.output, job.letter, job.fadeLength,
                                   end);
}

PreparedFade SoxEngine::Prepare(const FadeJob &job)
{
    PreparedFade prepared;
    prepared.command = PrepareFadeCommand(m_tools, job);
    prepared.commandLine = prepared.command.commandLine;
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
