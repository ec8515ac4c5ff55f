/*
 * Tests the folder scan and its helpers against real trees built in temporary folders. The helpers
 * below make files, folders, links and modes. Scan runs AddFilesOfFolderTree into a fresh FileList
 * and returns what was added. The refusal test starts this same binary again with "--child"; main
 * then hands the arguments to RunChild, which prints tagged lines for the parent to compare.
 * ScriptedReporter collects any dialogs, and most tests require that none was shown.
 */
#include "core/failure.h"
#include "fakes/scriptedreporter.h"
#include "filelist/addfolder.h"
#include "filelist/fileattributes.h"
#include "filelist/filelist.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace AddFolder;

namespace {

// Builds a tree from relative paths: a trailing "/" makes a folder, anything
// else an empty file (its folders made on the way).
void MakeTree(const QString &root, const QStringList &paths)
{
    // Paths are taken in the order given, so a folder named before its own files is simply made
    // first.
    for (const QString &path : paths) {
        const QString full = root + QLatin1Char('/') + path;
        // A trailing separator asks for the folder alone; mkpath also succeeds when the folder
        // already exists.
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY2(QDir().mkpath(full), qPrintable(full));
            continue;
        }
        // QFile does not make missing parent folders, so the file's folder is made first.
        QVERIFY(QDir().mkpath(QFileInfo(full).absolutePath()));
        QFile file(full);
        // Opening for writing creates the empty file; it is closed when file goes out of scope. A
        // failed QVERIFY here returns from MakeTree only, but the test is still marked failed.
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(full));
    }
}

// The link stores target as given and target need not exist, which is how the dangling links below
// are made.
void MakeLink(const QString &target, const QString &link)
{
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
             qPrintable(link));
}

// The path is passed as local bytes; chmod follows a link to its target.
void SetMode(const QString &path, mode_t mode)
{
    QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode) == 0, qPrintable(path));
}

// Joins each relative path to root with one separator, keeping the order, because every comparison
// below is order-sensitive.
QStringList Prefixed(const QString &root, const QStringList &relative)
{
    QStringList full;
    for (const QString &path : relative)
        full << root + QLatin1Char('/') + path;
    return full;
}

// A new FileList on each call keeps earlier scans out of the result; the entries come back in the
// order they were added.
QStringList Scan(const QString &folder, const QString &pattern, ScriptedReporter &dialogs)
{
    FileList list;
    AddFilesOfFolderTree(folder, pattern, list, dialogs);
    return list.Entries();
}

// The refusal tests need a user the permission bits apply to. The test
// binary runs the scan in a child, as "nobody" when the tests run as root,
// and the child prints what it found.
int RunChild(const QString &mode, const QString &folder, const QString &pattern)
{
    // Each result goes on its own tagged line ("ENTRY", "MESSAGE", "LISTED" or "FAILED") so the
    // parent can compare whole lines.
    QTextStream out(stdout);
    // Any mode other than "--scan" lists the one folder instead of walking it.
    if (mode == QLatin1String("--scan")) {
        ScriptedReporter dialogs;
        for (const QString &entry : Scan(folder, pattern, dialogs))
            out << "ENTRY " << entry << '\n';
        for (const QString &message : dialogs.Messages())
            out << "MESSAGE " << message << '\n';
    } else {
        // A refused listing throws Failure; its description is printed so the parent sees the
        // reason and not a crash.
        try {
            const QStringList names = ListFilesInFolder(folder, pattern);
            out << "LISTED " << names.join(QLatin1Char('|')) << '\n';
        } catch (const Failure &failure) {
            out << "FAILED " << failure.Description() << '\n';
        }
    }
    // The exit code is always 0, so a non-zero code or a crash tells the parent the child itself
    // failed.
    return 0;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestAddFolder : public QObject
{
    Q_OBJECT
private slots:
    void FolderFirstThenLevelByLevel();
    void FolderSpellingGivesCleanPaths_data();
    void FolderSpellingGivesCleanPaths();
    void AddsNothingQuietly_data();
    void AddsNothingQuietly();
    void ListingMatchesLikeWindows_data();
    void ListingMatchesLikeWindows();
    void HiddenFileRule();
    void AttributeValues_data();
    void AttributeValues();
    void OpenableFiles_data();
    void OpenableFiles();
    void UnsupportedCharacters_data();
    void UnsupportedCharacters();
    void EveryLinuxNameWalked_data();
    void EveryLinuxNameWalked();
    void LinkLoopEndsAndLinkedFolderWalkedOnce();
    void RefusedFolderDroppedSilently();
    void AddPathsTakesFilesAsNamedAndFoldersByPattern();
};

void TestAddFolder::FolderFirstThenLevelByLevel()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeTree(root, {"a.mp3", "~tmp.mp3", "notes.txt", "b.MP3",
                    "Y/y.mp3", "Y/Z/yz.mp3", "X/x.mp3", "X/Z/xz.mp3", "X/Z/Deep/d.mp3",
                    "Empty/"});
    ScriptedReporter dialogs;
    // Y is created before X: the order must come from the names, not the disk.
    QCOMPARE(Scan(root, "*.mp3", dialogs),
             Prefixed(root, {"a.mp3", "b.MP3", "X/x.mp3", "Y/y.mp3", "X/Z/xz.mp3", "Y/Z/yz.mp3",
                             "X/Z/Deep/d.mp3"}));
    // Nothing in this tree may raise a dialog.
    QVERIFY(dialogs.shown.isEmpty());
}

