#include "core/pathhelpers.h"
#include "fade/soxengine.h"
#include "fade/toolset.h"
#include "support/testmedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <signal.h>

namespace {

const QString Program = QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/brindlemark-cli");

struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

CliResult RunCli(const QStringList &arguments, const QString &pathFirst = QString())
{
    CliResult result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!pathFirst.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           pathFirst + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        process.setProcessEnvironment(environment);
    }
    process.start(Program, arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList Lines(const QString &text, const QString &prefix)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

QByteArray Digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Hidden files too: a working file left behind must show.
QStringList FileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool WriteScript(const QString &path, const QString &text)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write(text.toUtf8()) < 0)
        return false;
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

// The first character that a terminal would act on rather than show; -1 if none.
int ControlAt(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c < 0x20 && c != u'\n') || (c >= 0x7f && c <= 0x9f))
            return i;
    }
    return -1;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void UsageErrors_data();
    void UsageErrors();
    void FadesFolderAndNamesTheFailure();
    void ParallelJobsMatchOneJob();
    void SameOutputIsNeverEncodedTwiceAtOnce();
    void NeverOverwritesAListedSource();
    void DryRunPrintsCommandsAndWritesNothing_data();
    void DryRunPrintsCommandsAndWritesNothing();
    void ControlCharactersInNamesAreEscaped_data();
    void ControlCharactersInNamesAreEscaped();
    void OverwrittenOutputIsReported_data();
    void OverwrittenOutputIsReported();
    void InterruptRemovesPartialOutputs();

private:
    ToolSet m_tools;
};

void TestCli::initTestCase()
{
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
    // The program finds its tools the same way; the dry run must name this one.
    const ToolSet tools = ToolSet::Resolve(QStringLiteral(BRINDLEMARK_RUNTIME_DIR));
    QVERIFY2(tools.MissingMessage().isEmpty(), qPrintable(tools.MissingMessage()));
    m_tools = tools;
}

void TestCli::UsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no save option") << QStringList{QStringLiteral("a.mp3")}
                                    << QStringLiteral("--out DIR or --beside");
    QTest::newRow("both save options")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--out"), QStringLiteral("/"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("exclude each other");
    QTest::newRow("output folder missing")
        << QStringList{QStringLiteral("--out"), QStringLiteral("/no/such/folder"), QStringLiteral("a.mp3")}
        << QStringLiteral("folder does not exist");
    QTest::newRow("length not numeric")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("abc"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("must be numeric");
    // Rounds to 0, which the window refuses too.
    QTest::newRow("length rounds to zero")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("0.4"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("must be greater than zero");
    // A script's length means the same on every machine: "2,5" is never 25 or 2.5.
    QTest::newRow("length with a decimal comma")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("2,5"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--length 2,5: must be numeric");
    QTest::newRow("length with a comma that is no group of three")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("1,5"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--length 1,5: must be numeric");
    QTest::newRow("length too large")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("40000"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("must be 32767 or less");
    QTest::newRow("unknown style")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--style"), QStringLiteral("square"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("unknown fade style");
    QTest::newRow("negative jobs")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--jobs"), QStringLiteral("-1"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--jobs -1");
    QTest::newRow("no paths") << QStringList{QStringLiteral("--beside")}
                              << QStringLiteral("no files or folders given");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--fast"), QStringLiteral("a.mp3")}
        << QStringLiteral("Unknown option 'fast'");
}

void TestCli::UsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliResult result = RunCli(arguments);
    QCOMPARE(result.exitCode, 2);
    const QStringList lines = result.err.split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(QStringLiteral("brindlemark-cli: ")), qPrintable(result.err));
    QVERIFY2(lines.first().contains(message), qPrintable(result.err));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("Usage: brindlemark-cli")), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

void TestCli::FadesFolderAndNamesTheFailure()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/deeper")));
    QVERIFY(QDir().mkpath(out));
    // Mono and low rates, so stereo 48 kHz shows the output options took effect.
    struct Source { QString name; double seconds; int kbps; int rate; int channels; };
    const QList<Source> songs = {
        {QStringLiteral("First Song.mp3"), 3.0, 128, 44100, 1},
        {QStringLiteral("second.mp3"), 2.5, 64, 22050, 2},
        {QStringLiteral("deeper/third.mp3"), 3.0, 96, 32000, 1},
    };
    QHash<QString, QByteArray> before;
    for (const Source &song : songs) {
        const QString path = src + QLatin1Char('/') + song.name;
        QVERIFY(TestMedia::MakeCbrMp3(path, song.seconds, song.kbps, song.rate, song.channels,
                                      TestMedia::Signal::Noise));
        before.insert(path, Digest(path));
    }
    const QString notes = src + QStringLiteral("/notes.mp3");
    QVERIFY(TestMedia::MakeNonAudioFile(notes));

    const CliResult result = RunCli({QStringLiteral("--out"), out, QStringLiteral("--length"),
                                     QStringLiteral("1"), QStringLiteral("--style"),
                                     QStringLiteral("triangular"), src});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(Lines(result.err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + notes
                         + QStringLiteral(": no audio found (not an MP3 file?)")});
    QVERIFY2(result.err.contains(QStringLiteral("Done. 3 of 4 files faded, 1 failed")), qPrintable(result.err));

    QCOMPARE(FileNames(out), (QStringList{QStringLiteral("First Song.mp3"),
                                          QStringLiteral("second.mp3"), QStringLiteral("third.mp3")}));
    for (const Source &song : songs) {
        const QString output = out + QLatin1Char('/') + QFileInfo(song.name).fileName();
        const TestMedia::AudioInfo info = TestMedia::Probe(output);
        QCOMPARE(info.rate, 48000);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.kbps, song.kbps);
        QVERIFY2(std::abs(info.seconds - song.seconds) < 0.15, qPrintable(QString::number(info.seconds)));
        // The last tenth of a second of a one-second fade is near silence.
        const double body = TestMedia::RmsLevel(output, 0.2, 0.8);
        const double end = TestMedia::RmsLevel(output, info.seconds - 0.1, 0.1);
        QVERIFY2(body > 0.05 && end < body * 0.2,
                 qPrintable(QStringLiteral("%1: body %2, end %3").arg(song.name).arg(body).arg(end)));
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(Digest(it.key()), it.value());
}

