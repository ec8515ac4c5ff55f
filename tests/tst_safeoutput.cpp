/*
 * Runs the built command-line program and the batch window against the real SoX and ffmpeg, and
 * checks that an output appears at its final name only complete and never overwrites an earlier
 * result when a run ends badly. The helpers scan /proc for sox processes whose arguments name a
 * test folder and for an open, non-empty file of theirs in it, so each test can wait until
 * encoding is under way before it signals, kills or starts a second run. Decode turns any file
 * into mono 8 kHz samples through ffmpeg, so the length and level of an output can be compared
 * with the fifteen-minute source that initTestCase makes and decodes once. Run and RunShell give
 * exit codes of one-off runs; QProcess is used where a test must act while the program runs.
 */
#include "core/platform.h"
#include "fade/filefader.h"
#include "stopsignals.h"
#include "support/testfiles.h"
#include "support/testmedia.h"
#include "support/windowfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cmath>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Outputs appear only when complete: stop signals, a killed program, two runs
// on one output, links at the output's name, long names and closed standard
// descriptors, each against the built program and the real tools.
namespace {

// Resolved once, before any test runs; initTestCase checks it is executable.
const QString Program = TestFiles::CliProgram();

// Pids of the running processes of that tool whose arguments name something in folder.
QList<qint64> ToolsNaming(const QString &tool, const QString &folder)
{
    // A process matches when the file name of its first command-line word is tool and any word
    // contains folder as a substring.
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Processes that end between the listing and the open, or whose cmdline cannot be read,
        // are skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // cmdline words are separated by NUL bytes; the empty word after the last NUL matches
        // nothing.
        const QList<QByteArray> words = file.readAll().split('\0');
        if (words.isEmpty() || QFileInfo(QString::fromLocal8Bit(words.first())).fileName() != tool)
            continue;
        for (const QByteArray &word : words) {
            if (QString::fromLocal8Bit(word).contains(folder)) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}

// The kernel delivers a parent's death signal and reaps within a moment.
bool NoSoxLeft(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to one second before killing what is left and failing.
    while (!ToolsNaming(QStringLiteral("sox"), folder).isEmpty()) {
        if (clock.elapsed() > 1000) {
            // Orphans of a failed case must not load the machine for minutes.
            for (qint64 pid : ToolsNaming(QStringLiteral("sox"), folder))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// How many SoX processes have a file in folder open that already holds data
// (SoX is past its start-up), whatever the file's name.
int SoxWritingInto(const QString &folder)
{
    int writing = 0;
    // The canonical path with a trailing slash matches the resolved targets of /proc fd links, and
    // does not match a sibling such as out2.
    const QString canonical = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    for (qint64 pid : ToolsNaming(QStringLiteral("sox"), folder)) {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        // QDir::System also lists the fd links whose targets are pipes or sockets rather than
        // files.
        for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
            const QString file = QFileInfo(descriptors.filePath(fd)).symLinkTarget();
            // A size above zero shows SoX is past its start-up; each process is counted once, at
            // its first such file.
            if (file.startsWith(canonical) && QFileInfo(file).size() > 0) {
                ++writing;
                break;
            }
        }
    }
    return writing;
}

// True once `count` SoX encodes write into folder while process runs.
bool WaitForEncoding(const QString &folder, const QProcess &process, int count = 1)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 60 s, or as soon as the program has ended, for instance after failing before
    // it encoded anything.
    while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        if (SoxWritingInto(folder) >= count)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// A whole file decoded as ffmpeg sees it, down-mixed to mono at 8 kHz: its true
// length and levels, even for a cut-short file whose header claims more.
struct Decoded
{
    static constexpr int Rate = 8000;
    QVector<qint16> samples;

    double Seconds() const { return double(samples.size()) / Rate; }
    double Rms(double start, double length) const
    {
        // Both ends are clamped to the samples, so a window past the end is empty rather than out
        // of range; at 8000 Hz, Rms(end - 0.1, 0.1) covers 800 samples.
        const qsizetype from = qBound<qsizetype>(0, qsizetype(start * Rate), samples.size());
        const qsizetype to = qBound<qsizetype>(from, qsizetype((start + length) * Rate), samples.size());
        // NaN for an empty window: every comparison with NaN is false, so a too-short output fails
        // level checks.
        if (to == from)
            return std::nan("");
        double sum = 0;
        for (qsizetype i = from; i < to; ++i)
            sum += double(samples[i]) * samples[i];
        // Divided by 32768, a full-scale signal has a level of about 1.0.
        return std::sqrt(sum / double(to - from)) / 32768.0;
    }
};

Decoded Decode(const QString &path)
{
    const TestMedia::ToolResult ffmpeg = TestMedia::RunTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-ac"),
         QStringLiteral("1"), QStringLiteral("-ar"), QString::number(Decoded::Rate), QStringLiteral("-f"),
         QStringLiteral("s16le"), QStringLiteral("-")});
    Decoded decoded;
    // A failed decode gives no samples, so Seconds() is 0 and length checks fail.
    if (!ffmpeg.ok)
        return decoded;
    const QByteArray &bytes = ffmpeg.out;
    // s16le has two bytes per sample; an odd trailing byte is dropped.
    decoded.samples.resize(bytes.size() / 2);
    memcpy(decoded.samples.data(), bytes.constData(), size_t(decoded.samples.size()) * 2);
    return decoded;
}

// The program's exit code, -1 when it did not end normally; err gets its standard error.
int Run(const QString &program, const QStringList &arguments, QString *err = nullptr)
{
    const TestFiles::CliResult result = TestFiles::RunProgram(program, arguments);
    if (err)
        *err = result.err;
    return result.exitCode;
}

// A POSIX shell script; its $0, $1, ... are the arguments.
int RunShell(const QString &script, const QStringList &arguments)
{
    // With sh -c, the first argument after the script becomes $0 and the rest $1, $2, ...
    return Run(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script} + arguments);
}

} // namespace

class TestSafeOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void StopSignalLeavesTheOutputAsItWas_data();
    void StopSignalLeavesTheOutputAsItWas();
    void BrokenPipeStopsTheRun_data();
    void BrokenPipeStopsTheRun();
    void WindowClosesOnStopSignal_data();
    void WindowClosesOnStopSignal();
    void KilledProgramTakesSoxAlongAndTheNextRunClearsUp();
    void TwoRunsOnOneOutputNeverMix();
    void LinkAtTheOutputName_data();
    void LinkAtTheOutputName();
    void LongNameKeepsItsTags();
    void ClosedStandardDescriptors_data();
    void ClosedStandardDescriptors();
    void SourceRewrittenWhileSoxEncodes();
    void SourceChangedBeforeTheWrite_data();
    void SourceChangedBeforeTheWrite();

private:
    // Why output is not the long song whole and faded (as long as the source,
    // at its level before the fade, near silence at the end); empty when it is.
    QString FadedWhole(const Decoded &output) const;

    // Holds the generated media shared by all tests; each test copies what it changes into its own
    // temporary folder.
    QTemporaryDir m_media;
    // Fifteen minutes at a low rate: SoX is busy for seconds on it, so a
    // signal or a second run lands mid-encode.
    QString m_long;
    // Decoded once so every comparison uses the same true length and levels of the long source.
    Decoded m_longDecoded;
    QString m_short;
};

void TestSafeOutput::initTestCase()
{
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
    QVERIFY(m_media.isValid());
    m_long = m_media.filePath(QStringLiteral("hour.mp3"));
    m_short = m_media.filePath(QStringLiteral("short.mp3"));
    // 900 s of noise at 32 kbit/s, 8 kHz mono: noise gives a steady level to measure a fade
    // against.
    QVERIFY(TestMedia::MakeCbrMp3(m_long, 900.0, 32, 8000, 1, TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(m_short, 2.0, 64, 44100, 1, TestMedia::Signal::Noise));
    m_longDecoded = Decode(m_long);
    // Checks the decoded length is within 0.2 s of 900, so later length comparisons rest on the
    // decoder seeing the whole file.
    QVERIFY2(std::abs(m_longDecoded.Seconds() - 900.0) < 0.2, qPrintable(QString::number(m_longDecoded.Seconds())));
}

QString TestSafeOutput::FadedWhole(const Decoded &output) const
{
    // Checks in order: length within 0.05 s, level 80 to 70 s before the end within 10% of the
    // source's, last 0.1 s below 5% of it. A fade of up to 60 s starts after that window, so the
    // window is untouched by it.
    const double end = m_longDecoded.Seconds();
    if (std::abs(output.Seconds() - end) > 0.05)
        return QStringLiteral("%1 s long, the source %2 s").arg(output.Seconds()).arg(end);
    const double before = output.Rms(end - 80, 10);
    const double source = m_longDecoded.Rms(end - 80, 10);
    if (std::abs(before / source - 1.0) > 0.1)
        return QStringLiteral("level %1 before the fade, the source's %2").arg(before).arg(source);
    const double tail = output.Rms(end - 0.1, 0.1);
    // Written negated so that a NaN level, from a window with no samples, also fails.
    if (!(tail < 0.05 * source))
        return QStringLiteral("level %1 in the last 0.1 s").arg(tail);
    return QString();
}

void TestSafeOutput::StopSignalLeavesTheOutputAsItWas_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("target"); // "program", "group" (a closed terminal) or "sox"
    QTest::addColumn<int>("exitCode");
    // "group" signals the whole process group through -pid, reaching SoX and the program together
    // as a closed terminal does.
    QTest::newRow("terminal closed") << int(SIGHUP) << "group" << 130;
    QTest::newRow("hang-up") << int(SIGHUP) << "program" << 130;
    QTest::newRow("quit") << int(SIGQUIT) << "program" << 130;
    QTest::newRow("terminate") << int(SIGTERM) << "program" << 130;
    // SoX then ends early with status 0 and a valid, cut-short file.
    QTest::newRow("SoX alone interrupted") << int(SIGINT) << "sox" << 1;
    QTest::newRow("SoX alone terminated") << int(SIGTERM) << "sox" << 1;
}

