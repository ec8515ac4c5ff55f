// How long the window keeps input waiting while the music end of a 60-minute
// song whose last 20 minutes are silent is found: once for its preview, once
// when "Fade where the music ends" is ticked with the preview open. A 10 ms
// timer posts an event each tick; the latency is the time from posting to
// delivery, and the largest gap between ticks counts too. Goal: at most
// 100 ms. For scale, the same search run on the window's thread (as it once
// was) is timed: that is how long the window would stand still.
// Usage: bench_windowlatency [rounds, default 3] [folder for the files, default a temporary one]
//   The window runs offscreen with a settings file in the temporary folder and
//   the tools found on PATH.
#include "benchsupport.h"
#include "form1.h"
#include "previewwindow.h"
#include "app/idialogs.h"
#include "core/settingsstore.h"
#include "mp3/musicend.h"
#include "tools/toolset.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Times every event the window's thread handles, in its own processor time
// too: under load the wall clock also counts the time the thread waited for
// a processor, which no code of the window decides.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Longest
    {
        double wallMs = 0;
        double cpuMs = 0;
        QString what;
    };

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const bool outermost = m_depth++ == 0;
        const qint64 wallStart = outermost ? m_clock.nsecsElapsed() : 0;
        const qint64 cpuStart = outermost ? ThreadCpuNs() : 0;
        const int type = event->type();
        const QString name = outermost ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (outermost && m_measuring) {
            const double wall = double(m_clock.nsecsElapsed() - wallStart) / 1e6;
            const double cpu = double(ThreadCpuNs() - cpuStart) / 1e6;
            if (cpu > longest.cpuMs) {
                longest.cpuMs = cpu;
                longest.what = QStringLiteral("%1 event %2").arg(name).arg(type);
            }
            longest.wallMs = std::max(longest.wallMs, wall);
        }
        return result;
    }

    void Measure(bool on)
    {
        if (on) {
            longest = Longest();
            m_clock.start();
        }
        m_measuring = on;
    }

    Longest longest;

private:
    static qint64 ThreadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QElapsedTimer m_clock;
    int m_depth = 0;
    bool m_measuring = false;
};

class SilentDialogs : public IDialogs
{
public:
    QStringList OpenFiles(const QString &, const QString &) override { return {}; }
    QString BrowseForFolder(const QString &, const QString &) override { return {}; }
    void OpenFolder(const QString &) override {}
    void CloseQuestion() override {}

protected:
    Answer ShowMessage(const QString &, const QString &, Buttons, Icon) override { return Answer::Ok; }
    QString ShowInputBox(const QString &, const QString &, const QString &) override { return {}; }
};

// Posts an event every 10 ms and notes how late each one arrives.
class LatencyProbe : public QObject
{
public:
    struct Figures
    {
        double worstEvent = 0; // ms from posting to delivery
        double worstGap = 0;   // ms between two ticks, 10 of them the timer's own
        double median = 0;
        int events = 0;
    };

    void Start()
    {
        m_latencies.clear();
        m_worstGap = 0;
        m_clock.start();
        m_lastTick = 0;
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worstGap = std::max(m_worstGap, double(now - m_lastTick) / 1e6);
            m_lastTick = now;
            QCoreApplication::postEvent(this, new Stamp(now));
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(10);
    }

    Figures Stop()
    {
        m_timer.stop();
        m_timer.disconnect(this);
        QCoreApplication::sendPostedEvents(this);
        Figures figures;
        figures.events = int(m_latencies.size());
        figures.worstGap = m_worstGap;
        if (!m_latencies.empty()) {
            figures.worstEvent = *std::max_element(m_latencies.begin(), m_latencies.end());
            figures.median = Bench::Median(m_latencies);
        }
        return figures;
    }

protected:
    void customEvent(QEvent *event) override
    {
        const qint64 posted = static_cast<Stamp *>(event)->at;
        m_latencies.push_back(double(m_clock.nsecsElapsed() - posted) / 1e6);
    }

private:
    struct Stamp : QEvent
    {
        explicit Stamp(qint64 at) : QEvent(QEvent::User), at(at) {}
        qint64 at;
    };
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    double m_worstGap = 0;
    std::vector<double> m_latencies;
};

// Runs events until the preview shows its picture with the music's end found.
bool WaitForPreview(PreviewWindow &preview, double &seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (preview.IsFindingMusicEnd() || preview.IsDecoding() || !preview.HasTail()) {
        if (timer.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    seconds = double(timer.nsecsElapsed()) / 1e9;
    return true;
}

// One minute of sound as bare frames (no header frame, no tag), so that
// minutes join into a longer song.
bool MakeMinute(const QString &ffmpeg, const QString &source, const QString &path)
{
    return Bench::Run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                               QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                               QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k"),
                               QStringLiteral("-write_xing"), QStringLiteral("0"),
                               QStringLiteral("-id3v2_version"), QStringLiteral("0"), path});
}