void TestCli::ParallelJobsMatchOneJob()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/a")));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/b")));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/one.mp3"), 2.0, 128, 44100, 2,
                                  TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/two.mp3"), 1.5, 96));
    QVERIFY(TestMedia::MakeNonAudioFile(src + QStringLiteral("/broken.mp3")));
    // Two sources with one output name: the later one in list order (b, one level
    // down) must win even when both could run at once.
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/a/same.mp3"), 4.0, 128));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/b/same.mp3"), 1.0, 64));

    QMap<QString, CliResult> runs;
    for (const QString &jobs : {QStringLiteral("1"), QStringLiteral("2")}) {
        const QString out = dir.filePath(QStringLiteral("out") + jobs);
        QVERIFY(QDir().mkpath(out));
        runs.insert(jobs, RunCli({QStringLiteral("--out"), out, QStringLiteral("--length"),
                                  QStringLiteral("0.6"), QStringLiteral("--jobs"), jobs, src}));
        QCOMPARE(runs.value(jobs).exitCode, 1);
    }
    QCOMPARE(Lines(runs.value(QStringLiteral("2")).err, QStringLiteral("Failed: ")),
             Lines(runs.value(QStringLiteral("1")).err, QStringLiteral("Failed: ")));

    const QString out1 = dir.filePath(QStringLiteral("out1"));
    const QString out2 = dir.filePath(QStringLiteral("out2"));
    QCOMPARE(FileNames(out1), (QStringList{QStringLiteral("one.mp3"), QStringLiteral("same.mp3"),
                                           QStringLiteral("two.mp3")}));
    QCOMPARE(FileNames(out2), FileNames(out1));
    for (const QString &name : FileNames(out1))
        QCOMPARE(QFileInfo(out2 + QLatin1Char('/') + name).size(),
                 QFileInfo(out1 + QLatin1Char('/') + name).size());
    const TestMedia::AudioInfo same = TestMedia::Probe(out2 + QStringLiteral("/same.mp3"));
    QCOMPARE(same.kbps, 64);
    QVERIFY2(std::abs(same.seconds - 1.0) < 0.15, qPrintable(QString::number(same.seconds)));
}

