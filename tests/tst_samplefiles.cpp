/*
 * Tests SampleFiles: Scramble and Unscramble shift each UTF-8 byte of a text by a key.
 * RecordSamples stores the '|'-joined sample paths, scrambled, under the "Snapshot" key of a
 * SettingsStore. LoadSamples reads that record back into a FileList, then asks through a reporter
 * whether to open the samples folder. init builds a fresh temporary program folder with
 * Samples/a.mp3 and Samples/b.mp3, copied from one MP3 made in initTestCase, and cleanup deletes
 * it, so each test starts with the same two samples and no settings file. The scripted reporter
 * replays queued answers and keeps each box it shows.
 */
#include "core/failure.h"
#include "core/settingsstore.h"
#include "fakes/scriptedreporter.h"
#include "filelist/filelist.h"
#include "samples/samplefiles.h"
#include "support/testmedia.h"

#include <QtTest>

namespace {

// The folder the desktop is asked to show stands in the reporter's record.
struct SampleReporter : ScriptedReporter
{
    // Filled in call order by the callback OpenIn returns; left empty when the folder is never
    // opened.
    QStringList openedFolders;
};

// Captures dialogs by reference, so the callback must not outlive that reporter; each test here
// passes it straight into LoadSamples with a local reporter.
std::function<void(const QString &)> OpenIn(SampleReporter &dialogs)
{
    return [&dialogs](const QString &folder) { dialogs.openedFolders << folder; };
}

// Turns code numbers into a string so expected scrambled text can be written numerically, e.g.
// Codes({49, 1}) is two characters with codes 49 and 1.
QString Codes(std::initializer_list<int> codes)
{
    QString text;
    for (int code : codes)
        text.append(QChar(code));
    return text;
}

// Yields 255 characters, so each single-byte value except zero appears exactly once.
QString EveryCode1To255()
{
    QString text;
    for (int code = 1; code <= 255; ++code)
        text.append(QChar(code));
    return text;
}

// LoadSamples must show exactly this text as its question, since the tests compare whole strings.
const QString Question = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?");

} // namespace

class TestSampleFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ScrambleRoundTrips_data();
    void ScrambleRoundTrips();
    void KnownShifts_data();
    void KnownShifts();
    void DamagedRecordIsRefused();
    void StoredRecordSurvivesSettingsFile_data();
    void StoredRecordSurvivesSettingsFile();

    void RecordListsSamplesFolder();
    void RecordOfMissingOrEmptyFolderIsEmpty();

    void SecondPressAddsNothingButAsksAgain();
    void RecordIsFixedAtRecordingTime();
    void ExamplesFoundAfterTheProgramMoved();
    void AnswerDecidesWhetherFolderOpens_data();
    void AnswerDecidesWhetherFolderOpens();
    void AbsentRecordAddsNothingAndAsks();
    void DamagedRecordIsReportedAtFirstStep();

private:
    // A program folder with Samples/a.mp3 and Samples/b.mp3, and a settings file.
    QString ProgramFolder() const { return m_dir->path() + QStringLiteral("/program"); }
    QString SettingsFile() const { return m_dir->filePath(QStringLiteral("settings.ini")); }

    QString m_mp3; // a short real MP3, copied in as each sample
    // Lives for the whole test case, so m_mp3 stays valid in every test.
    QTemporaryDir m_mediaDir;
    // Held by pointer so that init can create a new directory, with a new path, for each test and
    // cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSampleFiles::initTestCase()
{
    QVERIFY(m_mediaDir.isValid());
    m_mp3 = m_mediaDir.filePath(QStringLiteral("tone.mp3"));
    // The MP3 is made only once, and every test copies it as its samples.
    QVERIFY2(TestMedia::MakeCbrMp3(m_mp3, 0.3), "sox could not make a test MP3");
}

void TestSampleFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // mkpath makes the program folder and its Samples folder in one call.
    QVERIFY(QDir().mkpath(ProgramFolder() + QStringLiteral("/Samples")));
    for (const char *name : {"a.mp3", "b.mp3"})
        QVERIFY(QFile::copy(m_mp3, ProgramFolder() + QStringLiteral("/Samples/") + QLatin1String(name)));
}

void TestSampleFiles::cleanup()
{
    // Deleting the temporary directory removes the samples and settings.ini, so no record carries
    // into the next test.
    m_dir.reset();
}

