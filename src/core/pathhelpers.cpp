#include "pathhelpers.h"

#include "core/failure.h"
#include "core/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QChar SeparatorOf(PathStyle style)
{
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

// One left-to-right pass over non-overlapping pairs, so a run of three becomes two.
QString CollapsePairs(const QString &text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

} // namespace

void LetEventsRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QString AbsoluteForTool(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isAbsolute())
        return path;
    return QDir::current().absoluteFilePath(path);
}

PathStyle NativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

QString FileNameOf(const QString &path, PathStyle style)
{
    return path.mid(path.lastIndexOf(SeparatorOf(style)) + 1);
}

QString FolderOf(const QString &path, PathStyle style)
{
    const qsizetype last = path.lastIndexOf(SeparatorOf(style));
    return last < 0 ? QString() : path.left(last + 1);
}

QString StripExtension(const QString &path, PathStyle)
{
    // The dot may lie in a folder name; a dot in first place is a name, not an extension.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? path.left(dot) : path;
}

QString CollapseBackslashes(const QString &path, PathStyle style)
{
    const QChar separator = SeparatorOf(style);
    if (!path.startsWith(separator))
        return CollapsePairs(path, separator);
    qsizetype rest = 0;
    while (rest < path.size() && path[rest] == separator)
        ++rest;
    // Windows keeps the network prefix; POSIX has none, so the root stays single.
    const QString prefix = style == PathStyle::Windows ? QString(2, separator) : QString(separator);
    return prefix + CollapsePairs(path.mid(rest), separator);
}

bool PathExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CheckFolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void RemoveFile(const QString &path)
{
    LetEventsRun();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.remove())
        return;
    // A read-only file refuses removal on some platforms; make it writable and try once more.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return;
    if (QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser))
        QFile::remove(path);
}

void WriteTextFile(const QString &text, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(file.errorString());
    const QByteArray bytes = text.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(file.errorString());
    file.close();
}

void WriteFileIfAbsent(const QByteArray &bytes, const QString &path)
{
    LetEventsRun();
    if (PathExists(path))
        return;
    QFile file(path);
    // NewOnly: a file that appeared meanwhile is still never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Failure(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString message = file.errorString();
        // A half-written file would later pass for a complete one.
        file.close();
        file.remove();
        throw Failure(message);
    }
    file.close();
}

QString CannotOpenReason(const QFileDevice &file)
{
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return Platform::PermissionDenied(file.fileName())
            ? QCoreApplication::translate("SourceFile", "permission denied")
            : QCoreApplication::translate("SourceFile", "file not found");
    if (!info.isFile())
        return QCoreApplication::translate("SourceFile", "not a file");
    if (!info.isReadable() || file.error() == QFileDevice::PermissionsError)
        return QCoreApplication::translate("SourceFile", "permission denied");
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}