void TestCli::SameOutputIsNeverEncodedTwiceAtOnce()
{
    // A stand-in sox found on PATH (nothing lies beside the program) notes when
    // each fade starts and ends and holds it open a moment, then runs the real one.
    QTemporaryDir dir;
    const QString tools = dir.filePath(QStringLiteral("tools"));
    const QString log = dir.filePath(QStringLiteral("fades.log"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(!QFileInfo::exists(QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/sox")));
    QVERIFY(WriteScript(tools + QStringLiteral("/sox"),
                        QStringLiteral("#!/bin/sh\n"
                                "case \" $* \" in\n"
                                "*\" fade \"*)\n"
                                "  echo start >> '%1'\n"
                                "  sleep 0.5\n"
                                "  '%2' \"$@\"; status=$?\n"
                                "  echo end >> '%1'\n"
                                "  exit $status ;;\n"
                                "esac\n"
                                "exec '%2' \"$@\"\n")
                            .arg(log, m_tools.sox)));

    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("b"))));
    const QString earlier = dir.filePath(QStringLiteral("a/same.mp3"));
    const QString later = dir.filePath(QStringLiteral("b/same.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(earlier, 1.0, 128));
    QVERIFY(TestMedia::MakeCbrMp3(later, 1.5, 64));

    const CliResult result = RunCli({QStringLiteral("--out"), out, QStringLiteral("--length"),
                                     QStringLiteral("1"), QStringLiteral("--jobs"),
                                     QStringLiteral("2"), earlier, later},
                                    tools);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("start\nend\nstart\nend\n"));
    QCOMPARE(TestMedia::Probe(out + QStringLiteral("/same.mp3")).kbps, 64);
}

void TestCli::NeverOverwritesAListedSource()
{
    // Saving into a folder that holds a listed file of the same name would
    // delete that file before it is read.
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/song.mp3"));
    const QString resident = dir.filePath(QStringLiteral("out/song.mp3"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QVERIFY(TestMedia::MakeCbrMp3(elsewhere, 1.5, 128));
    QVERIFY(TestMedia::MakeCbrMp3(resident, 1.5, 96));
    const QByteArray residentDigest = Digest(resident);

    const CliResult result = RunCli({QStringLiteral("--out"), dir.filePath(QStringLiteral("out")),
                                     QStringLiteral("--length"), QStringLiteral("1"),
                                     QStringLiteral("--jobs"), QStringLiteral("2"), elsewhere, resident});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(Lines(result.err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + elsewhere + QStringLiteral(": its output ")
                         + resident + QStringLiteral(" would replace another file of the list")});
    QCOMPARE(Digest(resident), residentDigest);
    QCOMPARE(TestMedia::Probe(dir.filePath(QStringLiteral("out/song_Faded.mp3"))).kbps, 96);
}

void TestCli::DryRunPrintsCommandsAndWritesNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outputName"); // relative to the temporary folder
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("fadeLength");

    QTest::newRow("into a folder, half sine, fractional length")
        << QStringList{QStringLiteral("--out"), QStringLiteral("out/"), QStringLiteral("--style"),
                       QStringLiteral("half-sine"), QStringLiteral("--length"), QStringLiteral("2.5")}
        << QStringLiteral("out/Live Set.Final.MP3") << QStringLiteral("h") << QStringLiteral("2.5");
    QTest::newRow("beside, defaults, only the chosen extension")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--ext"), QStringLiteral("mp3")}
        << QStringLiteral("src/Live Set.Final_Faded.mp3") << QStringLiteral("q") << QStringLiteral("10");
    QTest::newRow("extension given with its dot")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--ext"), QStringLiteral(".mp3")}
        << QStringLiteral("src/Live Set.Final_Faded.mp3") << QStringLiteral("q") << QStringLiteral("10");
    // Groups of three are C-locale numbers; SoX gets the plain digits.
    QTest::newRow("length with thousands group")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("1,000")}
        << QStringLiteral("src/Live Set.Final_Faded.mp3") << QStringLiteral("q") << QStringLiteral("1000");
}

void TestCli::DryRunPrintsCommandsAndWritesNothing()
{
    QFETCH(QStringList, options);
    QFETCH(QString, outputName);
    QFETCH(QString, letter);
    QFETCH(QString, fadeLength);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    const QString source = dir.filePath(QStringLiteral("src/Live Set.Final.MP3"));
    QVERIFY(TestMedia::MakeCbrMp3(source, 1.0, 112));
    // A folder walk with --ext mp3 leaves this out; with every file it would fail.
    QVERIFY(TestMedia::MakeNonAudioFile(dir.filePath(QStringLiteral("src/cover.txt"))));
    const QStringList sourceFolder = FileNames(dir.filePath(QStringLiteral("src")));

    // Relative paths are taken from the working folder.
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(Program, options + QStringList{QStringLiteral("--dry-run"),
                                                 options.contains(QStringLiteral("--ext"))
                                                     ? QStringLiteral("src")
                                                     : QStringLiteral("src/Live Set.Final.MP3")});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(err));

    // The command is whatever the core prepares for this job (its text has tests
    // of its own); the probe's bitrate, the style and the length must reach it.
    const QString output = dir.filePath(outputName);
    const QString command = PrepareFadeCommand(
        m_tools, FadeJob{AbsoluteForTool(source), AbsoluteForTool(output), QStringLiteral("112"), letter, SoxNumber(fadeLength)}).commandLine;
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             output + QStringLiteral("\n  ") + command + QLatin1Char('\n'));
    QCOMPARE(FileNames(dir.filePath(QStringLiteral("out"))), QStringList());
    QCOMPARE(FileNames(dir.filePath(QStringLiteral("src"))), sourceFolder);
}

