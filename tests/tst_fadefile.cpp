/*
 * Runs real fades through RunFadeCommand and checks both the successful path and each failure
 * path. A 3-second mono MP3 is made once in initTestCase and reused. FadesRealMp3 fades it with
 * SoX and measures the result's format and levels, while FailedRunLeavesNoOutput sets up broken
 * inputs, outputs or commands and requires a failed outcome, the expected reason, and no file at
 * the output path. The last test checks that a tool's error message naming a file with a line
 * break is kept whole in the reason.
 */
#include "fade/sox/fadecommand.h"
#include "fade/sox/fadefile.h"
#include "tools/toolset.h"
#include "support/recordingprogressbar.h"
#include "support/testmedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>

class TestFadeFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void FadesRealMp3();
    void FailedRunLeavesNoOutput_data();
    void FailedRunLeavesNoOutput();
    void ReasonQuotesANameWithALineBreakWhole();

private:
    // Lives as long as the test object, so m_song stays available to every test.
    QTemporaryDir m_dir;
    ToolSet m_tools;
    QString m_song;
};

void TestFadeFile::initTestCase()
{
    // An empty string leaves ToolSet::Resolve to find the tools itself; MissingMessage is
    // non-empty when any is missing.
    m_tools = ToolSet::Resolve(QString());
    QVERIFY2(m_tools.MissingMessage().isEmpty(), qPrintable(m_tools.MissingMessage()));
    // Mono 44.1 kHz, so the stereo 48 kHz result shows the output options took effect.
    m_song = m_dir.filePath(QStringLiteral("My Song.mp3"));
    // 3.0 seconds at 128 kbps.
    QVERIFY(TestMedia::MakeCbrMp3(m_song, 3.0, 128, 44100, 1));
}

void TestFadeFile::FadesRealMp3()
{
    // The output goes into a subfolder, which is created first.
    const QString output = m_dir.filePath(QStringLiteral("out/My Song.mp3"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("out"))));
    // A 1-second fade, so it covers the last second, from 2.0 s to 3.0 s.
    const ToolCommand command = BuildFadeCommand(m_tools.sox, m_song, QStringLiteral("128"), output,
                                                 FadeStyle::Triangular, FadeLength{1});
    RecordingProgressBar bar;
    RunRequest request;
    request.progressBar = &bar;
    request.caption = QStringLiteral("Processing: My Song.mp3");
    request.value = 100;
    request.count = 1;
    const FadeJob job{m_song, output, QStringLiteral("128"), FadeStyle::Triangular, FadeLength{1}};
    const FadeOutcome outcome = RunFadeCommand(command, job, request);
    QVERIFY2(outcome.ok, qPrintable(outcome.reason));

    const TestMedia::AudioInfo info = TestMedia::Probe(output);
    // 48000 Hz, stereo and 128 kbps come from the command's output options, unlike the mono 44.1
    // kHz source.
    QCOMPARE(info.rate, 48000);
    QCOMPARE(info.channels, 2);
    QCOMPARE(info.kbps, 128);
    // The length may differ from the source's by less than a tenth of a second.
    QVERIFY2(std::abs(info.seconds - 3.0) < 0.1, qPrintable(QString::number(info.seconds)));

    // Nothing is cut off, the fade reaches silence at the end, and the part
    // before the fade keeps the source's level.
    const double sourceLevel = TestMedia::RmsLevel(m_song, 0.5, 1.0);
    const double keptLevel = TestMedia::RmsLevel(output, 0.5, 1.0);
    const double endLevel = TestMedia::RmsLevel(output, info.seconds - 0.1, 0.1);
    // 2.4 s to 2.6 s brackets the middle of the fade, where the triangular curve is at half gain,
    // so the RMS must lie between a quarter and three quarters of the source's.
    const double fadeMiddle = TestMedia::RmsLevel(output, 2.4, 0.2);
    QVERIFY2(sourceLevel > 0.2, qPrintable(QString::number(sourceLevel)));
    QVERIFY2(std::abs(keptLevel - sourceLevel) < 0.1 * sourceLevel, qPrintable(QString::number(keptLevel)));
    QVERIFY2(fadeMiddle < 0.75 * sourceLevel && fadeMiddle > 0.25 * sourceLevel,
             qPrintable(QString::number(fadeMiddle)));
    // The last tenth of a second must be below 5% of the source's level.
    QVERIFY2(endLevel < 0.05 * sourceLevel, qPrintable(QString::number(endLevel)));
    // The bar must show the caption given in the request.
    QCOMPARE(bar.Caption(), QStringLiteral("Processing: My Song.mp3"));
}

void TestFadeFile::FailedRunLeavesNoOutput_data()
{
    // kind chooses the setup below; reasonStart is how the failure reason must begin.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reasonStart");
    QTest::newRow("input is not audio") << "not audio" << "SoX failed: ";
    QTest::newRow("output folder missing") << "folder missing" << "SoX failed: ";
    QTest::newRow("output folder is a file") << "folder is a file" << "SoX failed: ";
    QTest::newRow("no bitrate") << "no bitrate" << "no bitrate found (not an MP3 file?)";
    QTest::newRow("source removed meanwhile") << "source missing" << "source file is missing";
    // A tool that writes part of its output and then fails must not leave it behind.
    QTest::newRow("partial output, then failure") << "partial" << "SoX failed with exit code 3";
    QTest::newRow("exit 0 without output") << "nothing written" << "no output was written";
    QTest::newRow("cancelled mid-run") << "cancelled" << "cancelled";
    // SoX exits 0 after a failed write (a full disk) and only says so.
    QTest::newRow("disk full") << "disk full" << "SoX failed: FAIL";
}

