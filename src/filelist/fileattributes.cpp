/*
 * Answers the folder walk's questions about the file system: Windows-style attribute bits, the
 * path length limit, whether a path is a regular file, a folder's identity, and a listing split
 * into sub-folders and files. Unix builds use lstat, stat, opendir, readdir and fstatat, and other
 * builds use QFileInfo and QDir. ReadFolderEntries appends into lists the caller owns and returns
 * a ReadResult whose error kind separates refusal and absence from other failures. FolderIdentity
 * hashes over device and inode so it can sit in a QSet.
 */
#include "fileattributes.h"

#include <QCoreApplication>
#include <QFile>
#include <QHashFunctions>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QCryptographicHash>
#include <QtEndian>
#include <QDir>
#include <QFileInfo>
#endif

size_t qHash(const FolderIdentity &identity, size_t seed)
{
    // Both fields go into the seeded hash, so equal identities always hash equally.
    return qHashMulti(seed, identity.device, identity.inode);
}

bool MayBeHidden(const QString &name)
{
#ifdef Q_OS_UNIX
    // Only a dot name can be hidden here, so callers can skip the attribute lookup for every other
    // name; elsewhere any name may carry the bit.
    return name.startsWith(QLatin1Char('.'));
#else
    Q_UNUSED(name);
    return true;
#endif
}

bool HasSystemAttribute()
{
#ifdef Q_OS_UNIX
    return false;
#else
    return true;
#endif
}

#ifdef Q_OS_UNIX

namespace {

ReadResult Failed(int error)
{
    ReadResult result;
    // EACCES and EPERM count as refusal, ENOENT and ENOTDIR as absence, anything else as Other;
    // the text comes from strerror in the local encoding.
    if (error == EACCES || error == EPERM)
        result.error = ReadError::AccessDenied;
    else if (error == ENOENT || error == ENOTDIR)
        result.error = ReadError::NotFound;
    else
        result.error = ReadError::Other;
    result.description = QString::fromLocal8Bit(std::strerror(error));
    return result;
}

// Names on disk are bytes; a name that is not UTF-8 decodes with U+FFFD and
// would then name some other file, or none.
bool DecodeName(const char *bytes, QString &name)
{
    const qsizetype length = static_cast<qsizetype>(std::strlen(bytes));
    name = QString::fromUtf8(bytes, length);
    if (!name.contains(QChar::ReplacementCharacter))
        return true;
    // A real U+FFFD in a name survives the round trip: bytes EF BF BD decode to U+FFFD and
    // re-encode to the same bytes, so the name is exact, while a lone 0xFF decodes to U+FFFD,
    // re-encodes to EF BF BD and fails the comparison.
    return name.toUtf8() == QByteArray::fromRawData(bytes, length);
}

bool IsDotOrDotDot(const char *name)
{
    // The checks short-circuit, so name[2] is read only when name[1] is a dot and never past the
    // terminator.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Runs `visit` for each entry but "." and ".." with the folder's descriptor.
template<typename Visit>
ReadResult ReadFolder(const QString &folder, Visit &&visit)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return Failed(errno);
    const int fd = ::dirfd(dir);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno first is what tells
        // the two apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (!IsDotOrDotDot(entry->d_name))
            visit(fd, entry);
    }
    ::closedir(dir);
    // Entries visited before a failing readdir stay in the caller's lists even though a failure is
    // returned.
    return error ? Failed(error) : ReadResult();
}

} // namespace

int FileAttributes(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat sees a link itself, so a dangling link still gets attributes; -1 only when the path
    // itself cannot be examined.
    if (::lstat(native.constData(), &st) != 0)
        return -1;
    int attributes = 0;
    bool known = true;
    if (S_ISLNK(st.st_mode)) {
        attributes |= FileAttribute::ReparsePoint;
        // A dangling link leaves known false, so it carries ReparsePoint and at most Hidden.
        known = ::stat(native.constData(), &st) == 0;
    }
    if (known) {
        if (S_ISDIR(st.st_mode))
            attributes |= FileAttribute::Directory;
        else if (S_ISREG(st.st_mode))
            attributes |= FileAttribute::Archive;
        // A property of the file, as on Windows: not whether this user may write it.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            attributes |= FileAttribute::ReadOnly;
    }
    // Trailing slashes are skipped to find the last name: "/a/.b/" gives end 5, start 3, a dot, so
    // Hidden; "/" keeps end 1, start 1, so not hidden.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    if (start < end && path.at(start) == QLatin1Char('.'))
        attributes |= FileAttribute::Hidden;
    return attributes;
}

int PathLengthLimit()
{
    return PATH_MAX;
}

bool CanOpenFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // stat follows links and asks only for the type, so a FIFO or device gives false without
    // anything being opened.
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IdentityOfFolder(const QString &path, FolderIdentity &identity)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0
        || !S_ISDIR(st.st_mode))
        return false;
    identity = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    return true;
}