void TestCli::ControlCharactersInNamesAreEscaped_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("fading") << false;
    // Scripts read the dry run's standard output line by line.
    QTest::newRow("dry run") << true;
}

void TestCli::ControlCharactersInNamesAreEscaped()
{
    QFETCH(bool, dryRun);

    // Escape sequences, a line break and U+009B (a one-character CSI to some
    // terminals) in names, beside a letter that must stay as it is.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString songName = QStringLiteral("Intro \x1b[31mred\x1b[0m\nline two é") + QChar(0x9b)
        + QStringLiteral(".mp3");
    const QString shownSong = QStringLiteral("Intro \\e[31mred\\e[0m\\nline two é\\x9b.mp3");
    const QString song = dir.filePath(songName);
    const QString notes = dir.filePath(QStringLiteral("notes\r\t\x7f.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 1.5, 96));
    QVERIFY(TestMedia::MakeNonAudioFile(notes));

    QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"), QStringLiteral("1"),
                          song, notes};
    if (dryRun)
        arguments.prepend(QStringLiteral("--dry-run"));
    const CliResult result = RunCli(arguments);
    QCOMPARE(result.exitCode, 1);

    const int errControl = ControlAt(result.err);
    QVERIFY2(errControl < 0, qPrintable(result.err.mid(errControl, 20)));
    const int outControl = ControlAt(result.out);
    QVERIFY2(outControl < 0, qPrintable(result.out.mid(outControl, 20)));
    QCOMPARE(Lines(result.err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + dir.path()
                         + QStringLiteral("/notes\\r\\t\\x7f.mp3: no audio found (not an MP3 file?)")});
    QVERIFY2(result.err.contains(QStringLiteral("] Processing: ") + shownSong + QStringLiteral(" (")),
             qPrintable(result.err));

    if (dryRun) {
        const QStringList lines = result.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), out + QLatin1Char('/') + shownSong);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("  "))
                     && lines.at(1).contains(dir.path() + QLatin1Char('/') + shownSong),
                 qPrintable(lines.at(1)));
        QCOMPARE(FileNames(out), QStringList());
    } else {
        QVERIFY(result.out.isEmpty());
        // Only the display is escaped: the output carries the source's real name.
        QCOMPARE(FileNames(out), QStringList{songName});
        QCOMPARE(TestMedia::Probe(out + QLatin1Char('/') + songName).kbps, 96);
    }
}

