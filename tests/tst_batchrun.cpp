/*
 * Drives the main window through whole batch fades with real sox and ffmpeg on generated MP3
 * files, and checks both what the user sees and what lands on disk. Each test builds a Fixture,
 * fills the file list, sets window controls and calls Run. It then inspects the scripted dialogs'
 * messages, the progress bar's values and captions, entry states, the batch's recorded commands
 * and failures, and the digests of source and output files. Several tests hook CaptionChanged or
 * valueChanged to act mid-run, queuing clicks, removals or drags with a zero-delay single shot so
 * they run after the signal handler returns. A hanging sox script in the program folder lets the
 * stop and close paths be tested while a file is still being encoded.
 */
#include "form1.h"
#include "support/testfiles.h"
#include "support/testmedia.h"
#include "support/windowfixture.h"

#include "captionprogressbar.h"
#include "core/platform.h"
#include "core/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A BatchFixture with one helper for making source songs under src/.
struct Fixture : BatchFixture
{
    // Makes a constant-bitrate noise MP3 at 44.1 kHz mono, by default 2 seconds at 128 kbps, and
    // returns its path even when making it failed. A failure only warns, so the test fails later,
    // where the file is used.
    QString Song(const QString &name, double seconds = 2.0, int kbps = 128)
    {
        const QString path = Path(QStringLiteral("src/") + name);
        if (!TestMedia::MakeCbrMp3(path, seconds, kbps, 44100, 1, TestMedia::Signal::Noise))
            qWarning("could not make %s", qPrintable(path));
        return path;
    }
};

} // namespace

// Each slot is one Qt Test case; each _data slot fills the table that QFETCH reads in the slot of
// the same name.
class TestBatchRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Refusals_data();
    void Refusals();
    void ProgressFollowsTheList();
    void OutputNaming_data();
    void OutputNaming();
    void SourceIsNeverItsOwnOutput_data();
    void SourceIsNeverItsOwnOutput();
    void SecondClickAsksWhetherToStop();
    void SeveralAtOnceNameEveryRunningFile();
    void EntryRemovedDuringRunIsSkipped();
    void NoSaveOptionDeletesNothing();
    void OutputNeverReplacesAnotherListedFile();
    void FadesFourFilesEndToEnd();
    void BadInputFailsAlone_data();
    void BadInputFailsAlone();
    void ClosingMidRunStopsTheToolAndRemovesPartialOutput();
    void FirstStartWithoutDesktop_data();
    void FirstStartWithoutDesktop();
    void EntriesShowTheirState();
    void EscapeOrStopButtonStopsTheRun_data();
    void EscapeOrStopButtonStopsTheRun();
    void ReorderDuringARun_data();
    void ReorderDuringARun();
    void StopQuestionOutlivedByItsRun();
    void LongNamesKeepTheCountInView();
};

