// What fading several files at once gains the window: "Start Fading" over six
// 3-minute songs with as many files at once as the machine has cores, against
// the same window fading one file at a time. The two alternate, each round
// gives one ratio, and the median ratio counts. For scale, each round also
// runs the plain SoX command of every song one after another and as many at
// once: their ratio is what running several at once can gain on the machine
// at that moment (other work on it takes its share).
// Usage: bench_windowbatch [rounds, default 3] [folder for the files, default a temporary one]
//   The window runs offscreen with its dialogs answered by the benchmark, a
//   settings file in the temporary folder and the tools found on PATH.
#include "benchsupport.h"

#include "form1.h"

#include "app/idialogs.h"
#include "core/settingsstore.h"
#include "fade/fadebatch.h"
#include "fade/sox/fadecommand.h"
#include "tools/toolset.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Boxes are answered at once and kept, so that the run's closing message can be checked.
class AnsweringDialogs : public IDialogs
{
public:
    QStringList messages;

    QStringList OpenFiles(const QString &, const QString &) override { return {}; }
    QString BrowseForFolder(const QString &, const QString &) override { return {}; }
    void OpenFolder(const QString &) override {}
    void CloseQuestion() override {}

protected:
    Answer ShowMessage(const QString &text, const QString &, Buttons buttons, Icon) override
    {
        messages << text;
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
    }
    QString ShowInputBox(const QString &, const QString &, const QString &) override { return {}; }
};