void TestCli::OverwrittenOutputIsReported_data()
{
    // Sources are MP3s of 64, 96, 128 kbps in list order, except in "notaudio/";
    // the stand-in sox fails every fade of a source in "soxfails/". In the
    // texts %1 is the temporary folder.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("keptKbps"); // of out/same.mp3 afterwards; 0: none there

    // As in the window the later one wins; nothing failed, so the status stays 0.
    QTest::newRow("the later replaces the earlier")
        << QStringList{QStringLiteral("a/same.mp3"), QStringLiteral("b/same.mp3")} << false << 0
        << QStringList{QStringLiteral("Warning: %1/a/same.mp3: its output %1/out/same.mp3 was "
                                      "replaced by that of %1/b/same.mp3")}
        << QStringLiteral("Done. 1 of 2 files faded, 1 overwritten by a later file, in ") << 96;
    // The one in between never reached its output: the first is the one replaced.
    QTest::newRow("a failure in between touches nothing")
        << QStringList{QStringLiteral("a/same.mp3"), QStringLiteral("notaudio/same.mp3"),
                       QStringLiteral("c/same.mp3")}
        << false << 1
        << QStringList{QStringLiteral("Warning: %1/a/same.mp3: its output %1/out/same.mp3 was "
                                      "replaced by that of %1/c/same.mp3")}
        << QStringLiteral("Done. 1 of 3 files faded, 1 overwritten by a later file, 1 failed, in ")
        << 128;
    // The later file writes a working copy and fails: the earlier one's output stays.
    QTest::newRow("a later failure leaves the earlier output")
        << QStringList{QStringLiteral("a/same.mp3"), QStringLiteral("soxfails/same.mp3")} << false << 1
        << QStringList()
        << QStringLiteral("Done. 1 of 2 files faded, 1 failed, in ")
        << 64;
    QTest::newRow("dry run")
        << QStringList{QStringLiteral("a/same.mp3"), QStringLiteral("b/same.mp3")} << true << 0
        << QStringList{QStringLiteral("Warning: %1/a/same.mp3: its output %1/out/same.mp3 would be "
                                      "replaced by that of %1/b/same.mp3")}
        << QStringLiteral("Dry run: 1 of 2 files would be faded, 1 would be overwritten by a later "
                          "file; nothing was written.")
        << 0;
}

void TestCli::OverwrittenOutputIsReported()
{
    QFETCH(QStringList, sources);
    QFETCH(bool, dryRun);
    QFETCH(int, exitCode);
    QFETCH(QStringList, warnings);
    QFETCH(QString, summary);
    QFETCH(int, keptKbps);

    QTemporaryDir dir;
    const QString tools = dir.filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(!QFileInfo::exists(QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/sox")));
    QVERIFY(WriteScript(tools + QStringLiteral("/sox"),
                        QStringLiteral("#!/bin/sh\n"
                                       "case \" $* \" in\n"
                                       "*/soxfails/*\" fade \"*)\n"
                                       "  echo 'sox FAIL sox: stand-in failure' >&2\n"
                                       "  exit 2 ;;\n"
                                       "esac\n"
                                       "exec '%1' \"$@\"\n")
                            .arg(m_tools.sox)));

    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const int rates[] = {64, 96, 128};
    QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"),
                          QStringLiteral("1"), QStringLiteral("--jobs"), QStringLiteral("2")};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");
    for (int i = 0; i < sources.size(); ++i) {
        const QString path = dir.filePath(sources.at(i));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (sources.at(i).startsWith(QStringLiteral("notaudio/")))
            QVERIFY(TestMedia::MakeNonAudioFile(path));
        else
            QVERIFY(TestMedia::MakeCbrMp3(path, 1.5, rates[i]));
        arguments << path;
    }

    const CliResult result = RunCli(arguments, tools);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
    for (QString &warning : warnings)
        warning = warning.arg(dir.path());
    QCOMPARE(Lines(result.err, QStringLiteral("Warning: ")), warnings);
    QVERIFY2(result.err.contains(summary), qPrintable(result.err));
    if (keptKbps == 0)
        QCOMPARE(FileNames(out), QStringList());
    else
        QCOMPARE(TestMedia::Probe(out + QStringLiteral("/same.mp3")).kbps, keptKbps);
}

void TestCli::InterruptRemovesPartialOutputs()
{
    // Long files at a low rate: SoX is busy for seconds, so the signal lands mid-encode.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString first = dir.filePath(QStringLiteral("first.mp3"));
    const QString second = dir.filePath(QStringLiteral("second.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(first, 900.0, 32, 8000, 1, TestMedia::Signal::Noise));
    QVERIFY(QFile::copy(first, second));

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Program, {QStringLiteral("--out"), out, QStringLiteral("--jobs"), QStringLiteral("2"),
                            first, second});
    QVERIFY(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (FileNames(out).isEmpty() && process.state() == QProcess::Running && clock.elapsed() < 60000)
        QTest::qWait(20);
    QVERIFY2(!FileNames(out).isEmpty(), "SoX never started writing");
    // Only working files while the encodes run: nothing under an output's name yet.
    for (const QString &name : FileNames(out))
        QVERIFY2(name.startsWith(QLatin1String(".brindlemark-")), qPrintable(name));
    QCOMPARE(process.state(), QProcess::Running);

    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(FileNames(out), QStringList());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(Lines(err, QStringLiteral("Failed: ")).isEmpty(), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Stopped")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
