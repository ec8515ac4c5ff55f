/*
 * Parses the tool's command line: ParseCommandLine declares every option with QCommandLineParser,
 * checks the values and how they combine, and returns one of four results: a filled CliOptions for
 * a run, the help text, the version text, or a usage error with its message. The checks run one
 * after another and the first failure ends the parse, so each error names a single problem. Paths
 * are made absolute against the current folder, and numbers are read in the C locale. HelpText
 * lays out the help itself from the same option list, wrapped with WrapText.
 */
#include "clioptions.h"

#include "cliformat.h"

#include "core/convert.h"
#include "core/fadestyles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <cmath>

namespace {

// Every failed check returns through this function, so the options in an error result stay at
// their defaults.
ParsedCommandLine UsageError(const QString &message)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.text = message;
    return parsed;
}

QString Absolute(const QString &path)
{
    // The path is made absolute against the current working folder, and it does not need to exist.
    return QFileInfo(path).absoluteFilePath();
}

constexpr int HelpWidth = 80;
// Option names fill the first 26 columns, and each description starts at that column.
constexpr int DescriptionColumn = 26;

// Qt's own help breaks no text it is given and names the program by its full
// path, so the help is laid out here, every text wrapped to the terminal's
// classic width whatever the language makes of it.
QString HelpText(const QList<QCommandLineOption> &options)
{
    const auto item = [](const QString &names, const QString &description) {
        // The whole description, first line included, is indented to the column, so the names can
        // replace the first line's indent.
        const QString text = WrapText(description, HelpWidth, DescriptionColumn, DescriptionColumn);
        // Names that leave at least two blanks before the column are padded and put where the
        // indent was: "  -l, --length <SECONDS>" is 24 characters, and 24 + 2 ≤ 26. An empty
        // description wraps to "" and gives only the padded names.
        if (names.size() + 2 <= DescriptionColumn)
            return names.leftJustified(DescriptionColumn) + text.mid(DescriptionColumn);
        // Longer names stand on a line of their own, with the description starting below them at
        // the column.
        return names + QLatin1Char('\n') + text;
    };
    QStringList parts;
    // Only the first line of UsageLines, the usage itself, goes into the help, and its
    // continuation lines are indented by six.
    parts << WrapText(UsageLines().section(QLatin1Char('\n'), 0, 0), HelpWidth, 0, 6);
    // Each paragraph is translated under the "cli" context and wrapped on its own, so a
    // translation of any length still fits the width.
    parts << WrapText(QCoreApplication::translate("cli",
        "Fades out the end of MP3 files with SoX, each re-encoded as stereo 48 kHz at its own "
        "bitrate (measured with ffmpeg). Sources are never changed. Of two files whose outputs "
        "would have one name, the later one fails, so that no result takes the place of another."), HelpWidth);
    parts << WrapText(QCoreApplication::translate("cli",
        "Exit status: 0 when every file was faded or skipped, 1 when any failed, 2 for bad "
        "usage, 3 when SoX with MP3 support or ffmpeg is missing or unusable and the fade "
        "needs it (--lossless needs neither; nothing is written then), 130 when interrupted "
        "(Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) and 141 when the other end of a pipe closed; a "
        "stopped run leaves no partial output."), HelpWidth);
    parts << WrapText(QCoreApplication::translate("cli",
        "Progress and messages go to standard error. File names there are printed with "
        "control characters escaped: \\n, \\r, \\t and \\e, any other as \\xHH (hex); a "
        "backslash in a name is printed as it is."), HelpWidth);
    parts << WrapText(QCoreApplication::translate("cli",
        "With --json, standard output holds one JSON object per file, on one line, as each "
        "file finishes, and nothing else; a stopped run gives each file it did not finish "
        "one too. Its fields: \"source\" and \"output\" (paths; \"output\" is \"\" for a file "
        "that failed or stopped: it leaves none), \"status\" (\"done\", \"failed\", \"skipped\" "
        "or \"stopped\"), \"reason\" (why it failed, stopped or was skipped, else \"\"), "
        "\"warnings\" (a list of texts), \"engine\" (what wrote the output: \"reencode\", "
        "\"frame-gain\" or, keeping the format, the engine for it, such as \"ffmpeg-keep\"), "
        "\"format\" (the output's audio as ffmpeg names its codec, such as \"mp3\" or "
        "\"flac\"; \"\" when there is no output), "
        "\"seconds\" (time spent on the file), \"command\" (the tool's program and "
        "arguments; [] when none was reached). With --music-end also \"music_end\" "
        "(seconds, or null when none was found) and \"tail_left_out\" (true when the copy "
        "leaves out what follows the music)."), HelpWidth);

    QStringList lines{QCoreApplication::translate("cli", "Options:")};
    for (const QCommandLineOption &option : options) {
        QStringList longNames;
        QString shortName;
        for (const QString &name : option.names()) {
            // A one-letter name is the short form, written with one dash; every other name is a
            // long form with two dashes.
            if (name.size() == 1)
                shortName = QLatin1Char('-') + name;
            else
                longNames << QStringLiteral("--") + name;
        }
        // With no short form, four blanks take its place so the long names line up: "  -l,
        // --length" above "      --beside".
        QString names = QStringLiteral("  ") + (shortName.isEmpty() ? QStringLiteral("    ") : shortName + QStringLiteral(", "))
            + longNames.join(QStringLiteral(", "));
        // An option that takes a value shows its value name, as in "<DIR>".
        if (!option.valueName().isEmpty())
            names += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
        lines << item(names, option.description());
    }
    parts << lines.join(QLatin1Char('\n'));
    parts << QCoreApplication::translate("cli", "Arguments:") + QLatin1Char('\n')
            + item(QStringLiteral("  PATH..."),
                   QCoreApplication::translate("cli", "An MP3 file, or a folder: its MP3 files and those of every folder below "
                                                      "it. With --beside, NAME_Faded.mp3 found beside NAME.mp3 is left out."));
    // A blank line separates the parts, and the help ends with a line break.
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace

QString FolderPattern(const QString &extension)
{
    // Both "*" and "*.*" take every file; any other extension, such as "flac", becomes "*.flac".
    if (extension == QLatin1String("*") || extension == QLatin1String("*.*"))
        return QStringLiteral("*");
    return QStringLiteral("*.") + extension;
}

QString UsageLines()
{
    // HelpText uses only the first line; the second line points a usage error toward --help.
    return QCoreApplication::translate("cli",
        "Usage: brindlemark-cli [options] (--out DIR | --beside) (PATH... | --files-from FILE)\n"
        "Try 'brindlemark-cli --help' for more information.");
}

ParsedCommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QCoreApplication::translate("cli", "Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QCoreApplication::translate("cli", "Show the version and exit."));
    const QCommandLineOption lengthOption(
        {QStringLiteral("l"), QStringLiteral("length")},
        QCoreApplication::translate("cli", "The fade-out starts this many seconds before the end (default 10)."),
        QCoreApplication::translate("cli", "SECONDS"), QStringLiteral("10"));
    // Style names are compared with letter case as given, and the default is whichever name
    // FadeStyleNames lists first.
    const QCommandLineOption styleOption(
        {QStringLiteral("s"), QStringLiteral("style")},
        QCoreApplication::translate("cli", "Fade shape: ") + FadeStyleNames().join(QStringLiteral(", "))
            + QCoreApplication::translate("cli", " (default quarter-sine)."),
        QCoreApplication::translate("cli", "STYLE"), FadeStyleNames().first());
    const QCommandLineOption outOption({QStringLiteral("o"), QStringLiteral("out")},
                                       QCoreApplication::translate("cli", "Write the results into this existing folder."),
                                       QCoreApplication::translate("cli", "DIR"));
    const QCommandLineOption besideOption(
        QStringLiteral("beside"),
        QCoreApplication::translate("cli", "Write each result beside its source (as NAME_Faded.mp3)."));
    const QCommandLineOption extOption(
        QStringLiteral("ext"),
        QCoreApplication::translate("cli", "From folders, take the files ending in .EXT, letter case aside "
                       "(default mp3); '*' takes every file. Files named are always taken."),
        QCoreApplication::translate("cli", "EXT"));
    const QCommandLineOption filesFromOption(
        QStringLiteral("files-from"),
        QCoreApplication::translate("cli", "Also take the paths listed in FILE, one a line (a CR before the line break "
                       "is no part of the path); - reads standard input. With --beside, "
                       "NAME_Faded.mp3 listed beside a listed NAME.mp3 is left out."),
        QCoreApplication::translate("cli", "FILE"));
    const QCommandLineOption nullOption(
        {QStringLiteral("0"), QStringLiteral("null")},
        QCoreApplication::translate("cli", "The --files-from list is separated by NUL characters (find -print0)."));
    const QCommandLineOption keepTreeOption(
        QStringLiteral("keep-tree"),
        QCoreApplication::translate("cli", "Under --out, put each result in the folders its source is in below the "
                       "folder PATH it was found in (or below --tree-root); folders are made as "
                       "needed. Files named as files go straight into --out."));
    const QCommandLineOption treeRootOption(
        QStringLiteral("tree-root"),
        QCoreApplication::translate("cli", "With --keep-tree, take every source's folders below DIR; a source "
                       "outside DIR fails. Needed with --files-from."),
        QCoreApplication::translate("cli", "DIR"));
    const QCommandLineOption skipExistingOption(
        QStringLiteral("skip-existing"),
        QCoreApplication::translate("cli", "Leave out files whose output is complete and was made from the source as "
                       "it is now with the same engine, length, style, music end and --keep-format; "
                       "they count as skipped. "
                       "Any other output is faded again."));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QCoreApplication::translate("cli", "Print one JSON object per file on standard output (fields above)."));
    const QCommandLineOption quietOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QCoreApplication::translate("cli", "Print only failures and the summary on standard error."));
    const QCommandLineOption verboseOption(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QCoreApplication::translate("cli", "Also print each command as it starts, and each skipped file."));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QCoreApplication::translate("cli", "Fade up to N files at once; 0 means one per processor (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption dryRunOption(
        {QStringLiteral("n"), QStringLiteral("dry-run")},
        QCoreApplication::translate("cli", "Probe each file and print on standard output a shell script: a comment "
                       "with its output path, then the SoX command, every name quoted byte for "
                       "byte for a POSIX shell (control characters as $(printf ...)); with "
                       "--lossless the plan, as comments. Encode nothing, write nothing."));
    const QCommandLineOption losslessOption(
        QStringLiteral("lossless"),
        QCoreApplication::translate("cli", "Fade without re-encoding: lower the gain of the last MP3 frames in 1.5 dB "
                       "steps. Instant; the copy keeps the source's format, quality and tags. "
                       "MPEG Layer III files only."));
    const QCommandLineOption musicEndOption(
        QStringLiteral("music-end"),
        QCoreApplication::translate("cli", "Fade where the music ends, not where the file does: the last stretch that "
                       "stays under the silence floor (a click shorter than 0.3 s aside) is left "
                       "out of the copy. A song silent throughout is faded at its end."));
    // The value is read further down only when the option is given, so this default takes no part
    // in the parse, and the CliOptions field is then left as it is.
    const QCommandLineOption silenceFloorOption(
        QStringLiteral("silence-floor"),
        QCoreApplication::translate("cli", "With --music-end, sound under DB dBFS (RMS over 50 ms) is no music; "
                       "-120 to 0 (default -50)."),
        QStringLiteral("DB"), QString::number(DefaultSilenceFloorDb));
    const QCommandLineOption keepFormatOption(
        QStringLiteral("keep-format"),
        QCoreApplication::translate("cli", "Each result keeps its source's format: container, codec, sample rate, "
                       "channels and sample format, and its name and extension (beside the "
                       "source NAME_Faded.EXT, and NAME_Faded.EXT found there beside NAME.EXT is "
                       "left out). Without it every result is a stereo 48 kHz MP3."));
    // The order of this list is the order the help shows the options in.
    const QList<QCommandLineOption> all{helpOption, versionOption, lengthOption, styleOption, outOption,
                                        besideOption, extOption, filesFromOption, nullOption, keepTreeOption,
                                        treeRootOption, skipExistingOption, jobsOption, dryRunOption, jsonOption,
                                        quietOption, verboseOption, losslessOption, musicEndOption,
                                        silenceFloorOption, keepFormatOption};
    parser.addOptions(all);

    // Qt's own message ends the parse here for an unknown option or a missing value.
    if (!parser.parse(arguments))
        return UsageError(parser.errorText());

    ParsedCommandLine parsed;
    // Help is handled before version and before any value check, so --help still prints the help
    // when other values are bad.
    if (parser.isSet(helpOption)) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.text = HelpText(all);
        return parsed;
    }
    if (parser.isSet(versionOption)) {
        parsed.action = ParsedCommandLine::Action::Version;
        // BRINDLEMARK_VERSION is a string literal, joined to the program name by adjacent-literal
        // concatenation.
        parsed.text = QStringLiteral("brindlemark-cli " BRINDLEMARK_VERSION);
        return parsed;
    }

    CliOptions &options = parsed.options;
    const QString length = parser.value(lengthOption);
    // C-locale numbers only: a script's "2,5" must not mean 2.5 on one machine and fail on another.
    switch (Convert::ValidateFadeLength(length, QLocale::c())) {
    case Convert::FadeLengthCheck::Ok:
        break;
    case Convert::FadeLengthCheck::NotNumeric:
        return UsageError(QCoreApplication::translate("cli", "--length %1: must be numeric.").arg(length));
    case Convert::FadeLengthCheck::NotGreaterThanZero:
        return UsageError(QCoreApplication::translate("cli", "--length %1: must be greater than zero once rounded to whole seconds.")
                              .arg(length));
    case Convert::FadeLengthCheck::OutOfRange:
        return UsageError(QCoreApplication::translate("cli", "--length %1: must be 32767 or less.").arg(length));
    }
    // The length is converted only after the check passes, and the conversion reads the same text
    // in the same C locale.
    options.fadeLength = Convert::RunFadeLength(length, QLocale::c());

    const QString style = parser.value(styleOption);
    // An unknown name gives -1 from indexOf. The style set from it is never used, because the
    // error returns first.
    const int position = static_cast<int>(FadeStyleNames().indexOf(style));
    options.style = FadeStyleAt(position);
    if (position < 0)
        return UsageError(QCoreApplication::translate("cli", "--style %1: unknown fade style (one of %2).")
                              .arg(style, FadeStyleNames().join(QStringLiteral(", "))));

    const bool toFolder = parser.isSet(outOption);
    const bool beside = parser.isSet(besideOption);
    // Exactly one destination is needed: both or neither is an error, and each case has its own
    // message.
    if (toFolder == beside)
        return UsageError(toFolder ? QCoreApplication::translate("cli", "--out and --beside exclude each other.")
                                   : QCoreApplication::translate("cli", "say where the results go: --out DIR or --beside."));
    if (toFolder) {
        const QString folder = parser.value(outOption);
        // The folder must already exist, since --out creates none, and "--out=" with an empty
        // value fails here too.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return UsageError(QCoreApplication::translate("cli", "--out %1: folder does not exist.").arg(folder));
        options.save = SaveOption::ToFolder;
        // The folder is stored absolute, so later work does not depend on the current folder.
        options.outputFolder = Absolute(folder);
    } else {
        options.save = SaveOption::BesideSource;
    }

    if (parser.isSet(extOption)) {
        options.extension = parser.value(extOption);
        // "--ext .mp3" means the same as "--ext mp3".
        if (options.extension.startsWith(QLatin1Char('.')))
            options.extension.remove(0, 1);
        // Only one leading dot is removed, so "--ext ." ends up empty and fails like "--ext=",
        // while "..mp3" keeps a dot.
        if (options.extension.isEmpty())
            return UsageError(QCoreApplication::translate("cli", "--ext needs an extension, such as mp3 or *."));
    }

    options.skipExisting = parser.isSet(skipExistingOption);
    options.keepTree = parser.isSet(keepTreeOption);
    // --keep-tree needs --out, and --tree-root needs --keep-tree. Each check comes after the
    // option it depends on has been read.
    if (options.keepTree && !toFolder)
        return UsageError(QCoreApplication::translate("cli", "--keep-tree needs --out DIR."));
    if (parser.isSet(treeRootOption)) {
        if (!options.keepTree)
            return UsageError(QCoreApplication::translate("cli", "--tree-root only has a meaning with --keep-tree."));
        const QString root = parser.value(treeRootOption);
        if (root.isEmpty() || !QFileInfo(root).isDir())
            return UsageError(QCoreApplication::translate("cli", "--tree-root %1: folder does not exist.").arg(root));
        // QDir::cleanPath removes "." and ".." parts, doubled separators and any trailing
        // separator.
        options.treeRoot = QDir::cleanPath(Absolute(root));
    }
    if (parser.isSet(filesFromOption)) {
        // A value of "-" means standard input, as the option's text says; it is stored as given.
        options.filesFrom = parser.value(filesFromOption);
        if (options.filesFrom.isEmpty())
            return UsageError(QCoreApplication::translate("cli", "--files-from needs a file, or - for standard input."));
        // Listed files were found in no folder argument: only a root says where their tree starts.
        if (options.keepTree && options.treeRoot.isEmpty())
            return UsageError(QCoreApplication::translate("cli", "--keep-tree with --files-from needs --tree-root DIR."));
    }
    options.nullSeparated = parser.isSet(nullOption);
    // filesFrom stays empty unless --files-from set it above, so -0 without a list fails here.
    if (options.nullSeparated && options.filesFrom.isEmpty())
        return UsageError(QCoreApplication::translate("cli", "-0 (--null) describes the --files-from list; none was given."));
    options.json = parser.isSet(jsonOption);
    options.quiet = parser.isSet(quietOption);
    options.verbose = parser.isSet(verboseOption);
    if (options.quiet && options.verbose)
        return UsageError(QCoreApplication::translate("cli", "--quiet and --verbose exclude each other."));

    bool isNumber = false;
    const QString jobsText = parser.value(jobsOption);
    // Negative counts and values that are not whole numbers fail. "-j 0" on 8 processors gives 8
    // jobs, and qMax keeps at least one job whatever idealThreadCount reports.
    const int jobs = jobsText.toInt(&isNumber);
    if (!isNumber || jobs < 0)
        return UsageError(QCoreApplication::translate("cli", "--jobs %1: must be a whole number, 0 or more.").arg(jobsText));
    options.jobs = jobs == 0 ? qMax(1, QThread::idealThreadCount()) : jobs;
    options.dryRun = parser.isSet(dryRunOption);
    options.lossless = parser.isSet(losslessOption);
    options.musicEnd = parser.isSet(musicEndOption);
    options.keepFormat = parser.isSet(keepFormatOption);
    if (parser.isSet(silenceFloorOption)) {
        // Like --tree-root, the floor is refused without the option it qualifies.
        if (!options.musicEnd)
            return UsageError(QCoreApplication::translate("cli", "--silence-floor only has a meaning with --music-end."));
        const QString floorText = parser.value(silenceFloorOption);
        bool floorNumber = false;
        // As with the length, the C locale reads "-50.5" but not "-50,5". The finite test turns
        // away infinite and NaN results, and both -120 and 0 are accepted.
        const double floor = QLocale::c().toDouble(floorText, &floorNumber);
        if (!floorNumber || !std::isfinite(floor) || floor > 0 || floor < -120)
            return UsageError(QCoreApplication::translate("cli", "--silence-floor %1: must be a level in dBFS from -120 to 0.")
                                  .arg(floorText));
        options.silenceFloorDb = floor;
    }

    const QStringList paths = parser.positionalArguments();
    // A run needs either positional paths or a --files-from list, and the list alone is enough.
    if (paths.isEmpty() && options.filesFrom.isEmpty())
        return UsageError(QCoreApplication::translate("cli", "no files or folders given."));
    for (const QString &path : paths) {
        if (path.isEmpty())
            return UsageError(QCoreApplication::translate("cli", "an empty PATH names no file."));
        // By habit "-" means standard input; taken as a file it would only fail later.
        if (path == QLatin1String("-"))
            return UsageError(QCoreApplication::translate("cli", "- is no PATH: read a list from standard input with "
                                             "--files-from -, or name a file called - as ./-."));
        // Paths keep the order they were given in; whether each one exists is not checked here.
        options.paths << Absolute(path);
    }
    // This point is reached only when every check has passed.
    parsed.action = ParsedCommandLine::Action::Run;
    return parsed;
}
