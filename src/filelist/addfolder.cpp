#include "addfolder.h"

#include "core/canceller.h"
#include "core/errorreport.h"
#include "core/pathhelpers.h"
#include "fileattributes.h"
#include "filelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

namespace AddFolder {

namespace {

const QChar Separator = QDir::separator();

// Exact values, not bits: hidden + system folders, with or without a link.
constexpr int SystemFolder = FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;
constexpr int SystemFolderLink = SystemFolder | FileAttribute::ReparsePoint;
constexpr int HiddenWritableFile = FileAttribute::Hidden | FileAttribute::Archive;

// "?" cannot occur in a Windows name: one that comes back from a listing
// there stands for a character the listing could not give. Linux names hold
// it freely ("(What's the Story) Morning Glory?").
#ifdef Q_OS_UNIX
constexpr bool QuestionMarkAllowed = true;
#else
constexpr bool QuestionMarkAllowed = false;
#endif

// The walk lets the window repaint while it works. Every call costs a trip
// through the event dispatcher, which on a tree of 100 000 files would cost
// more than the walk itself, so events run at most every 20 ms.
// A stop is thrown from the event pump, where the window's close can arrive,
// and is caught only at the walk's public entry points: no error trap on the
// way sees it.
struct WalkStopped
{
};

int g_walksRunning = 0;
bool g_stopRequested = false;

// Counts the walks in progress; the last one to end forgets an old stop request.
class WalkGuard
{
public:
    WalkGuard() { ++g_walksRunning; }
    ~WalkGuard()
    {
        if (--g_walksRunning == 0)
            g_stopRequested = false;
    }
};

class EventPump
{
public:
    EventPump() { m_clock.start(); }

    bool Due() const { return m_clock.elapsed() >= 20; }

