// Time from starting the program to its window being shown, measured from
// outside: this executable starts copies of itself as child processes; each
// child starts the way the program does (the steps of src/app/main.cpp) and
// prints one line the moment its window is exposed. The parent times each
// child from start() to that line and prints the median.
// Usage: bench_startup [runs] [program folder]
//   The program folder (skin, pointers, Samples) defaults to <build>/bin.
//   Children run offscreen with a settings file in a temporary folder.
#include "form1.h"
#include "qtdialogs.h"

#include "benchsupport.h"

#include "core/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char ChildFlag[] = "--child";

// Ends the child the moment the window's native window is exposed.
class ExposeWatch : public QObject
{
public:
    explicit ExposeWatch(QWidget &window) : m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched == m_window.windowHandle()
            && m_window.windowHandle()->isExposed()) {
            std::fputs("exposed\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QWidget &m_window;
};

int Child(int argc, char *argv[], const QString &programFolder)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Form1::ProductName);
    QApplication::setOrganizationName(QStringLiteral("Kestrelan"));

    SettingsStore settings;
    QtDialogs dialogs;
    Form1 window(dialogs, settings, programFolder);
    dialogs.SetOwner(&window);
    // The one change from the program: a measurement must never open a browser.
    window.homePageDraw = [] { return 1; };
    ExposeWatch watch(window);
    app.installEventFilter(&watch);
    window.Form_Load();

    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], ChildFlag) == 0)
        return Child(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const QString programFolder = argc > 2
        ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath()
        : QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    QTemporaryDir config;
    if (runs <= 0 || !config.isValid()) {
        std::fprintf(stderr, "needs a positive run count and a temporary folder\n");
        return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Qt wants a private runtime folder and warns on every start without one.
    const QString runtime = config.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    std::vector<double> seconds;
    // One start more than measured: the first records the example files into a
    // fresh settings file and warms the disk cache.
    for (int i = 0; i <= runs; ++i) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setStandardInputFile(QProcess::nullDevice());
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(ChildFlag), programFolder});
        QByteArray said;
        while (!said.contains('\n') && child.waitForReadyRead(30000))
            said += child.readAllStandardOutput();
        const double elapsed = Bench::Seconds(timer);
        child.waitForFinished(30000);
        if (!said.startsWith("exposed")) {
            std::fprintf(stderr, "the window was never shown\n");
            return 1;
        }
        if (i > 0)
            seconds.push_back(elapsed);
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds.size() % 2 == 1
        ? seconds[seconds.size() / 2]
        : (seconds[seconds.size() / 2 - 1] + seconds[seconds.size() / 2]) / 2;
    std::printf("program folder %s, %d starts (offscreen)\n", qPrintable(programFolder), runs);
    std::printf("start to window shown: median %.3f s, fastest %.3f s, slowest %.3f s (goal <= 0.25 s)\n",
                median, seconds.front(), seconds.back());
    return 0;
}
