#include "appinfo.h"

#include "failure.h"

#include <QDir>
#include <QStandardPaths>

QString ApplicationTitleFrom(const QString &productName)
{
    constexpr int MaxLength = 40;
    QString title = productName;
    do {
        const int blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > MaxLength);
    return title;
}

QString DesktopFolderSlash()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw Failure(QStringLiteral("The desktop folder cannot be determined"));
    QString path = QDir::toNativeSeparators(desktop);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}
