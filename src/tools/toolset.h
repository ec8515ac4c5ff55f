#pragma once

#include <QString>

// The two installed tools, as absolute paths; empty when not found.
struct ToolSet
{
    QString sox;
    QString ffmpeg;

    // Looks beside the program first, then on PATH.
    static ToolSet Resolve(const QString &programFolder);

    // Empty when the tools asked for are usable; otherwise one message naming
    // what is missing and the Debian package that provides it.
    QString MissingMessage(bool needSox = true, bool needFfmpeg = true) const;
};