ReadResult ReadFolderEntries(const QString &folder, QList<SubFolder> *subFolders,
                             QStringList *files,
                             const std::function<bool(const QString &)> &accept)
{
    return ReadFolder(folder, [&](int fd, const dirent *entry) {
        const unsigned char type = entry->d_type;
        // d_type rules out what it can: DT_REG cannot be a folder, DT_DIR cannot be a file.
        const bool maybeFolder = subFolders && type != DT_REG;
        const bool maybeFile = files && type != DT_DIR;
        // FIFOs, sockets and devices are dropped; DT_LNK and DT_UNKNOWN go on to a stat.
        if ((!maybeFolder && !maybeFile)
            || (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN))
            return;
        QString name;
        const bool exact = DecodeName(entry->d_name, name);
        if (!exact) {
            // Listed as it decodes, so the run names it as a failure instead of
            // the file vanishing from the batch without a word.
            if (type == DT_REG && files && (!accept || accept(name)))
                files->append(name);
            struct stat st;
            // fstatat takes the raw bytes relative to the folder's descriptor, since the decoded
            // name would not find the entry; the sub-folder gets an empty identity and exactName
            // false.
            if (maybeFolder && type != DT_REG && ::fstatat(fd, entry->d_name, &st, 0) == 0
                && S_ISDIR(st.st_mode))
                subFolders->append({name, {}, false});
            return;
        }
        const bool wanted = maybeFile && (!accept || accept(name));
        if (type == DT_REG) {
            if (wanted)
                files->append(name);
            return;
        }
        if (!maybeFolder && !wanted)
            return;
        struct stat st;
        // Followed: a link to a folder is a sub-folder, as a junction is on
        // Windows, and a link to a file is that file.
        if (::fstatat(fd, entry->d_name, &st, 0) != 0)
            return;
        if (maybeFolder && S_ISDIR(st.st_mode))
            subFolders->append({name, {static_cast<quint64>(st.st_dev),
                                       static_cast<quint64>(st.st_ino)}});
        else if (wanted && S_ISREG(st.st_mode))
            files->append(name);
    });
}

#else // Not POSIX: the same answers through Qt, without the fast paths.

int FileAttributes(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link does not exist but is a link, so it still gets attributes.
    if (!info.exists() && !info.isSymLink())
        return -1;
    int attributes = 0;
    if (info.isSymLink() || info.isJunction())
        attributes |= FileAttribute::ReparsePoint;
    if (info.isDir())
        attributes |= FileAttribute::Directory;
    else if (info.isFile())
        attributes |= FileAttribute::Archive;
    if (info.isHidden())
        attributes |= FileAttribute::Hidden;
    // ReadOnly here follows QFileInfo::isWritable for the running user.
    if (!info.isWritable())
        attributes |= FileAttribute::ReadOnly;
    return attributes;
}

int PathLengthLimit()
{
    return 260;
}

bool CanOpenFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool IdentityOfFolder(const QString &path, FolderIdentity &identity)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // The SHA-1 of the case-folded canonical path gives the identity, its first 16 bytes as two
    // 64-bit values; two paths reaching one folder through links share it.
    const QByteArray hash = QCryptographicHash::hash(info.canonicalFilePath().toCaseFolded().toUtf8(),
                                                     QCryptographicHash::Sha1);
    identity = {qFromUnaligned<quint64>(hash.constData()),
                qFromUnaligned<quint64>(hash.constData() + 8)};
    return true;
}

namespace {
ReadResult Unreadable(const QString &folder)
{
    ReadResult result;
    // Whether the path exists decides between absence and refusal.
    result.error = QFileInfo::exists(folder) ? ReadError::AccessDenied : ReadError::NotFound;
    result.description = result.error == ReadError::NotFound ? QCoreApplication::translate("FileAttributes", "Path not found")
        : QCoreApplication::translate("FileAttributes", "Permission denied");
    return result;
}
} // namespace

ReadResult ReadFolderEntries(const QString &folder, QList<SubFolder> *subFolders,
                             QStringList *files,
                             const std::function<bool(const QString &)> &accept)
{
    const QDir dir(folder);
    // Only the folder as a whole is checked; a listing that succeeds returns the default,
    // error-free ReadResult.
    if (!dir.isReadable())
        return Unreadable(folder);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        SubFolder subFolder{name, {}};
        // A folder goes to subFolders when that list is given; otherwise it falls to the file
        // branch, where CanOpenFile rejects it.
        if (subFolders && IdentityOfFolder(path, subFolder.identity))
            subFolders->append(subFolder);
        else if (files && (!accept || accept(name)) && CanOpenFile(path))
            files->append(name);
    }
    return {};
}

#endif