void TestSafeOutput::StopSignalLeavesTheOutputAsItWas()
{
    QFETCH(int, number);
    QFETCH(QString, target);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString source = dir.filePath(QStringLiteral("hour.mp3"));
    QVERIFY(QFile::copy(m_long, source));
    // An earlier run's result stands at the output's name and must survive the stop.
    const QString output = out + QStringLiteral("/hour.mp3");
    // The short file stands at the output name as an earlier result; its digest must be unchanged
    // after the stop.
    QVERIFY(QFile::copy(m_short, output));
    const QByteArray before = TestFiles::Digest(output);

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // setpgid(0, 0) in the child makes the program lead its own group, so kill(-pid) reaches it
    // and its SoX but not the test.
    process.setChildProcessModifier([] { setpgid(0, 0); });
    process.start(Program, {QStringLiteral("--out"), out, source});
    QVERIFY(process.waitForStarted());
    // Signalling only after SoX has written data puts the stop in the middle of an encode.
    QVERIFY2(WaitForEncoding(out, process), "SoX never started writing");

    const pid_t pid = static_cast<pid_t>(process.processId());
    if (target == QLatin1String("sox")) {
        const QList<qint64> sox = ToolsNaming(QStringLiteral("sox"), out);
        // Exactly one SoX must be running on this folder, so the signal goes to the one encode.
        QCOMPARE(sox.size(), 1);
        QCOMPARE(::kill(static_cast<pid_t>(sox.first()), number), 0);
    } else {
        QCOMPARE(::kill(target == QLatin1String("group") ? -pid : pid, number), 0);
    }
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    if (exitCode == 1)
        QVERIFY2(TestFiles::Lines(err, QStringLiteral("Failed: ")).value(0).contains(QLatin1String("SoX stopped early")),
                 qPrintable(err));
    // Only the earlier file remains, byte for byte, and no working file or SoX is left behind.
    QCOMPARE(TestFiles::FileNames(out), QStringList{QStringLiteral("hour.mp3")});
    QCOMPARE(TestFiles::Digest(output), before);
    QVERIFY(NoSoxLeft(dir.path()));
}

void TestSafeOutput::BrokenPipeStopsTheRun_data()
{
    // Two at a time over a one-minute a.mp3 and long b.mp3 and c.mp3: a line as
    // each file starts (verbose: and as its SoX starts). The reader has long
    // gone when the next line comes, as c.mp3 starts after a.mp3 is done: the
    // pipe breaks with b.mp3 mid-encode. out/b.mp3 holds an earlier result.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("lines");
    // head -n 2 and -n 4 read exactly the lines written before c.mp3 starts.
    QTest::newRow("progress into head -2") << QStringList() << 2;
    QTest::newRow("verbose into head -4") << QStringList{QStringLiteral("--verbose")} << 4;
}

