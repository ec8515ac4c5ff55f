#include "addfolder.h"

#include "core/errorreport.h"
#include "fade/pathhelpers.h"
#include "fileattributes.h"
#include "filelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

namespace AddFolder {

namespace {

const QChar Separator = QDir::separator();

// Exact values, not bits: hidden + system folders, with or without a link.
constexpr int SystemFolder = FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;
constexpr int SystemFolderLink = SystemFolder | FileAttribute::ReparsePoint;
constexpr int HiddenWritableFile = FileAttribute::Hidden | FileAttribute::Archive;

// The walk lets the window repaint while it works. Every call costs a trip
// through the event dispatcher, which on a tree of 100 000 files would cost
// more than the walk itself, so events run at most every 20 ms.
class EventPump
{
public:
    EventPump() { m_clock.start(); }

    bool Due() const { return m_clock.elapsed() >= 20; }

    void LetEventsRun()
    {
        if (!Due())
            return;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        m_clock.restart();
    }

private:
    QElapsedTimer m_clock;
};

struct Walk
{
    IDialogs &dialogs;
    EventPump events;
    // Folders already taken into the list, so that links cannot lead the walk
    // into a loop or through one folder twice.
    QSet<FolderIdentity> seen;
};

bool IsRootFolder(const QString &folder)
{
    return QDir(folder).isRoot();
}

bool IsSystemFolder(const QString &folder)
{
    const int attributes = FileAttributes(folder);
    return (attributes == SystemFolder || attributes == SystemFolderLink) && !IsRootFolder(folder);
}

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(Separator) ? folder : folder + Separator;
}

// Letter case is folded as Windows' matching ignores it.
class Wildcard
{
public:
    explicit Wildcard(const QString &pattern)
    {
        m_pattern = pattern.toCaseFolded();
        // "*.*" means every file, with or without a dot, and "name.*" takes "name" too.
        m_trailingDotStar = m_pattern.endsWith(QLatin1String(".*"));
        m_matchesAll = m_pattern == QLatin1String("*") || m_pattern == QLatin1String("*.*");
    }

    bool Matches(const QString &name) const
    {
        if (m_matchesAll)
            return true;
        const QString folded = name.toCaseFolded();
        if (Match(m_pattern, folded))
            return true;
        return m_trailingDotStar && Match(QStringView(m_pattern).chopped(2), folded);
    }

private:
    static bool Match(QStringView pattern, QStringView name)
    {
        qsizetype p = 0, n = 0, starP = -1, starN = 0;
        while (n < name.size()) {
            if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
                ++p;
                ++n;
            } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
                starP = p++;
                starN = n;
            } else if (starP >= 0) {
                p = starP + 1;
                n = ++starN;
            } else {
                return false;
            }
        }
        while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
            ++p;
        return p == pattern.size();
    }

    QString m_pattern;
    bool m_trailingDotStar = false;
    bool m_matchesAll = false;
};

// readdir order is arbitrary; users expect name order, as NTFS lists folders.
bool NameOrder(const QString &a, const QString &b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

QStringList MatchingFiles(const QString &folder, const QString &pattern)
{
    const Wildcard wildcard(pattern);
    QStringList names;
    const ReadResult result = ReadOpenableFiles(
        WithSeparator(folder), [&](const QString &name) { return wildcard.Matches(name); }, names);
    // A folder that is not there lists nothing, as a wildcard listing of it does.
    if (result.error != ReadError::None && result.error != ReadError::NotFound)
        throw Failure(result.description);
    std::sort(names.begin(), names.end(), NameOrder);
    return names;
}

bool IsAcceptableSubFolderName(const QString &name)
{
    return name.size() < PathLengthLimit() && !HasUnsupportedCharacters(name)
        && !name.contains(QLatin1Char('?')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

void WalkLevel(QStringList &folders, bool recurse, Walk &walk)
{
    ErrorTrap trap(walk.dialogs, QLatin1String(ScanLocation));
    QStringList found;
    const QStringList level = folders;
    for (const QString &folder : level) {
        bool skip = false;
        trap.Step(100, [&] {
            skip = !CheckFolderExists(folder) || folder.size() >= PathLengthLimit();
        });
        if (skip)
            continue;
        // A folder that may not be examined or listed is left out without a
        // message; sub-folders read before the failure still count.
        QList<SubFolder> subFolders;
        ReadResult result;
        try {
            walk.events.LetEventsRun();
            if (IsSystemFolder(folder))
                continue;
            result = ReadSubFolders(folder, subFolders);
            std::sort(subFolders.begin(), subFolders.end(),
                      [](const SubFolder &a, const SubFolder &b) { return NameOrder(a.name, b.name); });
            for (const SubFolder &subFolder : std::as_const(subFolders)) {
                walk.events.LetEventsRun();
                if (!IsAcceptableSubFolderName(subFolder.name))
                    continue;
                if (walk.seen.contains(subFolder.identity))
                    continue;
                walk.seen.insert(subFolder.identity);
                found.append(folder + subFolder.name + Separator);
            }
        } catch (const std::exception &) {
        }
        if (result.error == ReadError::AccessDenied || result.error == ReadError::NotFound)
            folders.removeOne(folder);
    }

    trap.Step(102, [&] {
        if (recurse && !found.isEmpty())
            WalkLevel(found, true, walk);
    });

    for (const QString &subFolder : std::as_const(found)) {
        trap.Step(104, [&] {
            if (!CheckFolderExists(subFolder))
                return;
            walk.events.LetEventsRun();
            if (!IsSystemFolder(subFolder))
                folders.append(subFolder);
        });
    }
}

} // namespace

void GetSubDirectories2016(QStringList &folders, bool recurse, IDialogs &dialogs)
{
    Walk walk{dialogs, {}, {}};
    for (const QString &folder : std::as_const(folders)) {
        FolderIdentity identity;
        if (IdentityOfFolder(folder, identity))
            walk.seen.insert(identity);
    }
    WalkLevel(folders, recurse, walk);
}

void AddFilesOfFolderTree(const QString &folder, const QString &pattern, FileList &list,
                          IDialogs &dialogs)
{
    // An empty text names no folder; with a separator added it would be the root.
    if (folder.isEmpty())
        return;
    QStringList folders{WithSeparator(folder)};
    GetSubDirectories2016(folders, true, dialogs);

    // Files go to the list in batches: one insertion per folder would make a
    // view over the list relayout thousands of times.
    EventPump events;
    QStringList pending;
    const auto flush = [&] {
        list.AddMany(pending);
        pending.clear();
    };
    try {
        for (const QString &entry : std::as_const(folders)) {
            const QString current = entry.chopped(1);
            const QStringList names = MatchingFiles(current, pattern);
            for (const QString &name : names) {
                if (name.startsWith(QLatin1Char('~')))
                    continue;
                const QString path = current + Separator + name;
                // The listing has just opened each file; only the hidden-file rule is left.
                if (MayBeHidden(name) && FileAttributes(path) == HiddenWritableFile)
                    continue;
                pending.append(CollapseBackslashes(path));
            }
            if (events.Due()) {
                flush();
                events.LetEventsRun();
            }
        }
    } catch (...) {
        flush();
        throw;
    }
    flush();
}

QStringList ListFilesInFolder(const QString &folder, const QString &pattern)
{
    return MatchingFiles(folder, pattern);
}

bool IsOpenableFile(const QString &path)
{
    return CanOpenFile(path);
}

bool HasUnsupportedCharacters(const QString &name)
{
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 0x7F && code <= 0x9F) || code == u'?')
            return true;
    }
    return false;
}

} // namespace AddFolder
