/*
 * Tests RunAndWait, which starts the program named in a RunRequest, blocks until it ends and
 * returns its exit code, -1 when cancelled or a negative code when it cannot start. The program is
 * the helper at FAKETOOL_PATH, whose behaviour the arguments choose: exit with a code, write a
 * file, print to standard error or sleep. A RecordingProgressBar keeps every caption and value
 * RunAndWait sets, and a Canceller ends a wait. The progress tests cancel from inside the bar's
 * caption callback, so the caption text of the counter, not the clock, decides how many ticks a
 * run sees. NormalisedWindowStyle is checked on its own as a plain function.
 */
#include "tools/runandwait.h"
#include "support/recordingprogressbar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A tool that runs until the test cancels it.
RunRequest LongRun(RecordingProgressBar *bar, Canceller *canceller)
{
    // The 60000 ms sleep outlasts every test, so only the Canceller ends this run; a 1 ms tick
    // makes the counter climb quickly.
    RunRequest request;
    request.program = QStringLiteral(FAKETOOL_PATH);
    request.arguments = {QStringLiteral("--sleep"), QStringLiteral("60000")};
    request.progressBar = bar;
    request.canceller = canceller;
    request.tickMilliseconds = 1;
    return request;
}

// The callback runs as RunAndWait sets each caption, so the cancel is already pending before the
// next tick and the counter stops exactly at the given ending.
void CancelWhenCaptionEndsWith(RecordingProgressBar &bar, Canceller &canceller,
                               const QString &ending)
{
    bar.onCaption = [&bar, &canceller, ending](const QString &caption) {
        if (caption.endsWith(ending))
            canceller.Cancel();
    };
}

} // namespace

class TestRunAndWait : public QObject
{
    Q_OBJECT
private slots:
    void ExitCodeOfNormalExit_data();
    void ExitCodeOfNormalExit();
    void ArgumentsArriveUnchanged();
    void StandardErrorCaptured();
    void CannotStart_data();
    void CannotStart();
    void CancelKillsAndEndsWait();
    void CancelledBeforeStartRunsNothing();
    void ShortRunLeavesBarAlone();
    void CounterCaption_data();
    void CounterCaption();
    void SlowAdvance_data();
    void SlowAdvance();
    void WindowStyle_data();
    void WindowStyle();
};

void TestRunAndWait::ExitCodeOfNormalExit_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("success") << 0;
    QTest::newRow("failure") << 2;
    // Exit codes are read after the end, so the old "still active" value is just a code.
    QTest::newRow("still-active value") << 259 % 256;
    QTest::newRow("highest") << 255;
}

void TestRunAndWait::ExitCodeOfNormalExit()
{
    QFETCH(int, code);
    RunRequest request;
    request.program = QStringLiteral(FAKETOOL_PATH);
    request.arguments = {QStringLiteral("--exit"), QString::number(code)};
    QCOMPARE(RunAndWait(request), code);
}

void TestRunAndWait::ArgumentsArriveUnchanged()
{
    QTemporaryDir dir;
    // Quotes, $HOME, backticks, a newline and a non-ASCII letter in one argument: any shell or
    // quoting on the way would create the file under another name, and the exists check would
    // fail.
    const QString target = dir.filePath(QStringLiteral("a \"b\" $HOME `x`\nü.mp3"));
    RunRequest request;
    request.program = QStringLiteral(FAKETOOL_PATH);
    request.arguments = {QStringLiteral("--write"), target};
    QCOMPARE(RunAndWait(request), 0);
    QVERIFY(QFile::exists(target));
}

void TestRunAndWait::StandardErrorCaptured()
{
    QByteArray errors;
    RunRequest request;
    request.program = QStringLiteral(FAKETOOL_PATH);
    request.arguments = {QStringLiteral("--stderr"), QStringLiteral("first"),
                         QStringLiteral("--stderr"), QStringLiteral("second"),
                         QStringLiteral("--exit"), QStringLiteral("1")};
    // Both lines arrive in order with their newlines, and the tool's exit code 1 is still what
    // RunAndWait returns.
    request.standardError = &errors;
    QCOMPARE(RunAndWait(request), 1);
    QCOMPARE(errors, QByteArray("first\nsecond\n"));
}