void TestSafeOutput::BrokenPipeStopsTheRun()
{
    QFETCH(QStringList, options);
    QFETCH(int, lines);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QStringList arguments = options + QStringList{QStringLiteral("--jobs"), QStringLiteral("2"),
                                                  QStringLiteral("--out"), out};
    const QString first = dir.filePath(QStringLiteral("a.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(first, 60.0, 32, 8000, 1, TestMedia::Signal::Noise));
    arguments << first;
    for (const char *name : {"b.mp3", "c.mp3"}) {
        QVERIFY(QFile::copy(m_long, dir.filePath(QLatin1String(name))));
        arguments << dir.filePath(QLatin1String(name));
    }
    const QString earlier = out + QStringLiteral("/b.mp3");
    QVERIFY(TestFiles::WriteAll(earlier, "an earlier result"));
    const QString status = dir.filePath(QStringLiteral("status"));

    // The program's own status, not the pipeline's (that is head's).
    const int shell = RunShell(QStringLiteral("status=$1 lines=$2; shift 2\n"
                                              "{ \"$0\" \"$@\"; echo $? > \"$status\"; } 2>&1 | head -n \"$lines\" > /dev/null"),
                               QStringList{Program, status, QString::number(lines)} + arguments);
    // The pipeline's status is head's own, which ends normally.
    QCOMPARE(shell, 0);
    QFile written(status);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().trimmed(), QByteArray("141"));
    QVERIFY(NoSoxLeft(dir.path()));
    // a.mp3 finished whole before the break, b.mp3 is still the earlier text and c.mp3 never got
    // an output.
    QCOMPARE(TestFiles::FileNames(out), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    QCOMPARE(TestFiles::Digest(earlier), QCryptographicHash::hash("an earlier result", QCryptographicHash::Sha256));
    const double copy = Decode(out + QStringLiteral("/a.mp3")).Seconds();
    const double song = Decode(first).Seconds();
    QVERIFY2(std::abs(copy - song) < 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(copy).arg(song)));
}

void TestSafeOutput::WindowClosesOnStopSignal_data()
{
    QTest::addColumn<int>("number");
    // Ctrl-C in the terminal that started the window reaches SoX too, which
    // then ends early but cleanly; the window's thread may be busy a moment
    // before it hears of the signal, and the file must not pass as faded meanwhile.
    QTest::addColumn<bool>("soxToo");
    QTest::newRow("terminate") << int(SIGTERM) << false;
    QTest::newRow("interrupt reaching SoX, the window busy") << int(SIGINT) << true;
}

void TestSafeOutput::WindowClosesOnStopSignal()
{
    QFETCH(int, number);
    QFETCH(bool, soxToo);

    BatchFixture f;
    const QString source = f.Path(QStringLiteral("src/hour.mp3"));
    QVERIFY(QFile::copy(m_long, source));
    // The long song at src/hour.mp3 is the only file in the batch, with the short file as an
    // earlier result at its output name.
    f.window->Files().Add(source);
    const QString out = f.Path(QStringLiteral("out"));
    const QString earlier = out + QStringLiteral("/hour.mp3");
    QVERIFY(QFile::copy(m_short, earlier));
    const QByteArray before = TestFiles::Digest(earlier);
    // Installs the handlers that close the window on SIGINT, SIGTERM and SIGHUP; they stay
    // installed until reset below.
    QVERIFY(CloseOnStopSignals(*f.window));

    bool raised = false;
    QTimer poll;
    // Runs on the main thread every 20 ms and acts once: after SoX writes, it signals SoX if asked
    // and then this process.
    connect(&poll, &QTimer::timeout, [&] {
        if (raised || SoxWritingInto(out) == 0)
            return;
        raised = true;
        const QList<qint64> sox = ToolsNaming(QStringLiteral("sox"), out);
        if (soxToo) {
            for (qint64 pid : sox)
                ::kill(static_cast<pid_t>(pid), number);
        }
        QCOMPARE(::kill(::getpid(), number), 0);
        if (soxToo) {
            // Until SoX has ended and a moment more, for the worker to finish the file.
            QElapsedTimer busy;
            busy.start();
            while (!ToolsNaming(QStringLiteral("sox"), out).isEmpty() && busy.elapsed() < 10000)
                QThread::msleep(10);
            // Sleeping inside the timer slot keeps the main thread from handling the signal, so
            // the worker meets SoX's early end first and must still not take the file as faded.
            QThread::msleep(1000);
        }
    });
    poll.start(20);
    // Started from the event loop, so the poll timer is already running when the batch begins.
    QTimer::singleShot(0, f.window.get(), [&] { f.Run(); });
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(50);
    // Waits up to 60 s for the closing window to stop its batch.
    while (f.window->Batch().IsBusy() && clock.elapsed() < 60000)
        QTest::qWait(20);
    poll.stop();
    // Puts back the default handling of the signals CloseOnStopSignals caught, so later tests are
    // not handled by it.
    for (int handled : {SIGINT, SIGTERM, SIGHUP})
        ::signal(handled, SIG_DFL);

    QVERIFY(raised);
    QVERIFY(!f.window->Batch().IsBusy());
    QCOMPARE(TestFiles::FileNames(out), QStringList{QStringLiteral("hour.mp3")});
    QCOMPARE(TestFiles::Digest(earlier), before);
    QVERIFY(f.dialogs.Messages().isEmpty()); // a closed window says no "Done."
    QVERIFY(NoSoxLeft(f.dir.path()));
}

void TestSafeOutput::KilledProgramTakesSoxAlongAndTheNextRunClearsUp()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString first = dir.filePath(QStringLiteral("first.mp3"));
    const QString second = dir.filePath(QStringLiteral("second.mp3"));
    QVERIFY(QFile::copy(m_long, first));
    QVERIFY(QFile::copy(m_long, second));

    QProcess killed;
    killed.setStandardInputFile(QProcess::nullDevice());
    // Two jobs, so two SoX encodes are running at the moment of the kill.
    killed.start(Program, {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--out"), out,
                           first, second});
    QVERIFY(killed.waitForStarted());
    QVERIFY2(WaitForEncoding(out, killed, 2), "SoX never started writing");
    QVERIFY(!ToolsNaming(QStringLiteral("sox"), dir.path()).isEmpty());
    // QProcess::kill sends SIGKILL: the program cannot clean up, and only the kernel's death
    // signal can end its SoX processes.
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(NoSoxLeft(dir.path()));
    const QStringList left = TestFiles::FileNames(out);
    // Two files left, one for each encode cut short by the kill.
    QCOMPARE(left.size(), 2);

    // Another run writing here at the same time: its working file is not stale.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    const QString host = Platform::WorkingFileHost();
    QVERIFY(!host.isEmpty());
    // The name carries this machine's host and the sleeper's live pid, so the next run must take
    // it as another run's file in use.
    const QString live = QStringLiteral(".brindlemark-%1-%2-Live01.mp3").arg(host).arg(sleeper.processId());
    QVERIFY(TestFiles::WriteAll(QDir(out).filePath(live), "in progress"));
    // A process id that is surely gone here may be a live run on another
    // machine writing to a shared folder, and a name without a machine may
    // be one of an older version's: both stay.
    QProcess gone;
    // true exits at once, leaving a pid that no longer runs here.
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QVERIFY(!Platform::IsProcessAlive(deadPid));
    const QString dead = QString::number(deadPid);
    const QStringList otherHosts = {QStringLiteral(".brindlemark-node-7.lan-%1-Other1.mp3").arg(dead),
                                    QStringLiteral(".brindlemark-%1-Older1.mp3").arg(dead)};
    for (const QString &name : otherHosts)
        QVERIFY(TestFiles::WriteAll(QDir(out).filePath(name), "in progress elsewhere"));

    QProcess next;
    next.setStandardInputFile(QProcess::nullDevice());
    next.start(Program, {QStringLiteral("--length"), QStringLiteral("1"), QStringLiteral("--out"), out, m_short});
    QVERIFY(next.waitForFinished(60000));
    sleeper.kill();
    sleeper.waitForFinished();
    QCOMPARE(next.exitCode(), 0);
    // The next run removes only the killed run's two leftovers: the live name, the two names it
    // cannot judge and the new short.mp3 remain.
    QStringList expected = otherHosts + QStringList{live, QStringLiteral("short.mp3")};
    expected.sort();
    QStringList names = TestFiles::FileNames(out);
    names.sort();
    QCOMPARE(names, expected);
}