    void LetEventsRun()
    {
        if (!Due())
            return;
        ::LetEventsRun();
        m_clock.restart();
        if (g_stopRequested)
            throw WalkStopped();
    }

private:
    QElapsedTimer m_clock;
};

struct Walk
{
    IReporter &dialogs;
    EventPump events;
    // Folders already taken into the list, so that links cannot lead the walk
    // into a loop or through one folder twice.
    QSet<FolderIdentity> seen;
    // When set, the files met while a folder is read for its sub-folders, by
    // folder: the scan then reads each folder once, not twice.
    QHash<QString, QStringList> *filesMet = nullptr;
    // When set, the folders left out because they may not be read, and why.
    QList<UnreadPath> *refused = nullptr;
    // When set, the names the walk could not take.
    QList<LeftOutPath> *leftOut = nullptr;
};

QString LeftOutReason(const char *text)
{
    return QCoreApplication::translate("AddFolder", text);
}

void NoteLeftOut(Walk &walk, const QString &path, const char *reason)
{
    if (walk.leftOut)
        walk.leftOut->append({CollapseBackslashes(path), LeftOutReason(reason), false});
}

bool IsRootFolder(const QString &folder)
{
    return QDir(folder).isRoot();
}

bool IsSystemFolder(const QString &folder)
{
    // Both values carry the system bit; where no file has it, nothing to read.
    if (!HasSystemAttribute())
        return false;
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

// readdir order is arbitrary; users expect name order, letter case aside, as
// NTFS lists folders. The folded names are made once: comparing ignoring case
// on the fly was most of the time a scan of 100 000 files took.
template<typename Item, typename NameOf>
void SortByName(QList<Item> &items, NameOf nameOf)
{
    struct Keyed
    {
        QString folded;
        Item item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (Item &item : items)
        keyed.push_back({nameOf(item).toCaseFolded(), std::move(item)});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        const int order = QString::compare(a.folded, b.folded, Qt::CaseSensitive);
        return order != 0 ? order < 0 : nameOf(a.item) < nameOf(b.item);
    });
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[static_cast<size_t>(i)].item);
}

void SortByName(QStringList &names)
{
    SortByName(names, [](const QString &name) -> const QString & { return name; });
}

QStringList MatchingFiles(const QString &folder, const Wildcard &wildcard)
{
    QStringList names;
    const ReadResult result = ReadFolderEntries(
        WithSeparator(folder), nullptr, &names,
        [&](const QString &name) { return wildcard.Matches(name); });
    // A folder that is not there lists nothing, as a wildcard listing of it does.
    if (result.error != ReadError::None && result.error != ReadError::NotFound)
        throw Failure(result.description);
    SortByName(names);
    return names;
}

// Empty when the walk can take the sub-folder; otherwise why not.
const char *UnusableSubFolder(const SubFolder &subFolder)
{
    const QString &name = subFolder.name;
    if (!subFolder.exactName)
        return QT_TRANSLATE_NOOP("AddFolder", "name is not valid UTF-8; rename it");
    if (name.size() >= PathLengthLimit())
        return QT_TRANSLATE_NOOP("AddFolder", "path too long");
    if (HasUnsupportedCharacters(name) || (!QuestionMarkAllowed && name.contains(QLatin1Char('?'))))
        return QT_TRANSLATE_NOOP("AddFolder", "name holds a character the file system cannot take");
    return nullptr;
}

void WalkLevel(QStringList &folders, bool recurse, Walk &walk)
{
    ErrorTrap trap(walk.dialogs, QLatin1String(ScanLocation));
    QStringList found;
    const QStringList level = folders;
    for (const QString &folder : level) {
        bool skip = false;
        bool tooLong = false;
        trap.Step(100, [&] {
            skip = !CheckFolderExists(folder);
            tooLong = !skip && folder.size() >= PathLengthLimit();
        });
        if (tooLong)
            NoteLeftOut(walk, folder.chopped(1), QT_TRANSLATE_NOOP("AddFolder", "path too long"));
        if (skip || tooLong)
            continue;
        // A folder that may not be examined or listed is left out without a
        // message; sub-folders read before the failure still count.
        QList<SubFolder> subFolders;
        ReadResult result;
        try {
            walk.events.LetEventsRun();
            if (IsSystemFolder(folder))
                continue;
            QStringList files;
            result = ReadFolderEntries(folder, &subFolders, walk.filesMet ? &files : nullptr);
            // A folder read only in part is listed again later, and fails there.
            if (walk.filesMet && result.error == ReadError::None)
                walk.filesMet->insert(folder, files);
            SortByName(subFolders, [](const SubFolder &f) -> const QString & { return f.name; });
            for (const SubFolder &subFolder : std::as_const(subFolders)) {
                walk.events.LetEventsRun();
                if (subFolder.name == QLatin1String(".") || subFolder.name == QLatin1String(".."))
                    continue;
                if (const char *reason = UnusableSubFolder(subFolder)) {
                    NoteLeftOut(walk, folder + subFolder.name, reason);
                    continue;
                }
                if (walk.seen.contains(subFolder.identity))
                    continue;
                walk.seen.insert(subFolder.identity);
                found.append(folder + subFolder.name + Separator);
            }
        } catch (const std::exception &) {
        }
        if (result.error == ReadError::AccessDenied && walk.refused)
            walk.refused->append({folder.chopped(1), result.description});
        if (result.error == ReadError::AccessDenied || result.error == ReadError::NotFound)
            folders.removeOne(folder);
    }

    trap.Step(102, [&] {
        if (recurse && !found.isEmpty())
            WalkLevel(found, true, walk);
    });

    // Each of these was checked and listed a moment ago by the deeper call
    // (or dropped there); one that vanished since lists no files anyway, so
    // its existence is not asked again.
    for (const QString &subFolder : std::as_const(found)) {
        trap.Step(104, [&] {
            walk.events.LetEventsRun();
            if (!IsSystemFolder(subFolder))
                folders.append(subFolder);
        });
    }
}

void StartWalk(QStringList &folders, bool recurse, Walk &walk)
{
    for (const QString &folder : std::as_const(folders)) {
        FolderIdentity identity;
        if (IdentityOfFolder(folder, identity))
            walk.seen.insert(identity);
    }
    WalkLevel(folders, recurse, walk);
}

} // namespace

void StopWalks()
{
    if (g_walksRunning > 0)
        g_stopRequested = true;
}

void GetSubDirectories2016(QStringList &folders, bool recurse, IReporter &dialogs)
{
    const WalkGuard guard;
    Walk walk{dialogs, {}, {}};
    try {
        StartWalk(folders, recurse, walk);
    } catch (const WalkStopped &) {
    }
}

