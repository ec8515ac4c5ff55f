#include "form1.h"
#include "qtdialogs.h"
#include "stopsignals.h"

#include "core/platform.h"
#include "core/settingsstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

const char *const Usage = "Usage: brindlemark [options] [PATH...]";

struct StartArguments
{
    bool parsed = false;
    bool help = false;
    bool version = false;
    QStringList paths;
    QString error;
    QString helpText;
};

StartArguments ReadArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fades out the end of many MP3 files in one batch. Files and folders given here\n"
        "are added to the list as a drop adds them: a folder adds its files and those of\n"
        "every folder below it. Qt's own options, such as -platform or -style, also apply."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Show the version and exit."));
    parser.addOptions({helpOption, versionOption});
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("An MP3 file, or a folder: its files and those of every folder below it."),
        QStringLiteral("[PATH...]"));

    StartArguments result;
    result.parsed = parser.parse(arguments);
    result.error = parser.errorText();
    result.help = parser.isSet(helpOption);
    result.version = parser.isSet(versionOption);
    result.paths = parser.positionalArguments();
    const QString help = parser.helpText();
    result.helpText = QLatin1String(Usage) + help.mid(help.indexOf(QLatin1Char('\n')));
    return result;
}

void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = (text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    Platform::OpenClosedStandardDescriptors();
    // Help and version are answered before QApplication exists, so they need no
    // display (a terminal over ssh, a packaging check). Qt's own options are not
    // known yet, so anything unknown is judged only once QApplication has taken
    // them out.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const StartArguments early = ReadArguments(rawArguments);
    if (early.help) {
        Print(stdout, early.helpText);
        return 0;
    }
    if (early.version) {
        Print(stdout, QStringLiteral("brindlemark " BRINDLEMARK_VERSION));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(Form1::ProductName);
    QApplication::setApplicationVersion(QStringLiteral(BRINDLEMARK_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Kestrelan"));
    // Ties the window to its desktop entry (icon and name on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.kestrelan.brindlemark"));

    const StartArguments start = ReadArguments(QApplication::arguments());
    if (!start.parsed) {
        Print(stderr, QStringLiteral("brindlemark: ") + start.error + QLatin1Char('\n') + QLatin1String(Usage)
                          + QStringLiteral("\nTry 'brindlemark --help' for more information."));
        return 2;
    }

    SettingsStore settings;
    QtDialogs dialogs;
    Form1 window(dialogs, settings, QCoreApplication::applicationDirPath());
    dialogs.SetOwner(&window);
    window.Form_Load();

    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    CloseOnStopSignals(window);
    // Once the window is up, so that a long folder walk shows in it as a drop's does.
    if (!start.paths.isEmpty())
        QTimer::singleShot(0, &window, [&window, paths = start.paths] { window.AddPaths(paths); });
    return app.exec();
}