void TestRunAndWait::CannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("expected");
    // Three unstartable programs share one code, while a file that exists but is not executable
    // gets RunStartErrorBase + 70.
    QTest::newRow("missing program") << "/no/such/tool" << -2147221451;
    QTest::newRow("empty program") << "" << -2147221451;
    QTest::newRow("bare name not on PATH") << "brindlemark-no-such-tool" << -2147221451;
    QTest::newRow("not executable") << "NOT_EXECUTABLE" << RunStartErrorBase + 70;
}

void TestRunAndWait::CannotStart()
{
    QFETCH(QString, program);
    QFETCH(int, expected);
    QTemporaryDir dir;
    // The placeholder is swapped here for a real text file, since the temporary folder exists only
    // while the test function runs.
    if (program == QLatin1String("NOT_EXECUTABLE")) {
        program = dir.filePath(QStringLiteral("plain.txt"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program");
    }
    RecordingProgressBar bar;
    RunRequest request;
    request.program = program;
    request.progressBar = &bar;
    request.caption = QStringLiteral("Processing: a.mp3");
    request.value = 25;
    request.count = 4;
    QCOMPARE(RunAndWait(request), expected);
    // A failed start sets no caption at all, not even the restore that every completed run
    // performs.
    QVERIFY(bar.captions.isEmpty());
    QVERIFY(bar.values.isEmpty());
}

void TestRunAndWait::CancelKillsAndEndsWait()
{
    Canceller canceller;
    RunRequest request = LongRun(nullptr, &canceller);
    // The cancel arrives through the event loop, as a click on the window would.
    QTimer::singleShot(100, &canceller, &Canceller::Cancel);
    QElapsedTimer clock;
    clock.start();
    // The 30 s bound is far above the 100 ms timer and far below the tool's 60 s sleep, so passing
    // shows the cancel ended the wait.
    QCOMPARE(RunAndWait(request), -1);
    QVERIFY2(clock.elapsed() < 30000, "the wait outlived the cancel");
    QVERIFY(canceller.IsCancelled());
}

void TestRunAndWait::CancelledBeforeStartRunsNothing()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    Canceller canceller;
    // Cancelled before the request is made: the missing marker file shows the program never
    // started.
    canceller.Cancel();
    RunRequest request;
    request.program = QStringLiteral(FAKETOOL_PATH);
    request.arguments = {QStringLiteral("--write"), marker};
    request.canceller = &canceller;
    QCOMPARE(RunAndWait(request), -1);
    QVERIFY(!QFile::exists(marker));
}

void TestRunAndWait::ShortRunLeavesBarAlone()
{
    RecordingProgressBar bar;
    RunRequest request;
    request.program = QStringLiteral(FAKETOOL_PATH);
    request.progressBar = &bar;
    request.caption = QStringLiteral("Processing: a.mp3");
    request.value = 25;
    request.count = 4;
    QCOMPARE(RunAndWait(request), 0);
    // Only the restore at the end; no counter and no advance before the 50th tick.
    QCOMPARE(bar.captions, QStringList{QStringLiteral("Processing: a.mp3")});
    QVERIFY(bar.values.isEmpty());
}

void TestRunAndWait::CounterCaption_data()
{
    QTest::addColumn<bool>("captionGiven");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("restored");
    // A non-empty caption gets ", Please wait.. N" appended; an empty or missing one shows "Please
    // wait.. N" alone and is restored as "Progress Bar".
    QTest::newRow("file caption") << true << "Processing: My Song.mp3"
                                  << "Processing: My Song.mp3, Please wait.. " << "Processing: My Song.mp3";
    QTest::newRow("empty caption") << true << "" << "Please wait.. " << "Progress Bar";
    QTest::newRow("no caption") << false << "" << "Please wait.. " << "Progress Bar";
}

void TestRunAndWait::CounterCaption()
{
    QFETCH(bool, captionGiven);
    QFETCH(QString, caption);
    QFETCH(QString, waiting);
    QFETCH(QString, restored);
    RecordingProgressBar bar;
    Canceller canceller;
    // Cancelling at counter 2 leaves exactly four captions: counters 0, 1 and 2, then the restore.
    CancelWhenCaptionEndsWith(bar, canceller, QStringLiteral("Please wait.. 2"));
    RunRequest request = LongRun(&bar, &canceller);
    if (captionGiven)
        request.caption = caption;
    RunAndWait(request);
    QCOMPARE(bar.captions, QStringList({waiting + "0", waiting + "1", waiting + "2", restored}));
    // With request.value never set, RunAndWait must not touch the bar's value.
    QVERIFY2(bar.values.isEmpty(), "no value was given, so none may be set");
}

void TestRunAndWait::SlowAdvance_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("count");   // 0: left out
    QTest::addColumn<int>("advances"); // how many advance points to wait through
    QTest::addColumn<QList<int>>("expected");
    // 100/4/10 = 2.5 rounds to the even 2; the limit 25 + 25 - 2 = 48 keeps the
    // bar below the next file's 50.
    QTest::newRow("first of four")
        << 25 << 4 << 13 << QList<int>{25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48};
    // 100 / 25 / 10 = 0.4 rounds to a step of 0, so each of the three advances sets 96 again.
    QTest::newRow("25 files: step 0, value stays") << 96 << 25 << 3 << QList<int>{96, 96, 96};
    // Without a count: step (100 - 85) / 10 = 1.5 rounds to 2, limit 98.
    QTest::newRow("no count") << 85 << 0 << 9 << QList<int>{85, 87, 89, 91, 93, 95, 97, 98, 98};
}

