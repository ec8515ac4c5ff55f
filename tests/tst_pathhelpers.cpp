/*
 * Tests the path helpers in two groups. First come pure string splitting and separator collapsing
 * under an explicit PathStyle, so both Windows and POSIX rules are checked on any host. Then come
 * file-system helpers for existence checks, removal and writing, each run against a fresh
 * QTemporaryDir. The string tests are table-driven; the file tests make their own files and
 * inspect the result with QFile and QFileInfo. Writers must report failure by throwing Failure
 * with a non-empty description.
 */
#include "core/pathhelpers.h"
#include "core/failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registers PathStyle so it can serve as a QTest data column.
Q_DECLARE_METATYPE(PathStyle)

class TestPathHelpers : public QObject
{
    Q_OBJECT
private slots:
    void StringHelpers_data();
    void StringHelpers();
    void CollapseBackslashes_data();
    void CollapseBackslashes();
    void ExistenceChecks();
    void RemoveFileTakesReadOnlyAndIgnoresMissing();
    void RemoveFileLeavesFoldersAlone();
    void WriteFileIfAbsentNeverOverwrites();
    void WritersFailLoudly();
    void WriteTextFileReplacesContent();
};

void TestPathHelpers::StringHelpers_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("stripped");

    // In every row the folder keeps its trailing separator, and folder plus file name give back
    // the path; StripExtension cuts at the last dot even inside a folder name, so C:\My.Music\Song
    // gives C:\My, while a name that begins with its only dot is kept whole.
    const auto W = PathStyle::Windows;
    const auto P = PathStyle::Posix;
    QTest::newRow("win plain") << W << R"(C:\Music\Song.mp3)" << "Song.mp3" << R"(C:\Music\)" << R"(C:\Music\Song)";
    QTest::newRow("win doubled separator kept") << W << R"(C:\Music\\Song.mp3)" << "Song.mp3" << R"(C:\Music\\)" << R"(C:\Music\\Song)";
    QTest::newRow("win bare name") << W << "Song" << "Song" << "" << "Song";
    QTest::newRow("win leading dot is a name") << W << ".mp3" << ".mp3" << "" << ".mp3";
    QTest::newRow("win network") << W << R"(\\srv\share\\a.mp3)" << "a.mp3" << R"(\\srv\share\\)" << R"(\\srv\share\\a)";
    QTest::newRow("win rooted") << W << R"(\dir\a.mp3)" << "a.mp3" << R"(\dir\)" << R"(\dir\a)";
    QTest::newRow("win trailing separator") << W << R"(C:\Out\)" << "" << R"(C:\Out\)" << R"(C:\Out\)";
    QTest::newRow("win dot in folder only") << W << R"(C:\My.Music\Song)" << "Song" << R"(C:\My.Music\)" << R"(C:\My)";
    // Under the Windows style only the backslash separates, so a forward-slash path is a single
    // file name with no folder.
    QTest::newRow("win slash is no separator") << W << "C:/a/b.mp3" << "C:/a/b.mp3" << "" << "C:/a/b";
    QTest::newRow("empty") << W << "" << "" << "" << "";
    QTest::newRow("posix plain") << P << "/home/u/Song.mp3" << "Song.mp3" << "/home/u/" << "/home/u/Song";
    // Under the POSIX style the roles swap: only the forward slash separates and a backslash is
    // part of the name.
    QTest::newRow("posix backslash is a name character") << P << R"(/m/a\b.mp3)" << R"(a\b.mp3)" << "/m/" << R"(/m/a\b)";
    QTest::newRow("posix root file") << P << "/a.mp3" << "a.mp3" << "/" << "/a";
    QTest::newRow("posix trailing separator") << P << "/out/" << "" << "/out/" << "/out/";
    QTest::newRow("posix hidden file") << P << ".hidden" << ".hidden" << "" << ".hidden";
    QTest::newRow("posix two extensions") << P << "/m/Song.Live.MP3" << "Song.Live.MP3" << "/m/" << "/m/Song.Live";
}

void TestPathHelpers::StringHelpers()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, folder);
    QFETCH(QString, stripped);
    QCOMPARE(FileNameOf(path, style), fileName);
    QCOMPARE(FolderOf(path, style), folder);
    QCOMPARE(StripExtension(path, style), stripped);
}