void TestSafeOutput::TwoRunsOnOneOutputNeverMix()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString seen = dir.filePath(QStringLiteral("seen"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(seen));
    const QString source = dir.filePath(QStringLiteral("hour.mp3"));
    QVERIFY(QFile::copy(m_long, source));
    const QString output = out + QStringLiteral("/hour.mp3");

    // Different fade lengths tell the two results apart.
    QProcess runs[2];
    // Run 0 fades over 5 s, run 1 over 60 s; the level near the end tells which result stands at
    // the output.
    const QString lengths[2] = {QStringLiteral("5"), QStringLiteral("60")};
    int finished[2] = {-1, -1};
    int order = 0;
    for (int i = 0; i < 2; ++i) {
        runs[i].setStandardInputFile(QProcess::nullDevice());
        // finished[i] records the position in which run i ended, 0 for the first to end.
        connect(&runs[i], &QProcess::finished, this, [&finished, &order, i] { finished[i] = order++; });
    }

    // Every file that ever stands at the output's name is kept through a hard
    // link, with the sizes it had whenever it was looked at: a file written in
    // place would show a smaller size than its last.
    QHash<quint64, QList<qint64>> sizes;
    QHash<quint64, QString> kept;
    // Hard-links whatever stands at the output name into seen/N; the link fails while nothing
    // stands there. The inode tells distinct files apart, one link per inode is kept, and the link
    // keeps a file's content after a rename replaces it.
    const auto look = [&] {
        const QString link = seen + QStringLiteral("/%1").arg(kept.size());
        if (::link(QFile::encodeName(output).constData(), QFile::encodeName(link).constData()) != 0)
            return;
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(link).constData(), &status), 0);
        sizes[status.st_ino] << status.st_size;
        if (kept.contains(status.st_ino))
            QFile::remove(link);
        else
            kept.insert(status.st_ino, link);
    };

    runs[0].start(Program, {QStringLiteral("--length"), lengths[0], QStringLiteral("--out"), out, source});
    QVERIFY(runs[0].waitForStarted());
    QVERIFY2(WaitForEncoding(out, runs[0]), "SoX never started writing");
    QElapsedTimer clock;
    clock.start();
    // Two seconds with the first run alone before the second starts on the same source and output.
    while (clock.elapsed() < 2000) {
        look();
        QTest::qWait(20);
    }
    runs[1].start(Program, {QStringLiteral("--length"), lengths[1], QStringLiteral("--out"), out, source});
    QVERIFY(runs[1].waitForStarted());
    clock.restart();
    // Up to five minutes for both runs to end, looking at the output every 20 ms.
    while ((runs[0].state() != QProcess::NotRunning || runs[1].state() != QProcess::NotRunning)
           && clock.elapsed() < 300000) {
        look();
        QTest::qWait(20);
    }
    look();
    for (QProcess &run : runs) {
        QCOMPARE(run.state(), QProcess::NotRunning);
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 run.readAllStandardError().constData());
    }
    QCOMPARE(TestFiles::FileNames(out), QStringList{QStringLiteral("hour.mp3")});

    QVERIFY(!kept.isEmpty());
    // Each run publishes once, so no more than two distinct files can ever have stood at the name.
    QVERIFY2(kept.size() <= 2, qPrintable(QString::number(kept.size())));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const qint64 complete = QFileInfo(it.value()).size();
        // Every size ever seen equals the final one: each file appeared at the name already
        // complete.
        for (qint64 size : sizes.value(it.key()))
            QCOMPARE(size, complete);
        const QString why = FadedWhole(Decode(it.value()));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // The run that ended last renamed last: its fade, 60 s or 5 s long, is the one kept.
    const Decoded final = Decode(output);
    const QString why = FadedWhole(final);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const double end = m_longDecoded.Seconds();
    // Ten to five seconds before the end, a 5 s fade has not begun (ratio near 1) while a 60 s
    // fade has lowered the level; run 1, the 60 s one, ending last must give under 0.4.
    const double late = final.Rms(end - 10, 5) / m_longDecoded.Rms(end - 10, 5);
    if (finished[1] > finished[0])
        QVERIFY2(late < 0.4, qPrintable(QString::number(late)));
    else
        QVERIFY2(late > 0.8, qPrintable(QString::number(late)));
}