namespace {

// A stand-in SoX beside the program: it answers the format question, then
// writes part of its output and hangs, as a slow encode would.
bool InstallHangingSox(const QString &programFolder)
{
    // Writes a shell script named sox into the given folder. It prints a format list naming mp3
    // and wav for --help and exits 1 for any first argument starting with --i. Otherwise it takes
    // the last argument before "fade" as the output path, writes "partial" into it and sleeps for
    // 60 seconds, so a run using it only ends by being stopped.
    QFile script(programFolder + QStringLiteral("/sox"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\n"
                 "if [ \"$1\" = --help ]; then echo 'AUDIO FILE FORMATS: mp3 wav'; exit 0; fi\n"
                 "case \"$1\" in --i*) exit 1;; esac\n"
                 "for a; do [ \"$a\" = fade ] && break; out=\"$a\"; done\n"
                 "printf partial > \"$out\"\n"
                 "exec sleep 60\n");
    script.close();
    // Only the owner may read, write and run the script; false comes back when the file cannot be
    // opened or the permissions cannot be set.
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

void TestBatchRun::initTestCase()
{
    // Test mode sends QStandardPaths locations to test folders instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Without either tool every case would fail for the same reason, so the whole run fails here
    // at once.
    if (TestMedia::ToolPath(QStringLiteral("sox")).isEmpty()
        || TestMedia::ToolPath(QStringLiteral("ffmpeg")).isEmpty())
        QFAIL("sox and ffmpeg are needed");
}

// Each row is a case the run turns away before starting, with the single message it must show. The
// beside column is false in all three rows.
void TestBatchRun::Refusals_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("message");
    // An empty list is refused even though a folder is given.
    QTest::newRow("empty list") << false << "out/" << false << "No files added.";
    QTest::newRow("missing folder") << true << "nowhere/" << false
                                    << "Folder does not exist. Please select another folder.";
    // An empty folder text gets the same message as a folder that does not exist.
    QTest::newRow("empty folder text") << true << "" << false
                                       << "Folder does not exist. Please select another folder.";
}

void TestBatchRun::Refusals()
{
    QFETCH(bool, withFile);
    QFETCH(QString, folder);
    QFETCH(bool, beside);
    QFETCH(QString, message);
    Fixture f;
    if (withFile)
        f.window->Files().Add(f.Path(QStringLiteral("src/a.mp3")));
    // An empty row value leaves Text1 empty instead of naming a path under the fixture.
    f.window->Text1->setText(folder.isEmpty() ? QString() : f.Path(folder));
    if (beside)
        f.window->Option2->setChecked(true);
    // A value set before the click must survive the refusal, which shows the bar is not reset.
    f.window->ProgressBar1->SetValue(3);
    f.Run();
    QCOMPARE(f.dialogs.Messages(), QStringList{message});
    QCOMPARE(f.dialogs.shown[0].title, QStringLiteral("Brindlemark"));
    // A refusal leaves the bar, the window pointer and the batch as they were.
    QCOMPARE(f.window->ProgressBar1->Value(), 3);
    QCOMPARE(f.window->WindowPointer(), Form1::Pointer::Default);
    QVERIFY(!f.window->Batch().IsBusy());
    // A later click is not turned away.
    f.Run();
    // The second refusal shows its own message, so two messages are counted in all.
    QCOMPARE(f.dialogs.Messages().size(), 2);
}

void TestBatchRun::ProgressFollowsTheList()
{
    // One file at a time: the bar reads as it always has.
    Fixture f;
    // With one job the bar moves by a quarter for each of the four files.
    f.window->Batch().SetJobs(1);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        f.window->Files().Add(f.Song(QLatin1String(name), 1.0));
    QList<int> values;
    QStringList captions;
    QList<Form1::Pointer> pointers;
    // Records each bar value together with the pointer shown at that moment.
    connect(f.window->ProgressBar1, &QProgressBar::valueChanged, [&](int v) {
        values << v;
        pointers << f.window->WindowPointer();
    });
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged,
            [&](const QString &c) { captions << c; });
    f.Run();
    // Four files give 25, 50, 75 and 100; the trailing 0 is the reset after the run.
    QCOMPARE(values, QList<int>({25, 50, 75, 100, 0}));
    QVERIFY(pointers.first() == Form1::Pointer::Hourglass);
    // With one job the caption names one file and shows no count, unlike the "Processing n of m:"
    // form that later tests see with two jobs.
    QCOMPARE(captions.first(), QStringLiteral("Processing: a.mp3"));
    QVERIFY(captions.contains(QStringLiteral("Processing: d.mp3")));
    // "Progress Bar" is the caption the bar goes back to once the run has ended.
    QCOMPARE(captions.last(), QStringLiteral("Progress Bar"));
    QCOMPARE(f.dialogs.Messages(), QStringList{"Done."});
    QCOMPARE(f.window->WindowPointer(), Form1::Pointer::Default);
}

// Rows pair the save option, folder text and keep-format box with the output path expected under
// the fixture. Beside the source, or into a folder that is the source's own, the name gains
// _Faded; into another folder the name is kept as it is.
void TestBatchRun::OutputNaming_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("keep"); // "Keep each file's format"
    QTest::addColumn<QString>("output");
    QTest::newRow("beside source") << "Song.mp3" << true << "out/" << false << "src/Song_Faded.mp3";
    // The folder text works with or without a trailing separator.
    QTest::newRow("into folder") << "Song.mp3" << false << "out" << false << "out/Song.mp3";
    QTest::newRow("into folder with separator") << "Song.mp3" << false << "out/" << false << "out/Song.mp3";
    QTest::newRow("into the source's folder") << "Song.mp3" << false << "src" << false << "src/Song_Faded.mp3";
    // Without a kept format the extension becomes lower-case .mp3, and only the last dot starts
    // the extension, so "Song.Live" stays whole.
    QTest::newRow("upper-case extension beside") << "Song.Live.MP3" << true << "out" << false << "src/Song.Live_Faded.mp3";
    // A kept format keeps the extension as the source spells it.
    QTest::newRow("kept format, beside") << "Song.Live.MP3" << true << "out" << true << "src/Song.Live_Faded.MP3";
    QTest::newRow("kept format, into folder") << "Song.mp3" << false << "out" << true << "out/Song.mp3";
    // Only an Opus source with its format kept stays Opus; the codec check below expects mp3 in
    // every other row.
    QTest::newRow("Opus, kept") << "Take.opus" << false << "out" << true << "out/Take.opus";
}

void TestBatchRun::OutputNaming()
{
    QFETCH(QString, source);
    QFETCH(bool, beside);
    QFETCH(QString, folder);
    QFETCH(bool, keep);
    QFETCH(QString, output);
    Fixture f;
    // Opus sources are made by ffmpeg with libopus at 2 seconds; every other row gets a 1-second
    // MP3 from Song.
    const bool opus = source.endsWith(QLatin1String(".opus"));
    const QString path = opus ? f.Path(QStringLiteral("src/") + source) : f.Song(source, 1.0);
    if (opus)
        QVERIFY(TestMedia::MakeWithFfmpeg(path, 2.0, {QStringLiteral("-c:a"), QStringLiteral("libopus")}));
    // The source's digest after the run must equal this one, so fading never writes to the source.
    const QByteArray before = TestFiles::Digest(path);
    f.window->Files().Add(path);
    f.window->Text1->setText(f.Path(folder));
    (beside ? f.window->Option2 : f.window->Option1)->setChecked(true);
    f.window->Check3->setChecked(keep);
    f.Run();
    QCOMPARE(f.dialogs.Messages(), QStringList{"Done."});
    QVERIFY2(QFileInfo(f.Path(output)).size() > 0, qPrintable(output));
    QCOMPARE(TestFiles::Digest(path), before);
    // ffprobe prints just the first audio stream's codec name, so the output's codec can be
    // compared as plain text.
    const TestMedia::ToolResult probe = TestMedia::RunTool(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                    QStringLiteral("csv=p=0"), f.Path(output)});
    QCOMPARE(QString::fromUtf8(probe.out).trimmed(),
             keep && opus ? QStringLiteral("opus") : QStringLiteral("mp3"));
    // The copy's record says which way it was made, so a later run can tell.
    const QByteArray record = Platform::FileNote(f.Path(output), QStringLiteral("brindlemark.fade"));
    // An empty note skips the check, so only a note that is present must name the keep-format
    // setting.
    if (!record.isEmpty())
        QVERIFY2(record.contains(keep ? "keep-format=on" : "keep-format=off"), record.constData());
}

// Three ways of naming an output folder that reach the source's own folder or file without
// matching the source's path text.
void TestBatchRun::SourceIsNeverItsOwnOutput_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder through a symlink") << "symlink";
    QTest::newRow("folder with dot-dot") << "dotdot";
    QTest::newRow("hard link in the output folder") << "hardlink";
}

