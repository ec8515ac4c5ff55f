#include "form1.h"
#include "qtdialogs.h"
#include "stopsignals.h"

#include "core/appinfo.h"
#include "core/platform.h"
#include "core/settingsstore.h"
#include "core/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

QString Usage()
{
    return QCoreApplication::translate("main", "Usage: brindlemark [options] [PATH...]");
}

// Qt's own options, which QApplication takes out of the arguments; the ones
// in the first list take a value ("-style Fusion" or "-style=Fusion"). Either
// dash form is Qt's.
const QStringList QtValueOptions = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("display"),
    QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("geometry"),
    QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("visual"),
    QStringLiteral("qmljsdebugger")};
const QStringList QtFlagOptions = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"), QStringLiteral("sync"), QStringLiteral("testability")};

// The arguments without Qt's own options, so that ours can be judged before
// QApplication, and with it a display, exists.
QStringList WithoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i == 0 || optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument.size() < 2) {
            kept << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            kept << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        if (inlineValue)
            name.truncate(equals);
        if (QtValueOptions.contains(name)) {
            if (!inlineValue)
                ++i; // its value
            continue;
        }
        if (QtFlagOptions.contains(name) && !inlineValue)
            continue;
        kept << argument;
    }
    return kept;
}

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
    parser.setApplicationDescription(QCoreApplication::translate("main",
        "Fades out the end of many MP3 files in one batch. Files and folders given here\n"
        "are added to the list as a drop adds them: a folder adds its files and those of\n"
        "every folder below it. Qt's own options, such as -platform or -style, also apply."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QCoreApplication::translate("main", "Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QCoreApplication::translate("main", "Show the version and exit."));
    parser.addOptions({helpOption, versionOption});
    parser.addPositionalArgument(
        QCoreApplication::translate("main", "PATH"),
        QCoreApplication::translate("main", "An MP3 file, or a folder: its files and those of every folder below it."),
        QCoreApplication::translate("main", "[PATH...]"));

    StartArguments result;
    result.parsed = parser.parse(arguments);
    result.error = parser.errorText();
    result.help = parser.isSet(helpOption);
    result.version = parser.isSet(versionOption);
    result.paths = parser.positionalArguments();
    const QString help = parser.helpText();
    result.helpText = Usage() + help.mid(help.indexOf(QLatin1Char('\n')));
    return result;
}

// Qt aborts (SIGABRT, status 134) when its platform finds no display; a user
// at a bare console or over plain ssh deserves a sentence instead. The
// platform named by -platform or QT_QPA_PLATFORM (offscreen, vnc, ...) needs
// none, and -display names one.
bool DisplayMissing(const QStringList &arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return false;
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        for (const QString &form : {QStringLiteral("-platform"), QStringLiteral("--platform"),
                                    QStringLiteral("-display"), QStringLiteral("--display")}) {
            if (argument == form || argument.startsWith(form + QLatin1Char('=')))
                return false;
        }
    }
    return true;
#else
    Q_UNUSED(arguments);
    return false;
#endif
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
    {
        // Options are judged before QApplication exists, so that help, version
        // and usage errors need no display (a terminal over ssh, a packaging
        // check). A plain QCoreApplication carries the translations meanwhile.
        QCoreApplication early(argc, argv);
        LoadTranslations(ProgramTranslationsFolder());
        const StartArguments start = ReadArguments(WithoutQtOptions(QCoreApplication::arguments()));
        if (!start.parsed) {
            Print(stderr, QStringLiteral("brindlemark: ") + start.error + QLatin1Char('\n') + Usage()
                              + QLatin1Char('\n')
                              + QCoreApplication::translate("main", "Try 'brindlemark --help' for more information."));
            return 2;
        }
        if (start.help) {
            Print(stdout, start.helpText);
            return 0;
        }
        if (start.version) {
            Print(stdout, QStringLiteral("brindlemark " BRINDLEMARK_VERSION));
            return 0;
        }
        if (DisplayMissing(QCoreApplication::arguments())) {
            Print(stderr, QCoreApplication::translate("main", "brindlemark: no display to open the window on "
                                                              "(DISPLAY and WAYLAND_DISPLAY are not set); "
                                                              "brindlemark-cli fades without one."));
            return 1;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(Form1::ProductName);
    QApplication::setApplicationVersion(QStringLiteral(BRINDLEMARK_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Kestrelan"));
    // Ties the window to its desktop entry (icon and name on Wayland).
    QGuiApplication::setDesktopFileName(Form1::AppId);
    LoadTranslations(ProgramTranslationsFolder());
    // Judged above already; what Qt took out is gone, what it left is known.
    const StartArguments start = ReadArguments(WithoutQtOptions(QApplication::arguments()));

    SettingsStore settings;
    QtDialogs dialogs;
    Form1 window(dialogs, settings, DataFolderFor(QCoreApplication::applicationDirPath()));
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
