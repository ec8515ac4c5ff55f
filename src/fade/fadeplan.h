#pragma once

#include "fade/fadecommand.h"

#include <QString>

struct ToolSet;

// One file's fade as the window and the command line both run it.
struct FadeJob
{
    QString source;     // absolute
    QString output;     // absolute
    QString bitrate;    // as the probe reported it, kbit/s
    QString letter;     // fade type letter
    QString fadeLength; // seconds, as SoX parses it
};

// The SoX command that fades job.source into job.output.
ToolCommand PrepareFadeCommand(const ToolSet &tools, const FadeJob &job);

// Work after a successful encode. Returns a short warning when something that
// does not spoil the audio went wrong; empty otherwise.
QString FinishFade(const FadeJob &job);
