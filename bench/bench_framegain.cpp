// What the fade without re-encoding costs: per 3-minute song against the SoX
// re-encode the program otherwise runs; for one 60-minute song and for 100
// 3-minute songs against `cp` of the same files into the same output folder;
// and the peak memory of a process that fades a 3-minute and a 60-minute song.
// Last, what the decoding check of a finished copy (part of every fade) adds.
// The sides alternate in one run, which one goes first alternating too, and
// the median of the rounds counts: nothing is dropped from the page cache, so
// a round may find the files cached or not, and so may either side.
// Usage: bench_framegain [rounds, default 5] [folder for the files, default a temporary one]
//        bench_framegain --peak SOURCE OUTPUT   (the child that fades once)
//        bench_framegain --check [rounds]       (only the check of the copy)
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

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Plan and write, as a worker would for one file; false on any failure.
bool FadeLossless(const QString &source, const QString &output)
{
    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::QuarterSine, 5.0);
    if (!plan.refusal.isEmpty() || plan.granules == 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(plan.refusal));
        return false;
    }
    const QString failure = WriteFrameGainFade(source, output, plan, nullptr);
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(failure));
    return failure.isEmpty();
}

// kB of one "Vm..." line of /proc/self/status; -1 when there is none.
long StatusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The child: "<resident before> <peak after>" in kB. VmHWM is the high-water
// mark of this program's own memory since it started; getrusage's ru_maxrss
// would also hold what the parent had when it forked.
int FadeOnce(const QString &source, const QString &output)
{
    const long before = StatusKilobytes("VmRSS");
    if (!FadeLossless(source, output))
        return 1;
    std::printf("%ld %ld\n", before, StatusKilobytes("VmHWM"));
    return 0;
}

struct Peak
{
    long startKb = -1;
    long fadeKb = -1;
};

// Runs this program as the child above, so that nothing the benchmark has
// done before weighs on the figure.
Peak PeakOfFade(const QString &source, const QString &output)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak"), source, output});
    Peak peak;
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return peak;
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() == 2) {
        peak.startKb = fields[0].toLong();
        peak.fadeKb = fields[1].toLong();
    }
    return peak;
}

struct Pair
{
    std::vector<double> baseline;
    std::vector<double> fade;
    std::vector<double> ratios;
};

// Alternates the two sides for rounds rounds, clean() before each side.
bool TimePair(int rounds, const std::function<void()> &clean, const std::function<bool()> &baseline,
              const std::function<bool()> &fade, Pair &pair)
{
    for (int round = 0; round < rounds; ++round) {
        double times[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (round + turn) % 2;
            clean();
            QElapsedTimer timer;
            timer.start();
            if (!(side == 0 ? baseline() : fade()))
                return false;
            times[side] = Bench::Seconds(timer);
        }
        pair.baseline.push_back(times[0]);
        pair.fade.push_back(times[1]);
        pair.ratios.push_back(times[1] / times[0]);
    }
    clean();
    return true;
}

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct CheckCost
{
    double wall = -1; // seconds, median
    double cpu = -1;
};

// The check alone, run again on a copy the fade wrote (and checked) once.
CheckCost TimeCheck(int rounds, const QString &source, const QString &output)
{
    CheckCost cost;
    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::QuarterSine, 5.0);
    if (!plan.refusal.isEmpty() || !WriteFrameGainFade(source, output, plan, nullptr).isEmpty())
        return cost;
    std::vector<double> wall, cpu;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = CpuSeconds();
        const QString failure = CheckFrameGainCopy(source, output, plan);
        cpu.push_back(CpuSeconds() - cpuStart);
        wall.push_back(Bench::Seconds(timer));
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(failure));
            return cost;
        }
    }
    cost.wall = Bench::Median(wall);
    cost.cpu = Bench::Median(cpu);
    return cost;
}