void TestBatchRun::SourceIsNeverItsOwnOutput()
{
    QFETCH(QString, how);
    Fixture f;
    const QString source = f.Song(QStringLiteral("Song.mp3"), 1.0);
    const QByteArray before = TestFiles::Digest(source);
    QString folder;
    QString expected;
    if (how == QLatin1String("symlink")) {
        // alias points at src, so a plain name into alias/ would land on src/Song.mp3 itself; the
        // output must take the _Faded name instead.
        QVERIFY(QFile::link(f.Path(QStringLiteral("src")), f.Path(QStringLiteral("alias"))));
        folder = f.Path(QStringLiteral("alias/"));
        expected = f.Path(QStringLiteral("src/Song_Faded.mp3"));
    } else if (how == QLatin1String("dotdot")) {
        // out/../src/ is src once normalised, so it gets the same _Faded name as writing beside
        // the source.
        folder = f.Path(QStringLiteral("out/../src/"));
        expected = f.Path(QStringLiteral("src/Song_Faded.mp3"));
    } else {
        // The hard link makes out/Song.mp3 the same file as the source under another path, so the
        // output must avoid that name and use out/Song_Faded.mp3.
        QCOMPARE(::link(QFile::encodeName(source).constData(),
                        QFile::encodeName(f.Path(QStringLiteral("out/Song.mp3"))).constData()), 0);
        folder = f.Path(QStringLiteral("out/"));
        expected = f.Path(QStringLiteral("out/Song_Faded.mp3"));
    }
    f.window->Files().Add(source);
    f.window->Text1->setText(folder);
    f.Run();
    QCOMPARE(f.dialogs.Messages(), QStringList{"Done."});
    // In all three cases the source keeps its bytes.
    QCOMPARE(TestFiles::Digest(source), before);
    QVERIFY(QFileInfo(expected).size() > 0);
}

void TestBatchRun::SecondClickAsksWhetherToStop()
{
    // The button reads "Stop Fading" during the run; a "No" lets the run go on.
    Fixture f;
    f.window->Batch().SetJobs(1);
    f.window->Files().Add(f.Song(QStringLiteral("a.mp3"), 2.0));
    f.window->Files().Add(f.Song(QStringLiteral("b.mp3"), 2.0));
    bool clicked = false;
    QString buttonText;
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged, [&](const QString &c) {
        // Clicks once, when the second file starts, reading the button text first; the queued
        // click runs after this handler returns.
        if (!clicked && c.startsWith(QLatin1String("Processing: b"))) {
            clicked = true;
            buttonText = f.window->PushButton2->text();
            QTimer::singleShot(0, f.window->PushButton2, &QPushButton::click);
        }
    });
    // The scripted dialogs answer No to the stop question.
    f.dialogs.answers << IReporter::Answer::No;
    f.Run();
    QVERIFY(clicked);
    QCOMPARE(buttonText, QStringLiteral("Stop Fading"));
    // The question comes first and the run still ends with "Done.".
    QCOMPARE(f.dialogs.Messages(), QStringList({"Stop fading?", "Done."}));
    // Both files still ran, as the two recorded commands show.
    QCOMPARE(f.window->Batch().LastCommands().size(), 2);
    QCOMPARE(f.window->PushButton2->text(), QStringLiteral("Start Fading"));
    // After "Done." the next click runs again.
    f.Run();
    QCOMPARE(f.dialogs.Messages(), QStringList({"Stop fading?", "Done.", "Done."}));
}

void TestBatchRun::EntryRemovedDuringRunIsSkipped()
{
    // Two files run at once, so the third is still waiting when it is removed.
    Fixture f;
    f.window->Batch().SetJobs(2);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        f.window->Files().Add(f.Song(QLatin1String(name), 1.0));
    bool removed = false;
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged, [&](const QString &c) {
        // With two jobs, a and b are running when the first caption appears and c is still
        // waiting. Entries count from 1, so Remove(3) takes out c.
        if (!removed && c == QLatin1String("Processing 1 of 4: a.mp3")) {
            removed = true;
            QTimer::singleShot(0, [&] { f.window->Files().Remove(3); });
        }
    });
    f.Run();
    QVERIFY(removed);
    QCOMPARE(f.dialogs.Messages(), QStringList{"Done."});
    QVERIFY(QFile::exists(f.Path(QStringLiteral("out/a.mp3"))));
    QVERIFY(QFile::exists(f.Path(QStringLiteral("out/b.mp3"))));
    // The removed entry has no output, while the files on both sides of it still ran.
    QVERIFY(!QFile::exists(f.Path(QStringLiteral("out/c.mp3"))));
    QVERIFY(QFile::exists(f.Path(QStringLiteral("out/d.mp3"))));
}

void TestBatchRun::NoSaveOptionDeletesNothing()
{
    Fixture f;
    const QString source = f.Song(QStringLiteral("a.mp3"), 1.0);
    // A copy of the source already sits at out/a.mp3; its digest is compared at the end to show
    // the run left it alone.
    QFile::copy(source, f.Path(QStringLiteral("out/a.mp3")));
    // As a window restored with both options stored "False" shows it.
    f.window->Option1->setAutoExclusive(false);
    // Unchecking the checked radio button only takes effect with auto-exclusivity off, and it
    // leaves both options unchecked.
    f.window->Option1->setChecked(false);
    QVERIFY(!f.window->Option1->isChecked() && !f.window->Option2->isChecked());
    f.window->Files().Add(source);
    f.Run();
    QCOMPARE(f.dialogs.Messages().size(), 1);
    // The run is not refused: it ends with "Done." and reports the one file as failed for having
    // no save option.
    QVERIFY(f.dialogs.Messages()[0].startsWith(QStringLiteral("Done.\r\n\r\n1 file failed:\r\n")));
    QVERIFY(f.dialogs.Messages()[0].endsWith(QStringLiteral(": no save option selected")));
    QCOMPARE(TestFiles::Digest(f.Path(QStringLiteral("out/a.mp3"))), TestFiles::Digest(source));
}