void TestAddFolder::FolderSpellingGivesCleanPaths_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("no separator") << "";
    QTest::newRow("trailing separator") << "/";
    QTest::newRow("doubled separator") << "//";
}

// Each spelling of the folder must give the same entries, each with a single separator after the
// folder.
void TestAddFolder::FolderSpellingGivesCleanPaths()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    MakeTree(dir.path(), {"a.mp3", "Sub/b.mp3"});
    ScriptedReporter dialogs;
    QCOMPARE(Scan(dir.path() + suffix, "*.*", dialogs), Prefixed(dir.path(), {"a.mp3", "Sub/b.mp3"}));
}

// Every row must yield an empty list and no dialog.
void TestAddFolder::AddsNothingQuietly_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("no matching file") << "Music" << "*.wav";
    QTest::newRow("missing folder") << "Nowhere" << "*.*";
    QTest::newRow("a file, not a folder") << "Music/a.mp3" << "*.*";
    // With a separator added, an empty text would be the root of the disk.
    QTest::newRow("empty folder text") << "" << "*.*";
}

void TestAddFolder::AddsNothingQuietly()
{
    QFETCH(QString, folder);
    QFETCH(QString, pattern);
    QTemporaryDir dir;
    MakeTree(dir.path(), {"Music/a.mp3", "Music/Sub/b.mp3"});
    ScriptedReporter dialogs;
    // The empty text is passed as it is, not joined to the temporary folder, so the scan really
    // sees an empty folder text.
    const QString path = folder.isEmpty() ? folder : dir.path() + QLatin1Char('/') + folder;
    QCOMPARE(Scan(path, pattern, dialogs), QStringList());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestAddFolder::ListingMatchesLikeWindows_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // subFolderFileMatches says whether Sub/inner.mp3 matches the pattern and so must follow the
    // root's files in the scan.
    QTest::addColumn<bool>("subFolderFileMatches");
    // The expected names are in a case-blind order with the leading dot first, so the listing is
    // expected sorted that way. "*.*" also takes README, which has no dot.
    const QStringList all = {".hidden.mp3", "a.mp3", "B.MP3", "c.mp3x", "notes.txt", "README"};
    QTest::newRow("star dot star is every file") << "*.*" << all << true;
    QTest::newRow("star is every file") << "*" << all << true;
    QTest::newRow("extension, other case")
        << "*.MP3" << QStringList{".hidden.mp3", "a.mp3", "B.MP3"} << true;
    // "?" stands for exactly one character, so inner.mp3 does not match and the flag is false.
    QTest::newRow("question mark is one character")
        << "?.mp3" << QStringList{"a.mp3", "B.MP3"} << false;
    QTest::newRow("name dot star takes the bare name") << "readme.*" << QStringList{"README"} << false;
    QTest::newRow("nothing matches") << "*.wav" << QStringList() << false;
}

