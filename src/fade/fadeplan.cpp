#include "fadeplan.h"

#include "fade/toolset.h"

ToolCommand PrepareFadeCommand(const ToolSet &tools, const FadeJob &job)
{
    return BuildFadeCommand(tools.sox, job.source, job.bitrate, job.output, job.letter,
                            job.fadeLength);
}

QString FinishFade(const FadeJob &job)
{
    Q_UNUSED(job);
    return QString();
}