void TestBatchRun::OutputNeverReplacesAnotherListedFile()
{
    Fixture f;
    // out/x.mp3 is itself listed; src/x.mp3 would be saved over it.
    const QString listedInOut = f.Path(QStringLiteral("out/x.mp3"));
    // Default arguments are enough here, because only this file's digest matters.
    QVERIFY(TestMedia::MakeCbrMp3(listedInOut, 1.0));
    const QString source = f.Song(QStringLiteral("x.mp3"), 1.0);
    const QByteArray before = TestFiles::Digest(listedInOut);
    // out/x.mp3 comes first and src/x.mp3 second; the second's plain output name in out/ is the
    // first listed file.
    f.window->Files().AddMany({listedInOut, source});
    f.Run();
    // The conflict fails only the second source, and the reason names both paths.
    QCOMPARE(f.dialogs.Messages(),
             QStringList{QStringLiteral("Done.\r\n\r\n1 file failed:\r\n") + source
                         + QStringLiteral(": its output ") + listedInOut
                         + QStringLiteral(" would replace another file of the list")});
    QCOMPARE(TestFiles::Digest(listedInOut), before);
    // out/x.mp3 sits in the output folder, so its own result takes the _Faded name there, as any
    // source in its own folder does.
    QVERIFY(QFileInfo(f.Path(QStringLiteral("out/x_Faded.mp3"))).size() > 0);
}

void TestBatchRun::FadesFourFilesEndToEnd()
{
    Fixture f;
    QStringList sources;
    const QString a = f.Path(QStringLiteral("src/one.mp3"));
    const QString b = f.Path(QStringLiteral("src/two words.mp3"));
    const QString c = f.Path(QStringLiteral("src/three.mp3"));
    // The three sources differ in channels, rate and bitrate, yet every output must come out at 48
    // kHz stereo and keep its source's bitrate.
    QVERIFY(TestMedia::MakeCbrMp3(a, 4.0, 128, 44100, 2, TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(b, 4.0, 192, 44100, 1, TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(c, 4.0, 96, 22050, 2, TestMedia::Signal::Noise));
    const QString bad = f.Path(QStringLiteral("src/notes.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(bad));
    // The non-audio file is second, so the files after it show that one failure does not stop the
    // batch.
    sources << a << bad << b << c;
    QMap<QString, QByteArray> before;
    for (const QString &s : sources) {
        before[s] = TestFiles::Digest(s);
        f.window->Files().Add(s);
    }
    // Text2's value 2 shows up as the last number of the fade effect in the first command, as the
    // check at the end of this test shows.
    f.window->Text2->setText(QStringLiteral("2"));
    f.window->Combo1->setCurrentIndex(1);
    f.Run();

    const QStringList messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Done.\r\n\r\n1 file failed:\r\n") + bad + QStringLiteral(": ")),
             qPrintable(messages[0]));
    QVERIFY(!QFile::exists(f.Path(QStringLiteral("out/notes.mp3"))));
    const QMap<QString, int> kbps{{QStringLiteral("one.mp3"), 128}, {QStringLiteral("two words.mp3"), 192},
                                  {QStringLiteral("three.mp3"), 96}};
    for (auto it = kbps.begin(); it != kbps.end(); ++it) {
        const QString out = f.Path(QStringLiteral("out/") + it.key());
        const TestMedia::AudioInfo info = TestMedia::Probe(out);
        QCOMPARE(info.rate, 48000);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.kbps, it.value());
        // The duration must stay within 0.15 s of the 4-second source, so nothing is trimmed.
        QVERIFY2(std::abs(info.seconds - 4.0) < 0.15, qPrintable(QString::number(info.seconds)));
        // Loudness from 1.0 to 1.5 s must stay within 20% of the source's, while the last 0.1 s
        // must fall below a tenth of it. For example, with a start level of 0.3 the kept level
        // lies between 0.24 and 0.36 and the end level stays under 0.03.
        const double start = TestMedia::RmsLevel(f.Path(QStringLiteral("src/") + it.key()), 1.0, 0.5);
        const double kept = TestMedia::RmsLevel(out, 1.0, 0.5);
        const double end = TestMedia::RmsLevel(out, info.seconds - 0.1, 0.1);
        QVERIFY2(std::abs(kept - start) < 0.2 * start, qPrintable(QStringLiteral("%1 %2").arg(kept).arg(start)));
        QVERIFY2(end < 0.1 * start, qPrintable(QStringLiteral("%1 %2").arg(end).arg(start)));
    }
    for (const QString &s : sources)
        QCOMPARE(TestFiles::Digest(s), before[s]);
    // The fade-out length from Text2 reaches sox's command line.
    QVERIFY(f.window->Batch().LastCommands().first().contains(QStringLiteral(" fade t 0 0 2")));
}

void TestBatchRun::BadInputFailsAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: whatever SoX makes of it, the batch goes on
    // Each named kind must fail with exactly this reason, and the files around it must still be
    // faded.
    QTest::newRow("zero-length file") << "empty" << "the file is empty";
    QTest::newRow("missing file") << "missing" << "file not found";
    QTest::newRow("a folder") << "folder" << "not a file";
    // A named pipe would keep the probe waiting for ever.
    QTest::newRow("a named pipe") << "fifo" << "not a file";
    // A truncated MP3 may partly decode, so its row leaves the reason empty and checks only that
    // the batch finished.
    QTest::newRow("truncated MP3") << "truncated" << "";
}

void TestBatchRun::BadInputFailsAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Fixture f;
    const QString good1 = f.Song(QStringLiteral("a.mp3"), 1.0);
    const QString bad = f.Path(QStringLiteral("src/bad.mp3"));
    if (kind == QLatin1String("empty")) {
        // Opening for writing, then closing at the end of the scope, leaves a zero-length file.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bad));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0644), 0);
    } else if (kind == QLatin1String("truncated")) {
        const QString whole = f.Song(QStringLiteral("whole.mp3"), 2.0);
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Half the bytes plus 7 cut the file mid-stream; a 32000-byte file, for example, leaves
        // 16007.
        out.write(in.read(in.size() / 2 + 7));
    }
    const QString good2 = f.Song(QStringLiteral("c.mp3"), 1.0);
    // Whatever its kind, the bad input must look the same after the run as before it.
    const QByteArray badBefore = TestFiles::Digest(bad);
    f.window->Files().AddMany({good1, bad, good2});
    f.Run();
    const QStringList messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    if (!reason.isEmpty())
        QCOMPARE(messages[0], QStringLiteral("Done.\r\n\r\n1 file failed:\r\n") + bad + QStringLiteral(": ") + reason);
    QVERIFY(messages[0].startsWith(QStringLiteral("Done.")));
    QVERIFY(QFileInfo(f.Path(QStringLiteral("out/a.mp3"))).size() > 0);
    QVERIFY(QFileInfo(f.Path(QStringLiteral("out/c.mp3"))).size() > 0);
    // A truncated file may still produce output, so the output's absence is checked only for kinds
    // with a fixed reason.
    if (!reason.isEmpty())
        QVERIFY(!QFile::exists(f.Path(QStringLiteral("out/bad.mp3"))));
    QCOMPARE(TestFiles::Digest(bad), badBefore);
}