void TestAddFolder::ListingMatchesLikeWindows()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // Folders, a FIFO and a link to nowhere are no files, whatever their names.
    MakeTree(dir.path(), {"README", "notes.txt", "c.mp3x", "B.MP3", "a.mp3", ".hidden.mp3",
                          "folder.mp3/", "Sub/inner.mp3"});
    // A FIFO whose name matches must still not be listed.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp3")).constData(), 0644) == 0);
    MakeLink(dir.filePath("gone"), dir.filePath("dangling.mp3"));
    // folder.mp3, pipe.mp3, dangling.mp3 and Sub must never appear, whatever the pattern.
    QCOMPARE(ListFilesInFolder(dir.path(), pattern), expected);

    // The scan reads folders its own way and must agree, bar the hidden
    // writable file it always skips.
    QFETCH(bool, subFolderFileMatches);
    // The scan's expected result is built from the listing's: the same root files with full paths,
    // minus the hidden writable file.
    QStringList scanned = Prefixed(dir.path(), expected);
    scanned.removeAll(dir.filePath(".hidden.mp3"));
    // Files of the subfolder come after all of the root's files, so inner.mp3 is appended last.
    if (subFolderFileMatches)
        scanned << dir.filePath("Sub/inner.mp3");
    ScriptedReporter dialogs;
    QCOMPARE(Scan(dir.path(), pattern, dialogs), scanned);
}

// Both hidden files start with the same mode; only .readonly.mp3 is then made read-only, so the
// mode alone decides which one is kept.
void TestAddFolder::HiddenFileRule()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeTree(root, {"Sub/.writable.mp3", "Sub/.readonly.mp3", "Sub/plain.mp3"});
    SetMode(root + "/Sub/.readonly.mp3", 0444);
    // Hidden + archive (34) is a scratch file and skipped; hidden + read-only (35) is kept.
    ScriptedReporter dialogs;
    // Only the hidden file that is still writable is dropped; plain.mp3 and the read-only hidden
    // file remain.
    QCOMPARE(Scan(root, "*.mp3", dialogs), Prefixed(root, {"Sub/.readonly.mp3", "Sub/plain.mp3"}));
}

void TestAddFolder::AttributeValues_data()
{
    // Each row checks one name from the shared tree below.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    // The rows add up: a folder is 16 and hiding it adds 2 (18); a file is 32, read-only adds 1
    // (33) and hidden adds 2 (34, and 35 with both).
    QTest::newRow("folder") << "Folder" << 16;
    QTest::newRow("hidden folder") << ".folder" << 18;
    QTest::newRow("file") << "file.mp3" << 32;
    QTest::newRow("hidden file") << ".file.mp3" << 34;
    QTest::newRow("hidden read-only file") << ".locked.mp3" << 35;
    QTest::newRow("read-only file") << "locked.mp3" << 33;
    // A link adds 1024 to its target's value: 1056 for a file, 1042 for a hidden name on a folder,
    // and 1024 alone when the target is gone.
    QTest::newRow("link to a file") << "filelink" << 1056;
    QTest::newRow("hidden link to a folder") << ".folderlink" << 1042;
    QTest::newRow("link to nowhere") << "dangling" << 1024;
    // A name with nothing behind it gives -1.
    QTest::newRow("missing") << "missing" << -1;
}

void TestAddFolder::AttributeValues()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString root = dir.path();
    // The whole tree is rebuilt for every row, although each row checks only one name.
    MakeTree(root, {"Folder/", ".folder/", "file.mp3", ".file.mp3", ".locked.mp3", "locked.mp3"});
    SetMode(root + "/.locked.mp3", 0444);
    SetMode(root + "/locked.mp3", 0444);
    MakeLink(root + "/file.mp3", root + "/filelink");
    // The link's own leading dot makes it hidden, whatever its target is called.
    MakeLink(root + "/Folder", root + "/.folderlink");
    MakeLink(root + "/gone", root + "/dangling");
    QCOMPARE(FileAttributes(root + QLatin1Char('/') + name), expected);
    // A trailing separator still names the folder itself.
    if (name == QLatin1String(".folder"))
        QCOMPARE(FileAttributes(root + "/.folder/"), expected);
}

