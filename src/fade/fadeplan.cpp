#include "fadeplan.h"

#include "fade/tagcopy.h"
#include "fade/toolset.h"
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

QString FinishFade(const FadeJob &job)
{
    // The encoder keeps only a few text tags and garbles their UTF-8.
    return CopyTags(job.source, job.output);
}
