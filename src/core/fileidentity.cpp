#include "fileidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

QString FileKey(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A file that does not exist yet: resolve its folder, which usually does.
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

bool IsSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
#ifdef Q_OS_UNIX
    // Two files that exist are one when the system says so: links, hard
    // links and letter case on a case-insensitive file system included, and
    // no path is resolved for it.
    struct stat first;
    struct stat second;
    const bool firstExists = stat(QFile::encodeName(a).constData(), &first) == 0;
    const bool secondExists = stat(QFile::encodeName(b).constData(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists)
        return false;
    return FileKey(a) == FileKey(b);
#else
    if (FileKey(a) == FileKey(b))
        return true;
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath().compare(second.canonicalFilePath(), Qt::CaseInsensitive) == 0;
    return false;
#endif
}