void TestSampleFiles::ScrambleRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii record")
        << "/opt/brindlemark/Samples/a.mp3|/opt/brindlemark/Samples/Pulse Pad.mp3";
    // Latin-1 characters become two UTF-8 bytes each, so bytes 0x80..0xC3 occur too.
    QTest::newRow("every code 1 to 255") << EveryCode1To255();
    // Characters of two, three and four UTF-8 bytes, so the scrambled text is longer than the
    // QString it came from.
    QTest::newRow("non-ascii path") << QStringLiteral("/home/zoë/Музыка/曲 🎵/b.mp3");
    QTest::newRow("longer than the key") << QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // Empty text has zero UTF-8 bytes, so the size check below requires an empty result.
    QTest::newRow("empty") << QString();
}

void TestSampleFiles::ScrambleRoundTrips()
{
    QFETCH(QString, text);
    const QString scrambled = SampleFiles::Scramble(text);
    QCOMPARE(SampleFiles::Unscramble(scrambled), text);
    // One stored character per UTF-8 byte, each a code the single-byte scheme can hold.
    QCOMPARE(scrambled.size(), text.toUtf8().size());
    for (const QChar c : scrambled)
        QVERIFY2(c.unicode() >= 1 && c.unicode() <= 255, qPrintable(QString::number(c.unicode())));
    // Skipped for empty text, because an empty result would equal its input.
    if (!text.isEmpty())
        QVERIFY(scrambled != text);
}

void TestSampleFiles::KnownShifts_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("scrambled");
    // 'a' (97) walks the key "marlquin" and starts over at its first letter.
    QTest::newRow("key walk wraps after eight")
        << "aaaaaaaaa" << "marlquin" << Codes({206, 194, 211, 205, 210, 214, 202, 207, 206});
    // U+00DF is C3 9F: 0xC3 + 'm' = 304 -> 49; 0x9F + 'a' = 256 exactly -> 1.
    QTest::newRow("sum of 256 or more loses 255") << QStringLiteral("ß") << "marlquin" << Codes({49, 1});
    // U+00FF is C3 BF: 0xBF + 'a' = 288 -> 33.
    QTest::newRow("high continuation byte") << QStringLiteral("ÿ") << "marlquin" << Codes({49, 33});
    // 65 + 122 = 187 and 66 + 122 = 188, both below 256, so no wrap applies.
    QTest::newRow("other key") << "AB" << "zz" << Codes({65 + 122, 66 + 122});
    // Checked in both directions, so the empty key must leave "abc" unchanged either way.
    QTest::newRow("empty key leaves text") << "abc" << "" << "abc";
}

void TestSampleFiles::KnownShifts()
{
    QFETCH(QString, plain);
    QFETCH(QString, key);
    QFETCH(QString, scrambled);
    QCOMPARE(SampleFiles::Scramble(plain, key), scrambled);
    // Each row is checked both ways, so a shift and its inverse must agree character for
    // character.
    QCOMPARE(SampleFiles::Unscramble(scrambled, key), plain);
}

void TestSampleFiles::DamagedRecordIsRefused()
{
    // No scrambled text holds a character above 255; such a value was edited by hand.
    QVERIFY_THROWS_EXCEPTION(Failure, SampleFiles::Unscramble(QStringLiteral("ab\u0100c")));
}

void TestSampleFiles::StoredRecordSurvivesSettingsFile_data()
{
    QTest::addColumn<QString>("value");
    // Control characters, '|', ',', ';', '=', '"', '\' and '@' all mean something to INI files.
    QTest::newRow("every code 1 to 255") << EveryCode1To255();
    // Scrambled text may hold any code from 1 to 255, and the settings file must return it
    // exactly.
    QTest::newRow("scrambled every code") << SampleFiles::Scramble(EveryCode1To255());
    QTest::newRow("scrambled path") << SampleFiles::Scramble(QStringLiteral("/opt/b m/Samples/a.mp3|/opt/b m/Samples/b.mp3"));
}

void TestSampleFiles::StoredRecordSurvivesSettingsFile()
{
    QFETCH(QString, value);
    // The temporary store is destroyed at the end of this statement, before the reread.
    SettingsStore(SettingsFile()).Write(QStringLiteral("Snapshot"), value);
    // A second store reads the file afresh, as the next start of the program does.
    const SettingsStore reread(SettingsFile());
    QCOMPARE(reread.Read(QStringLiteral("Snapshot"), QString()), value);
}

