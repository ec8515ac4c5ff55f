// The window and brindlemark-cli share one per-file operation and one batch;
// run on the same files with the same options they must leave the same audio
// and name the same failures with the same words.
#include "form1.h"
#include "support/testfiles.h"
#include "support/testmedia.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

namespace {

const QString Program = TestFiles::CliProgram();

// "name: reason" for each line of the CLI's standard error that starts with prefix.
QStringList CliLines(const QString &err, const QString &prefix)
{
    QStringList lines;
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            lines << line.mid(prefix.size());
    }
    return lines;
}

// "name: reason" for each line of one section of the window's closing message
// ("N files failed:" or "Warnings:"); sections are parted by an empty line.
QStringList WindowLines(const QString &message, bool warnings)
{
    QStringList lines;
    for (const QString &section : message.split(QStringLiteral("\r\n\r\n"))) {
        QStringList sectionLines = section.split(QStringLiteral("\r\n"));
        const QString head = sectionLines.takeFirst();
        const bool isWarnings = head == QLatin1String("Warnings:");
        const bool isFailures = head.endsWith(QLatin1String(" failed:"));
        if (warnings ? isWarnings : isFailures)
            lines << sectionLines;
    }
    return lines;
}

// What a window run left: its closing message (the last box) and its outputs.
struct WindowRun
{
    QString done;
    QString out;
};

} // namespace

class TestFrontends : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void SameFilesSameResults_data();
    void SameFilesSameResults();
};

void TestFrontends::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
    if (TestMedia::ToolPath(QStringLiteral("sox")).isEmpty()
        || TestMedia::ToolPath(QStringLiteral("ffmpeg")).isEmpty())
        QFAIL("sox and ffmpeg are needed");
}

void TestFrontends::SameFilesSameResults_data()
{
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QString>("windowStyle"); // as the window's list shows it
    QTest::addColumn<QString>("cliStyle");    // the CLI's --style
    QTest::addColumn<QString>("length");

    QTest::newRow("re-encode, triangular, 1 s") << false << "Triangular" << "triangular" << "1";
    QTest::newRow("re-encode, logarithmic, 2 s") << false << "Logarithmic" << "logarithmic" << "2";
    // The frame-gain engine writes no new frames: the bytes themselves must agree.
    QTest::newRow("lossless, half sine, 1 s") << true << "Half Sine Wave" << "half-sine" << "1";
}