void TestPathHelpers::CollapseBackslashes_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const auto W = PathStyle::Windows;
    const auto P = PathStyle::Posix;
    QTest::newRow("win clean stays") << W << R"(C:\Music\Song.mp3)" << R"(C:\Music\Song.mp3)";
    QTest::newRow("win pair collapses") << W << R"(C:\Music\\Song.mp3)" << R"(C:\Music\Song.mp3)";
    // A single pass turns each pair into one, so a run of three leaves two and so does a run of
    // four; a leading run, even a single backslash, ends as the two-backslash prefix.
    QTest::newRow("win run of three becomes two in one pass") << W << R"(C:\a\\\b)" << R"(C:\a\\b)";
    QTest::newRow("win run of four becomes two") << W << R"(C:\a\\\\b)" << R"(C:\a\\b)";
    QTest::newRow("win network prefix survives") << W << R"(\\srv\share\\a.mp3)" << R"(\\srv\share\a.mp3)";
    QTest::newRow("win single leading becomes pair") << W << R"(\dir\a.mp3)" << R"(\\dir\a.mp3)";
    QTest::newRow("win long leading run becomes pair") << W << R"(\\\\dir)" << R"(\\dir)";
    QTest::newRow("win only separators") << W << R"(\\\)" << R"(\\)";
    QTest::newRow("win trailing kept") << W << R"(C:\Out\)" << R"(C:\Out\)";
    QTest::newRow("empty") << W << "" << "";
    // The POSIX style collapses runs of forward slashes to one, the leading run becoming the root,
    // and leaves backslashes as they are.
    QTest::newRow("posix leading run becomes root") << P << "///home//u/a.mp3" << "/home/u/a.mp3";
    QTest::newRow("posix single root stays") << P << "/home/a.mp3" << "/home/a.mp3";
    QTest::newRow("posix folder and name joined") << P << "/out//a.mp3" << "/out/a.mp3";
    QTest::newRow("posix backslashes untouched") << P << R"(/a\\b)" << R"(/a\\b)";
    QTest::newRow("posix only separators") << P << "//" << "/";
}

void TestPathHelpers::CollapseBackslashes()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The global qualifier calls the free function rather than this test slot of the same name.
    QCOMPARE(::CollapseBackslashes(path, style), expected);
}

void TestPathHelpers::ExistenceChecks()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp3"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));

    QVERIFY(PathExists(file));
    QVERIFY(!PathExists(dir.filePath(QStringLiteral("missing.mp3"))));
    // A null path must be reported as absent.
    QVERIFY(!PathExists(QString()));

    QVERIFY(CheckFolderExists(dir.path()));
    // A trailing separator still names the folder, while a regular file never counts as one.
    QVERIFY(CheckFolderExists(dir.path() + QLatin1Char('/')));
    QVERIFY(!CheckFolderExists(file));
    QVERIFY(!CheckFolderExists(dir.filePath(QStringLiteral("nope"))));
    QVERIFY(!CheckFolderExists(QString()));
}

void TestPathHelpers::RemoveFileTakesReadOnlyAndIgnoresMissing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locked.mp3"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Only read bits remain, so the file is read-only; RemoveFile must still delete it.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    RemoveFile(file);
    QVERIFY(!QFileInfo::exists(file));

    // Missing and empty paths must return without throwing; the test only needs both calls to
    // complete.
    RemoveFile(dir.filePath(QStringLiteral("never-there.mp3")));
    RemoveFile(QString());
}

void TestPathHelpers::RemoveFileLeavesFoldersAlone()
{
    // Callers pass output paths; one that names a folder must not take its content with it.
    QTemporaryDir dir;
    // The folder carries a file-like name, as an output path would; the file inside must survive
    // the call.
    const QString folder = dir.filePath(QStringLiteral("Song.mp3"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile(folder + QStringLiteral("/inside")).open(QIODevice::WriteOnly));
    RemoveFile(folder);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/inside")));
}

void TestPathHelpers::WriteFileIfAbsentNeverOverwrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool"));
    // The explicit length of 12 keeps every byte after the embedded zero, which the C-string
    // constructor would stop at, so the check is byte-exact for binary content.
    const QByteArray bytes("\0\1\2binary\r\n", 12);
    WriteFileIfAbsent(bytes, path);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    written.close();

    // A second call with other bytes must leave the first content in place.
    WriteFileIfAbsent(QByteArrayLiteral("something else"), path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
}

void TestPathHelpers::WritersFailLoudly()
{
    QTemporaryDir dir;
    // Tests run as root, so a missing folder (not a permission) makes the write fail.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/file"));
    // Each check passes only if the call throws Failure; both writers face the same missing
    // folder.
    QVERIFY_THROWS_EXCEPTION(Failure, WriteTextFile(QStringLiteral("x"), path));
    QVERIFY_THROWS_EXCEPTION(Failure, WriteFileIfAbsent(QByteArrayLiteral("x"), path));
    // Called again to inspect the caught Failure; the checks above already required the throw.
    try {
        WriteTextFile(QStringLiteral("x"), path);
    } catch (const Failure &failure) {
        QVERIFY(!failure.Description().isEmpty());
    }
}

void TestPathHelpers::WriteTextFileReplacesContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script"));
    // The first text is longer, so a write that did not truncate would leave its tail; the second
    // holds a non-ASCII letter read back with fromUtf8, so it must be stored as UTF-8, and trimmed
    // drops any line end the writer adds.
    WriteTextFile(QStringLiteral("a much longer first line"), path);
    WriteTextFile(QStringLiteral("short ü"), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), QStringLiteral("short ü"));
}

// Runs the tests under a QCoreApplication; the moc include supplies the Q_OBJECT code for this
// class.
QTEST_GUILESS_MAIN(TestPathHelpers)
#include "tst_pathhelpers.moc"
