#include "clioptions.h"

#include "core/convert.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// In the order of the window's fade-style list.
const QStringList StyleNames = {
    QStringLiteral("quarter-sine"), QStringLiteral("triangular"), QStringLiteral("half-sine"),
    QStringLiteral("inverted-parabola"), QStringLiteral("logarithmic"),
};

ParsedCommandLine UsageError(const QString &message)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.text = message;
    return parsed;
}

QString Absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QString UsageLines()
{
    return QStringLiteral(
        "Usage: brindlemark-cli [options] (--out DIR | --beside) PATH...\n"
        "Try 'brindlemark-cli --help' for more information.");
}

ParsedCommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fades out the end of MP3 files with SoX, each re-encoded as stereo 48 kHz at its own\n"
        "bitrate (measured with ffmpeg). Sources are never changed. Exit status: 0 when every\n"
        "file was faded, 1 when any failed, 2 for bad usage, 130 when interrupted (Ctrl-C,\n"
        "SIGTERM, SIGHUP, SIGQUIT) and 141 when the other end of a pipe closed; a stopped run\n"
        "leaves no partial output. When two\n"
        "files have one output, the later one's replaces the earlier one's with a warning.\n"
        "File names are printed with control characters escaped: \\n, \\r, \\t and \\e,\n"
        "any other as \\xHH (hex); a backslash in a name is printed as it is."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Show the version and exit."));
    const QCommandLineOption lengthOption(
        QStringLiteral("length"),
        QStringLiteral("The fade-out starts this many seconds before the end (default 10)."),
        QStringLiteral("SECONDS"), QStringLiteral("10"));
    const QCommandLineOption styleOption(
        QStringLiteral("style"),
        QStringLiteral("Fade shape: ") + StyleNames.join(QStringLiteral(", "))
            + QStringLiteral(" (default quarter-sine)."),
        QStringLiteral("STYLE"), StyleNames.first());
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Write the results into this existing folder."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption besideOption(
        QStringLiteral("beside"),
        QStringLiteral("Write each result beside its source (as NAME_Faded.mp3)."));
    const QCommandLineOption extOption(
        QStringLiteral("ext"),
        QStringLiteral("From folders, take only files ending in .EXT (default: every file)."),
        QStringLiteral("EXT"));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"),
        QStringLiteral("Fade up to N files at once; 0 means one per processor (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("Probe each file and print its output path and SoX command; "
                       "encode nothing, write nothing."));
    const QCommandLineOption losslessOption(
        QStringLiteral("lossless"),
        QStringLiteral("Fade without re-encoding: lower the gain of the last MP3 frames in 1.5 dB\n"
                       "steps. Instant; the copy keeps the source's format, quality and tags.\n"
                       "MPEG Layer III files only."));
    parser.addOptions({helpOption, versionOption, lengthOption, styleOption, outOption,
                       besideOption, extOption, jobsOption, dryRunOption, losslessOption});
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("An MP3 file, or a folder: its files and those of every folder below it."),
        QStringLiteral("PATH..."));

    if (!parser.parse(arguments))
        return UsageError(parser.errorText());

    ParsedCommandLine parsed;
    if (parser.isSet(helpOption)) {
        parsed.action = ParsedCommandLine::Action::Help;
        // Qt's first line names the program by its full path and leaves out --out/--beside.
        const QString help = parser.helpText();
        parsed.text = UsageLines().section(QLatin1Char('\n'), 0, 0)
            + help.mid(help.indexOf(QLatin1Char('\n')));
        return parsed;
    }
    if (parser.isSet(versionOption)) {
        parsed.action = ParsedCommandLine::Action::Version;
        parsed.text = QStringLiteral("brindlemark-cli " BRINDLEMARK_VERSION);
        return parsed;
    }

    CliOptions &options = parsed.options;
    options.fadeLength = parser.value(lengthOption);
    // C-locale numbers only: a script's "2,5" must not mean 2.5 on one machine and fail on another.
    switch (Convert::ValidateFadeLength(options.fadeLength, QLocale::c())) {
    case Convert::FadeLengthCheck::Ok:
        break;
    case Convert::FadeLengthCheck::NotNumeric:
        return UsageError(QStringLiteral("--length %1: must be numeric.").arg(options.fadeLength));
    case Convert::FadeLengthCheck::NotGreaterThanZero:
        return UsageError(QStringLiteral("--length %1: must be greater than zero once rounded to whole seconds.")
                              .arg(options.fadeLength));
    case Convert::FadeLengthCheck::OutOfRange:
        return UsageError(QStringLiteral("--length %1: must be 32767 or less.").arg(options.fadeLength));
    }
    // From here on in the one form SoX reads, whatever locale the run uses.
    options.fadeLength = Convert::RunFadeLength(options.fadeLength, QLocale::c());

    const QString style = parser.value(styleOption);
    options.fadeStyle = static_cast<int>(StyleNames.indexOf(style));
    if (options.fadeStyle < 0)
        return UsageError(QStringLiteral("--style %1: unknown fade style (one of %2).")
                              .arg(style, StyleNames.join(QStringLiteral(", "))));

    const bool toFolder = parser.isSet(outOption);
    const bool beside = parser.isSet(besideOption);
    if (toFolder == beside)
        return UsageError(toFolder ? QStringLiteral("--out and --beside exclude each other.")
                                   : QStringLiteral("say where the results go: --out DIR or --beside."));
    if (toFolder) {
        const QString folder = parser.value(outOption);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return UsageError(QStringLiteral("--out %1: folder does not exist.").arg(folder));
        options.save = SaveOption::ToFolder;
        options.outputFolder = Absolute(folder);
    } else {
        options.save = SaveOption::BesideSource;
    }

    if (parser.isSet(extOption)) {
        options.extension = parser.value(extOption);
        // "--ext .mp3" means the same as "--ext mp3".
        if (options.extension.startsWith(QLatin1Char('.')))
            options.extension.remove(0, 1);
        if (options.extension.isEmpty())
            return UsageError(QStringLiteral("--ext needs an extension, such as mp3 or *."));
    }

    bool isNumber = false;
    const QString jobsText = parser.value(jobsOption);
    const int jobs = jobsText.toInt(&isNumber);
    if (!isNumber || jobs < 0)
        return UsageError(QStringLiteral("--jobs %1: must be a whole number, 0 or more.").arg(jobsText));
    options.jobs = jobs == 0 ? qMax(1, QThread::idealThreadCount()) : jobs;
    options.dryRun = parser.isSet(dryRunOption);
    options.lossless = parser.isSet(losslessOption);

    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        return UsageError(QStringLiteral("no files or folders given."));
    for (const QString &path : paths) {
        if (path.isEmpty())
            return UsageError(QStringLiteral("an empty PATH names no file."));
        options.paths << Absolute(path);
    }
    parsed.action = ParsedCommandLine::Action::Run;
    return parsed;
}
