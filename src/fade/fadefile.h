#pragma once

#include "fadecommand.h"
#include "runandwait.h"

#include <QString>

struct FadeOutcome
{
    bool ok = false;
    QString reason; // short and human when not ok, e.g. "output is empty"
};

// Runs the fade tool with command through RunAndWait (program and arguments are
// taken from command; the rest of request is used as given) and judges it: a
// normal exit with code 0 and a non-empty output file is success. Anything else
// removes the partial output and fails with a reason.
FadeOutcome RunFadeCommand(const ToolCommand &command, const QString &output,
                           RunRequest request);
