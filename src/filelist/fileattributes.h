#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The few calls the folder walk makes to the file system itself, with the
// attribute bits it compares as the program has always known them from
// Windows. On POSIX they are derived from the file.
namespace FileAttribute {
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
inline constexpr int ReparsePoint = 1024;
} // namespace FileAttribute

// The attribute value of a path, or -1 when it cannot be read. On POSIX:
// directory for a folder, archive for a regular file, hidden for a name
// beginning with ".", read-only when the mode has no write bit at all,
// reparse point for a symbolic link (plus what its target is); never system.
int FileAttributes(const QString &path);

// Whether a file of this name can carry the hidden bit at all, and whether
// the platform gives any file the system bit; let a caller skip reading
// attributes it already knows cannot match.
bool MayBeHidden(const QString &name);
bool HasSystemAttribute();

// The platform's limit on a path's length, in characters.
int PathLengthLimit();

// True when the path leads to an existing regular file. This is what opening
// a file without asking for read or write access tells on Windows: the
// file's own permissions play no part (a file this user may not read is still
// listed, and the batch run names it as failed). A FIFO or device is no file
// and is never opened.
bool CanOpenFile(const QString &path);

// Equal for two paths that reach the same folder, through links or not.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FolderIdentity &a, const FolderIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode;
    }
};
size_t qHash(const FolderIdentity &identity, size_t seed = 0);

// False when the path is not a folder or cannot be examined.
bool IdentityOfFolder(const QString &path, FolderIdentity &identity);

enum class ReadError { None, AccessDenied, NotFound, Other };

struct ReadResult
{
    ReadError error = ReadError::None;
    QString description; // the platform's message; empty on success
};

struct SubFolder
{
    QString name;
    FolderIdentity identity;
    // False when the name on disk is not UTF-8: name then holds U+FFFD in
    // place of its odd bytes and reaches no folder.
    bool exactName = true;
};

// One pass over a folder, in the order the platform lists it: its
// sub-folders (links to folders included) into `subFolders`, and the names of
// its files (entries CanOpenFile answers true for) that `accept` takes into
// `files`. Either list may be null; an empty `accept` takes every name. A
// file or sub-folder whose name is not valid UTF-8 is listed as it decodes
// (a sub-folder marked so), for the caller to name it: no path string can
// reach it. Entries read before a failure are kept.
ReadResult ReadFolderEntries(const QString &folder, QList<SubFolder> *subFolders,
                             QStringList *files,
                             const std::function<bool(const QString &)> &accept = {});