void TestSampleFiles::RecordListsSamplesFolder()
{
    const QString samples = ProgramFolder() + QStringLiteral("/Samples/");
    // Full paths in the order a then b, joined by '|' with no trailing separator.
    QCOMPARE(SampleFiles::SampleRecord(ProgramFolder()),
             samples + QStringLiteral("a.mp3|") + samples + QStringLiteral("b.mp3"));

    {
        // The braces end this store before a separate store reads the file.
        SettingsStore settings(SettingsFile());
        SampleFiles::RecordSamples(settings, ProgramFolder());
    }
    const QString stored = SettingsStore(SettingsFile()).Read(QStringLiteral("Snapshot"), QString());
    // The stored value must not show the file names in plain text.
    QVERIFY(!stored.contains(QLatin1String("a.mp3")));
    QCOMPARE(SampleFiles::Unscramble(stored), SampleFiles::SampleRecord(ProgramFolder()));
}

void TestSampleFiles::RecordOfMissingOrEmptyFolderIsEmpty()
{
    QTemporaryDir empty;
    QVERIFY(QDir(empty.path()).mkdir(QStringLiteral("Samples")));
    // An empty Samples folder and a missing folder both give an empty record.
    QCOMPARE(SampleFiles::SampleRecord(empty.path()), QString());
    QCOMPARE(SampleFiles::SampleRecord(empty.path() + QStringLiteral("/missing")), QString());

    // Start-up records again while the stored record reads as empty.
    SettingsStore settings(SettingsFile());
    SampleFiles::RecordSamples(settings, empty.path());
    // The "absent" default would come back if no value were written; an empty string shows the key
    // was written as empty.
    QCOMPARE(settings.Read(QStringLiteral("Snapshot"), QStringLiteral("absent")), QString());
}

void TestSampleFiles::SecondPressAddsNothingButAsksAgain()
{
    SettingsStore settings(SettingsFile());
    SampleFiles::RecordSamples(settings, ProgramFolder());
    FileList list;
    SampleReporter dialogs;
    dialogs.SetApplicationTitle(QStringLiteral("Brindlemark"));
    // One No per call, because each of the two LoadSamples calls asks its question.
    dialogs.answers << IReporter::Answer::No << IReporter::Answer::No;

    SampleFiles::LoadSamples(list, settings, ProgramFolder(), dialogs, OpenIn(dialogs));
    // The second call on the same list must add no duplicates.
    SampleFiles::LoadSamples(list, settings, ProgramFolder(), dialogs, OpenIn(dialogs));

    const QString samples = ProgramFolder() + QStringLiteral("/Samples/");
    QCOMPARE(list.Entries(), QStringList({samples + QStringLiteral("a.mp3"), samples + QStringLiteral("b.mp3")}));
    // Two boxes: the question is asked again even though nothing new was added.
    QCOMPARE(dialogs.shown.size(), 2);
    for (const ScriptedReporter::Shown &box : std::as_const(dialogs.shown)) {
        QCOMPARE(box.text, Question);
        QCOMPARE(box.title, QStringLiteral("Brindlemark"));
        QCOMPARE(box.buttons, IReporter::Buttons::YesNo);
        QCOMPARE(box.icon, IReporter::Icon::None);
    }
}

void TestSampleFiles::RecordIsFixedAtRecordingTime()
{
    SettingsStore settings(SettingsFile());
    SampleFiles::RecordSamples(settings, ProgramFolder());
    const QString samples = ProgramFolder() + QStringLiteral("/Samples/");
    // After recording, b is deleted and c is added, so the record names a and b while the folder
    // holds a and c.
    QVERIFY(QFile::remove(samples + QStringLiteral("b.mp3")));
    QVERIFY(QFile::copy(m_mp3, samples + QStringLiteral("c.mp3")));
    FileList list;
    SampleReporter dialogs;
    dialogs.answers << IReporter::Answer::No;

    SampleFiles::LoadSamples(list, settings, ProgramFolder(), dialogs, OpenIn(dialogs));

    // The deleted sample is skipped without a word; the new one was never recorded.
    QCOMPARE(list.Entries(), QStringList{samples + QStringLiteral("a.mp3")});
    // Only the question is shown; the missing b brings no error box.
    QCOMPARE(dialogs.Messages(), QStringList{Question});
}