void TestSafeOutput::LinkAtTheOutputName_data()
{
    QTest::addColumn<bool>("symbolic");
    QTest::addColumn<bool>("unprivileged"); // a user who cannot write into out/ (mode 555)
    QTest::newRow("hard link, writable folder") << false << false;
    QTest::newRow("symbolic link, writable folder") << true << false;
    QTest::newRow("hard link, read-only folder") << false << true;
    QTest::newRow("symbolic link, read-only folder") << true << true;
}

void TestSafeOutput::LinkAtTheOutputName()
{
    QFETCH(bool, symbolic);
    QFETCH(bool, unprivileged);

    // Runs as nobody and nogroup with no supplementary groups.
    const QStringList asNobody{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                               QStringLiteral("--clear-groups")};
    const QString setpriv = TestMedia::ToolPath(QStringLiteral("setpriv"));
    if (unprivileged) {
        // Root writes into any folder, so only another user shows the refusal.
        if (setpriv.isEmpty())
            QSKIP("setpriv is not installed");
        if (::geteuid() != 0)
            QSKIP("only root can run the program as another user");
    }

    QTemporaryDir dir;
    // Group and others get read and search on the temporary folder, so nobody can reach the files
    // below it.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther
                                                  | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    // The build folder may lie where that user cannot go (below /root); a copy
    // of the program finds its tools on PATH all the same.
    QString program = Program;
    if (unprivileged) {
        program = dir.filePath(QStringLiteral("brindlemark-cli"));
        QVERIFY(QFile::copy(Program, program));
        // test -x run as nobody checks that user may run the copy here before the result is
        // trusted.
        if (Run(setpriv, asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"), program}) != 0)
            QSKIP("the user nobody cannot run a program in the temporary folder");
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString other = dir.filePath(QStringLiteral("b"));
    const QString sources = dir.filePath(QStringLiteral("a"));
    for (const QString &folder : {out, other, sources})
        QVERIFY(QDir().mkpath(folder));
    const QString source = sources + QStringLiteral("/x.mp3");
    QVERIFY(QFile::copy(m_short, source));
    const QString target = other + QStringLiteral("/y.mp3");
    // The file the link points at; its digest must never change, so the program must not write
    // through the link.
    QVERIFY(TestMedia::MakeCbrMp3(target, 1.0, 128));
    const QByteArray before = TestFiles::Digest(target);
    const QString output = out + QStringLiteral("/x.mp3");
    if (symbolic)
        QVERIFY(QFile::link(target, output));
    else
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(output).constData()), 0);
    // Mode 0555 takes away write permission on out, so nobody cannot create or rename files there.
    if (unprivileged)
        QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0555), 0);

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    const QStringList arguments{QStringLiteral("--length"), QStringLiteral("1"), QStringLiteral("--out"), out, source};
    if (unprivileged)
        process.start(setpriv, asNobody + QStringList{program} + arguments);
    else
        process.start(program, arguments);
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(TestFiles::Digest(target), before);
    if (unprivileged) {
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(TestFiles::Lines(err, QStringLiteral("Failed: ")),
                 QStringList{QStringLiteral("Failed: %1: cannot write into %2 (Permission denied)").arg(source, out)});
        QCOMPARE(TestFiles::FileNames(out), QStringList{QStringLiteral("x.mp3")});
        // A symbolic link still resolves to the target, while a hard link is its own path.
        QCOMPARE(QFileInfo(output).canonicalFilePath(), symbolic ? target : output);
        QCOMPARE(TestFiles::Digest(output), before);
    } else {
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        const QFileInfo written(output);
        // The output is replaced by a new regular file: not a symbolic link and with one link, so
        // it no longer shares the target's inode, and 2 s long like the source.
        QVERIFY(!written.isSymLink());
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &status), 0);
        QCOMPARE(int(status.st_nlink), 1);
        const TestMedia::AudioInfo info = TestMedia::Probe(output);
        QVERIFY2(std::abs(info.seconds - 2.0) < 0.15, qPrintable(QString::number(info.seconds)));
        QCOMPARE(TestFiles::FileNames(out), QStringList{QStringLiteral("x.mp3")});
    }
}

