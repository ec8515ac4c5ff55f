#pragma once

#include <QString>

enum class SaveOption { None, ToFolder, BesideSource };

// Where the faded copy of source goes: into folderText or beside the source,
// under the source's name with ".mp3" for any other extension, or under the
// "_Faded.mp3" name when that would be the source itself or, for a source of
// another extension, a file already standing in the source's own folder.
// With keepFormat the copy keeps the source's whole name, extension and all,
// and the name that would be the source's own becomes NAME_Faded.EXT.
// Empty for SaveOption::None, or when no safe name exists.
QString OutputPathFor(const QString &source, SaveOption option, const QString &folderText,
                      bool keepFormat = false);