void TestBatchRun::ClosingMidRunStopsTheToolAndRemovesPartialOutput()
{
    Fixture f;
    // Puts the hanging script in the fixture's program folder, so each encode writes a little and
    // then never finishes.
    QVERIFY(InstallHangingSox(f.Path(QStringLiteral("program"))));
    f.window->Files().Add(f.Song(QStringLiteral("a.mp3"), 1.0));
    f.window->Files().Add(f.Song(QStringLiteral("b.mp3"), 1.0));
    // SoX writes a hidden working file; the output's own name appears only when complete.
    const QDir out(f.Path(QStringLiteral("out")));
    // Hidden files are listed too, so the working file is seen as well as a finished output.
    const auto written = [&] { return out.entryList(QDir::Files | QDir::Hidden); };
    QTimer poll;
    bool closed = false;
    // Polls every 20 ms and closes the window once, as soon as anything appears in out/.
    connect(&poll, &QTimer::timeout, [&] {
        if (!closed && !written().isEmpty()) {
            closed = true;
            f.window->close();
        }
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();
    f.Run();
    QVERIFY(closed);
    // The script sleeps for 60 s, so finishing under 30 s shows that closing stopped it rather
    // than waited for it.
    QVERIFY(clock.elapsed() < 30000);
    // Neither a partial output nor a working file is left in out/.
    QCOMPARE(written(), QStringList());
    QVERIFY(f.dialogs.Messages().isEmpty()); // no "Done." for a run that was cut short
    QVERIFY(!f.window->Batch().IsBusy());
}

// Which folders exist in a fresh home, and the folder Text1 must show on first start: Desktop if
// present, else Music, else the home folder itself.
void TestBatchRun::FirstStartWithoutDesktop_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");
    QTest::newRow("desktop") << QStringList{"Desktop", "Music"} << "Desktop/";
    QTest::newRow("music, no desktop") << QStringList{"Music"} << "Music/";
    QTest::newRow("neither") << QStringList() << "";
}

void TestBatchRun::FirstStartWithoutDesktop()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir home;
    for (const QString &folder : folders)
        QVERIFY(QDir(home.path()).mkpath(folder));
    // HOME points at the temporary folder only while the window is built, then goes back, so the
    // starting folder comes from that fresh home.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    WindowFixture f;
    qputenv("HOME", savedHome);
    // In the "neither" row the expected text is the home path with only a trailing slash.
    QCOMPARE(f.window->Text1->text(), home.path() + QLatin1Char('/') + expected);

    // Results beside their sources never need that folder.
    f.window->Text1->setText(home.filePath(QStringLiteral("gone/")));
    // With results beside the source, a folder that does not exist does not refuse the run, unlike
    // the "missing folder" case in Refusals.
    f.window->Option2->setChecked(true);
    f.window->Text2->setText(QStringLiteral("1"));
    f.window->Batch().SetTickMilliseconds(5);
    const QString song = f.Path(QStringLiteral("a.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 2.0, 128, 44100, 1));
    f.window->Files().Add(song);
    f.window->PushButton2->click();
    QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Done.")});
    // The result lies beside its source with the _Faded name.
    QVERIFY(QFileInfo(f.Path(QStringLiteral("a_Faded.mp3"))).size() > 0);
}

void TestBatchRun::EntriesShowTheirState()
{
    Fixture f;
    const QString good = f.Song(QStringLiteral("a.mp3"), 1.0);
    const QString bad = f.Path(QStringLiteral("src/bad.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(bad));
    FileList &files = f.window->Files();
    files.AddMany({good, bad});
    QList<EntryState> seen; // the first entry's states as the run shows them
    // Records a state of the first entry only when a change touching row 0 differs from the last
    // state recorded, so repeats are dropped.
    connect(&files, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from) {
        if (from.row() == 0 && (seen.isEmpty() || seen.last() != files.State(1)))
            seen << files.State(1);
    });
    f.Run();
    // The good entry passes through exactly these three states, in order.
    QCOMPARE(seen, (QList<EntryState>{EntryState::Waiting, EntryState::Working, EntryState::Faded}));
    QCOMPARE(files.State(2), EntryState::Failed);
    QCOMPARE(f.window->Batch().LastFailures().size(), 1);
    const QString reason = f.window->Batch().LastFailures().at(0).reason;
    QVERIFY(!reason.isEmpty());
    // The failed entry's tooltip is the failure's reason; the faded entry has no tooltip at all.
    QCOMPARE(files.index(1).data(Qt::ToolTipRole).toString(), reason);
    QVERIFY(!files.index(0).data(Qt::ToolTipRole).isValid());
    // The "Done." message is as it was.
    QCOMPARE(f.dialogs.Messages().last(), BatchRun::DoneMessage(f.window->Batch().LastFailures()));

    // The icons are drawn in the entry's row: red for the failed one.
    f.window->show();
    const QImage list = f.window->ListView1->viewport()->grab().toImage();
    // Scans the first 24 pixels of a row, where the state icon is drawn, for a strongly red pixel:
    // red above 150 with green and blue below 80.
    auto redIn = [&](int row) {
        const QRect rect = f.window->ListView1->visualRect(files.index(row));
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.left() + 24; ++x) {
                const QColor c = list.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    QVERIFY(redIn(1));
    QVERIFY(!redIn(0));

    // A new run starts every entry afresh.
    QVERIFY(QFile::remove(bad));
    // Replacing the bad file with a copy of the good one lets the second run fade it.
    QVERIFY(QFile::copy(good, bad));
    f.Run();
    // The entry's state and tooltip come from the new run, not from the previous one.
    QCOMPARE(files.State(2), EntryState::Faded);
    QVERIFY(!files.index(1).data(Qt::ToolTipRole).isValid());
    // PushButton10 empties the list.
    f.window->PushButton10->click();
    QCOMPARE(files.Count(), 0);
}

void TestBatchRun::EscapeOrStopButtonStopsTheRun_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("Escape") << false;
    QTest::newRow("Stop Fading") << true;
}

void TestBatchRun::EscapeOrStopButtonStopsTheRun()
{
    QFETCH(bool, button);
    Fixture f;
    QVERIFY(InstallHangingSox(f.Path(QStringLiteral("program"))));
    f.window->Batch().SetJobs(1);
    const QString a = f.Song(QStringLiteral("a.mp3"), 1.0);
    f.window->Files().AddMany({a, f.Song(QStringLiteral("b.mp3"), 1.0)});
    f.window->show();
    // Escape is a key press, so the window must be active to receive it.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QStringList captions;
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged,
            [&](const QString &c) { captions << c; });
    // The stand-in SoX has begun its working file: the first file is mid-encode.
    const QDir out(f.Path(QStringLiteral("out")));
    const auto written = [&] { return out.entryList(QDir::Files | QDir::Hidden); };
    QTimer poll;
    bool pressed = false;
    connect(&poll, &QTimer::timeout, [&] {
        // Presses once, as soon as the hanging script has written into out/.
        if (!pressed && !written().isEmpty()) {
            pressed = true;
            if (button)
                f.window->PushButton2->click();
            else
                QTest::keyClick(f.window.get(), Qt::Key_Escape);
        }
    });
    poll.start(20);
    // The scripted dialogs answer Yes to the stop question.
    f.dialogs.answers << IReporter::Answer::Yes;
    f.Run();
    QVERIFY(pressed);
    // Two dialogs appear: the Yes/No question with Yes preselected, then the message that the run
    // stopped with no file faded.
    QCOMPARE(f.dialogs.shown.size(), 2);
    QCOMPARE(f.dialogs.shown[0].text, QStringLiteral("Stop fading?"));
    QCOMPARE(f.dialogs.shown[0].buttons, IReporter::Buttons::YesNo);
    QCOMPARE(f.dialogs.shown[0].defaultAnswer, IReporter::Answer::Yes);
    QCOMPARE(f.dialogs.shown[1].text, QStringLiteral("Stopped.\r\n\r\nNo file was faded."));
    // The bar said so while the tools were being stopped, then went back.
    QVERIFY(captions.contains(QStringLiteral("Stopping...")));
    QCOMPARE(captions.last(), QStringLiteral("Progress Bar"));
    QCOMPARE(written(), QStringList());
    // Stopped entries go back to no state, neither failed nor faded.
    QCOMPARE(f.window->Files().State(1), EntryState::None);
    QCOMPARE(f.window->Files().State(2), EntryState::None);
    QVERIFY(!f.window->Batch().IsBusy());
    QCOMPARE(f.window->WindowPointer(), Form1::Pointer::Default);
    QCOMPARE(f.window->PushButton2->text(), QStringLiteral("Start Fading"));
    // The user was at the window: no desktop notification.
    QCOMPARE(f.notified, QStringList());
    // Escape with no run going asks nothing.
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    // Still two dialogs, so Escape outside a run asks nothing.
    QCOMPARE(f.dialogs.shown.size(), 2);
}

void TestBatchRun::SeveralAtOnceNameEveryRunningFile()
{
    // A bad file first fails at once while a good one is still encoding: the
    // caption must drop it, keep naming the running files and keep counting.
    Fixture f;
    f.window->Batch().SetJobs(2);
    const QString bad = f.Path(QStringLiteral("src/bad.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(bad));
    FileList &files = f.window->Files();
    // a.mp3 long enough that SoX outlasts the counter's start on any machine.
    files.AddMany({bad, f.Song(QStringLiteral("a.mp3"), 60.0), f.Song(QStringLiteral("b.mp3"), 4.0),
                   f.Song(QStringLiteral("c.mp3"), 4.0)});
    const QStringList names = {"bad.mp3", "a.mp3", "b.mp3", "c.mp3"};
    QList<int> values;
    QStringList captions;
    QSet<QString> namedWhileRunning;
    QStringList problems;
    bool waitAfterFailure = false;
    connect(f.window->ProgressBar1, &QProgressBar::valueChanged, [&](int v) { values << v; });
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged, [&](const QString &c) {
        captions << c;
        for (int i = 0; i < names.size(); ++i) {
            // A name counts as mentioned only when a comma follows it or it ends the caption.
            // Every mentioned entry must be Working at that moment; any other state is recorded as
            // a problem, with its number and the caption.
            if (!c.contains(names[i] + QLatin1Char(',')) && !c.endsWith(names[i]))
                continue;
            if (files.State(i + 1) == EntryState::Working)
                namedWhileRunning << names[i];
            else
                problems << QStringLiteral("%1 named while %2: %3").arg(names[i]).arg(int(files.State(i + 1))).arg(c);
        }
        // Notes whether a "Please wait.. " caption appeared after the bad file had already failed.
        if (files.State(1) == EntryState::Failed && c.contains(QLatin1String("Please wait.. ")))
            waitAfterFailure = true;
    });
    f.Run();
    QCOMPARE(problems, QStringList());
    // Every file, the failing one included, was named while it was running.
    QCOMPARE(namedWhileRunning, QSet<QString>(names.begin(), names.end()));
    QVERIFY2(waitAfterFailure, qPrintable(captions.join(QLatin1Char('\n'))));
    // The count follows the files started: bad.mp3 is 1, a.mp3 joins it as 2, and by 3 only a and
    // b are running.
    QCOMPARE(captions.first(), QStringLiteral("Processing 1 of 4: bad.mp3"));
    QVERIFY(captions.contains(QStringLiteral("Processing 2 of 4: bad.mp3, a.mp3")));
    QVERIFY(captions.contains(QStringLiteral("Processing 3 of 4: a.mp3, b.mp3")));
    QCOMPARE(captions.last(), QStringLiteral("Progress Bar"));
    // The bar only grows, reaches the end, then resets.
    QCOMPARE(values.last(), 0);
    // Dropping the final reset lets the remaining values be checked as strictly rising up to 100.
    values.removeLast();
    QVERIFY(!values.isEmpty());
    for (int i = 1; i < values.size(); ++i)
        QVERIFY2(values[i] > values[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(values[i]).arg(values[i - 1])));
    QCOMPARE(values.last(), 100);
    QCOMPARE(files.State(1), EntryState::Failed);
    QCOMPARE(f.window->Batch().LastFailures().size(), 1);
    // The window was never shown, so the end of the run was told to the desktop.
    QCOMPARE(f.notified, QStringList{"Fading finished: 3 files faded, 1 failed"});
}

// Rows name the file whose start begins the drag, and the 0-based rows the entry moves from and to
// in the five-entry list.
void TestBatchRun::ReorderDuringARun_data()
{
    QTest::addColumn<QString>("trigger"); // the drag starts when this file starts
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("first to last") << "a.mp3" << 0 << 4;
    // Moves the last entry up over everything while the long first file is still running.
    QTest::newRow("last to first") << "a.mp3" << 4 << 0;
    // A later file, carried up over entries that have faded and failed.
    QTest::newRow("the running entry itself") << "d.mp3" << 3 << 0;
}

void TestBatchRun::ReorderDuringARun()
{
    QFETCH(QString, trigger);
    QFETCH(int, from);
    QFETCH(int, to);
    Fixture f;
    f.window->Batch().SetJobs(1);
    const QString bad = f.Path(QStringLiteral("src/bad.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(bad));
    FileList &files = f.window->Files();
    files.AddMany({f.Song(QStringLiteral("a.mp3"), 10.0), f.Song(QStringLiteral("b.mp3"), 1.0), bad,
                   f.Song(QStringLiteral("d.mp3"), 4.0), f.Song(QStringLiteral("e.mp3"), 1.0)});
    const QStringList listed = files.Entries();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->screenCursorY = [] { return 330; };
    QTreeView *list = f.window->ListView1;
    QWidget *viewport = list->viewport();
    auto rowCentre = [&](int row) { return list->visualRect(files.index(row)).center(); };
    // Sends a mouse event at a row's centre. Moves carry no button of their own but report the
    // left button as held.
    auto send = [&](QEvent::Type type, int row, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, rowCentre(row), viewport->mapToGlobal(rowCentre(row)), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    bool dragged = false;
    QString carried;
    EntryState stateBefore = EntryState::None;
    EntryState stateAfter = EntryState::None;
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged, [&](const QString &c) {
        if (dragged || c != QStringLiteral("Processing: ") + trigger)
            return;
        dragged = true;
        QTimer::singleShot(0, [&] {
            // Entries count from 1 and rows from 0. The queued call notes the carried entry and
            // its state, presses on the from row, moves one row at a time to the to row, releases
            // there and reads the state at the entry's new place.
            carried = files.Item(from + 1);
            stateBefore = files.State(from + 1);
            send(QEvent::MouseButtonPress, from, Qt::LeftButton);
            const int step = to > from ? 1 : -1;
            // The loop includes the to row: from 0 to 4 it moves through rows 1, 2, 3 and 4.
            for (int row = from + step; row != to + step; row += step)
                send(QEvent::MouseMove, row, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton);
            stateAfter = files.State(to + 1);
        });
    });
    f.Run();
    QVERIFY(dragged);
    // The carried entry landed where it was dropped, with its state on it.
    QCOMPARE(files.Item(to + 1), carried);
    QCOMPARE(stateAfter, stateBefore);
    QStringList expected = listed;
    // QStringList::move gives the order the list must show after the drag.
    expected.move(from, to);
    QCOMPARE(files.Entries(), expected);

    // Every listed file was faded exactly once, and only the bad one failed.
    const QStringList commands = f.window->Batch().LastCommands();
    // Five entries with one bad file give four sox commands, one for each good file, whatever the
    // reordering.
    QCOMPARE(commands.size(), 4);
    for (const QString &source : listed) {
        if (source == bad)
            continue;
        int uses = 0;
        // Each good source appears in exactly one command, so the move neither skipped a file nor
        // ran one twice.
        for (const QString &command : commands)
            uses += command.contains(source) ? 1 : 0;
        QVERIFY2(uses == 1, qPrintable(source));
        QVERIFY(QFile::exists(f.Path(QStringLiteral("out/")) + QFileInfo(source).fileName()));
    }
    QCOMPARE(f.window->Batch().LastFailures().size(), 1);
    QCOMPARE(f.window->Batch().LastFailures().at(0).name, bad);
    QCOMPARE(f.dialogs.Messages(), QStringList{BatchRun::DoneMessage(f.window->Batch().LastFailures())});
    // Each row shows how its own file fared.
    for (int row = 0; row < files.Count(); ++row) {
        // After the reorder, each row's state and tooltip must belong to the file now in that row.
        const bool isBad = files.Item(row + 1) == bad;
        QCOMPARE(files.State(row + 1), isBad ? EntryState::Failed : EntryState::Faded);
        QCOMPARE(files.index(row).data(Qt::ToolTipRole).toString(),
                 isBad ? f.window->Batch().LastFailures().at(0).reason : QString());
    }
}

void TestBatchRun::StopQuestionOutlivedByItsRun()
{
    // "Stop fading?" is still open when the last file ends: the question is
    // closed, and a late Yes changes nothing about the completed run.
    Fixture f;
    f.window->Batch().SetJobs(1);
    const QString a = f.Song(QStringLiteral("a.mp3"), 1.0);
    const QString b = f.Song(QStringLiteral("b.mp3"), 1.0);
    f.window->Files().AddMany({a, b});
    bool asked = false;
    connect(f.window->ProgressBar1, &CaptionProgressBar::CaptionChanged, [&](const QString &c) {
        if (!asked && c.startsWith(QLatin1String("Processing: b"))) {
            asked = true;
            QTimer::singleShot(0, f.window->PushButton2, &QPushButton::click);
        }
    });
    bool closed = false;
    // When the stop question opens, the hook waits up to 30 s for a closequestion to be shown. The
    // run therefore ends while the question is still open, and the Yes is given only afterwards.
    f.dialogs.onShow = [&](const ScriptedDialogs::Shown &shown) {
        if (shown.kind == QLatin1String("closequestion"))
            closed = true;
        else if (shown.text == QLatin1String("Stop fading?"))
            QVERIFY(QTest::qWaitFor([&] { return closed; }, 30000));
    };
    // This Yes arrives after the run has already finished.
    f.dialogs.answers << IReporter::Answer::Yes;
    f.Run();
    QVERIFY(asked);
    QStringList kinds;
    for (const ScriptedDialogs::Shown &shown : f.dialogs.shown)
        kinds << shown.kind;
    // The stop question, then its closing, then the final message.
    QCOMPARE(kinds, QStringList({"message", "closequestion", "message"}));
    QCOMPARE(f.dialogs.Messages(), QStringList({"Stop fading?", "Done."}));
    // Both files ran to the end despite the Yes.
    QCOMPARE(f.window->Batch().LastCommands().size(), 2);
    QVERIFY(QFile::exists(f.Path(QStringLiteral("out/a.mp3"))));
    QVERIFY(QFile::exists(f.Path(QStringLiteral("out/b.mp3"))));
    QCOMPARE(f.notified, QStringList{"Fading finished: 2 files faded"});
    QCOMPARE(f.window->PushButton2->text(), QStringLiteral("Start Fading"));
}

void TestBatchRun::LongNamesKeepTheCountInView()
{
    Fixture f;
    f.window->Batch().SetJobs(2);
    // Twelve 0.5-second songs numbered 01 to 12, with names far too long for the bar.
    for (int i = 1; i <= 12; ++i)
        f.window->Files().Add(f.Song(
            QStringLiteral("%1 - The Extraordinary Orchestra - A Very Long Song Title Indeed (Remastered 2011).mp3")
                .arg(i, 2, 10, QLatin1Char('0')),
            0.5));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    CaptionProgressBar *bar = f.window->ProgressBar1;
    QList<QPair<QString, QString>> seen; // caption, as drawn
    connect(bar, &CaptionProgressBar::CaptionChanged, [&](const QString &c) {
        if (c.startsWith(QLatin1String("Processing ")))
            seen << qMakePair(c, bar->DisplayedCaption());
    });
    f.Run();
    QVERIFY(!seen.isEmpty());
    QVERIFY(seen.first().first.startsWith(QLatin1String("Processing 1 of 12: 01 - ")));
    bool second = false;
    for (const auto &[caption, drawn] : seen) {
        // The count prefix runs through ": ", for example "Processing 2 of 12: ".
        const QString count = caption.left(caption.indexOf(QLatin1String(": ")) + 2);
        QVERIFY2(drawn.startsWith(count), qPrintable(drawn));
        // The drawn text must fit inside the bar's width in the bar's own font.
        QVERIFY2(bar->fontMetrics().horizontalAdvance(drawn) < bar->width(), qPrintable(drawn));
        // The middle gives way: how the names end (or the wait count) stays.
        QVERIFY2(drawn.contains(QChar(0x2026)) && drawn.endsWith(caption.right(5)), qPrintable(drawn));
        // Reaching the count of 2 shows that more than the first caption was checked.
        second = second || count == QLatin1String("Processing 2 of 12: ");
    }
    QVERIFY(second);
    QCOMPARE(f.dialogs.Messages(), QStringList{"Done."});
    // A caption that fits is drawn whole.
    QCOMPARE(bar->DisplayedCaption(), QStringLiteral("Progress Bar"));
}

// QTEST_MAIN builds main() to run every slot of TestBatchRun in turn.
QTEST_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
