// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping each file's format costs per 3-minute song, format by format:
// the whole fade of one file (probe, engine, the copy read back and checked,
// tags, rename) against one plain SoX command that writes the same faded
// copy and nothing else. The two sides alternate, which one goes first
// alternating too, and the median of the rounds counts.
// Usage: bench_keepformat [rounds, default 3]   (sox and ffmpeg from PATH)
#include "benchsupport.h"

#include "core/reporter.h"
#include "fade/filefader.h"
#include "tools/toolset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Prints any message to stderr and answers Ok, so a fade never waits for a click.
class SilentDialogs : public IReporter
{
protected:
    Answer ShowMessage(const QString &text, const QString &, Buttons, Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

struct Format
{
    const char *name;
    // Names the source in the temporary folder and the plain output under out. The two FLAC and
    // the two MP3 rows use distinct names.
    const char *file;
    QStringList ffmpeg; // encoder options for the source
    QStringList sox;    // the plain SoX command's output options for the same copy
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const ToolSet tools = ToolSet::Resolve(QString());
    QTemporaryDir dir;
    if (!tools.MissingMessage().isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "needs sox with MP3 support, ffmpeg and a temporary folder\n");
        return 1;
    }
    // Shortens the many Latin-1 literals below.
    const auto s = [](const char *text) { return QString::fromLatin1(text); };
    const std::vector<Format> formats = {
        {"WAV 16-bit", "song.wav", {s("-c:a"), s("pcm_s16le")}, {s("-b"), s("16")}},
        {"AIFF 24-bit", "song.aiff", {s("-c:a"), s("pcm_s24be")}, {s("-b"), s("24")}},
        {"FLAC 16-bit", "song.flac", {s("-c:a"), s("flac")}, {s("-b"), s("16"), s("-C"), s("5")}},
        {"FLAC 24-bit", "song24.flac", {s("-c:a"), s("flac"), s("-sample_fmt"), s("s32"), s("-bits_per_raw_sample"), s("24")},
         {s("-b"), s("24"), s("-C"), s("5")}},
        {"WavPack 16-bit", "song.wv", {s("-c:a"), s("wavpack"), s("-sample_fmt"), s("s16p")}, {s("-b"), s("16")}},
        {"Ogg Vorbis 128k", "song.ogg", {s("-c:a"), s("libvorbis"), s("-b:a"), s("128k")}, {s("-C"), s("4")}},
        {"MP3 CBR 192k", "song.mp3", {s("-c:a"), s("libmp3lame"), s("-b:a"), s("192k")}, {s("-C"), s("192")}},
        {"MP3 VBR V2", "songvbr.mp3", {s("-c:a"), s("libmp3lame"), s("-q:a"), s("2")}, {s("-C"), s("-2")}},
    };
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    SilentDialogs dialogs;

    std::printf("%-16s %12s %12s %7s\n", "format", "keep (s)", "plain sox (s)", "ratio");
    for (const Format &format : formats) {
        const QString source = dir.filePath(QLatin1String(format.file));
        // The title and artist metadata give the tag step of the fade something to carry.
        if (!Bench::Run(tools.ffmpeg, QStringList{s("-v"), s("error"), s("-y"), s("-f"), s("lavfi"), s("-i"),
                                                  s("anoisesrc=c=pink:a=0.3:r=44100:d=180"), s("-ac"), s("2"),
                                                  s("-metadata"), s("title=Bench"), s("-metadata"), s("artist=Kestrel")}
                                          + format.ffmpeg + QStringList{source})) {
            std::fprintf(stderr, "could not make %s\n", format.name);
            return 1;
        }
        // A quarter-sine fade of 5 s, saved into out, in the source's own format.
        FadeSettings settings;
        settings.style = FadeStyle::QuarterSine;
        settings.fadeLength = FadeLength{5};
        settings.save = SaveOption::ToFolder;
        settings.outputFolder = out;
        settings.keepFormat = true;
        FadeRunContext context;
        context.tools = tools;
        context.reporter = &dialogs;
        const QString plainOutput = out + QLatin1Char('/') + QLatin1String(format.file);
        // The plain command reads the source without dithering (-D), writes with the row's depth
        // or quality options, and applies a 5-second quarter-sine fade.
        const QStringList plain = QStringList{s("-D"), source} + format.sox
            + QStringList{plainOutput, s("fade"), s("q"), s("0"), s("0"), s("5")};

        std::vector<double> keep;
        std::vector<double> sox;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                // The folder is emptied before every side, so each writes its copy fresh and never
                // finds the other's file at the same path.
                Bench::EmptyFolder(out);
                QElapsedTimer timer;
                timer.start();
                // Round 0 runs the kept-format fade first and round 1 runs SoX first. Over three
                // rounds, the kept-format fade goes first twice.
                if ((side + round) % 2 == 0) {
                    const FileFadeResult result = FadeOneFile(source, settings, context);
                    // Any status other than Done stops the benchmark with the result's reason.
                    if (result.status != FileFadeResult::Status::Done) {
                        std::fprintf(stderr, "%s: %s\n", format.name, qPrintable(result.reason));
                        return 1;
                    }
                    keep.push_back(Bench::Seconds(timer));
                } else {
                    if (!Bench::Run(tools.sox, plain)) {
                        std::fprintf(stderr, "%s: the plain SoX command failed\n", format.name);
                        return 1;
                    }
                    sox.push_back(Bench::Seconds(timer));
                }
            }
        }
        const double keepMedian = Bench::Median(keep);
        const double soxMedian = Bench::Median(sox);
        // A ratio above 1 means keeping the format costs more than the plain SoX command.
        std::printf("%-16s %12.3f %12.3f %7.2f\n", format.name, keepMedian, soxMedian, keepMedian / soxMedian);
    }
    return 0;
}
