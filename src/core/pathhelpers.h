#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Windows style: '\' is the separator and a leading run of separators becomes
// the two-backslash network prefix. POSIX style: '/' and a leading run becomes
// a single '/', since there is no network prefix.
enum class PathStyle { Windows, Posix };
PathStyle NativePathStyle();

// The part after the last separator; the whole path when there is none.
QString FileNameOf(const QString &path, PathStyle style = NativePathStyle());
// Everything up to and including the last separator; empty when there is none.
QString FolderOf(const QString &path, PathStyle style = NativePathStyle());
// Drops everything from the last '.' on (which may lie in a folder name), unless
// that '.' is the first character.
QString StripExtension(const QString &path, PathStyle style = NativePathStyle());
// Doubled separators become single ones in one left-to-right pass.
QString CollapseBackslashes(const QString &path, PathStyle style = NativePathStyle());

// Lets the calling thread's pending events run once, as long work on the
// window's thread does between its steps.
void LetEventsRun();

// The path made absolute, so that no name can reach a tool as an option or
// one of its special names ("-", "-n"); empty stays empty.
QString AbsoluteForTool(const QString &path);

// These three never fail: they answer false or do nothing.
bool PathExists(const QString &path);
bool CheckFolderExists(const QString &path);
// Removes read-only files too; lets pending events run once first.
void RemoveFile(const QString &path);

// Why a source cannot be opened for reading, in the one wording every reader
// uses: "file not found", "not a file", "permission denied", or the file
// system's own message for a failed open; empty when nothing is in the way.
// file may be closed and unopened: then only what a look at the path shows.
QString CannotOpenReason(const QFileDevice &file);

// Both throw Failure with the file system's message when the file cannot be written.
void WriteTextFile(const QString &text, const QString &path);
// Never touches a file that is already there; lets pending events run once first.
void WriteFileIfAbsent(const QByteArray &bytes, const QString &path);