void TestAddFolder::OpenableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("file") << "a.mp3" << true;
    QTest::newRow("read-only file") << "ro.mp3" << true;
    QTest::newRow("link to a file") << "link.mp3" << true;
    QTest::newRow("folder") << "Folder" << false;
    QTest::newRow("missing") << "missing.mp3" << false;
    QTest::newRow("link to nowhere") << "dangling.mp3" << false;
    // Opening a FIFO for reading would wait for a writer: it must answer at once.
    QTest::newRow("fifo") << "pipe.mp3" << false;
    QTest::newRow("empty path") << "" << false;
}

void TestAddFolder::OpenableFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeTree(root, {"a.mp3", "ro.mp3", "Folder/"});
    SetMode(root + "/ro.mp3", 0444);
    MakeLink(root + "/a.mp3", root + "/link.mp3");
    MakeLink(root + "/gone", root + "/dangling.mp3");
    QVERIFY(::mkfifo(QFile::encodeName(root + "/pipe.mp3").constData(), 0644) == 0);
    // The empty row is passed as an empty path, not as the temporary folder.
    QCOMPARE(IsOpenableFile(name.isEmpty() ? name : root + QLatin1Char('/') + name), expected);
}

void TestAddFolder::UnsupportedCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    // Linux names are bytes in UTF-8: control characters and "?" are names
    // like any other; only text UTF-8 cannot encode is left.
    QTest::newRow("plain") << "Music 2021" << false;
    // An empty name has nothing UTF-8 cannot encode.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unit separator 31") << "a\x1f" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("delete 127") << "a\x7f" << false;
    // U+0085 is a C1 control character but still valid text, so it is not reported.
    QTest::newRow("U+0085") << QString("a") + QChar(0x85) << false;
    QTest::newRow("question mark") << "what?" << false;
    QTest::newRow("accents and other scripts") << QString::fromUtf8("Café 日本 Ω 🎵") << false;
    // A surrogate without its partner cannot be encoded in UTF-8, so these rows are reported.
    QTest::newRow("lone high surrogate") << QString("a") + QChar(0xd83c) << true;
    QTest::newRow("lone low surrogate at the start") << QString(QChar(0xdfb5)) + "a" << true;
    // A low surrogate before a high one forms no pair, so both halves count as lone.
    QTest::newRow("swapped pair") << QString(QChar(0xdfb5)) + QChar(0xd83c) << true;
}

void TestAddFolder::UnsupportedCharacters()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(HasUnsupportedCharacters(name), expected);
}

void TestAddFolder::EveryLinuxNameWalked_data()
{
    // One file in one folder below the root, made from raw bytes.
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("file");
    // writable chooses mode 0644 or 0444 for the file.
    QTest::addColumn<bool>("writable");
    // added says whether the file must appear in the list after top.mp3.
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("leftOutReason"); // empty: nothing left out
    // byRule says whether the file was skipped by a rule (hidden and writable, leading ~) rather
    // than being out of reach of the walk.
    QTest::addColumn<bool>("byRule");

    QTest::newRow("question mark in a folder") << QByteArray("(What's the Story) Morning Glory?")
                                               << QByteArray("Wonderwall.mp3") << true << true << QString() << false;
    QTest::newRow("tab in a folder") << QByteArray("Live\t2024") << QByteArray("a.mp3") << true << true << QString() << false;
    QTest::newRow("line break in a folder") << QByteArray("Side A\nSide B") << QByteArray("a.mp3") << true << true << QString() << false;
    QTest::newRow("control 1 in a folder") << QByteArray("ctl\x01x") << QByteArray("a.mp3") << true << true << QString() << false;
    QTest::newRow("U+0085 in a folder") << QByteArray("c1\xc2\x85") << QByteArray("a.mp3") << true << true << QString() << false;
    QTest::newRow("hidden folder") << QByteArray(".Archive") << QByteArray("a.mp3") << true << true << QString() << false;
    QTest::newRow("question mark and tab in a file") << QByteArray("ok") << QByteArray("why?\t.mp3") << true << true << QString() << false;
    QTest::newRow("hidden read-only file") << QByteArray("ok") << QByteArray(".ro.mp3") << false << true << QString() << false;
    QTest::newRow("hidden writable file") << QByteArray("ok") << QByteArray(".x.mp3") << true << false
                                          << QString("hidden and writable") << true;
    QTest::newRow("name beginning with ~") << QByteArray("ok") << QByteArray("~x.mp3") << true << false
                                           << QString("name begins with ~") << true;
    // No path string can reach a name that is not UTF-8: it is named instead.
    QTest::newRow("folder name not UTF-8") << QByteArray("caf\xe9") << QByteArray("h.mp3") << true << false
                                           << QString("name is not valid UTF-8; rename it") << false;
}

