#pragma once

#include <QCursor>
#include <QString>

// A pointer image from a Windows .cur or .ico file, with the hotspot the file
// names (Qt reads the picture but not the hotspot). Null when it can't be read.
QCursor LoadCursorFile(const QString &path, bool *ok = nullptr);
