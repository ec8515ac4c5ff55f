// The fade length and output folder boxes write their whole text on every
// keystroke; this measures what one such write costs. Pass a folder to measure
// another disk (the default is the temporary folder).
#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder to measure in\n");
        return 1;
    }
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    // A store that already holds every key the program writes.
    const char *keys[] = {"Text1", "Combo1", "Option1", "Option2", "LastFolder", "Extension"};
    for (const char *key : keys)
        store.Write(QString::fromLatin1(key), QStringLiteral("/home/user/Music/Albums/"));
    store.Write(QStringLiteral("Snapshot"), QString(2000, QLatin1Char('x')));

    constexpr int Writes = 1000;
    QString typed;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Writes; ++i) {
        typed += QChar(QLatin1Char('0' + i % 10));
        if (typed.size() > 40)
            typed.clear();
        store.Write(QStringLiteral("Text2"), typed);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%d writes: %.1f ms in all, %.3f ms per write\n", Writes, ms, ms / Writes);
    return 0;
}