void AddFilesOfFolderTree(const QString &folder, const QString &pattern, FileList &list,
                          IReporter &dialogs, QList<UnreadPath> *refused, QList<LeftOutPath> *leftOut)
{
    // An empty text names no folder; with a separator added it would be the root.
    if (folder.isEmpty())
        return;
    const WalkGuard guard;
    QStringList folders{WithSeparator(folder)};
    QHash<QString, QStringList> filesMet;
    Walk walk{dialogs, {}, {}, &filesMet, refused, leftOut};
    // Events run during the scan; the window, and its list, may be gone after.
    const QPointer<FileList> listAlive(&list);
    try {
        StartWalk(folders, true, walk);
    } catch (const WalkStopped &) {
        return;
    }
    const Wildcard wildcard(pattern);

    // Files go to the list in batches: one insertion per folder would make a
    // view over the list relayout thousands of times.
    EventPump events;
    QStringList pending;
    const auto flush = [&] {
        if (listAlive)
            list.AddMany(pending);
        pending.clear();
    };
    try {
        for (const QString &entry : std::as_const(folders)) {
            if (!listAlive)
                return;
            const QString current = entry.chopped(1);
            QStringList names;
            if (filesMet.contains(entry)) {
                names = filesMet.take(entry);
                names.removeIf([&](const QString &name) { return !wildcard.Matches(name); });
                SortByName(names);
            } else {
                names = MatchingFiles(current, wildcard);
            }
            // A name holds no separator, so collapsing the folder part once
            // gives the same path as collapsing each whole path.
            const QString prefix = CollapseBackslashes(current + Separator);
            for (const QString &name : names) {
                const QString path = prefix + name;
                if (name.startsWith(QLatin1Char('~'))) {
                    if (leftOut)
                        leftOut->append({path, LeftOutReason(QT_TRANSLATE_NOOP("AddFolder", "name begins with ~")), true});
                    continue;
                }
                // The listing has checked each file already; only the hidden-file rule is left.
                if (MayBeHidden(name) && FileAttributes(path) == HiddenWritableFile) {
                    if (leftOut)
                        leftOut->append({path, LeftOutReason(QT_TRANSLATE_NOOP("AddFolder", "hidden and writable")), true});
                    continue;
                }
                pending.append(path);
            }
            if (events.Due()) {
                flush();
                events.LetEventsRun();
            }
        }
    } catch (const WalkStopped &) {
        return;
    } catch (...) {
        flush();
        throw;
    }
    flush();
}

QList<UnreadPath> AddPaths(const QStringList &paths, const QString &pattern, FileList &list,
                           IReporter &dialogs, QStringList *roots, bool withRefused,
                           QList<LeftOutPath> *leftOut)
{
    QList<UnreadPath> unread;
    for (const QString &path : paths) {
        if (Canceller::StopAllRequested())
            break;
        const int before = list.Count();
        const bool folder = QFileInfo(path).isDir();
        if (!folder) {
            list.Add(path);
        } else {
            try {
                AddFilesOfFolderTree(path, pattern, list, dialogs, withRefused ? &unread : nullptr, leftOut);
            } catch (const Failure &failure) {
                unread.append({path, failure.Description()});
            } catch (const std::exception &error) {
                unread.append({path, QString::fromLocal8Bit(error.what())});
            }
        }
        if (roots) {
            for (int i = before; i < list.Count(); ++i)
                roots->append(folder ? path : QString());
        }
    }
    return unread;
}

QStringList ListFilesInFolder(const QString &folder, const QString &pattern)
{
    return MatchingFiles(folder, Wildcard(pattern));
}

bool IsOpenableFile(const QString &path)
{
    return CanOpenFile(path);
}

bool HasUnsupportedCharacters(const QString &name)
{
#ifdef Q_OS_UNIX
    // The rule kept folders out whose names the Windows listing could only
    // give with "?" in place of a character; a UTF-8 name gives every
    // character as it is, so only one UTF-8 cannot encode is left.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
#else
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 0x7F && code <= 0x9F) || code == u'?')
            return true;
    }
    return false;
#endif
}

} // namespace AddFolder