void PrintPair(const char *title, const char *baseline, const Pair &pair, const char *goal)
{
    const auto [ratioLow, ratioHigh] = std::minmax_element(pair.ratios.begin(), pair.ratios.end());
    std::printf("%s, median of %zu rounds\n", title, pair.ratios.size());
    std::printf("  %-16s %9.4f s\n", baseline, Bench::Median(pair.baseline));
    std::printf("  %-16s %9.4f s\n", "lossless fade", Bench::Median(pair.fade));
    std::printf("  ratio of medians %9.3f   (goal %s; rounds %.3f-%.3f, median %.3f)\n",
                Bench::Median(pair.fade) / Bench::Median(pair.baseline), goal, *ratioLow, *ratioHigh,
                Bench::Median(pair.ratios));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--peak")
        return FadeOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    const bool checkOnly = argc > 1 && QByteArray(argv[1]) == "--check";
    if (checkOnly) {
        --argc;
        ++argv;
    }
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
    // Twenty times the song's frames behind one Info frame that counts them
    // all: a 60-minute song of real frames without an hour of encoding.
    const QString longSong = dir.filePath(QStringLiteral("long.mp3"));
    if (!Bench::Run(tools.ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-stream_loop"), QStringLiteral("19"),
                                   QStringLiteral("-i"), song, QStringLiteral("-c"),
                                   QStringLiteral("copy"), longSong})) {
        std::fprintf(stderr, "could not make the 60-minute song\n");
        return 1;
    }
    const auto cleanOut = [&out] { Bench::EmptyFolder(out); };
    if (checkOnly) {
        const CheckCost shortCheck = TimeCheck(rounds, song, QDir(out).filePath(QStringLiteral("song.mp3")));
        const CheckCost longCheck = TimeCheck(rounds, longSong, QDir(out).filePath(QStringLiteral("long.mp3")));
        if (shortCheck.wall < 0 || longCheck.wall < 0)
            return 1;
        std::printf("decoding check of the copy, median of %d\n", rounds);
        std::printf("  3-minute song    %7.2f ms wall, %7.2f ms CPU\n", shortCheck.wall * 1e3, shortCheck.cpu * 1e3);
        std::printf("  60-minute song   %7.2f ms wall, %7.2f ms CPU\n", longCheck.wall * 1e3, longCheck.cpu * 1e3);
        return 0;
    }

    // One song: the SoX re-encode against plan + write.
    const QString soxOut = QDir(out).filePath(QStringLiteral("sox.mp3"));
    const QString songOut = QDir(out).filePath(QStringLiteral("song.mp3"));
    const ToolCommand sox = BuildFadeCommand(tools.sox, song, QStringLiteral("192"), soxOut,
                                             FadeStyle::QuarterSine, FadeLength{5});
    Pair one;
    if (!TimePair(
            rounds, cleanOut, [&sox] { return Bench::Run(sox.program, sox.arguments); },
            [&] { return FadeLossless(song, songOut); }, one)) {
        std::fprintf(stderr, "SoX or the fade failed: %s\n", qPrintable(sox.commandLine));
        return 1;
    }

    // One 60-minute song: cp against plan + write.
    const QString longOut = QDir(out).filePath(QStringLiteral("long.mp3"));
    Pair hour;
    if (!TimePair(
            rounds, cleanOut, [&] { return Bench::Run(cp, {longSong, longOut}); },
            [&] { return FadeLossless(longSong, longOut); }, hour))
        return 1;

    // 100 songs into one folder: one cp against the engine, one file after another.
    QStringList sources;
    for (int n = 0; n < 100; ++n) {
        const QString copy = QDir(songs).filePath(QStringLiteral("song%1.mp3").arg(n, 3, 10, QLatin1Char('0')));
        if (!QFile::copy(song, copy)) {
            std::fprintf(stderr, "could not copy the song\n");
            return 1;
        }
        sources << copy;
    }
    Pair hundred;
    if (!TimePair(
            rounds, cleanOut, [&] { return Bench::Run(cp, sources + QStringList{out}); },
            [&] {
                for (const QString &source : sources) {
                    if (!FadeLossless(source, QDir(out).filePath(QFileInfo(source).fileName())))
                        return false;
                }
                return true;
            },
            hundred))
        return 1;

    // Peak memory, each in a fresh process; the median of the rounds.
    std::vector<double> shortStart, shortPeak, longStart, longPeak;
    for (int round = 0; round < rounds; ++round) {
        const Peak s = PeakOfFade(song, songOut);
        const Peak l = PeakOfFade(longSong, longOut);
        cleanOut();
        if (s.fadeKb < 0 || l.fadeKb < 0) {
            std::fprintf(stderr, "the child fade failed\n");
            return 1;
        }
        shortStart.push_back(double(s.startKb) / 1024.0);
        shortPeak.push_back(double(s.fadeKb) / 1024.0);
        longStart.push_back(double(l.startKb) / 1024.0);
        longPeak.push_back(double(l.fadeKb) / 1024.0);
    }

    const CheckCost shortCheck = TimeCheck(rounds, song, songOut);
    const CheckCost longCheck = TimeCheck(rounds, longSong, longOut);
    cleanOut();
    if (shortCheck.wall < 0 || longCheck.wall < 0)
        return 1;

    std::printf("song sizes: 3 minutes %.1f MB, 60 minutes %.1f MB\n", double(QFileInfo(song).size()) / 1e6,
                double(QFileInfo(longSong).size()) / 1e6);
    PrintPair("one 3-minute song, 192 kbit/s", "SoX re-encode", one, "<= 0.02");
    PrintPair("one 60-minute song, 192 kbit/s", "cp", hour, "<= 1.5");
    PrintPair("100 3-minute songs into one folder", "cp", hundred, "<= 2");
    std::printf("peak resident memory (VmHWM) of a process that fades one song, median of %d\n", rounds);
    std::printf("  3-minute song    %7.1f MB   (%.1f MB resident before the fade)\n", Bench::Median(shortPeak),
                Bench::Median(shortStart));
    std::printf("  60-minute song   %7.1f MB   (%.1f MB resident before the fade; goal <= 32 MB)\n",
                Bench::Median(longPeak), Bench::Median(longStart));
    std::printf("  growth           %7.1f MB\n", Bench::Median(longPeak) - Bench::Median(shortPeak));
    std::printf("decoding check of the copy, part of every fade above, median of %d\n", rounds);
    std::printf("  3-minute song    %7.2f ms wall, %7.2f ms CPU   (%.0f %% of the fade's median)\n",
                shortCheck.wall * 1e3, shortCheck.cpu * 1e3, 100.0 * shortCheck.wall / Bench::Median(one.fade));
    std::printf("  60-minute song   %7.2f ms wall, %7.2f ms CPU   (%.0f %% of the fade's median)\n",
                longCheck.wall * 1e3, longCheck.cpu * 1e3, 100.0 * longCheck.wall / Bench::Median(hour.fade));
    return 0;
}