void TestAddFolder::EveryLinuxNameWalked()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, file);
    QFETCH(bool, writable);
    QFETCH(bool, added);
    QFETCH(QString, leftOutReason);
    QFETCH(bool, byRule);

    QTemporaryDir dir;
    const QString root = dir.path();
    // The paths are built as bytes because a QString path cannot carry bytes that are not valid
    // UTF-8.
    const QByteArray folderBytes = QFile::encodeName(root) + '/' + folder;
    const QByteArray fileBytes = folderBytes + '/' + file;
    // POSIX calls are used here so the raw bytes reach the disk unchanged.
    QVERIFY(::mkdir(folderBytes.constData(), 0755) == 0);
    // QTemporaryDir cannot name bytes that are not UTF-8 to remove them.
    const auto remove = qScopeGuard([&] {
        ::unlink(fileBytes.constData());
        ::rmdir(folderBytes.constData());
    });
    FILE *stream = std::fopen(fileBytes.constData(), "w");
    QVERIFY(stream);
    std::fclose(stream);
    // Set explicitly so the result does not depend on the umask.
    QVERIFY(::chmod(fileBytes.constData(), writable ? 0644 : 0444) == 0);
    // top.mp3 in the root gives every row one entry that comes before the file under test.
    MakeTree(root, {"top.mp3"});

    ScriptedReporter dialogs;
    FileList list;
    QList<LeftOutPath> leftOut;
    // The last argument collects what the walk left out.
    AddFilesOfFolderTree(root, "*.mp3", list, dialogs, nullptr, &leftOut);
    // For the rows that can be reached, decoding the bytes gives exactly the path the walk
    // reports.
    const QString path = QFile::decodeName(fileBytes);
    QStringList expected{root + "/top.mp3"};
    if (added)
        expected << path;
    QCOMPARE(list.Entries(), expected);
    QVERIFY(dialogs.shown.isEmpty());
    if (leftOutReason.isEmpty()) {
        QCOMPARE(leftOut.size(), 0);
        return;
    }
    QCOMPARE(leftOut.size(), 1);
    // A folder left out is named, not the file below it that no walk saw.
    QCOMPARE(leftOut.first().path, byRule ? path : QString::fromUtf8(folderBytes));
    QCOMPARE(leftOut.first().reason, leftOutReason);
    QCOMPARE(leftOut.first().byRule, byRule);
}