void TestSafeOutput::LongNameKeepsItsTags()
{
    // 250 bytes of UTF-8, the most a name can hold being 255: nothing may be
    // added to it on the way (the working files have short names of their own).
    QString name = QStringLiteral("Ünïcødé – ");
    // Counted in UTF-8 bytes, since the prefix has multi-byte letters; the x's stop at 246 bytes
    // and ".mp3" makes 250.
    while (name.toUtf8().size() + 4 < 250)
        name += QLatin1Char('x');
    name += QStringLiteral(".mp3");
    QCOMPARE(name.toUtf8().size(), 250);
    const QString title = QStringLiteral("Ünïcødé 日本 — the title");

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString source = dir.filePath(name);
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    QString err;
    const QString ffmpeg = TestMedia::ToolPath(QStringLiteral("ffmpeg"));
    // A single 32x32 frame of ffmpeg's test source becomes the cover picture.
    QCOMPARE(Run(ffmpeg,
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=32x32"),
                       QStringLiteral("-frames:v"), QStringLiteral("1"), cover},
                      &err),
             0);
    // Copies the short audio unchanged and adds the cover as an attached picture, with the title
    // in an ID3v2.4 tag.
    QCOMPARE(Run(ffmpeg,
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), m_short,
                       QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0:a"),
                       QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c"), QStringLiteral("copy"),
                       QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                       QStringLiteral("-metadata:s:v"), QStringLiteral("comment=Cover (front)"),
                       QStringLiteral("-metadata"), QStringLiteral("title=") + title,
                       QStringLiteral("-id3v2_version"), QStringLiteral("4"), source},
                      &err),
             0);

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Program, {QStringLiteral("--length"), QStringLiteral("1"), QStringLiteral("--out"), out, source});
    QVERIFY(process.waitForFinished(60000));
    err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    // Any warning, such as a lost tag, fails the test even though the exit code is 0.
    QVERIFY2(TestFiles::Lines(err, QStringLiteral("Warning: ")).isEmpty(), qPrintable(err));
    QCOMPARE(TestFiles::FileNames(out), QStringList{name});

    const auto tags = [](const QString &path, QString *text, QByteArray *picture) {
        // false: TagLib reads the tags without the audio properties.
        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
        if (!tag)
            return;
        *text = QString::fromUtf8(tag->title().toCString(true));
        const TagLib::ID3v2::FrameList frames = tag->frameList("APIC");
        if (frames.isEmpty())
            return;
        const TagLib::ByteVector data =
            static_cast<TagLib::ID3v2::AttachedPictureFrame *>(frames.front())->picture();
        *picture = QByteArray(data.data(), int(data.size()));
    };
    QString sourceTitle;
    QString outputTitle;
    QByteArray sourcePicture;
    QByteArray outputPicture;
    tags(source, &sourceTitle, &sourcePicture);
    tags(out + QLatin1Char('/') + name, &outputTitle, &outputPicture);
    QCOMPARE(sourceTitle, title);
    QVERIFY(!sourcePicture.isEmpty());
    QCOMPARE(outputTitle, title);
    QCOMPARE(outputPicture, sourcePicture);
}

void TestSafeOutput::ClosedStandardDescriptors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("progress") << QStringList();
    QTest::newRow("json lines") << QStringList{QStringLiteral("--json")};
}

void TestSafeOutput::ClosedStandardDescriptors()
{
    QFETCH(QStringList, options);

    // A file the program opens would otherwise take descriptor 0, 1 or 2 and
    // receive its progress lines, or be read as a stop.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // exec replaces the shell with the program after closing standard input, output and error, so
    // it starts with descriptors 0, 1 and 2 free.
    const int status = RunShell(QStringLiteral("exec \"$0\" \"$@\" <&- >&- 2>&-"),
                                QStringList{Program} + options
                                    + QStringList{QStringLiteral("--length"), QStringLiteral("1"),
                                                  QStringLiteral("--out"), out, m_short});
    QCOMPARE(status, 0);
    QCOMPARE(TestFiles::FileNames(out), QStringList{QStringLiteral("short.mp3")});
    const TestMedia::AudioInfo info = TestMedia::Probe(out + QStringLiteral("/short.mp3"));
    QVERIFY2(std::abs(info.seconds - 2.0) < 0.15, qPrintable(QString::number(info.seconds)));
    // The output's rate is 48000, though the short source was made at 44100.
    QCOMPARE(info.rate, 48000);
}

