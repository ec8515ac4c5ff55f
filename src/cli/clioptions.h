#pragma once

#include "fade/fadeengine.h"
#include "fade/outputpath.h"

#include <QString>
#include <QStringList>

// What the command line asks for, checked as the window checks its panel.
struct CliOptions
{
    QStringList paths;          // absolute, in the order given
    QString extension = QStringLiteral("mp3"); // of files taken from folders; "*": every file
    QString filesFrom;          // a list of paths to read; "-" for standard input
    bool nullSeparated = false; // that list is separated by NUL, not by line breaks
    FadeLength fadeLength;      // read once from --length, in the C locale
    FadeStyle style = FadeStyle::QuarterSine;
    SaveOption save = SaveOption::None;
    QString outputFolder;       // absolute; only for SaveOption::ToFolder
    bool keepTree = false;      // outputs keep their folder below their root
    QString treeRoot;           // absolute; the root of every source when keeping the tree
    bool skipExisting = false;
    bool lossless = false; // MP3 sources keep their frames
    int jobs = 1;               // at least 1
    bool dryRun = false;
    bool musicEnd = false;      // fade where the music ends and leave the tail out
    double silenceFloorDb = DefaultSilenceFloorDb; // dBFS: quieter is no music
    bool keepFormat = false;    // each result keeps its source's format, name and extension
    bool json = false;
    bool quiet = false;
    bool verbose = false;
};

struct ParsedCommandLine
{
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::UsageError;
    CliOptions options;
    QString text; // the help text, or the one-line usage error
};

// arguments include the program name, as QCoreApplication::arguments() has them.
ParsedCommandLine ParseCommandLine(const QStringList &arguments);

// The folder pattern for the --ext value ("mp3" gives "*.mp3", "*" every file).
QString FolderPattern(const QString &extension);

// The short usage shown after a usage error.
QString UsageLines();
