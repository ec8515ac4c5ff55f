#include "clisources.h"

#include "core/pathhelpers.h"
#include "filelist/filelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace {

const QString FadedSuffix = QStringLiteral("_Faded.mp3");

// Reads the whole list before anything starts: standard input may be a pipe
// from find, and a list cut short by a read error must not half-run.
bool ReadList(const QString &name, QByteArray &bytes, QString &error)
{
    QFile file;
    const bool standardInput = name == QLatin1String("-");
    if (standardInput)
        file.open(stdin, QIODevice::ReadOnly);
    else
        file.setFileName(name);
    if (!standardInput && !file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

// Beside the sources, a walk or a list meets the results of an earlier run:
// NAME_Faded.mp3 next to a source named NAME.something, and with keepFormat
// also NAME_Faded.EXT next to NAME.EXT. Fading them again would only make
// NAME_Faded_Faded.mp3, and the earlier run's results would replace the
// sources'. A file named as a PATH argument is always taken.
int LeaveOutEarlierOutputs(QList<CliSource> &files, bool keepFormat)
{
    const auto found = [](const CliSource &file) { return file.listed || !file.root.isEmpty(); };
    const auto folderOf = [](const CliSource &file) { return QDir::cleanPath(FolderOf(file.path)); };
    QHash<QString, QSet<QString>> stemsByFolder;
    QHash<QString, QSet<QString>> namesByFolder;
    for (const CliSource &file : std::as_const(files)) {
        stemsByFolder[folderOf(file)].insert(StripExtension(FileNameOf(file.path)));
        namesByFolder[folderOf(file)].insert(FileNameOf(file.path));
    }
    const QString faded = QStringLiteral("_Faded");
    const qsizetype before = files.size();
    files.removeIf([&](const CliSource &file) {
        if (!found(file))
            return false;
        const QString name = FileNameOf(file.path);
        if (name.endsWith(FadedSuffix) && name.size() > FadedSuffix.size()
            && stemsByFolder.value(folderOf(file)).contains(name.chopped(FadedSuffix.size())))
            return true;
        if (!keepFormat)
            return false;
        // The source's extension, as spelt, follows "_Faded".
        const QString stem = StripExtension(name);
        if (!stem.endsWith(faded) || stem.size() == faded.size())
            return false;
        return namesByFolder.value(folderOf(file)).contains(stem.chopped(faded.size()) + name.mid(stem.size()));
    });
    return static_cast<int>(before - files.size());
}

} // namespace

QStringList SplitPathList(const QByteArray &bytes, bool nullSeparated)
{
    QStringList paths;
    for (QByteArray entry : bytes.split(nullSeparated ? '\0' : '\n')) {
        // Lists made on Windows end their lines in CR LF; a name that really
        // ends in CR can still be listed with NUL separators.
        if (!nullSeparated && entry.endsWith('\r'))
            entry.chop(1);
        if (!entry.isEmpty())
            paths << QFile::decodeName(entry);
    }
    return paths;
}

CliSources GatherSources(const CliOptions &options, IReporter &dialogs)
{
    CliSources sources;
    QStringList listed;
    if (!options.filesFrom.isEmpty()) {
        QByteArray bytes;
        QString error;
        if (!ReadList(options.filesFrom, bytes, error)) {
            sources.listError = QCoreApplication::translate("cli", "--files-from %1: %2").arg(options.filesFrom, error);
            return sources;
        }
        listed = SplitPathList(bytes, options.nullSeparated);
    }

    FileList list;
    QStringList roots;
    sources.unread = AddFolder::AddPaths(options.paths, FolderPattern(options.extension), list,
                                         dialogs, &roots, true, &sources.leftOutByWalk);
    const QStringList &entries = list.Entries();
    for (int i = 0; i < entries.size(); ++i)
        sources.files.append({entries.at(i), QDir::cleanPath(roots.at(i)), false});
    for (const QString &path : std::as_const(listed))
        sources.files.append({QFileInfo(path).absoluteFilePath(), QString(), true});
    if (options.save == SaveOption::BesideSource)
        sources.leftOutOutputs = LeaveOutEarlierOutputs(sources.files, options.keepFormat);
    if (!options.treeRoot.isEmpty()) {
        for (CliSource &file : sources.files)
            file.root = options.treeRoot;
    }
    return sources;
}

QString WalkLeftOutNote(const QList<AddFolder::LeftOutPath> &leftOut, bool verbose)
{
    int byRule = 0;
    for (const AddFolder::LeftOutPath &path : leftOut)
        byRule += path.byRule ? 1 : 0;
    const int missed = static_cast<int>(leftOut.size()) - byRule;
    QStringList parts;
    if (byRule > 0)
        parts << (byRule == 1 ? QCoreApplication::translate("cli", "1 file by its rules (names beginning with ~, hidden writable files)")
                              : QCoreApplication::translate("cli", "%n files by its rules (names beginning with ~, hidden writable files)", nullptr, byRule));
    if (missed > 0)
        parts << (missed == 1 ? QCoreApplication::translate("cli", "1 name it cannot take")
                              : QCoreApplication::translate("cli", "%n names it cannot take", nullptr, missed));
    if (parts.isEmpty())
        return QString();
    return QCoreApplication::translate("cli", " The folder walk left out %1").arg(parts.join(QCoreApplication::translate("cli", " and ")))
        + (verbose ? QStringLiteral(".") : QCoreApplication::translate("cli", "; --verbose names them."));
}

bool WalkMissedNames(const QList<AddFolder::LeftOutPath> &leftOut)
{
    return std::any_of(leftOut.begin(), leftOut.end(),
                       [](const AddFolder::LeftOutPath &path) { return !path.byRule; });
}
