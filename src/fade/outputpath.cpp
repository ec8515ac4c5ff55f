#include "outputpath.h"

#include "core/fileidentity.h"
#include "core/pathhelpers.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The copy is always an MP3: another extension gives way to ".mp3", and an
// MP3's name keeps its own spelling.
QString Mp3Name(const QString &name)
{
    const QString stem = StripExtension(name);
    if (stem.size() < name.size()
        && name.mid(stem.size() + 1).compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        return name;
    return stem + QStringLiteral(".mp3");
}

bool SameFolder(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a).absoluteDir().canonicalPath();
    return !first.isEmpty() && first == QFileInfo(b).absoluteDir().canonicalPath();
}

} // namespace

QString OutputPathFor(const QString &source, SaveOption option, const QString &folderText,
                      bool keepFormat)
{
    const QChar separator = NativePathStyle() == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    const QString name = keepFormat ? FileNameOf(source) : Mp3Name(FileNameOf(source));
    QString output;
    switch (option) {
    case SaveOption::None:
        return QString();
    case SaveOption::ToFolder:
        output = folderText + separator + name;
        break;
    case SaveOption::BesideSource:
        output = FolderOf(source) + separator + name;
        break;
    }
    output = CollapseBackslashes(output);
    // Song.wav's copy beside it must not replace a Song.mp3 the user keeps there.
    const bool renamed = FileNameOf(output) != FileNameOf(source);
    const bool takenBeside = renamed && QFileInfo::exists(output) && SameFolder(output, source);
    if (takenBeside || CollapseBackslashes(source) == output || IsSameFile(source, output)) {
        // Only the file name loses its extension: a name without one in a
        // folder such as "My.Music" must not send the copy up a level.
        const QString stem = StripExtension(FileNameOf(output));
        // A kept format keeps its extension as spelt ("Song.FLAC", or none at all).
        const QString extension = keepFormat ? FileNameOf(output).mid(stem.size()) : QStringLiteral(".mp3");
        output = FolderOf(output) + stem + QStringLiteral("_Faded") + extension;
        if (IsSameFile(source, output))
            return QString();
    }
    return output;
}