void Print(const char *what, const LatencyProbe::Figures &f, const TimingApplication::Longest &longest,
           double seconds)
{
    std::printf("%-32s %6.2f s  posted events %5d: median %4.1f ms, worst %6.1f ms; worst tick gap %6.1f ms; "
                "longest event %6.1f ms (%5.1f ms processor, %s)\n",
                what, seconds, f.events, f.median, f.worstEvent, f.worstGap, longest.wallMs, longest.cpuMs,
                qPrintable(longest.what));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    QTemporaryDir temporary(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const ToolSet tools = ToolSet::Resolve(QString());
    if (tools.ffmpeg.isEmpty() || !temporary.isValid()) {
        std::fprintf(stderr, "needs ffmpeg and a writable folder\n");
        return 1;
    }
    const QDir dir(temporary.path());
    dir.mkpath(QStringLiteral("program"));

    std::fprintf(stderr, "making a 60-minute song, the last 20 minutes silent...\n");
    const QString noise = dir.filePath(QStringLiteral("noise.mp3"));
    const QString silence = dir.filePath(QStringLiteral("silence.mp3"));
    if (!MakeMinute(tools.ffmpeg, QStringLiteral("anoisesrc=c=pink:a=0.3:r=44100:d=60"), noise)
        || !MakeMinute(tools.ffmpeg, QStringLiteral("anullsrc=r=44100:cl=stereo:d=60"), silence)) {
        std::fprintf(stderr, "could not make the minutes\n");
        return 1;
    }
    const QString song = dir.filePath(QStringLiteral("hour.mp3"));
    {
        QFile noiseFile(noise);
        QFile silenceFile(silence);
        QFile out(song);
        if (!noiseFile.open(QIODevice::ReadOnly) || !silenceFile.open(QIODevice::ReadOnly)
            || !out.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray sound = noiseFile.readAll();
        const QByteArray quiet = silenceFile.readAll();
        for (int minute = 0; minute < 60; ++minute)
            out.write(minute < 40 ? sound : quiet);
    }

    SilentDialogs dialogs;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    Form1 window(dialogs, settings, dir.filePath(QStringLiteral("program")));
    window.homePageDraw = [] { return 1; };
    window.Form_Load();
    window.Text2->setText(QStringLiteral("7"));
    window.Files().Add(song);
    window.ListView1->setCurrentIndex(window.Files().index(0));
    window.show();

    std::printf("60-minute song (40 min pink noise, 20 min silence), fade 7 s, median of %d rounds\n", rounds);
    std::vector<double> onThread, openWorst, tickWorst, openCpu, tickCpu;
    for (int round = 0; round < rounds; ++round) {
        // The search as the window once ran it, for scale.
        QElapsedTimer timer;
        timer.start();
        const MusicEnd end = FindMusicEnd(song, DefaultSilenceFloorDb);
        onThread.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!end.found) {
            std::fprintf(stderr, "no music end found: %s\n", qPrintable(DescribeMusicEnd(end, DefaultSilenceFloorDb)));
            return 1;
        }

        LatencyProbe probe;
        double seconds = 0;
        window.Check2->setChecked(true);
        app.Measure(true);
        probe.Start();
        window.PreviewAction->trigger();
        PreviewWindow &preview = *window.Preview();
        if (!WaitForPreview(preview, seconds))
            return 1;
        LatencyProbe::Figures opened = probe.Stop();
        app.Measure(false);
        Print("preview opened, music end on", opened, app.longest, seconds);
        openWorst.push_back(opened.worstGap - 10);
        openCpu.push_back(app.longest.cpuMs);
        if (std::abs(preview.LeftOut() - 1200) > 1.0 || preview.ShownSeconds() > 20) {
            std::fprintf(stderr, "the preview shows %.1f s, %.1f s left out\n", preview.ShownSeconds(),
                         preview.LeftOut());
            return 1;
        }

        window.Check2->setChecked(false);
        if (!WaitForPreview(preview, seconds))
            return 1;
        app.Measure(true);
        probe.Start();
        window.Check2->setChecked(true);
        if (!WaitForPreview(preview, seconds))
            return 1;
        LatencyProbe::Figures ticked = probe.Stop();
        app.Measure(false);
        Print("check box ticked, preview open", ticked, app.longest, seconds);
        tickWorst.push_back(ticked.worstGap - 10);
        tickCpu.push_back(app.longest.cpuMs);
        preview.close();
        window.Check2->setChecked(false);
    }
    std::printf("search on the window's thread (the old stall): median %.2f s\n", Bench::Median(onThread));
    std::printf("worst wait for input (tick gap less the 10 ms period), median of rounds: preview %.1f ms, "
                "check box %.1f ms (goal <= 100 ms)\n",
                Bench::Median(openWorst), Bench::Median(tickWorst));
    std::printf("longest event in the window's own processor time, median of rounds: preview %.1f ms, "
                "check box %.1f ms\n",
                Bench::Median(openCpu), Bench::Median(tickCpu));
    std::printf("ratio worst wait / old stall: %.4f\n",
                std::max(Bench::Median(openWorst), Bench::Median(tickWorst)) / 1000.0 / Bench::Median(onThread));
    return 0;
}
