#pragma once

#include <QString>
#include <QStringList>

class FileList;
class IReporter;

// Adding a whole folder tree to the file list. Folder paths in a folder list
// end in the native separator; file names come back without a folder part.
namespace AddFolder {

inline constexpr char ScanLocation[] = "in Morvidan2021/08/31.AddFolder.GetSubDirectories2016 ";

// Appends every file of the folder and of all folders below it whose name
// matches the pattern ("*.mp3", "*.*", "*"): the folder's own files first,
// then level by level. Names beginning with "~", entries that are no regular
// files and hidden writable files are skipped. A trailing separator is optional;
// an empty folder text adds nothing. A folder whose files cannot be listed
// ends the scan with a Failure; the files found before it stay in the list.
// A path that AddPaths could not add, and why.
struct UnreadPath
{
    QString path;
    QString reason;
};

// A name the walk met and did not add: a file left out by its rules (a name
// beginning with "~", a hidden writable file), or a name it cannot take (a
// folder whose name is no text a path can hold, a path over the length limit;
// everything below such a folder goes with it).
struct LeftOutPath
{
    QString path;
    QString reason;
    bool byRule = false;
};

// When refused is given, every folder of the tree (the folder itself
// included) that was left out because it may not be read is appended to it,
// without its trailing separator, with the system's reason. When leftOut is
// given, every name met that was not added is appended to it.
void AddFilesOfFolderTree(const QString &folder, const QString &pattern, FileList &list,
                          IReporter &dialogs, QList<UnreadPath> *refused = nullptr,
                          QList<LeftOutPath> *leftOut = nullptr);

// Adds the paths as a drop adds them, in order: a folder as the files of its
// tree whose names match the pattern (as AddFilesOfFolderTree), anything else
// as it is named, whatever its name. A folder that cannot be read keeps the
// files it added and the next path goes on. When roots is given, it gets one
// entry for each file added: the folder path it was found in (as given), or
// an empty text for a path added as named. Stops between paths once a
// process-wide stop is asked for. Returns the folders that could not be read;
// withRefused adds those a walk leaves out because they may not be read.
// leftOut, when given, gets what the walks left out (AddFilesOfFolderTree).
QList<UnreadPath> AddPaths(const QStringList &paths, const QString &pattern, FileList &list,
                           IReporter &dialogs, QStringList *roots = nullptr,
                           bool withRefused = false, QList<LeftOutPath> *leftOut = nullptr);

// Ends every walk in progress the next time it lets events run, adding
// nothing more; the window asks for it when it closes.
void StopWalks();

// Extends the list in place by every folder below its entries, breadth first.
// Folders that may not be entered or listed are dropped from it without a
// message; any other failure shows one error report and the walk goes on.
void GetSubDirectories2016(QStringList &folders, bool recurse, IReporter &dialogs);

// Names of the folder's files matching the pattern ("*" and "?", letter case
// ignored), hidden ones included, folders and unopenable files left out,
// sorted by name. Empty when nothing matches or the folder is not there;
// throws Failure with the platform's message when it cannot be read.
QStringList ListFilesInFolder(const QString &folder, const QString &pattern);

// True when the path leads to an existing regular file, whatever the file's
// own read and write permissions (as opening it without asking for access
// would tell); never blocks (a FIFO is not a file) and never reports.
bool IsOpenableFile(const QString &path);

// True when a folder name holds a character the file system's names cannot
// carry. On Windows, where the rule comes from: a control character,
// U+007F..U+009F or "?". Linux names are UTF-8 bytes and allow all of those;
// there only a character UTF-8 cannot encode (a lone surrogate) counts.
bool HasUnsupportedCharacters(const QString &name);

} // namespace AddFolder