void TestFrontends::SameFilesSameResults()
{
    QFETCH(bool, lossless);
    QFETCH(QString, windowStyle);
    QFETCH(QString, cliStyle);
    QFETCH(QString, length);

    BatchFixture f;
    const auto src = [&](const QString &name) { return f.Path(QStringLiteral("src/") + name); };
    QVERIFY(QDir().mkpath(src(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(src(QStringLiteral("b"))));
    // Rates, bitrates and channel counts that differ, so no setting can stay unread.
    QVERIFY(TestMedia::MakeCbrMp3(src(QStringLiteral("one.mp3")), 2.5, 128, 44100, 2,
                                  TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(src(QStringLiteral("two.mp3")), 2.0, 64, 22050, 1));
    QVERIFY(TestMedia::MakeCbrMp3(src(QStringLiteral("three.mp3")), 3.0, 96, 32000, 2,
                                  TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeNonAudioFile(src(QStringLiteral("notes.mp3"))));
    {
        QFile empty(src(QStringLiteral("empty.mp3")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(TestMedia::MakeCbrMp3(src(QStringLiteral("gone.mp3")), 1.0, 128));
    // Two sources with one output name: the first keeps it, the later one fails.
    QVERIFY(TestMedia::MakeCbrMp3(src(QStringLiteral("a/same.mp3")), 3.0, 128));
    QVERIFY(TestMedia::MakeCbrMp3(src(QStringLiteral("b/same.mp3")), 1.5, 64, 44100, 2,
                                  TestMedia::Signal::Noise));

    const QStringList sources = {
        src(QStringLiteral("one.mp3")),    src(QStringLiteral("notes.mp3")),
        src(QStringLiteral("a/same.mp3")), src(QStringLiteral("two.mp3")),
        src(QStringLiteral("empty.mp3")),  src(QStringLiteral("gone.mp3")),
        src(QStringLiteral("b/same.mp3")), src(QStringLiteral("three.mp3")),
    };
    f.window->Files().AddMany(sources);
    QVERIFY(QFile::remove(src(QStringLiteral("gone.mp3"))));

    f.window->Option1->setChecked(true);
    f.window->Text2->setText(length);
    const int style = f.window->Combo1->findText(windowStyle);
    QVERIFY2(style >= 0, qPrintable(windowStyle));
    f.window->Combo1->setCurrentIndex(style);
    f.window->Check1->setChecked(lossless);

    const auto runWindow = [&](int jobs) {
        WindowRun run;
        run.out = f.Path(QStringLiteral("window%1").arg(jobs));
        QDir().mkpath(run.out);
        f.window->Text1->setText(run.out + QLatin1Char('/'));
        f.window->Batch().SetJobs(jobs);
        f.dialogs.shown.clear();
        f.Run();
        const QStringList messages = f.dialogs.Messages();
        run.done = messages.isEmpty() ? QString() : messages.last();
        return run;
    };
    const WindowRun one = runWindow(1);
    const WindowRun four = runWindow(4);

    const QString cliOut = f.Path(QStringLiteral("cli"));
    QVERIFY(QDir().mkpath(cliOut));
    QStringList arguments = {QStringLiteral("--out"), cliOut, QStringLiteral("--length"), length,
                             QStringLiteral("--style"), cliStyle};
    if (lossless)
        arguments << QStringLiteral("--lossless");
    const TestFiles::CliResult cli = TestFiles::RunCli(arguments + sources);
    QCOMPARE(cli.exitCode, 1);

    // The failures: the three bad files and the second of one name, in list
    // order, with the same reasons; the CLI's also names its way out.
    QVERIFY2(one.done.startsWith(QStringLiteral("Done.")), qPrintable(one.done));
    const QStringList windowFailures = WindowLines(one.done, false);
    QStringList cliFailures = CliLines(cli.err, QStringLiteral("Failed: "));
    QCOMPARE(windowFailures.size(), 4);
    const QStringList bad = {src(QStringLiteral("notes.mp3")), src(QStringLiteral("empty.mp3")),
                             src(QStringLiteral("gone.mp3")), src(QStringLiteral("b/same.mp3"))};
    for (int i = 0; i < bad.size(); ++i)
        QVERIFY2(windowFailures.at(i).startsWith(bad.at(i) + QStringLiteral(": ")),
                 qPrintable(windowFailures.join(QLatin1Char('\n'))));
    const QString windowOut = one.out + QStringLiteral("/same.mp3");
    QCOMPARE(windowFailures.last(), src(QStringLiteral("b/same.mp3"))
                 + QStringLiteral(": another file of this run is written as ") + windowOut);
    const QString keepTree = QStringLiteral(" (--keep-tree keeps their folders apart)");
    QVERIFY2(cliFailures.last().endsWith(cliOut + QStringLiteral("/same.mp3") + keepTree),
             qPrintable(cliFailures.last()));
    cliFailures.last().replace(cliOut, one.out).chop(keepTree.size());
    QCOMPARE(cliFailures, windowFailures);
    QStringList fourFailures = WindowLines(four.done, false);
    fourFailures.last().replace(four.out, one.out);
    QCOMPARE(fourFailures, windowFailures);
    // Warnings of the fade itself (tags and the like) read alike too.
    QCOMPARE(CliLines(cli.err, QStringLiteral("Warning: ")), WindowLines(one.done, true));

    // The outputs: the same names, and no working file left in any folder.
    const QStringList names = {QStringLiteral("one.mp3"), QStringLiteral("same.mp3"),
                               QStringLiteral("three.mp3"), QStringLiteral("two.mp3")};
    QCOMPARE(TestFiles::FileNames(one.out), names);
    QCOMPARE(TestFiles::FileNames(four.out), names);
    QCOMPARE(TestFiles::FileNames(cliOut), names);
    for (const QString &folder : {one.out, four.out, cliOut}) {
        const TestMedia::AudioInfo same = TestMedia::Probe(folder + QStringLiteral("/same.mp3"));
        QVERIFY2(std::abs(same.seconds - 3.0) < 0.15,
                 qPrintable(folder + QStringLiteral(": ") + QString::number(same.seconds)));
    }

    // The audio: equal bytes settle it; otherwise the decoded samples must be,
    // since an encoder may stamp a file differently from run to run.
    for (const QString &name : names) {
        const QString reference = one.out + QLatin1Char('/') + name;
        const QByteArray referenceBytes = TestFiles::ReadAll(reference);
        QVERIFY(!referenceBytes.isEmpty());
        for (const QString &folder : {four.out, cliOut}) {
            const QString other = folder + QLatin1Char('/') + name;
            if (TestFiles::ReadAll(other) == referenceBytes)
                continue;
            QVERIFY2(!lossless, qPrintable(other + QStringLiteral(": bytes differ from ") + reference));
            const TestMedia::Pcm a = TestMedia::DecodePcm(reference);
            const TestMedia::Pcm b = TestMedia::DecodePcm(other);
            QVERIFY(a.Frames() > 0);
            QCOMPARE(b.rate, a.rate);
            QCOMPARE(b.channels, a.channels);
            QVERIFY2(b.samples == a.samples,
                     qPrintable(other + QStringLiteral(": decoded audio differs from ") + reference));
        }
    }
}

QTEST_MAIN(TestFrontends)
#include "tst_frontends.moc"
