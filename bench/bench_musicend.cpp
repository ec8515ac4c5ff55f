// What finding the music end costs per 3-minute song, beside what each engine
// costs for the same song: the SoX re-encode and the frame-gain plan and
// write. Goals: at most 0.1x the re-encode, at most 50 ms. The song ends in
// 10 s of silence, so the search goes past its first block.
// Usage: bench_musicend [rounds, default 5]
#include "benchsupport.h"

#include "fade/framegain/framegain.h"
#include "fade/sox/fadecommand.h"
#include "mp3/musicend.h"
#include "tools/toolset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const ToolSet tools = ToolSet::Resolve(QString());
    QTemporaryDir dir;
    if (tools.sox.isEmpty() || tools.ffmpeg.isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "needs sox with MP3 support, ffmpeg and a writable folder\n");
        return 1;
    }
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    // 170 s of pink noise, then 10 s of silence.
    if (!Bench::Run(tools.ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("anoisesrc=c=pink:a=0.3:r=44100:d=170,apad=pad_dur=10"),
                                   QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                   QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                                   QStringLiteral("192k"), song})) {
        std::fprintf(stderr, "could not make the song\n");
        return 1;
    }
    const QString soxOut = dir.filePath(QStringLiteral("sox.mp3"));
    const QString gainOut = dir.filePath(QStringLiteral("gain.mp3"));
    const ToolCommand sox = BuildFadeCommand(tools.sox, song, QStringLiteral("192"), soxOut,
                                             FadeStyle::QuarterSine, FadeLength{5});
    std::vector<double> detect, reencode, frameGain, frameGainToEnd;
    double end = -1;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const MusicEnd found = FindMusicEnd(song, DefaultSilenceFloorDb);
        detect.push_back(double(timer.nsecsElapsed()) / 1e9);
        end = found.found ? found.seconds : -1;

        timer.restart();
        if (!Bench::Run(sox.program, sox.arguments))
            return 1;
        reencode.push_back(double(timer.nsecsElapsed()) / 1e9);

        timer.restart();
        const FrameGainPlan plan = PlanFrameGainFade(song, FadeStyle::QuarterSine, 5.0);
        if (!WriteFrameGainFade(song, gainOut, plan, nullptr).isEmpty())
            return 1;
        frameGain.push_back(double(timer.nsecsElapsed()) / 1e9);

        // The same with the music end: detection, the frames after it left
        // out and the header frame's CRCs read back.
        timer.restart();
        const FrameGainPlan toEnd = PlanFrameGainFade(song, FadeStyle::QuarterSine, 5.0, true, DefaultSilenceFloorDb);
        if (!toEnd.tailLeftOut || !WriteFrameGainFade(song, gainOut, toEnd, nullptr).isEmpty())
            return 1;
        frameGainToEnd.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    const double d = Bench::Median(detect);
    const double r = Bench::Median(reencode);
    const double g = Bench::Median(frameGain);
    std::printf("music end found at %.2f s (truth 170.00 s)\n", end);
    std::printf("finding the music end  %8.1f ms\n", d * 1000);
    std::printf("SoX re-encode          %8.1f ms   detection/re-encode %.4f (goal <= 0.1)\n", r * 1000, d / r);
    std::printf("frame-gain plan+write  %8.1f ms   detection %.1f ms (goal <= 50 ms)\n", g * 1000, d * 1000);
    std::printf("frame-gain to the music end, all in %8.1f ms\n", Bench::Median(frameGainToEnd) * 1000);
    return 0;
}
