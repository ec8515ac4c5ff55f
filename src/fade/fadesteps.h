#pragma once

#include "fade/fadeplan.h"
#include "fade/outputpath.h"

#include <QString>

// Per-file pieces of a fade run that every front end shares, so that the
// window and the command line name failures alike and hand SoX the same job.

// Why the probe found no bitrate for source, in a few words.
QString NoBitrateReason(const QString &source);

// Why OutputPathFor gave no output path for this save option.
QString NoOutputReason(SaveOption option);

// The job as the tools receive it: absolute paths, so that no file name can be
// read as an option or a special name, and a fade length SoX can parse.
FadeJob MakeFadeJob(const QString &source, const QString &output, const QString &bitrate,
                    const QString &letter, const QString &fadeLength);
