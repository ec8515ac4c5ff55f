#include "outputpath.h"

#include "core/fileidentity.h"
#include "core/pathhelpers.h"

QString OutputPathFor(const QString &source, SaveOption option, const QString &folderText)
{
    const QChar separator = NativePathStyle() == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    QString output;
    switch (option) {
    case SaveOption::None:
        return QString();
    case SaveOption::ToFolder:
        output = folderText + separator + FileNameOf(source);
        break;
    case SaveOption::BesideSource:
        output = FolderOf(source) + separator + FileNameOf(source);
        break;
    }
    output = CollapseBackslashes(output);
    if (CollapseBackslashes(source) == output || IsSameFile(source, output)) {
        // Only the file name loses its extension: a name without one in a
        // folder such as "My.Music" must not send the copy up a level.
        output = FolderOf(output) + StripExtension(FileNameOf(output)) + QStringLiteral("_Faded.mp3");
        if (IsSameFile(source, output))
            return QString();
    }
    return output;
}
