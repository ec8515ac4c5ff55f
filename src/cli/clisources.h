#pragma once

#include "clioptions.h"
#include "filelist/addfolder.h"

#include <QList>
#include <QString>

class IReporter;

// One file to fade, with where it came from.
struct CliSource
{
    QString path;   // absolute
    QString root;   // --keep-tree keeps the folders below this one; empty: none
    bool listed = false; // read from --files-from, so named as a file
};

struct CliSources
{
    QList<CliSource> files;
    QList<AddFolder::UnreadPath> unread; // folders that could not be read, given or met in a walk
    int leftOutOutputs = 0;              // earlier results beside their sources, left out
    QList<AddFolder::LeftOutPath> leftOutByWalk; // names the folder walks did not add
    QString listError;                   // the --files-from list could not be read; nothing else was done
};

// The paths of a list as its bytes hold them: separated by line breaks, or
// by NUL with nullSeparated; empty entries name nothing and are dropped. A
// line's closing CR (a list from Windows) is no part of its path.
QStringList SplitPathList(const QByteArray &bytes, bool nullSeparated);

// Everything the command line names: PATH arguments as a drop takes them,
// then the --files-from list, each entry as a file.
CliSources GatherSources(const CliOptions &options, IReporter &dialogs);

// The summary's sentence on what the folder walks left out, with a leading
// blank; empty when they left out nothing.
QString WalkLeftOutNote(const QList<AddFolder::LeftOutPath> &leftOut, bool verbose);

// True when a walk met a name it cannot take (not one it leaves out by rule):
// files may be missing from the run.
bool WalkMissedNames(const QList<AddFolder::LeftOutPath> &leftOut);
