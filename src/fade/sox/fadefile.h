#pragma once

#include "fade/fadeengine.h"

// Runs the fade tool's command for job through RunAndWait (program and
// arguments are taken from command; the rest of request is used as given) and
// judges it: a normal exit with code 0, no failure in SoX's words and a
// non-empty job.output is success. Anything else removes the partial output
// and fails with a reason.
FadeOutcome RunFadeCommand(const ToolCommand &command, const FadeJob &job, RunRequest request);