void TestSampleFiles::ExamplesFoundAfterTheProgramMoved()
{
    SettingsStore settings(SettingsFile());
    SampleFiles::RecordSamples(settings, ProgramFolder());
    // Copied elsewhere (installed, or reinstalled to another prefix), the first place deleted.
    const QString moved = m_dir->path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(moved + QStringLiteral("/Samples")));
    for (const char *name : {"a.mp3", "b.mp3"})
        QVERIFY(QFile::copy(ProgramFolder() + QStringLiteral("/Samples/") + QLatin1String(name),
                            moved + QStringLiteral("/Samples/") + QLatin1String(name)));
    // The recorded paths now lead nowhere, so the samples can only be found under the new folder.
    QVERIFY(QDir(ProgramFolder()).removeRecursively());
    FileList list;
    SampleReporter dialogs;
    dialogs.answers << IReporter::Answer::No;

    // LoadSamples is given the new program folder, not the recorded one.
    SampleFiles::LoadSamples(list, settings, moved, dialogs, OpenIn(dialogs));

    const QStringList expected{moved + QStringLiteral("/Samples/a.mp3"), moved + QStringLiteral("/Samples/b.mp3")};
    QCOMPARE(list.Entries(), expected);
    QCOMPARE(dialogs.Messages(), QStringList{Question});
    // The record now names the new place.
    QCOMPARE(SampleFiles::Unscramble(settings.Read(QStringLiteral("Snapshot"), QString())),
             expected.join(QLatin1Char('|')));
}

void TestSampleFiles::AnswerDecidesWhetherFolderOpens_data()
{
    QTest::addColumn<IReporter::Answer>("answer");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("no") << IReporter::Answer::No << QStringList();
    // Folders are given relative to the program folder; the prefix is added in the test itself.
    QTest::newRow("yes") << IReporter::Answer::Yes << QStringList{QStringLiteral("/Samples/")};
}

void TestSampleFiles::AnswerDecidesWhetherFolderOpens()
{
    QFETCH(IReporter::Answer, answer);
    QFETCH(QStringList, opened);
    SettingsStore settings(SettingsFile());
    SampleFiles::RecordSamples(settings, ProgramFolder());
    FileList list;
    SampleReporter dialogs;
    dialogs.answers << answer;

    SampleFiles::LoadSamples(list, settings, ProgramFolder(), dialogs, OpenIn(dialogs));

    // The prefix is added here because the rows are built before init creates this test's folder.
    for (QString &folder : opened)
        folder.prepend(ProgramFolder());
    QCOMPARE(dialogs.openedFolders, opened);
    // The answer changes only whether the folder opens; both samples are added either way.
    QCOMPARE(list.Count(), 2);
}

void TestSampleFiles::AbsentRecordAddsNothingAndAsks()
{
    SettingsStore settings(SettingsFile());
    FileList list;
    // An existing entry shows that a missing record neither clears the list nor adds to it.
    list.Add(QStringLiteral("/music/kept.mp3"));
    SampleReporter dialogs;
    dialogs.answers << IReporter::Answer::No;

    SampleFiles::LoadSamples(list, settings, ProgramFolder(), dialogs, OpenIn(dialogs));

    QCOMPARE(list.Entries(), QStringList{QStringLiteral("/music/kept.mp3")});
    QCOMPARE(dialogs.Messages(), QStringList{Question});
}

void TestSampleFiles::DamagedRecordIsReportedAtFirstStep()
{
    SettingsStore settings(SettingsFile());
    // Characters above 255 cannot come from Scramble, so Unscramble refuses this record with a
    // Failure.
    settings.Write(QStringLiteral("Snapshot"), QStringLiteral("\u4e00\u4e01"));
    FileList list;
    // No answer is queued, since no question should be asked.
    SampleReporter dialogs;

    SampleFiles::LoadSamples(list, settings, ProgramFolder(), dialogs, OpenIn(dialogs));

    // One report, and the operation ends there: no question follows.
    QCOMPARE(dialogs.shown.size(), 1);
    // The Failure appears as an error box whose text must contain the location string below.
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("Application Error"));
    QVERIFY(dialogs.shown[0].text.contains(
        QLatin1String("in Tolvane2021/08/31.Form1.PushButton11_Click at line 100")));
    // Nothing is added to the list when the record is refused.
    QCOMPARE(list.Count(), 0);
}

QTEST_GUILESS_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
