#pragma once

#include <QString>

// One file as a single name: an existing file or folder resolved through
// links, a file yet to be made through its folder.
QString FileKey(const QString &path);

// True when both name one file: the same device and inode when both exist,
// equal keys when neither does.
bool IsSameFile(const QString &a, const QString &b);
