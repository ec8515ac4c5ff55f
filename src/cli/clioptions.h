#pragma once

#include "fade/outputpath.h"

#include <QString>
#include <QStringList>

// What the command line asks for, checked as the window checks its panel.
struct CliOptions
{
    QStringList paths;          // absolute, in the order given
    QString extension;          // empty: every file of a folder ("*.*")
    QString fadeLength;         // as typed, already validated
    int fadeStyle = 0;          // position in the window's fade-style list
    SaveOption save = SaveOption::None;
    QString outputFolder;       // absolute; only for SaveOption::ToFolder
    int jobs = 1;               // at least 1
    bool dryRun = false;
    bool lossless = false;      // the frame-gain engine instead of the SoX re-encode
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

// The short usage shown after a usage error.
QString UsageLines();
