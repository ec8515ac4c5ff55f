// What finding the true end of a song costs against the rest of its batch
// work: the frame scan and SoX's own length ("sox --info -s") against the
// bitrate probe, the same checks and the encode, on 3-minute songs. Also shows
// how much longer the faded copy is than its source, both decoded whole.
// Usage: bench_trueend [check repeats, default 11]   (sox and ffmpeg from PATH)
#include "benchsupport.h"

#include "core/reporter.h"
#include "fade/sox/fadefile.h"
#include "fade/sox/soxengine.h"
#include "tools/getbitrate.h"
#include "tools/toolset.h"
#include "fade/sox/trueend.h"
#include "mp3/truelength.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Stands in for the program's message boxes: each message goes to stderr and is answered Ok at
// once, so nothing waits on a reply during the timed probe.
class SilentDialogs : public IReporter
{
public:

protected:
    // The caption, buttons and icon are ignored; the answer is Ok even when other buttons were
    // offered.
    Answer ShowMessage(const QString &text, const QString &, Buttons, Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

// Seconds SoX decodes from the whole file, whatever its header says; -1 on failure.
double DecodedSeconds(const QString &sox, const QString &path)
{
    QProcess process;
    // Input comes from the null device, so SoX can never wait on it.
    process.setStandardInputFile(QProcess::nullDevice());
    // With --ignore-length SoX decodes every frame instead of trusting a header length; "-n stat"
    // discards the audio and prints its statistics to stderr.
    process.start(sox, {QStringLiteral("--ignore-length"), path, QStringLiteral("-n"),
                        QStringLiteral("stat")});
    // A tool that runs past ten minutes counts as a failure.
    if (!process.waitForFinished(600000))
        return -1;
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        // "Length (seconds):" is 17 characters, so mid(17) keeps only the number; text that is no
        // number converts to 0.
        if (line.startsWith("Length (seconds):"))
            return line.mid(17).trimmed().toDouble();
    }
    return -1;
}

double Milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A missing or non-numeric count parses as 0 and is raised to 1.
    const int repeats = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 11;
    const ToolSet tools = ToolSet::Resolve(QString());
    QTemporaryDir dir;
    if (!tools.MissingMessage().isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "needs sox with MP3 support, ffmpeg and a temporary folder\n");
        return 1;
    }

    // Three minutes of pink noise after three quiet seconds.
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    if (!Bench::Run(tools.sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                         QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                         QStringLiteral("177"), QStringLiteral("pinknoise"), QStringLiteral("vol"),
                         QStringLiteral("0.4"), QStringLiteral("pad"), QStringLiteral("3"),
                         QStringLiteral("0")})) {
        std::fprintf(stderr, "could not make the song\n");
        return 1;
    }
    // A label for the table, paired with the libmp3lame options that go after the fixed ffmpeg
    // arguments.
    struct Song
    {
        const char *name;
        QStringList encoder;
    };
    // The same WAV is encoded three ways, so the checks meet a constant frame size, a VBR header
    // that gives the length, and VBR with no such header.
    const QList<Song> songs = {
        {"CBR 192 kbit/s", {QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"VBR with Xing frame", {QStringLiteral("-q:a"), QStringLiteral("2")}},
        {"VBR without Xing frame", {QStringLiteral("-q:a"), QStringLiteral("2"),
                                    QStringLiteral("-write_xing"), QStringLiteral("0")}},
    };

    SilentDialogs dialogs;
    std::printf("%-24s %9s %9s %9s %9s %9s %7s %8s  %s\n", "song (180 s)", "probe", "scan",
                "sox -s", "encode", "batch", "checks", "out-src", "command");
    for (int n = 0; n < songs.size(); ++n) {
        const Song &song = songs.at(n);
        const QString source = dir.filePath(QStringLiteral("song%1.mp3").arg(n));
        if (!Bench::Run(tools.ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                           QStringLiteral("-y"), QStringLiteral("-i"), wav,
                                           QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}
                                   + song.encoder + QStringList{source})) {
            std::fprintf(stderr, "could not encode %s\n", song.name);
            return 1;
        }
        // The one output name is reused, so each song's fade overwrites the last one.
        const QString output = dir.filePath(QStringLiteral("faded.mp3"));

        QElapsedTimer timer;
        timer.start();
        // The probe runs once per song, not repeated like the checks.
        const QString bitrate = GetBitrate::GetBitrateOfMP3(source, tools, dialogs, nullptr, 1);
        const double probe = Milliseconds(timer);

        // The checks alone, as SoxEngine::Prepare makes them; the median of the repeats.
        QList<double> scans, asks;
        // The scan and SoX's sample count are timed apart. If either fails on any repeat the run
        // ends, so no median rests on a failed check.
        for (int i = 0; i < repeats; ++i) {
            timer.restart();
            const Mp3Frames frames = ScanMp3Frames(source);
            scans << Milliseconds(timer);
            timer.restart();
            const qint64 assumed = SoxAssumedSamples(tools.sox, source);
            asks << Milliseconds(timer);
            if (!frames.ok || assumed < 0) {
                std::fprintf(stderr, "the checks failed on %s\n", song.name);
                return 1;
            }
        }
        std::sort(scans.begin(), scans.end());
        std::sort(asks.begin(), asks.end());
        // After sorting, the median is the middle entry: index 5 of the default 11. With an even
        // count this takes the upper of the two middle values, index 2 of 4.
        const double scan = scans.at(scans.size() / 2);
        const double ask = asks.at(asks.size() / 2);
        const double checks = scan + ask;

        const FadeJob job{source, output, bitrate, FadeStyle::Logarithmic, FadeLength{5}};
        // Prepare picks the command; its first argument shows which form was chosen, and that is
        // reported in the last column.
        const ToolCommand command = SoxEngine(tools).Prepare(job).command;
        timer.restart();
        const FadeOutcome outcome = RunFadeCommand(command, job, RunRequest());
        const double encode = Milliseconds(timer);
        if (!outcome.ok) {
            std::fprintf(stderr, "the fade failed on %s: %s\n", song.name, qPrintable(outcome.reason));
            return 1;
        }
        // The share of the checks comes from this sum. For example, a 50 ms probe, 10 ms of checks
        // and a 2000 ms encode give 2060 ms, so the checks are 0.49 %.
        const double batch = probe + checks + encode;
        // The out-src column is the faded copy's decoded length minus the source's, in ms; it is
        // positive when the copy is longer.
        std::printf("%-24s %6.0f ms %6.1f ms %6.1f ms %6.0f ms %6.0f ms %5.2f %% %+5.0f ms  %s\n", song.name,
                    probe, scan, ask, encode, batch, 100.0 * checks / batch,
                    1000.0 * (DecodedSeconds(tools.sox, output) - DecodedSeconds(tools.sox, source)),
                    command.arguments.first() == QLatin1String("--ignore-length")
                        ? "whole file, exact stop"
                        : "plain command");
    }
    return 0;
}
