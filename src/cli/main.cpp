#include "clioptions.h"
#include "clirun.h"
#include "clisources.h"
#include "console.h"
#include "consoleplatform.h"

#include "core/appinfo.h"
#include "core/canceller.h"
#include "core/platform.h"
#include "core/translations.h"
#include "fade/fadeengines.h"
#include "tools/toolset.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

namespace {

void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = (text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// A closed pipe on the other end (`| head`) says so, as shells expect.
int StoppedStatus()
{
    return Platform::BrokenPipeSeen() ? ExitBrokenPipe : ExitStopped;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a file: a closed descriptor 2 would otherwise be
    // taken by the stop pipe, and our own progress line would read as Ctrl-C.
    Platform::OpenClosedStandardDescriptors();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brindlemark-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRINDLEMARK_VERSION));
    LoadTranslations(ProgramTranslationsFolder());

    const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        Print(stdout, parsed.text);
        return ExitAllFaded;
    case ParsedCommandLine::Action::UsageError:
        Print(stderr, QStringLiteral("brindlemark-cli: ") + parsed.text + QLatin1Char('\n') + UsageLines());
        return ExitUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    const CliOptions &options = parsed.options;

    Console console(ConsolePlatform::StandardErrorIsTerminal());
    ConsoleReporter dialogs(console);

    CliRun *running = nullptr;
    const int stopPipe = Platform::InstallStopSignals(Platform::StopSignals::Terminal, true);
    if (stopPipe < 0)
        console.Line(QCoreApplication::translate("cli", "brindlemark-cli: Ctrl-C will not clean up: the signal handlers could not be installed."));
    QSocketNotifier stopNotifier(stopPipe >= 0 ? stopPipe : 0, QSocketNotifier::Read);
    stopNotifier.setEnabled(stopPipe >= 0);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        Platform::DrainStopPipe(stopPipe);
        if (running)
            running->Stop();
    });

    // Without the tools every file would fail the same way; nothing is read or
    // written first. A run that skips finished files asks at its first fade.
    const ToolSet tools = ToolSet::Resolve(QCoreApplication::applicationDirPath());
    const ToolNeeds needs = ToolsForRun(options.lossless, options.keepFormat);
    const QString missing = options.skipExisting ? QString() : tools.MissingMessage(needs.sox, needs.ffmpeg);
    if (!missing.isEmpty()) {
        console.Line(QStringLiteral("brindlemark-cli: ") + missing);
        return ExitToolMissing;
    }

    const CliSources sources = GatherSources(options, dialogs);
    if (!sources.listError.isEmpty()) {
        Print(stderr, QStringLiteral("brindlemark-cli: ") + Printable(sources.listError) + QLatin1Char('\n')
                          + UsageLines());
        return ExitUsage;
    }
    for (const AddFolder::UnreadPath &unread : sources.unread)
        console.Line(QCoreApplication::translate("cli", "Failed: ") + Printable(unread.path) + QStringLiteral(": ")
                     + Printable(unread.reason));
    if (options.verbose) {
        for (const AddFolder::LeftOutPath &path : sources.leftOutByWalk)
            console.Line(QCoreApplication::translate("cli", "Left out: ") + Printable(path.path) + QStringLiteral(": ")
                         + Printable(path.reason));
    }
    const QString walkNote = WalkLeftOutNote(sources.leftOutByWalk, options.verbose);
    // A folder the walk cannot take may hold music that is now missing, as
    // one it may not read does; files left out by rule are meant to be.
    const bool walkMissed = !sources.unread.isEmpty() || WalkMissedNames(sources.leftOutByWalk);
    if (Canceller::StopAllRequested()) {
        console.Line(QCoreApplication::translate("cli", "Stopped; nothing was faded."));
        return ExitStopped;
    }
    if (sources.files.isEmpty()) {
        console.Line(QCoreApplication::translate("cli", "brindlemark-cli: No files added.") + walkNote);
        return ExitSomeFailed;
    }

    CliRun run(options, tools, console, dialogs);
    if (options.skipExisting)
        run.CheckToolsAtFirstFade(needs);
    running = &run;
    int status = run.Exec(sources.files, sources.leftOutOutputs, walkNote);
    running = nullptr;
    if (status == ExitAllFaded && walkMissed)
        status = ExitSomeFailed;
    return status == ExitStopped ? StoppedStatus() : status;
}
