// What the fade without re-encoding costs: per 3-minute song against the SoX
// re-encode the program otherwise runs, and for 100 songs against `cp` of the
// same files into the same output folder. Both sides alternate in one run and
// the best round of each counts.
// Usage: bench_framegain [rounds, default 5] [folder for the files, default a temporary one]
#include "benchsupport.h"

#include "fade/sox/fadecommand.h"
#include "fade/framegain/framegain.h"
#include "tools/toolset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

double Seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// Plan and write, as a worker would for one file; false on any failure.
bool FadeLossless(const QString &source, const QString &output)
{
    const FrameGainPlan plan = PlanFrameGainFade(source, QStringLiteral("q"), 5.0);
    if (!plan.refusal.isEmpty() || plan.granules == 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(plan.refusal));
        return false;
    }
    const QString failure = WriteFrameGainFade(source, output, plan, nullptr);
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(failure));
    return failure.isEmpty();
}

void EmptyFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir temporary(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const ToolSet tools = ToolSet::Resolve(QString());
    const QString cp = QStandardPaths::findExecutable(QStringLiteral("cp"));
    if (!tools.MissingMessage().isEmpty() || cp.isEmpty() || !temporary.isValid()) {
        std::fprintf(stderr, "needs sox with MP3 support, ffmpeg, cp and a writable folder\n");
        return 1;
    }
    const QDir dir(temporary.path());
    dir.mkpath(QStringLiteral("songs"));
    dir.mkpath(QStringLiteral("out"));
    const QString songs = dir.filePath(QStringLiteral("songs"));
    const QString out = dir.filePath(QStringLiteral("out"));

    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    if (!Bench::MakeSong(tools.ffmpeg, song)) {
        std::fprintf(stderr, "could not make the song\n");
        return 1;
    }

    // One song: the SoX re-encode against plan + write.
    const QString soxOut = dir.filePath(QStringLiteral("sox.mp3"));
    const QString losslessOut = dir.filePath(QStringLiteral("lossless.mp3"));
    const ToolCommand sox = BuildFadeCommand(tools.sox, song, QStringLiteral("192"), soxOut,
                                             QStringLiteral("q"), QStringLiteral("5"));
    double bestSox = 1e9;
    double bestOne = 1e9;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!Bench::Run(sox.program, sox.arguments)) {
            std::fprintf(stderr, "SoX failed: %s\n", qPrintable(sox.commandLine));
            return 1;
        }
        bestSox = std::min(bestSox, Seconds(timer));
        QFile::remove(losslessOut);
        timer.restart();
        if (!FadeLossless(song, losslessOut))
            return 1;
        bestOne = std::min(bestOne, Seconds(timer));
    }

    // 100 songs into one folder: cp against the engine, one file after another.
    QStringList sources;
    for (int n = 0; n < 100; ++n) {
        const QString copy = QDir(songs).filePath(QStringLiteral("song%1.mp3").arg(n, 3, 10, QLatin1Char('0')));
        if (!QFile::copy(song, copy)) {
            std::fprintf(stderr, "could not copy the song\n");
            return 1;
        }
        sources << copy;
    }
    double bestCp = 1e9;
    double bestHundred = 1e9;
    for (int round = 0; round < rounds; ++round) {
        EmptyFolder(out);
        QElapsedTimer timer;
        timer.start();
        if (!Bench::Run(cp, sources + QStringList{out}))
            return 1;
        bestCp = std::min(bestCp, Seconds(timer));
        EmptyFolder(out);
        timer.restart();
        for (const QString &source : sources) {
            if (!FadeLossless(source, QDir(out).filePath(QFileInfo(source).fileName())))
                return 1;
        }
        bestHundred = std::min(bestHundred, Seconds(timer));
    }

    std::printf("one 3-minute song, 192 kbit/s, best of %d\n", rounds);
    std::printf("  SoX re-encode    %8.3f s\n", bestSox);
    std::printf("  lossless fade    %8.4f s\n", bestOne);
    std::printf("  ratio            %8.4f   (goal <= 0.02)\n", bestOne / bestSox);
    std::printf("100 songs into one folder, best of %d\n", rounds);
    std::printf("  cp               %8.3f s\n", bestCp);
    std::printf("  lossless fade    %8.3f s\n", bestHundred);
    std::printf("  ratio            %8.2f   (goal <= 3)\n", bestHundred / bestCp);
    return 0;
}
