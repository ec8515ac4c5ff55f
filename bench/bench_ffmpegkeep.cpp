// SPDX-License-Identifier: GPL-3.0-or-later
// The Opus, AAC and ALAC copies that keep their format, against one plain
// ffmpeg command doing the same fade and encode
//   ffmpeg -i SONG -af afade=t=out:st=170:d=10:curve=qsin -c:a CODEC [-b:a KBPS] OUT
// on 3-minute songs of pink noise. The engine also probes the source,
// decodes it for its length, and reads the copy back for its checks; the
// ratio shows what that costs. Each round times both sides, alternating
// which goes first; the medians are printed, with the load before and after.
// Usage: bench_ffmpegkeep [rounds, default 5]   (ffmpeg from PATH)
#include "benchsupport.h"

#include "fade/fadeengines.h"
#include "tools/toolset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

struct Format
{
    // Also names the source file, cut to its first four characters: "opus 128k" gives
    // song-opus.opus, "aac 192k" gives "song-aac .m4a" and "alac 16-bit" gives song-alac.m4a, so
    // the two M4A sources differ.
    const char *name;
    QString extension;
    QStringList encode; // ffmpeg's options for the source and for the plain command
};

// Wall seconds and CPU seconds of the tools run meanwhile (user + system).
struct Times
{
    // -1 marks a failed run: both timers return {} on failure, and main stops as soon as either
    // wall time is below zero.
    double wall = -1;
    double cpu = -1;
};

// Returns the user plus system time of all terminated and waited-for child processes so far. The
// sum is cumulative, so callers read it before and after a run and take the difference. For
// example, 1 s and 500 000 µs give 1.5.
double ChildrenCpu()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns the first field of /proc/loadavg, the one-minute load average, or -1 when that file
// cannot be opened.
double LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// Times the whole engine path: creating it, probing the source, preparing and writing. The output
// is removed first so no earlier copy is found. The CPU figure counts child processes only, not
// work done in this process.
Times TimeEngine(const ToolSet &tools, const QString &source, const QString &output)
{
    QFile::remove(output);
    QElapsedTimer timer;
    const double cpu = ChildrenCpu();
    timer.start();
    const std::unique_ptr<IFadeEngine> engine = MakeFadeEngine(*FadeEngineNamed(QStringLiteral("ffmpeg-keep")), tools);
    const SourceProbe probe = engine->Probe(source, ProbeContext());
    // The fade is quarter-sine and 10 s long, matching the plain command's curve=qsin with d=10.
    // Bitrate and codec come from the probe.
    FadeJob job{source, output, probe.bitrate, FadeStyle::QuarterSine, FadeLength{10}, probe.codec};
    job.keepFormat = true;
    const PreparedFade prepared = engine->Prepare(job);
    // A refusal from Prepare is turned into a failed outcome that carries its reason, so both
    // failures are reported by the check below.
    const FadeOutcome outcome = prepared.refusal.isEmpty() ? engine->Write(prepared, job, RunRequest())
                                                           : FadeOutcome{false, prepared.refusal, QString()};
    if (!outcome.ok) {
        std::fprintf(stderr, "engine failed: %s\n", qPrintable(outcome.reason));
        return {};
    }
    return {double(timer.nsecsElapsed()) / 1e9, ChildrenCpu() - cpu};
}

// The plain side has the same shape. afade starts at 170 s and lasts 10 s, ending with the
// 180-second source. The format's options follow the filter, and the output comes last.
Times TimePlain(const QString &ffmpeg, const QString &source, const QString &output, const QStringList &encode)
{
    QFile::remove(output);
    QElapsedTimer timer;
    const double cpu = ChildrenCpu();
    timer.start();
    if (!Bench::Run(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-i"), source, QStringLiteral("-af"),
                                        QStringLiteral("afade=t=out:st=170:d=10:curve=qsin")}
                                + encode + QStringList{output}))
        return {};
    return {double(timer.nsecsElapsed()) / 1e9, ChildrenCpu() - cpu};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A missing argument gives 5. A non-numeric one gives toInt's 0, which is raised to 1.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const ToolSet tools = ToolSet::Resolve(QCoreApplication::applicationDirPath());
    // A non-empty message means a needed tool was not found; it is printed and the run ends.
    if (!tools.MissingMessage(false, true).isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(tools.MissingMessage(false, true)));
        return 1;
    }
    QTemporaryDir dir;
    const QList<Format> formats = {
        {"opus 128k", QStringLiteral("opus"),
         {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("128k")}},
        {"aac 192k", QStringLiteral("m4a"),
         {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"alac 16-bit", QStringLiteral("m4a"), {QStringLiteral("-c:a"), QStringLiteral("alac")}},
    };
    std::printf("load before: %.2f\n", LoadAverage());
    std::printf("%-12s %9s %9s %6s %9s %9s %6s\n", "format", "engine s", "ffmpeg s", "ratio", "engine", "ffmpeg",
                "ratio");
    std::printf("%-12s %9s %9s %6s %9s %9s %6s\n", "", "wall", "wall", "", "CPU s", "CPU s", "");
    for (const Format &format : formats) {
        const QString source = dir.filePath(QStringLiteral("song-%1.%2").arg(QLatin1String(format.name).left(4), format.extension));
        // The source is 180 s of stereo pink noise at 44.1 kHz, encoded with the same options the
        // plain command uses afterwards.
        if (!Bench::Run(tools.ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                  QStringLiteral("anoisesrc=c=pink:a=0.3:r=44100:d=180"),
                                                  QStringLiteral("-ac"), QStringLiteral("2")}
                                          + format.encode + QStringList{source})) {
            std::fprintf(stderr, "could not make %s\n", format.name);
            return 1;
        }
        const QString byEngine = dir.filePath(QStringLiteral("engine.") + format.extension);
        const QString byFfmpeg = dir.filePath(QStringLiteral("plain.") + format.extension);
        std::vector<double> engineWall, engineCpu, plainWall, plainCpu;
        for (int round = 0; round < rounds; ++round) {
            // Even rounds run the engine first and odd rounds run the plain command first, so a
            // warmer cache favours neither side. With 5 rounds, the engine goes first in rounds 0,
            // 2 and 4.
            const bool engineFirst = round % 2 == 0;
            Times engine;
            if (engineFirst)
                engine = TimeEngine(tools, source, byEngine);
            const Times plain = TimePlain(tools.ffmpeg, source, byFfmpeg, format.encode);
            if (!engineFirst)
                engine = TimeEngine(tools, source, byEngine);
            if (engine.wall < 0 || plain.wall < 0)
                return 1;
            engineWall.push_back(engine.wall);
            engineCpu.push_back(engine.cpu);
            plainWall.push_back(plain.wall);
            plainCpu.push_back(plain.cpu);
        }
        const double ew = Bench::Median(engineWall);
        const double pw = Bench::Median(plainWall);
        const double ec = Bench::Median(engineCpu);
        const double pc = Bench::Median(plainCpu);
        // A ratio above 1 means the engine took longer, in wall time or in child CPU time.
        std::printf("%-12s %9.2f %9.2f %6.2f %9.2f %9.2f %6.2f\n", format.name, ew, pw, ew / pw, ec, pc, ec / pc);
    }
    std::printf("load after: %.2f\n", LoadAverage());
    return 0;
}