// Runs the commands, at most jobs at once, each starting as soon as a slot is free.
bool RunAll(const QList<ToolCommand> &commands, int jobs)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QEventLoop loop;
    int next = 0;
    int running = 0;
    bool ok = true;
    std::function<void()> startNext = [&] {
        while (running < jobs && next < commands.size()) {
            const ToolCommand &command = commands.at(next++);
            auto process = std::make_unique<QProcess>();
            process->setStandardInputFile(QProcess::nullDevice());
            QObject::connect(process.get(), &QProcess::finished, &loop,
                             [&](int code, QProcess::ExitStatus status) {
                                 ok = ok && status == QProcess::NormalExit && code == 0;
                                 --running;
                                 startNext();
                                 if (running == 0)
                                     loop.quit();
                             });
            process->start(command.program, command.arguments);
            if (!process->waitForStarted()) {
                ok = false;
                continue;
            }
            ++running;
            processes.push_back(std::move(process));
        }
    };
    startNext();
    if (running > 0)
        loop.exec();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    QTemporaryDir temporary(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const ToolSet tools = ToolSet::Resolve(QString());
    if (!tools.MissingMessage().isEmpty() || !temporary.isValid()) {
        std::fprintf(stderr, "needs sox with MP3 support, ffmpeg and a writable folder\n");
        return 1;
    }
    const QDir dir(temporary.path());
    for (const char *folder : {"songs", "out", "program"})
        dir.mkpath(QLatin1String(folder));
    const QString out = dir.filePath(QStringLiteral("out"));

    // Six 3-minute songs, stereo 44.1 kHz 128 kbit/s, each its own tone over pink noise.
    const int songCount = 6;
    QStringList songs;
    std::fprintf(stderr, "making %d songs of 180 s...\n", songCount);
    for (int n = 1; n <= songCount; ++n) {
        const QString song = dir.filePath(QStringLiteral("songs/Song %1.mp3").arg(n));
        const QString sources = QStringLiteral("sine=f=%1:r=44100:d=180[t];"
                                               "anoisesrc=c=pink:a=0.2:r=44100:d=180:seed=%2[n];"
                                               "[t][n]amix=inputs=2")
                                    .arg(220 * n)
                                    .arg(n);
        if (!Bench::Run(tools.ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-filter_complex"), sources, QStringLiteral("-ac"),
                                QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("44100"),
                                QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                QStringLiteral("-b:a"), QStringLiteral("128k"), song})) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(song));
            return 1;
        }
        songs << song;
    }

    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    AnsweringDialogs dialogs;
    Form1 window(dialogs, settings, dir.filePath(QStringLiteral("program")));
    window.homePageDraw = [] { return 1; };
    window.openUrl = [](const QUrl &) {};
    window.Form_Load();
    window.Files().AddMany(songs);
    window.Option1->setChecked(true);
    window.Text1->setText(out + QLatin1Char('/'));
    window.Text2->setText(QStringLiteral("5"));
    window.Combo1->setCurrentIndex(0);

    const int defaultJobs = FadeBatch::DefaultJobs();
    // One window run with the given number of files at once; negative on failure.
    const auto timeRun = [&](int jobs) {
        Bench::EmptyFolder(out);
        dialogs.messages.clear();
        window.Batch().SetJobs(jobs);
        QElapsedTimer timer;
        timer.start();
        window.PushButton2->click();
        const double seconds = Bench::Seconds(timer);
        if (dialogs.messages != QStringList{QStringLiteral("Done.")}
            || QDir(out).entryList(QDir::Files | QDir::Hidden).size() != songCount) {
            std::fprintf(stderr, "the run did not fade every song: %s\n",
                         qPrintable(dialogs.messages.join(QStringLiteral(" | "))));
            return -1.0;
        }
        return seconds;
    };

    // The very command the window runs for each song (bitrate 128, quarter sine, 5 s).
    QList<ToolCommand> plain;
    for (const QString &song : std::as_const(songs))
        plain << BuildFadeCommand(tools.sox, song, QStringLiteral("128"),
                                  QDir(out).filePath(QFileInfo(song).fileName()), FadeStyle::QuarterSine,
                                  FadeLength{5});
    const auto timePlain = [&](int jobs) {
        Bench::EmptyFolder(out);
        QElapsedTimer timer;
        timer.start();
        if (!RunAll(plain, jobs)) {
            std::fprintf(stderr, "a plain SoX run failed: %s\n", qPrintable(plain.first().commandLine));
            return -1.0;
        }
        return Bench::Seconds(timer);
    };

    std::vector<double> parallel;
    std::vector<double> single;
    std::vector<double> ratios;
    std::vector<double> limits;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d...\n", round + 1, rounds);
        // Which side goes first alternates too, so that neither always meets a warm or cold machine.
        double many = 0;
        double one = 0;
        if (round % 2 == 0) {
            one = timeRun(1);
            many = timeRun(defaultJobs);
        } else {
            many = timeRun(defaultJobs);
            one = timeRun(1);
        }
        double plainOne = 0;
        double plainMany = 0;
        if (round % 2 == 0) {
            plainOne = timePlain(1);
            plainMany = timePlain(defaultJobs);
        } else {
            plainMany = timePlain(defaultJobs);
            plainOne = timePlain(1);
        }
        if (many < 0 || one < 0 || plainOne < 0 || plainMany < 0)
            return 1;
        parallel.push_back(many);
        single.push_back(one);
        ratios.push_back(many / one);
        limits.push_back(plainMany / plainOne);
        std::printf("round %d: window %d at once %.2f s, one at a time %.2f s, ratio %.3f;"
                    " plain SoX %.2f s against %.2f s, ratio %.3f\n",
                    round + 1, defaultJobs, many, one, many / one, plainMany, plainOne,
                    plainMany / plainOne);
        std::fflush(stdout);
    }
    std::printf("%d songs of 180 s (stereo 44.1 kHz, 128 kbit/s), %d cores, %d rounds\n", songCount,
                defaultJobs, rounds);
    std::printf("  one at a time      median %.2f s\n", Bench::Median(single));
    std::printf("  %d at once          median %.2f s\n", defaultJobs, Bench::Median(parallel));
    std::printf("  ratio              median %.3f (from %.3f to %.3f)   (goal <= 0.6 on 2 cores)\n",
                Bench::Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  plain SoX commands median ratio %.3f (from %.3f to %.3f)   (the machine's own limit)\n",
                Bench::Median(limits), *std::min_element(limits.begin(), limits.end()),
                *std::max_element(limits.begin(), limits.end()));
    return 0;
}
