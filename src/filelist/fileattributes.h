#pragma once

#include <QString>

// The attribute bits the folder walk compares, as the program has always known
// them from Windows. On POSIX they are derived from the file itself.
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

// The platform's limit on a path's length, in characters.
int PathLengthLimit();
