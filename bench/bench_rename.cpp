// What writing each result into a working file and renaming it over the
// output costs, against the SoX encode of the same song and against the
// former way (remove the old output, let SoX write the name itself). The
// bytes SoX writes are the same either way and are not timed; what is timed
// is making the working file and the rename over an output of the song's size
// (whose blocks the rename frees), against removing that output. Both sides
// alternate, each repeated, and the median counts. It also times the length
// check of the copy that comes before the rename, and the look for working
// files left by dead runs that each run makes once per output folder.
// Usage: bench_rename [repeats, default 200] [folder for the files, default a temporary one]
#include "benchsupport.h"

#include "core/platform.h"
#include "fade/sox/fadecommand.h"
#include "tools/toolset.h"
#include "mp3/truelength.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool Fill(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 200;
    QTemporaryDir temporary(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const ToolSet tools = ToolSet::Resolve(QString());
    if (!tools.MissingMessage().isEmpty() || !temporary.isValid()) {
        std::fprintf(stderr, "needs sox with MP3 support, ffmpeg and a writable folder\n");
        return 1;
    }
    const QDir dir(temporary.path());
    dir.mkpath(QStringLiteral("out"));
    const QString out = dir.filePath(QStringLiteral("out"));

    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    if (!Bench::MakeSong(tools.ffmpeg, song)) {
        std::fprintf(stderr, "could not make the song\n");
        return 1;
    }

    const QString output = QDir(out).filePath(QStringLiteral("song.mp3"));
    const ToolCommand sox = BuildFadeCommand(tools.sox, song, QStringLiteral("192"), output,
                                             FadeStyle::QuarterSine, FadeLength{5});
    std::vector<double> encodes;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!Bench::Run(sox.program, sox.arguments)) {
            std::fprintf(stderr, "SoX failed: %s\n", qPrintable(sox.commandLine));
            return 1;
        }
        encodes.push_back(Bench::Seconds(timer));
    }
    QFile encoded(output);
    if (!encoded.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = encoded.readAll();
    encoded.close();

    std::vector<double> renames;
    std::vector<double> removes;
    for (int n = 0; n < repeats; ++n) {
        // The working file: made, filled as SoX would (not timed), renamed over the output.
        QElapsedTimer timer;
        timer.start();
        QString error;
        const QString working = Platform::CreateWorkingFile(out, QStringLiteral(".mp3"), &error);
        qint64 spent = timer.nsecsElapsed();
        if (working.isEmpty() || !Fill(working, bytes)) {
            std::fprintf(stderr, "no working file: %s\n", qPrintable(error));
            return 1;
        }
        timer.restart();
        error = Platform::ReplaceFile(working, output);
        spent += timer.nsecsElapsed();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "rename failed: %s\n", qPrintable(error));
            return 1;
        }
        renames.push_back(spent / 1e6);

        // The former way: the old output removed before SoX writes the name.
        timer.restart();
        if (!QFile::remove(output))
            return 1;
        removes.push_back(timer.nsecsElapsed() / 1e6);
        if (!Fill(output, bytes))
            return 1;
    }

    // Before the rename the copy's frames are counted: SoX stopped by a signal
    // ends cleanly with a short file.
    std::vector<double> checks;
    for (int n = 0; n < 21; ++n) {
        QElapsedTimer timer;
        timer.start();
        const Mp3Frames frames = ScanMp3Frames(output);
        checks.push_back(timer.nsecsElapsed() / 1e6);
        if (!frames.ok)
            return 1;
    }

    // Once per output folder a run looks for working files that dead runs left.
    for (int n = 0; n < 1000; ++n) {
        if (!Fill(QDir(out).filePath(QStringLiteral("done%1.mp3").arg(n)), QByteArray()))
            return 1;
    }
    std::vector<double> scans;
    for (int n = 0; n < 21; ++n) {
        QElapsedTimer timer;
        timer.start();
        const QStringList stale = QDir(out).entryList({Platform::WorkingFilePrefix() + QLatin1Char('*')},
                                                      QDir::Files | QDir::Hidden | QDir::System);
        scans.push_back(timer.nsecsElapsed() / 1e6);
        if (!stale.isEmpty())
            return 1;
    }

    const double encode = Bench::Median(encodes);
    const double rename = Bench::Median(renames);
    std::printf("one 3-minute song, 192 kbit/s (%d bytes)\n", int(bytes.size()));
    std::printf("  SoX encode, median of 3               %9.3f s\n", encode);
    std::printf("  working file + rename, median of %-4d %9.3f ms\n", repeats, rename);
    std::printf("  former removal of the output          %9.3f ms\n", Bench::Median(removes));
    std::printf("  rename step / encode                  %9.6f   (goal: nothing measurable)\n",
                rename / 1000.0 / encode);
    std::printf("  length check of the copy (frame scan) %9.3f ms, / encode %.4f\n", Bench::Median(checks),
                Bench::Median(checks) / 1000.0 / encode);
    std::printf("  stale-file look, folder of 1000 files %9.3f ms (once per folder and run)\n",
                Bench::Median(scans));
    return 0;
}
