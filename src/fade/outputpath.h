#pragma once

#include <QString>

enum class SaveOption { None, ToFolder, BesideSource };

// Where the faded copy of source goes: into folderText or beside the source,
// under the source's name, or under the "_Faded.mp3" name when that would be
// the source itself. Empty for SaveOption::None, or when no safe name exists.
QString OutputPathFor(const QString &source, SaveOption option, const QString &folderText);