// `cp new.mp3 old.mp3` truncates old.mp3 first: SoX, half-way through, meets
// its end and pads with silence up to the length it read from the header.
void TestSafeOutput::SourceRewrittenWhileSoxEncodes()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(QFile::copy(m_long, source));
    const QByteArray replacement = TestFiles::ReadAll(m_short);

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    {
        // As soon as a working file appears in out, the source is rewritten with the short song's
        // bytes; the block ends before the checks read the result.
        const TestFiles::ChangeWhen rewrite(
            [&] { return TestFiles::FileStarted(out, Platform::WorkingFilePrefix()); },
            [&] { TestFiles::WriteAll(source, replacement); });
        process.start(Program, {QStringLiteral("--skip-existing"), QStringLiteral("--out"), out, source});
        QVERIFY(process.waitForFinished(120000));
        QVERIFY2(rewrite.Changed(), "SoX never started writing");
    }
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The run fails with code 1, names the change and leaves no output.
    QVERIFY2(process.exitCode() == 1, qPrintable(err));
    QVERIFY2(TestFiles::Lines(err, QStringLiteral("Failed: ")).value(0).contains(QLatin1String("the file changed while it was faded")),
             qPrintable(err));
    QCOMPARE(TestFiles::FileNames(out), QStringList());

    // Nothing stale is kept: the next run fades the new song whole.
    QString again;
    // --skip-existing skips nothing here because the failed run left no output; the new 2 s song
    // is faded whole.
    QCOMPARE(Run(Program, {QStringLiteral("--skip-existing"), QStringLiteral("--length"), QStringLiteral("1"),
                           QStringLiteral("--out"), out, source},
                 &again),
             0);
    const TestMedia::AudioInfo info = TestMedia::Probe(out + QStringLiteral("/song.mp3"));
    QVERIFY2(std::abs(info.seconds - 2.0) < 0.15, qPrintable(QString::number(info.seconds) + again));
}

void TestSafeOutput::SourceChangedBeforeTheWrite_data()
{
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<bool>("keepSizeAndTime");
    QTest::addColumn<QString>("reason");

    const QString changed = QStringLiteral("the file changed while it was faded");
    for (const bool lossless : {false, true}) {
        // Both engines are tried with each kind of change; with size and time put back, only the
        // frame-gain engine still reports a change.
        const char *engine = lossless ? "frame-gain" : "re-encode";
        QTest::addRow("%s, another song", engine) << lossless << false << changed;
        // Size and time put back (rsync -t, cp -p): only the copy shows it.
        QTest::addRow("%s, another song of the same size and time", engine)
            << lossless << true
            << (lossless ? changed : QStringLiteral("SoX read more than the song: the copy holds"));
    }
}

void TestSafeOutput::SourceChangedBeforeTheWrite()
{
    QFETCH(bool, lossless);
    QFETCH(bool, keepSizeAndTime);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString other = dir.filePath(QStringLiteral("other.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(source, 2.0, 128, 44100, 2, TestMedia::Signal::Noise));
    // Three times as long in fewer bytes.
    QVERIFY(TestMedia::MakeCbrMp3(other, 6.0, 32, 22050, 1, TestMedia::Signal::Noise));
    QByteArray replacement = TestFiles::ReadAll(other);
    const qint64 size = QFileInfo(source).size();
    QVERIFY(replacement.size() < size);
    if (keepSizeAndTime)
        replacement.append(QByteArray(int(size - replacement.size()), '\0'));
    const QDateTime time = QFileInfo(source).lastModified();

    FadeSettings settings;
    settings.style = FadeStyle::Triangular;
    settings.fadeLength = FadeLength{1};
    settings.lossless = lossless;
    settings.save = SaveOption::ToFolder;
    settings.outputFolder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(settings.outputFolder));
    ScriptedDialogs dialogs;
    FadeRunContext context;
    context.tools = ToolSet::Resolve(QString());
    context.reporter = &dialogs;
    bool rewritten = false;
    // Called by FadeOneFile just before it writes; the source is rewritten then and, when asked,
    // its modification time put back. rewritten records whether each step succeeded.
    context.writeStarting = [&](const PreparedFade &) {
        QFile file(source);
        rewritten = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(replacement) == replacement.size()
            && (!keepSizeAndTime || file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const FileFadeResult result = FadeOneFile(source, settings, context);
    QVERIFY(rewritten);
    // The size matches exactly when the replacement was padded.
    QCOMPARE(QFileInfo(source).size() == size, keepSizeAndTime);
    QVERIFY2(result.status == FileFadeResult::Status::Failed && result.reason.startsWith(reason),
             qPrintable(result.reason));
    // A failed fade leaves nothing in the output folder.
    QCOMPARE(TestFiles::FileNames(settings.outputFolder), QStringList());
}

// QTEST_MAIN builds a full application, needed by the batch window in WindowClosesOnStopSignal.
QTEST_MAIN(TestSafeOutput)
#include "tst_safeoutput.moc"
