/*
 * Derives names and folders the program starts from: a shortened title, a default output folder
 * that exists, and the data folder for an installed or build-tree program.
 */
#include "appinfo.h"

#include "failure.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ApplicationTitleFrom(const QString &productName)
{
    constexpr int MaxLength = 40;
    QString title = productName;
    // "Fade Tool For Music" loses "Music" though short; cutting goes on only while over 40
    // characters.
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > MaxLength);
    return title;
}

namespace {

QString WithSlash(const QString &folder)
{
    QString path = QDir::toNativeSeparators(folder);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}

} // namespace

QString DefaultOutputFolderSlash()
{
    // Minimal and many non-English setups have no ~/Desktop; a default that
    // does not exist would refuse the first run.
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::MusicLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return WithSlash(folder);
    }
    // Neither folder exists or is known, so the home folder is the last resort.
    return WithSlash(QDir::homePath());
}

QString DataFolderFor(const QString &programFolder)
{
    const QDir program(QDir::cleanPath(programFolder));
    QDir prefix = program;
    // /opt/lib/brindlemark gives /opt/share/brindlemark when that folder exists; any other layout
    // returns programFolder unchanged.
    if (program.dirName() != QLatin1String("brindlemark") || !prefix.cdUp()
        || prefix.dirName() != QLatin1String("lib") || !prefix.cdUp())
        return programFolder;
    const QString shared = prefix.filePath(QStringLiteral("share/brindlemark"));
    return QFileInfo(shared).isDir() ? shared : programFolder;
}