void TestFadeFile::FailedRunLeavesNoOutput()
{
    QFETCH(QString, kind);
    QFETCH(QString, reasonStart);
    QTemporaryDir dir;
    QString source = m_song;
    QString output = dir.filePath(QStringLiteral("Song.mp3"));
    QString bitrate = QStringLiteral("128");
    // Only the cancelled row's timer uses the canceller.
    Canceller canceller;
    RunRequest request;
    request.canceller = &canceller;

    if (kind == QLatin1String("not audio")) {
        source = dir.filePath(QStringLiteral("list.mp3"));
        // A file with an .mp3 name that holds no audio.
        QVERIFY(TestMedia::MakeNonAudioFile(source));
    } else if (kind == QLatin1String("folder missing")) {
        output = dir.filePath(QStringLiteral("no/such/folder/Song.mp3"));
    } else if (kind == QLatin1String("folder is a file")) {
        // A plain file named "plain", so that the output's folder is a file.
        QVERIFY(TestMedia::MakeNonAudioFile(dir.filePath(QStringLiteral("plain"))));
        output = dir.filePath(QStringLiteral("plain/Song.mp3"));
    } else if (kind == QLatin1String("no bitrate")) {
        bitrate.clear();
    } else if (kind == QLatin1String("source missing")) {
        // A path in the temporary folder that is never created.
        source = dir.filePath(QStringLiteral("gone.mp3"));
    } else if (kind == QLatin1String("disk full")) {
        // The output path becomes a symbolic link to /dev/full, where every write fails as on a
        // full disk; QFile::exists follows the link, so the final check passes only if the run
        // removes the link itself.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), output));
    }

    // Built from the possibly changed source, bitrate and output; the last three rows then replace
    // the command while the job keeps the real paths.
    ToolCommand command = BuildFadeCommand(m_tools.sox, source, bitrate, output,
                                           FadeStyle::Logarithmic, FadeLength{1});
    // The stand-in tool ignores the source it is shown first and does as told.
    const QStringList writeOutput = {m_song, QStringLiteral("--write"), output};
    if (kind == QLatin1String("partial"))
        command = {QStringLiteral(FAKETOOL_PATH), writeOutput + QStringList{"--exit", "3"}, {}};
    else if (kind == QLatin1String("nothing written"))
        command = {QStringLiteral(FAKETOOL_PATH), {m_song}, {}};
    else if (kind == QLatin1String("cancelled")) {
        // Writes, then sleeps 30 seconds; the timer cancels after 200 ms, so the run must stop the
        // tool and remove what it wrote.
        command = {QStringLiteral(FAKETOOL_PATH), writeOutput + QStringList{"--sleep", "30000"}, {}};
        // The queued Cancel is delivered only while the event loop runs during RunFadeCommand.
        QTimer::singleShot(200, &canceller, &Canceller::Cancel);
    }

    const FadeJob job{source, output, bitrate, FadeStyle::Logarithmic, FadeLength{1}};
    const FadeOutcome outcome = RunFadeCommand(command, job, request);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.reason.startsWith(reasonStart), qPrintable(outcome.reason));
    QVERIFY2(!QFile::exists(output), "a failed run left its output behind");
    // The source must survive every failure; only the row that never created it is excused.
    QVERIFY(QFile::exists(source) || kind == QLatin1String("source missing"));
}

void TestFadeFile::ReasonQuotesANameWithALineBreakWhole()
{
    // A stand-in SoX that fails as SoX does, naming its input.
    QTemporaryDir dir;
    // The source's name holds a newline; its content is the test song.
    const QString source = dir.filePath(QStringLiteral("two\nlines.mp3"));
    QVERIFY(QFile::copy(m_song, source));
    const QString sox = dir.filePath(QStringLiteral("sox"));
    QFile script(sox);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes to stderr a SoX-style message with its first argument between a backquote
    // and a quote, then exits with code 2.
    script.write("#!/bin/sh\necho \"sox FAIL formats: can't open input file \\`$1': bad\" >&2\nexit 2\n");
    script.close();
    // Owner read, write and execute, so the script can be run.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString output = dir.filePath(QStringLiteral("out.mp3"));
    const FadeJob job{source, output, QStringLiteral("128"), FadeStyle::Logarithmic, FadeLength{1}};
    // The command passes only the source, which becomes the script's $1.
    const FadeOutcome outcome = RunFadeCommand({sox, {source}, {}}, job, RunRequest());
    QVERIFY(!outcome.ok);
    // The reason is "SoX failed: " followed by the whole message, the newline in the name
    // included, so the message is not cut at the name's line break.
    QCOMPARE(outcome.reason, QStringLiteral("SoX failed: sox FAIL formats: can't open input file `")
                                 + source + QStringLiteral("': bad"));
}

QTEST_GUILESS_MAIN(TestFadeFile)
#include "tst_fadefile.moc"