void TestAddFolder::LinkLoopEndsAndLinkedFolderWalkedOnce()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path();
    MakeTree(root, {"A/a.mp3", "X/", "Y/"});
    MakeTree(outside.path(), {"t.mp3"});
    // up points back at the root and self at its own folder: two loops the walk must end.
    MakeLink(root, root + "/A/up");
    MakeLink(root + "/A", root + "/A/self");
    // Both links reach the same outside folder; only the first one in name order (X) may be
    // walked.
    MakeLink(outside.path(), root + "/X/shared");
    MakeLink(outside.path(), root + "/Y/shared");
    ScriptedReporter dialogs;
    // No repeated A/a.mp3 through up or self, and no Y/shared/t.mp3; a.mp3 comes first because it
    // sits one level higher.
    QCOMPARE(Scan(root, "*.mp3", dialogs), Prefixed(root, {"A/a.mp3", "X/shared/t.mp3"}));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestAddFolder::AddPathsTakesFilesAsNamedAndFoldersByPattern()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeTree(root, {"Live/a.mp3", "Live/cover.jpg", "Live/Sub/b.MP3", "Other/c.mp3", "notes.txt"});
    ScriptedReporter dialogs;
    FileList list;
    // An entry already in the list stays first; the new ones are appended after it.
    list.Add(root + "/already.mp3");
    QStringList roots;
    // A named file is taken whatever the pattern, even one that is not there
    // (the run then names it as failed); each walked file knows its folder.
    const QList<UnreadPath> unread =
        AddPaths({root + "/notes.txt", root + "/Live", root + "/gone.mp3", root + "/Other/"}, "*.mp3",
                 list, dialogs, &roots);
    // None of these inputs counts as unread.
    QVERIFY(unread.isEmpty());
    QCOMPARE(list.Entries(), Prefixed(root, {"already.mp3", "notes.txt", "Live/a.mp3", "Live/Sub/b.MP3",
                                             "gone.mp3", "Other/c.mp3"}));
    // One root per added entry, five in all: empty for a named file, and for a walked file the
    // folder text exactly as given, trailing separator included.
    QCOMPARE(roots, QStringList({"", root + "/Live", root + "/Live", "", root + "/Other/"}));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestAddFolder::RefusedFolderDroppedSilently()
{
    // Everything but the two refusals must be open to the other user.
    const mode_t oldMask = ::umask(022);
    // The umask is set before anything is created, so the new files and folders are open to the
    // other user.
    QTemporaryDir dir;
    const QString root = dir.path();
    // The temporary folder is made for its owner alone, so it is opened up for the child to enter.
    SetMode(root, 0755);
    MakeTree(root, {"a.mp3", "secret.mp3", "Locked/l.mp3", "Locked/Inner/i.mp3", "Open/o.mp3",
                    "Open/Deep/d.mp3"});
    // No bits at all: refused to the other user and to an owner who is not root.
    SetMode(root + "/Locked", 0000);
    // Locked is given its bits back on exit so the temporary folder can remove what is inside it.
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(root + "/Locked").constData(), 0700); });
    SetMode(root + "/secret.mp3", 0000);
    ::umask(oldMask);

    // The binary is copied inside the open temporary folder, where the other user can surely reach
    // it.
    QString program = root + "/scanner";
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    SetMode(program, 0755);
    QStringList prefix;
    // Permission bits do not stop root, so a root run must start the child as "nobody".
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("Running as root and setpriv (util-linux) is missing: no way to scan as a user "
                  "the permission bits apply to.");
        // Dropping the extra groups keeps any group of the root user from granting access.
        prefix = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                  QStringLiteral("--clear-groups"), program};
        program = setpriv;
    }
    // A child that fails, hangs past 60 seconds or exits non-zero gives a single line with its
    // error output, so the comparison fails with a readable reason.
    const auto runChild = [&](const QString &mode, const QString &folder) {
        QProcess child;
        // These four arguments make argc 5 in the child's main, which sends them to RunChild.
        child.start(program, prefix + QStringList{"--child", mode, folder, "*.mp3"});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0)
            return QStringList{"child failed: " + QString::fromLocal8Bit(child.readAllStandardError())};
        // Empty lines, such as the one after the last newline, are dropped.
        return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };

    // The locked folder goes with everything below it, and no box is shown.
    // A file this user may not read is still a file: it is listed, so that
    // the batch run names it as failed instead of it vanishing unnoticed.
    QCOMPARE(runChild("--scan", root),
             QStringList({"ENTRY " + root + "/a.mp3", "ENTRY " + root + "/secret.mp3",
                          "ENTRY " + root + "/Open/o.mp3", "ENTRY " + root + "/Open/Deep/d.mp3"}));
    // Listing it directly is a failure the caller's trap reports.
    QCOMPARE(runChild("--list", root + "/Locked"), QStringList({"FAILED Permission denied"}));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child check comes before QTest reads the arguments, which it would not recognise.
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return RunChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    TestAddFolder test;
    // Lets test data files be found relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addfolder.moc"