void TestRunAndWait::SlowAdvance()
{
    QFETCH(int, value);
    QFETCH(int, count);
    QFETCH(int, advances);
    QFETCH(QList<int>, expected);
    RecordingProgressBar bar;
    Canceller canceller;
    QList<int> advancedAt;
    // Advances come with counters 0, 150, 300 and so on; cancelling at (advances - 1) * 150 + 1
    // stops just past the last one wanted. For 13 advances that is 1801, after the advance at
    // 1800.
    const QString last = QStringLiteral("Please wait.. %1").arg((advances - 1) * 150 + 1);
    bar.onCaption = [&](const QString &caption) {
        if (caption.endsWith(last))
            canceller.Cancel();
    };
    RunRequest request = LongRun(&bar, &canceller);
    // Up to two thousand ticks: the counter, not the clock, decides every step.
    request.tickMilliseconds = 0;
    request.caption = QStringLiteral("Processing: a.mp3");
    request.value = value;
    if (count > 0)
        request.count = count;
    RunAndWait(request);
    QCOMPARE(bar.values, expected);
    // Each advance follows the caption of a multiple of 150.
    const int advancesSeen = static_cast<int>(std::count_if(
        bar.captions.cbegin(), bar.captions.cend(), [](const QString &caption) {
            // A caption without ".. ", such as the restored one, gives an empty section and so 0;
            // the contains check keeps it from counting as an advance.
            const int waited = caption.section(QStringLiteral(".. "), 1).toInt();
            return caption.contains(QLatin1String("Please wait")) && waited % 150 == 0;
        }));
    QCOMPARE(advancesSeen, expected.size());
}

void TestRunAndWait::WindowStyle_data()
{
    QTest::addColumn<std::optional<int>>("given");
    QTest::addColumn<int>("used");
    // In-range styles pass unchanged; a missing style and the out-of-range -1 and 9 all become 6.
    QTest::newRow("left out") << std::optional<int>() << 6;
    QTest::newRow("hidden") << std::optional<int>(0) << 0;
    QTest::newRow("maximised") << std::optional<int>(3) << 3;
    QTest::newRow("highest") << std::optional<int>(6) << 6;
    QTest::newRow("below range") << std::optional<int>(-1) << 6;
    QTest::newRow("above range") << std::optional<int>(9) << 6;
}

void TestRunAndWait::WindowStyle()
{
    QFETCH(std::optional<int>, given);
    QFETCH(int, used);
    QCOMPARE(NormalisedWindowStyle(given), used);
}

// QTEST_GUILESS_MAIN gives a core application without widgets; its event loop still delivers the
// single-shot cancel.
QTEST_GUILESS_MAIN(TestRunAndWait)
#include "tst_runandwait.moc"
