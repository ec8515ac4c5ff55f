#include "core/convert.h"
#include "core/pathhelpers.h"
#include "core/platform.h"
#include "fade/sox/soxengine.h"
#include "tools/toolset.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestFiles::CliCall;
using TestFiles::CliResult;
using TestFiles::Digest;
using TestFiles::FileNames;
using TestFiles::RunCli;
using TestFiles::RunProgram;

// Computed once, before any test runs; every helper and test starts this path, and shell scripts
// see it as $CLI.
const QString Program = TestFiles::CliProgram();

// A POSIX shell pipeline, with the program's path in $CLI.
CliResult RunShell(const QString &script, const QString &workingDirectory)
{
    // The script's first line assigns CLI inside single quotes, so a program path with blanks
    // stays one word wherever a script writes "$CLI". Only the working folder is set in the call,
    // so relative names such as src, out or list.txt resolve inside the test's temporary folder.
    return RunProgram(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("CLI='%1'\n").arg(Program) + script},
                      CliCall{{}, false, {}, workingDirectory});
}

// The words a POSIX shell makes of a line, each exactly as a program gets it.
QStringList ShellWords(const QString &line)
{
    // The line is passed as $1 rather than spliced into the script text; eval "set -- $1" then
    // makes the shell parse it once, as if typed, and printf writes each resulting word followed
    // by a NUL. "sh" fills $0, so the line lands in $1. For example, the line sox 'a b.mp3' out
    // prints sox, a b.mp3 and out, each ended by a NUL.
    const CliResult words = RunProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("eval \"set -- $1\"; printf '%s\\0' \"$@\""),
         QStringLiteral("sh"), line},
        {});
    // NUL cannot occur inside an argument, so splitting on it recovers the words exactly,
    // including words that hold newlines or quotes.
    QStringList list = words.out.split(QLatin1Char('\0'));
    // Every word ends in a NUL, so the split leaves one empty element after the last. For "sox\0a
    // b\0" the split gives sox, a b and "", and this drops the "". Empty output splits to a single
    // "" and becomes an empty list.
    list.removeLast();
    return list;
}

// Each line of standard output as a JSON object; an empty list when any line is no object.
QList<QJsonObject> JsonLines(const QString &text)
{
    // Callers compare the list's size with the number of sources, so an empty result on any bad
    // line makes those comparisons fail instead of counting only the good records.
    QList<QJsonObject> objects;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Standard output ends in a newline, so the split leaves one empty last element; only that one
    // is dropped. A blank line anywhere else fails to parse and empties the result.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : std::as_const(lines)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // Arrays, numbers and strings parse without error but are not records, so they count as
        // bad lines too.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects << document.object();
    }
    return objects;
}

// Every file below the folder, as paths relative to it, sorted.
QStringList AllFiles(const QString &folder)
{
    QStringList files;
    // QDir::Hidden makes the dot-prefixed working files visible, so tests can prove none are left.
    // Only files are listed, so an empty subfolder adds nothing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QStringList::sort is case-sensitive by code point, so uppercase names come first: "B.MP3"
    // sorts before "a.mp3", which is the order the expected lists in the tests use.
    files.sort();
    return files;
}

// Tests compare these times before and after a run to prove that a file was not written again.
QDateTime Modified(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

bool WriteScript(const QString &path, const QString &text)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write(text.toUtf8()) < 0)
        return false;
    // Closing flushes the text to disk before the file is made executable and run by another
    // process.
    script.close();
    // The owner execute bit is added to whatever permissions the new file got, so the user running
    // the tests can start it.
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

// The first character that a terminal would act on rather than show; -1 if none.
int ControlAt(const QString &text)
{
    // Returns the index so callers can print the 20 characters from that point when an assertion
    // fails.
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Newline is the only C0 character allowed, because output is read line by line. Tab, CR,
        // ESC and DEL (0x7f) count, and so do the C1 range 0x80 to 0x9f. For example, "a\tb"
        // returns 1, while "é" (0xe9) passes.
        if ((c < 0x20 && c != u'\n') || (c >= 0x7f && c <= 0x9f))
            return i;
    }
    return -1;
}

// Runs a POSIX shell script in workingDirectory as a user the permission bits
// apply to: "nobody" when the tests run as root. Empty optional when no such
// user can be had (root without setpriv).
std::optional<CliResult> RunShellAsUser(const QString &script, const QString &workingDirectory)
{
    QString program = QStringLiteral("/bin/sh");
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("CLI='%1'\n").arg(Program) + script};
    // Root ignores permission bits, so a locked folder would still be readable; only then is a
    // user switch needed.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // An empty optional tells the caller to skip the test rather than fail it.
        if (setpriv.isEmpty())
            return std::nullopt;
        // The final command is setpriv --reuid=nobody --regid=nogroup --clear-groups /bin/sh -c
        // SCRIPT. Clearing supplementary groups keeps any of root's groups from granting access
        // through group bits.
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), program}
            + arguments;
        program = setpriv;
    }
    // When the tests do not run as root, /bin/sh runs directly as the current user, to whom the
    // permission bits already apply.
    return RunProgram(program, arguments, CliCall{{}, false, {}, workingDirectory});
}

// Open to every user, as the other user's runs need it.
bool OpenToAll(const QString &path)
{
    // Mode 0777. Tests also call it from scope guards to restore folders whose permissions they
    // took away, so QTemporaryDir can delete them afterwards.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                           | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                           | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

// Qt Test runs each private slot as one test, in declaration order. A slot with a _data partner
// runs once for each row added there and reads that row through QFETCH.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void UsageErrors_data();
    void UsageErrors();
    void FadesFolderAndNamesTheFailure();
    void ParallelJobsMatchOneJob();
    void SameOutputNameFailsTheLaterFile_data();
    void SameOutputNameFailsTheLaterFile();
    void NeverOverwritesAListedSource();
    void DryRunPrintsCommandsAndWritesNothing_data();
    void DryRunPrintsCommandsAndWritesNothing();
    void ControlCharactersInNamesAreEscaped_data();
    void ControlCharactersInNamesAreEscaped();
    void InterruptRemovesPartialOutputs();
    void DryRunCutShortSaysWhatItPrinted();
    void HelpListsExitStatuses();
    void ShortOptionsMeanTheLongOnes();
    void MissingToolExitsThreeBeforeWriting_data();
    void MissingToolExitsThreeBeforeWriting();
    void SkipExistingLeavesDoneFilesAlone();
    void SkipExistingStartsToolsOnlyForAFade();
    void KeepTreeKeepsSameNamesApart_data();
    void KeepTreeKeepsSameNamesApart();
    void BesideLeavesOutEarlierResults_data();
    void BesideLeavesOutEarlierResults();
    void FileListsAndJsonLines_data();
    void FileListsAndJsonLines();
    void QuietAndVerbose_data();
    void QuietAndVerbose();
    void GnuParallelHalvesMatchOneRun();
    void SshRecipeResumesWhereItStopped();
    void DryRunScriptDoesWhatTheRunDoes_data();
    void DryRunScriptDoesWhatTheRunDoes();
    void SkipExistingFadesWhatChanged_data();
    void SkipExistingFadesWhatChanged();
    void SkipExistingTakesRecordsFromBeforeKeepFormat();
    void KeepFormatNamesOutputsAfterTheirSources_data();
    void KeepFormatNamesOutputsAfterTheirSources();
    void JsonNamesWhatWroteEachCopy_data();
    void JsonNamesWhatWroteEachCopy();
    void UnreadableFoldersAreNamed_data();
    void UnreadableFoldersAreNamed();
    void WalkLeavesOutOnlyWhatItMust_data();
    void WalkLeavesOutOnlyWhatItMust();
    void OutputFolderTurnedReadOnlyIsNamed();
    void TagCopyOnAFullDiskSaysSo();
    void MusicEndIsReported();

private:
    ToolSet m_tools;
};

void TestCli::initTestCase()
{
    // If the program was not built or is not executable, the whole test case stops here.
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
    // The program finds its tools the same way; the dry run must name this one.
    const ToolSet tools = ToolSet::Resolve(QStringLiteral(BRINDLEMARK_RUNTIME_DIR));
    // An empty MissingMessage is taken as every tool having been found; otherwise it names what is
    // missing, and the case stops before any test runs.
    QVERIFY2(tools.MissingMessage().isEmpty(), qPrintable(tools.MissingMessage()));
    // Assigned only after the check passes, so m_tools never holds an incomplete set.
    m_tools = tools;
}

// Each row holds arguments that must be refused before any file is touched, and a fragment of the
// expected first error line. "a.mp3" need not exist, since argument checks come before any file is
// read.
void TestCli::UsageErrors_data()
{
    // The arguments given to the program, without any working folder or standard input.
    QTest::addColumn<QStringList>("arguments");
    // Checked as a substring of the first line on standard error, after the program-name prefix.
    QTest::addColumn<QString>("message");

    // With no way to save chosen, the program cannot decide where outputs go.
    QTest::newRow("no save option") << QStringList{QStringLiteral("a.mp3")}
                                    << QStringLiteral("--out DIR or --beside");
    QTest::newRow("both save options")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--out"), QStringLiteral("/"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("exclude each other");
    // The output folder is checked for existence up front rather than created.
    QTest::newRow("output folder missing")
        << QStringList{QStringLiteral("--out"), QStringLiteral("/no/such/folder"), QStringLiteral("a.mp3")}
        << QStringLiteral("folder does not exist");
    // "abc" is no number in any locale.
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
    // "1,5" does not end in a group of three digits, so it is not read as a thousands group. By
    // contrast, "1,000" in the dry-run rows is accepted as 1000.
    QTest::newRow("length with a comma that is no group of three")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("1,5"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--length 1,5: must be numeric");
    // 40000 is above the 32767 limit named in the message.
    QTest::newRow("length too large")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("40000"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("must be 32767 or less");
    // Style names come from a fixed set; "square" is not one of them.
    QTest::newRow("unknown style")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--style"), QStringLiteral("square"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("unknown fade style");
    // The message fragment is only the option and value; the full wording beyond it is not
    // checked.
    QTest::newRow("negative jobs")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--jobs"), QStringLiteral("-1"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--jobs -1");
    // --beside alone names no source, and no list is read.
    QTest::newRow("no paths") << QStringList{QStringLiteral("--beside")}
                              << QStringLiteral("no files or folders given");
    // A bare "-" as a path is refused, and the message points to --files-from - for reading a list
    // from standard input.
    QTest::newRow("dash as a path")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("-")}
        << QStringLiteral("--files-from -");
    // --keep-tree rebuilds folders under an output folder, so it is refused together with
    // --beside.
    QTest::newRow("keep-tree beside the sources")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--keep-tree"), QStringLiteral("a.mp3")}
        << QStringLiteral("--keep-tree needs --out DIR");
    // --tree-root is refused unless --keep-tree is also given.
    QTest::newRow("tree root without keep-tree")
        << QStringList{QStringLiteral("--out"), QStringLiteral("/"), QStringLiteral("--tree-root"),
                       QStringLiteral("/"), QStringLiteral("a.mp3")}
        << QStringLiteral("--tree-root only has a meaning with --keep-tree");
    // Listed files were found in no folder argument, so their tree has no start.
    QTest::newRow("file list kept as a tree without a root")
        << QStringList{QStringLiteral("--out"), QStringLiteral("/"), QStringLiteral("--keep-tree"),
                       QStringLiteral("--files-from"), QStringLiteral("-")}
        << QStringLiteral("needs --tree-root DIR");
    // -0 only changes how a list is split, so it needs a list to apply to.
    QTest::newRow("NUL separators without a list")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("-0"), QStringLiteral("a.mp3")}
        << QStringLiteral("-0 (--null)");
    // Quiet and verbose output levels cannot both hold.
    QTest::newRow("quiet and verbose")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--quiet"), QStringLiteral("--verbose"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("exclude each other");
    // Only the prefix is checked; the reason after it comes from the system and may vary.
    QTest::newRow("list that cannot be read")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--files-from"), QStringLiteral("/no/such/list")}
        << QStringLiteral("--files-from /no/such/list: ");
    // The two rows that follow show that unknown long and short options are reported by name
    // without their dashes.
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--fast"), QStringLiteral("a.mp3")}
        << QStringLiteral("Unknown option 'fast'");
    QTest::newRow("unknown short option")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("-x"), QStringLiteral("a.mp3")}
        << QStringLiteral("Unknown option 'x'");
    // The short form reports itself under the long option's name.
    QTest::newRow("short jobs negative")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("-j"), QStringLiteral("-1"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--jobs -1");
    // Builds arguments with --music-end present, so each row tests the floor's own range and not
    // its dependency on --music-end.
    const auto floor = [](const QString &db) {
        return QStringList{QStringLiteral("--beside"), QStringLiteral("--music-end"),
                           QStringLiteral("--silence-floor"), db, QStringLiteral("a.mp3")};
    };
    // 6 dB is above 0 dBFS, the top of the allowed range.
    QTest::newRow("silence floor above 0 dBFS") << floor(QStringLiteral("6")) << QStringLiteral("--silence-floor 6:");
    QTest::newRow("silence floor not a number") << floor(QStringLiteral("quiet")) << QStringLiteral("--silence-floor quiet:");
    // -121 lies just below the allowed range of -120 to 0.
    QTest::newRow("silence floor below -120 dBFS") << floor(QStringLiteral("-121")) << QStringLiteral("from -120 to 0");
    // Without --music-end the floor has nothing to apply to.
    QTest::newRow("silence floor without the music end")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--silence-floor"), QStringLiteral("-60"),
                       QStringLiteral("a.mp3")}
        << QStringLiteral("--silence-floor only has a meaning with --music-end");
}

// The body shared by every UsageErrors_data row.
void TestCli::UsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliResult result = RunCli(arguments);
    // Status 2 is kept for usage errors, apart from 1 for failed files and 3 for missing tools.
    QCOMPARE(result.exitCode, 2);
    const QStringList lines = result.err.split(QLatin1Char('\n'));
    // The program's name starts the message line, so a script's log shows which program refused.
    QVERIFY2(lines.first().startsWith(QStringLiteral("brindlemark-cli: ")), qPrintable(result.err));
    QVERIFY2(lines.first().contains(message), qPrintable(result.err));
    // lines.value(1) gives an empty string when standard error has only one line, so a missing
    // usage line fails the check instead of reading past the end of the list.
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("Usage: brindlemark-cli")), qPrintable(result.err));
    // A refused call prints nothing on standard output, so a pipeline reading it gets no half
    // results.
    QVERIFY(result.out.isEmpty());
}

// Fades a folder tree with explicit options and checks three things: every output exists, has the
// requested format and is faded, and the one non-audio file is named alone.
void TestCli::FadesFolderAndNamesTheFailure()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/deeper")));
    QVERIFY(QDir().mkpath(out));
    // Mono and low rates, so stereo 48 kHz shows the output options took effect.
    struct Source { QString name; double seconds; int kbps; int rate; int channels; };
    // Varied durations, bitrates, rates and channel counts, so each output can be matched against
    // its own source.
    const QList<Source> songs = {
        {QStringLiteral("First Song.mp3"), 3.0, 128, 44100, 1},
        {QStringLiteral("second.mp3"), 2.5, 64, 22050, 2},
        {QStringLiteral("deeper/third.mp3"), 3.0, 96, 32000, 1},
    };
    // Digests taken before the run prove afterwards that no source was changed.
    QHash<QString, QByteArray> before;
    for (const Source &song : songs) {
        const QString path = src + QLatin1Char('/') + song.name;
        QVERIFY(TestMedia::MakeCbrMp3(path, song.seconds, song.kbps, song.rate, song.channels,
                                      TestMedia::Signal::Noise));
        before.insert(path, Digest(path));
    }
    // A file with an .mp3 name but no audio; it is the run's only expected failure.
    const QString notes = src + QStringLiteral("/notes.mp3");
    QVERIFY(TestMedia::MakeNonAudioFile(notes));

    const CliResult result = RunCli({QStringLiteral("--out"), out, QStringLiteral("--length"),
                                     QStringLiteral("1"), QStringLiteral("--style"),
                                     QStringLiteral("triangular"), src});
    // Status 1 because one of the four files failed, even though the others succeeded.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(TestFiles::Lines(result.err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + notes
                         + QStringLiteral(": no audio found (not an MP3 file?)")});
    QVERIFY2(result.err.contains(QStringLiteral("Done. 3 of 4 files faded, 1 failed")), qPrintable(result.err));

    // Without --keep-tree, deeper/third.mp3 lands directly in out as third.mp3, and the folder
    // walk did not descend into out.
    QCOMPARE(FileNames(out), (QStringList{QStringLiteral("First Song.mp3"),
                                          QStringLiteral("second.mp3"), QStringLiteral("third.mp3")}));
    for (const Source &song : songs) {
        const QString output = out + QLatin1Char('/') + QFileInfo(song.name).fileName();
        const TestMedia::AudioInfo info = TestMedia::Probe(output);
        // Every output is 48 kHz stereo whatever the source was, so the rate and channel settings
        // were applied.
        QCOMPARE(info.rate, 48000);
        QCOMPARE(info.channels, 2);
        // The bitrate, in contrast, follows each source: 128, 64 and 96 kbps come back unchanged.
        QCOMPARE(info.kbps, song.kbps);
        // A tolerance of 0.15 s allows for MP3 frame padding.
        QVERIFY2(std::abs(info.seconds - song.seconds) < 0.15, qPrintable(QString::number(info.seconds)));
        // The last tenth of a second of a one-second fade is near silence.
        const double body = TestMedia::RmsLevel(output, 0.2, 0.8);
        // Measures from 0.1 s before the end for 0.1 s. For the 2.5 s song that window starts at
        // 2.4 s, well inside its 1 s fade.
        const double end = TestMedia::RmsLevel(output, info.seconds - 0.1, 0.1);
        // A body level above 0.05 rules out a silent output; an end below a fifth of the body
        // shows the fade was applied.
        QVERIFY2(body > 0.05 && end < body * 0.2,
                 qPrintable(QStringLiteral("%1: body %2, end %3").arg(song.name).arg(body).arg(end)));
    }
    // Each source's digest must match the one taken before the run.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(Digest(it.key()), it.value());
}

// Runs one tree with --jobs 1 and with --jobs 2 into separate folders, and checks that parallel
// work changes neither which files fail nor what is written.
void TestCli::ParallelJobsMatchOneJob()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/a")));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/b")));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/one.mp3"), 2.0, 128, 44100, 2,
                                  TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/two.mp3"), 1.5, 96));
    // A non-audio file, so both runs must also agree on a failure.
    QVERIFY(TestMedia::MakeNonAudioFile(src + QStringLiteral("/broken.mp3")));
    // Two sources with one output name: the first in list order keeps it and
    // the later one (b, one level down) fails, even when both could run at once.
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/a/same.mp3"), 4.0, 128));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/b/same.mp3"), 1.0, 64));

    QMap<QString, CliResult> runs;
    // "1" and "2" are each used as the job count and as the suffix of the output folder, giving
    // out1 and out2.
    for (const QString &jobs : {QStringLiteral("1"), QStringLiteral("2")}) {
        const QString out = dir.filePath(QStringLiteral("out") + jobs);
        QVERIFY(QDir().mkpath(out));
        runs.insert(jobs, RunCli({QStringLiteral("--out"), out, QStringLiteral("--length"),
                                  QStringLiteral("0.6"), QStringLiteral("--jobs"), jobs, src}));
        // Both runs end with status 1: broken.mp3 fails, and one of the two same.mp3 files fails
        // on the name clash.
        QCOMPARE(runs.value(jobs).exitCode, 1);
    }
    // The same failures, told apart only by the output folder a clash names.
    QCOMPARE(TestFiles::Lines(runs.value(QStringLiteral("2")).err, QStringLiteral("Failed: ")).replaceInStrings(QStringLiteral("/out2/"), QStringLiteral("/out1/")),
             TestFiles::Lines(runs.value(QStringLiteral("1")).err, QStringLiteral("Failed: ")));

    const QString out1 = dir.filePath(QStringLiteral("out1"));
    const QString out2 = dir.filePath(QStringLiteral("out2"));
    // one.mp3, two.mp3 and a single same.mp3; broken.mp3 and the second same.mp3 produce nothing.
    QCOMPARE(FileNames(out1), (QStringList{QStringLiteral("one.mp3"), QStringLiteral("same.mp3"),
                                           QStringLiteral("two.mp3")}));
    QCOMPARE(FileNames(out2), FileNames(out1));
    // Each output of the two-job run has the same size as the one-job output of the same name.
    for (const QString &name : FileNames(out1))
        QCOMPARE(QFileInfo(out2 + QLatin1Char('/') + name).size(),
                 QFileInfo(out1 + QLatin1Char('/') + name).size());
    // 128 kbps and 4 s are a/same.mp3's properties, so the first file in list order kept the name
    // even with two jobs running.
    const TestMedia::AudioInfo same = TestMedia::Probe(out2 + QStringLiteral("/same.mp3"));
    QCOMPARE(same.kbps, 128);
    QVERIFY2(std::abs(same.seconds - 4.0) < 0.15, qPrintable(QString::number(same.seconds)));
}

// Each row lists sources that share one output name and says which ones must fail and what stays
// in out afterwards.
void TestCli::SameOutputNameFailsTheLaterFile_data()
{
    // Sources are MP3s of 64, 96, 128 kbps in list order, except in "notaudio/".
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QStringList>("failed"); // sources named in "Failed:" lines
    QTest::addColumn<int>("keptKbps");       // of out/same.mp3 afterwards; 0: none there

    // The 64 kbps a/same.mp3 keeps the name, and b/same.mp3 fails.
    QTest::newRow("the later one fails")
        << QStringList{QStringLiteral("a/same.mp3"), QStringLiteral("b/same.mp3")} << false
        << QStringList{QStringLiteral("b/same.mp3")} << 64;
    // The first keeps its name even when it fails: a re-run gives the same result.
    QTest::newRow("the first one's failure frees no name")
        << QStringList{QStringLiteral("notaudio/same.mp3"), QStringLiteral("b/same.mp3"),
                       QStringLiteral("c/same.mp3")}
        << false << QStringList{QStringLiteral("notaudio/same.mp3"), QStringLiteral("b/same.mp3"),
                                QStringLiteral("c/same.mp3")}
        << 0;
    // A dry run reports the same clash but writes nothing, so no file is kept.
    QTest::newRow("dry run")
        << QStringList{QStringLiteral("a/same.mp3"), QStringLiteral("b/same.mp3")} << true
        << QStringList{QStringLiteral("b/same.mp3")} << 0;
}

// Runs the row's sources with two jobs and JSON records, then checks the failure lines, each
// record's status, and the file kept under the shared name.
void TestCli::SameOutputNameFailsTheLaterFile()
{
    QFETCH(QStringList, sources);
    QFETCH(bool, dryRun);
    QFETCH(QStringList, failed);
    QFETCH(int, keptKbps);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Rates are taken by list position, so the first source always gets 64 kbps. In the row whose
    // first source is not audio, b gets 96 and c gets 128.
    const int rates[] = {64, 96, 128};
    QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"),
                          QStringLiteral("1"), QStringLiteral("--jobs"), QStringLiteral("2"),
                          QStringLiteral("--json")};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");
    // Each source gets its own subfolder, so every source can have the same base name.
    for (int i = 0; i < sources.size(); ++i) {
        const QString path = dir.filePath(sources.at(i));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (sources.at(i).startsWith(QStringLiteral("notaudio/")))
            QVERIFY(TestMedia::MakeNonAudioFile(path));
        else
            QVERIFY(TestMedia::MakeCbrMp3(path, 1.5, rates[i]));
        arguments << path;
    }

    const CliResult result = RunCli(arguments);
    // Status 1 in every row, because at least one source fails on the clash.
    QVERIFY2(result.exitCode == 1, qPrintable(result.err));
    QStringList failures;
    for (const QString &line : TestFiles::Lines(result.err, QStringLiteral("Failed: ")))
        failures << QDir(dir.path()).relativeFilePath(line.section(QStringLiteral(": "), 1, 1));
    QCOMPARE(failures, failed);
    const QString taken = QStringLiteral("another file of this run is written as %1/same.mp3 "
                                         "(--keep-tree keeps their folders apart)")
                              .arg(out);
    // The last failed source carries the clash message even in the row where the name's holder
    // itself failed, so a failed holder still keeps the name.
    QVERIFY2(result.err.contains(QStringLiteral("%1: %2").arg(dir.filePath(failed.last()), taken)),
             qPrintable(result.err));
    const QList<QJsonObject> records = JsonLines(result.out);
    // One JSON record per source, for failed files too and in a dry run.
    QCOMPARE(records.size(), sources.size());
    for (const QJsonObject &record : records) {
        const bool fails = failed.contains(QDir(dir.path()).relativeFilePath(record.value("source").toString()));
        QCOMPARE(record.value("status").toString(), fails ? QStringLiteral("failed") : QStringLiteral("done"));
    }
    // A keptKbps of 0 means no output may exist, and nothing more is checked for that row.
    if (keptKbps == 0) {
        QCOMPARE(FileNames(out), QStringList());
        return;
    }
    const QString kept = out + QStringLiteral("/same.mp3");
    QCOMPARE(TestMedia::Probe(kept).kbps, keptKbps);

    // Running it again with --skip-existing leaves the first result alone and fails the later file again.
    const QByteArray before = Digest(kept);
    // --skip-existing is prepended to the same arguments, so the second run differs only in that
    // option.
    const CliResult again = RunCli(QStringList{QStringLiteral("--skip-existing")} + arguments);
    QVERIFY2(again.exitCode == 1, qPrintable(again.err));
    QVERIFY2(again.err.contains(taken), qPrintable(again.err));
    // The "1 skipped" is the kept a/same.mp3; b/same.mp3 still fails on the name, as the earlier
    // check of the taken message showed.
    QVERIFY2(again.err.contains(QStringLiteral("1 skipped")), qPrintable(again.err));
    // An unchanged digest shows the skip did not rewrite the kept output.
    QCOMPARE(Digest(kept), before);
}

void TestCli::NeverOverwritesAListedSource()
{
    // Saving into a folder that holds a listed file of the same name would
    // delete that file before it is read.
    QTemporaryDir dir;
    // The two sources share the name song.mp3, and one of them already sits in the output folder.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/song.mp3"));
    const QString resident = dir.filePath(QStringLiteral("out/song.mp3"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QVERIFY(TestMedia::MakeCbrMp3(elsewhere, 1.5, 128));
    QVERIFY(TestMedia::MakeCbrMp3(resident, 1.5, 96));
    const QByteArray residentDigest = Digest(resident);

    // elsewhere/song.mp3 would be written as out/song.mp3, which is the second listed source.
    const CliResult result = RunCli({QStringLiteral("--out"), dir.filePath(QStringLiteral("out")),
                                     QStringLiteral("--length"), QStringLiteral("1"),
                                     QStringLiteral("--jobs"), QStringLiteral("2"), elsewhere, resident});
    QCOMPARE(result.exitCode, 1);
    // The source whose output would replace a listed file fails, and the message names both files.
    QCOMPARE(TestFiles::Lines(result.err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + elsewhere + QStringLiteral(": its output ")
                         + resident + QStringLiteral(" would replace another file of the list")});
    // The listed file in the output folder is untouched.
    QCOMPARE(Digest(resident), residentDigest);
    // The resident source is still faded. Its output takes the _Faded suffix, because the plain
    // name would be the source itself, and it keeps the source's 96 kbps.
    QCOMPARE(TestMedia::Probe(dir.filePath(QStringLiteral("out/song_Faded.mp3"))).kbps, 96);
}

// Each row sets the options, the source's name, the output the plan must name, and the style and
// length that the expected command is built with.
void TestCli::DryRunPrintsCommandsAndWritesNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("sourceName"); // in src/
    QTest::addColumn<QString>("outputName"); // relative to the temporary folder
    // FadeStyle and the length go into the expected command that is built in the test body.
    QTest::addColumn<FadeStyle>("style");
    QTest::addColumn<QString>("fadeLength");

    // Two dots and an uppercase extension: only the last suffix counts as the extension.
    const QString plain = QStringLiteral("Live Set.Final.MP3");
    // Into a folder, the output keeps the source's exact name, uppercase .MP3 included.
    QTest::newRow("into a folder, half sine, fractional length")
        << QStringList{QStringLiteral("--out"), QStringLiteral("out/"), QStringLiteral("--style"),
                       QStringLiteral("half-sine"), QStringLiteral("--length"), QStringLiteral("2.5")}
        << plain << QStringLiteral("out/Live Set.Final.MP3") << FadeStyle::HalfSine << QStringLiteral("2.5");
    // These rows pass --ext, so the test gives the folder src rather than the file. Beside the
    // source, _Faded goes before the last suffix, and the extension is written as lowercase .mp3.
    // The defaults are the quarter-sine style and a length of 10.
    QTest::newRow("beside, defaults, only the chosen extension")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--ext"), QStringLiteral("mp3")}
        << plain << QStringLiteral("src/Live Set.Final_Faded.mp3") << FadeStyle::QuarterSine << QStringLiteral("10");
    QTest::newRow("extension given with its dot")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--ext"), QStringLiteral(".mp3")}
        << plain << QStringLiteral("src/Live Set.Final_Faded.mp3") << FadeStyle::QuarterSine << QStringLiteral("10");
    // Groups of three are C-locale numbers; SoX gets the plain digits.
    QTest::newRow("length with thousands group")
        << QStringList{QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("1,000")}
        << plain << QStringLiteral("src/Live Set.Final_Faded.mp3") << FadeStyle::QuarterSine << QStringLiteral("1000");
    // Pasted into a shell, a double-quoted name would run the command inside it.
    const QString hostile = QStringLiteral("Tom's $(touch X) `touch Y` \"live\" \\ $HOME.mp3");
    // The name holds single and double quotes, a command substitution, backticks, a backslash and
    // a variable. The dry run's script must pass all of them on as plain characters.
    QTest::newRow("a name holding shell syntax")
        << QStringList{QStringLiteral("--out"), QStringLiteral("out"), QStringLiteral("--length"),
                       QStringLiteral("1")}
        << hostile << QStringLiteral("out/") + hostile << FadeStyle::QuarterSine << QStringLiteral("1");
}

// Runs a dry run from the temporary folder, compares its printed command word for word with the
// one SoxEngine prepares for the same job, and, where the fade fits the song, runs that command
// through a shell.
void TestCli::DryRunPrintsCommandsAndWritesNothing()
{
    QFETCH(QStringList, options);
    QFETCH(QString, sourceName);
    QFETCH(QString, outputName);
    QFETCH(FadeStyle, style);
    QFETCH(QString, fadeLength);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    const QString source = dir.filePath(QStringLiteral("src/") + sourceName);
    // 3 s at 112 kbps; the bitrate must show up in the prepared command and in the file the script
    // writes.
    QVERIFY(TestMedia::MakeCbrMp3(source, 3.0, 112));
    // A folder walk with --ext mp3 leaves this out; with every file it would fail.
    QVERIFY(TestMedia::MakeNonAudioFile(dir.filePath(QStringLiteral("src/cover.txt"))));
    // Snapshot of the source folder, so the test can show the dry run added nothing there.
    const QStringList sourceFolder = FileNames(dir.filePath(QStringLiteral("src")));

    // Relative paths are taken from the working folder.
    const CliResult result = RunCli(
        options + QStringList{QStringLiteral("--dry-run"),
                              options.contains(QStringLiteral("--ext")) ? QStringLiteral("src")
                                                                        : QStringLiteral("src/") + sourceName},
        CliCall{{}, false, {}, dir.path()});
    // Exit status 0: nothing failed, and cover.txt was not taken as a source.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // A dry run leaves both the output folder and the source folder as they were.
    QCOMPARE(FileNames(dir.filePath(QStringLiteral("out"))), QStringList());
    QCOMPARE(FileNames(dir.filePath(QStringLiteral("src"))), sourceFolder);

    // Standard output is a shell script: the output as a comment, then the
    // command whatever the core prepares for this job (its text has tests of
    // its own); the probe's bitrate, the style and the length must reach it.
    const QString output = dir.filePath(outputName);
    // Builds the expected command through the same SoxEngine::Prepare the program uses. Source and
    // output are passed through AbsoluteForTool, the bitrate as the text "112", and the row's
    // length is read in the C locale.
    const ToolCommand command = SoxEngine(m_tools)
                                    .Prepare(FadeJob{AbsoluteForTool(source), AbsoluteForTool(output),
                                                     QStringLiteral("112"), style,
                                                     Convert::RunFadeLength(fadeLength, QLocale::c())})
                                    .command;
    const QStringList lines = result.out.split(QLatin1Char('\n'));
    // Three elements: the comment, the command, and the empty string after the final newline.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("# ") + output);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("sox ")), qPrintable(lines.at(1)));
    // The script names the tool by its bare name "sox". findExecutable resolves it on PATH so it
    // can be compared with the absolute program path that Prepare holds.
    QStringList words = ShellWords(lines.at(1));
    QVERIFY(!words.isEmpty());
    QCOMPARE(QFileInfo(QStandardPaths::findExecutable(words.takeFirst())).absoluteFilePath(),
             command.program);
    // The remaining words must equal Prepare's arguments exactly, so the shell quoting round-trips
    // every character of the hostile name.
    QCOMPARE(words, command.arguments);

    // Run as the shell reads it, the line makes the output and nothing else.
    if (fadeLength.toDouble() < 3.0) {
        QFile script(dir.filePath(QStringLiteral("dry-run.txt")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(result.out.toUtf8());
        script.close();
        // grep keeps only the command line, and sh runs it in the temporary folder. If the name's
        // $(touch X) or `touch Y` had run, X or Y would appear there or in src.
        const CliResult shell = RunShell(QStringLiteral("grep '^sox' dry-run.txt | sh"), dir.path());
        QVERIFY2(shell.exitCode == 0, qPrintable(shell.err));
        // The file the script wrote has the source's 112 kbps, so the command was complete.
        QCOMPARE(TestMedia::Probe(output).kbps, 112);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("X"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Y"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("src/X"))));
    }
}

// Both rows run the same names; a dry run must also print one line per item.
void TestCli::ControlCharactersInNamesAreEscaped_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("fading") << false;
    // Scripts read the dry run's standard output line by line.
    QTest::newRow("dry run") << true;
}

// Gives the program one song and one non-audio file with control characters in their names, then
// checks that both output streams show only escaped forms while files on disk keep their real
// names.
void TestCli::ControlCharactersInNamesAreEscaped()
{
    QFETCH(bool, dryRun);

    // Escape sequences, a line break and U+009B (a one-character CSI to some
    // terminals) in names, beside a letter that must stay as it is.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // ESC sequences, a newline and U+009B around ordinary text, with é kept as a normal letter.
    const QString songName = QStringLiteral("Intro \x1b[31mred\x1b[0m\nline two é") + QChar(0x9b)
        + QStringLiteral(".mp3");
    // The display form: ESC as \e, newline as \n, U+009B as \x9b, and é left unchanged.
    const QString shownSong = QStringLiteral("Intro \\e[31mred\\e[0m\\nline two é\\x9b.mp3");
    const QString song = dir.filePath(songName);
    // CR, tab and DEL must appear as \r, \t and \x7f in the failure line.
    const QString notes = dir.filePath(QStringLiteral("notes\r\t\x7f.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 1.5, 96));
    QVERIFY(TestMedia::MakeNonAudioFile(notes));

    QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"), QStringLiteral("1"),
                          song, notes};
    if (dryRun)
        arguments.prepend(QStringLiteral("--dry-run"));
    const CliResult result = RunCli(arguments);
    // Status 1 because the notes file holds no audio, in both rows.
    QCOMPARE(result.exitCode, 1);

    // ControlAt's -1 passes; any other index fails and shows 20 characters from the offending
    // spot.
    const int errControl = ControlAt(result.err);
    QVERIFY2(errControl < 0, qPrintable(result.err.mid(errControl, 20)));
    const int outControl = ControlAt(result.out);
    QVERIFY2(outControl < 0, qPrintable(result.out.mid(outControl, 20)));
    QCOMPARE(TestFiles::Lines(result.err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + dir.path()
                         + QStringLiteral("/notes\\r\\t\\x7f.mp3: no audio found (not an MP3 file?)")});
    // The progress line shows the escaped name between "] Processing: " and " (".
    QVERIFY2(result.err.contains(QStringLiteral("] Processing: ") + shownSong + QStringLiteral(" (")),
             qPrintable(result.err));

    if (dryRun) {
        // The comment is for people; the command names the file exactly.
        const QString comment = result.out.section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(comment, QStringLiteral("# ") + out + QLatin1Char('/') + shownSong);
        // Everything after the comment is parsed as the shell would parse it. The song's real
        // name, newline and escape bytes included, must be one of the words.
        const QStringList words = ShellWords(result.out.section(QLatin1Char('\n'), 1));
        QVERIFY2(words.value(0) == QStringLiteral("sox") && words.contains(song), qPrintable(result.out));
        QCOMPARE(FileNames(out), QStringList());
    } else {
        // Without --dry-run and --json, standard output stays empty.
        QVERIFY(result.out.isEmpty());
        // Only the display is escaped: the output carries the source's real name.
        QCOMPARE(FileNames(out), QStringList{songName});
        QCOMPARE(TestMedia::Probe(out + QLatin1Char('/') + songName).kbps, 96);
    }
}

// Starts a run that takes seconds, sends SIGINT once output files exist, and checks the exit
// status, the cleanup and the JSON records.
void TestCli::InterruptRemovesPartialOutputs()
{
    // Long files at a low rate: SoX is busy for seconds, so the signal lands mid-encode.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString first = dir.filePath(QStringLiteral("first.mp3"));
    const QString second = dir.filePath(QStringLiteral("second.mp3"));
    const QString third = dir.filePath(QStringLiteral("third.mp3")); // never starts
    // 900 s at 32 kbps, 8 kHz mono: small to make, slow to encode. The two copies give two jobs
    // the same work.
    QVERIFY(TestMedia::MakeCbrMp3(first, 900.0, 32, 8000, 1, TestMedia::Signal::Noise));
    QVERIFY(QFile::copy(first, second));
    QVERIFY(QFile::copy(first, third));

    QProcess process;
    // An empty standard input, so the program never waits on the test's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Program, {QStringLiteral("--out"), out, QStringLiteral("--jobs"), QStringLiteral("2"),
                            QStringLiteral("--json"), first, second, third});
    QVERIFY(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms until a file appears in out, the process ends, or 60 s pass.
    while (FileNames(out).isEmpty() && process.state() == QProcess::Running && clock.elapsed() < 60000)
        QTest::qWait(20);
    QVERIFY2(!FileNames(out).isEmpty(), "SoX never started writing");
    // Only working files while the encodes run: nothing under an output's name yet.
    for (const QString &name : FileNames(out))
        QVERIFY2(name.startsWith(QLatin1String(".brindlemark-")), qPrintable(name));
    // The process must still be running so the signal arrives mid-encode, not after the run is
    // done.
    QCOMPARE(process.state(), QProcess::Running);

    // kill() sends SIGINT to the program's own process id.
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(30000));
    // A normal exit with status 130, the shell convention of 128 plus SIGINT's number 2. The
    // program handles the signal and exits on its own; being killed by it would give CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    // The working files of both interrupted encodes are gone, and no output was put in place.
    QCOMPARE(FileNames(out), QStringList());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // An interruption is reported as stopped, not as failures.
    QVERIFY2(TestFiles::Lines(err, QStringLiteral("Failed: ")).isEmpty(), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Stopped")), qPrintable(err));
    // Every file has its record, the one never started too.
    const QList<QJsonObject> records = JsonLines(QString::fromUtf8(process.readAllStandardOutput()));
    QStringList stopped;
    for (const QJsonObject &record : records) {
        QCOMPARE(record.value("status").toString(), QStringLiteral("stopped"));
        QCOMPARE(record.value("output").toString(), QString());
        stopped << record.value("source").toString();
    }
    // With two jobs the records come in no fixed order, so they are sorted before the comparison.
    stopped.sort();
    QCOMPARE(stopped, (QStringList{first, second, third}));
}

void TestCli::DryRunCutShortSaysWhatItPrinted()
{
    // The reader leaves after the first line: the script of a later file meets
    // a closed pipe. What was printed is what the summary counts.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // One 1 s source, copied to 2.mp3 through 8.mp3: eight files whose plans print one after
    // another.
    QVERIFY(TestMedia::MakeCbrMp3(dir.filePath(QStringLiteral("1.mp3")), 1.0, 64));
    QString names;
    for (int i = 2; i <= 8; ++i) {
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("1.mp3")), dir.filePath(QStringLiteral("%1.mp3").arg(i))));
        names += QStringLiteral(" %1.mp3").arg(i);
    }
    // The braces group the program with echo $?, so the file status gets the program's own exit
    // status rather than that of head. The group's standard error goes to err. head -n 1 exits
    // after one line, closing the pipe. The last line copies status and err to the shell's
    // standard error for the test to read.
    const CliResult result = RunShell(
        QStringLiteral("{ \"$CLI\" --dry-run -o out 1.mp3%1; echo $? > status; } 2> err | head -n 1 > /dev/null\n"
                       "cat status err >&2").arg(names),
        dir.path());
    const QStringList lines = result.err.split(QLatin1Char('\n'));
    // 141 is 128 plus SIGPIPE's number 13: the program ended by the broken pipe's rule.
    QCOMPARE(lines.first(), QStringLiteral("141"));
    // [1-7] of 8: at least the first file's plan was printed, and not all eight were. The summary
    // counts only what actually reached the reader.
    static const QRegularExpression summary(QStringLiteral("^Stopped after [0-9:]+: [1-7] of 8 files printed; nothing was written\\.$"));
    QVERIFY2(lines.indexOf(summary) > 0, qPrintable(result.err));
    // A dry run's summary never claims that files were faded.
    QVERIFY2(!result.err.contains(QStringLiteral("faded")), qPrintable(result.err));
    QCOMPARE(FileNames(out), QStringList());
}

void TestCli::HelpListsExitStatuses()
{
    const CliResult result = RunCli({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    // simplified() joins wrapped help lines, so "0 when" still matches when a line break falls
    // between the number and the word.
    for (const QString &status : {QStringLiteral("0 when"), QStringLiteral("1 when"), QStringLiteral("2 for"),
                                  QStringLiteral("3 when"), QStringLiteral("130 when")})
        QVERIFY2(result.out.simplified().contains(status), qPrintable(status));
    // The quotes make each check a JSON field name in the help text, not a plain word.
    for (const QString &field : {QStringLiteral("\"source\""), QStringLiteral("\"output\""),
                                 QStringLiteral("\"status\""), QStringLiteral("\"reason\""),
                                 QStringLiteral("\"warnings\""), QStringLiteral("\"engine\""),
                                 QStringLiteral("\"format\""),
                                 QStringLiteral("\"seconds\""), QStringLiteral("\"command\"")})
        QVERIFY2(result.out.contains(field), qPrintable(field));
}

// Runs the same dry run with long and with short options and requires the same script, then checks
// that -q behaves like --quiet.
void TestCli::ShortOptionsMeanTheLongOnes()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 3.0, 96));

    // The dry run's script shows every setting the options made.
    const CliResult longForm = RunCli({QStringLiteral("--dry-run"), QStringLiteral("--out"), out,
                                       QStringLiteral("--length"), QStringLiteral("2"), QStringLiteral("--style"),
                                       QStringLiteral("triangular"), QStringLiteral("--jobs"), QStringLiteral("0"),
                                       QStringLiteral("--verbose"), song});
    QVERIFY2(longForm.exitCode == 0, qPrintable(longForm.err));
    // " fade t " shows that triangular reached the SoX command as fade type t.
    QVERIFY2(longForm.out.contains(QStringLiteral(" fade t ")), qPrintable(longForm.out));
    const CliResult shortForm = RunCli({QStringLiteral("-n"), QStringLiteral("-o"), out, QStringLiteral("-l"),
                                        QStringLiteral("2"), QStringLiteral("-s"), QStringLiteral("triangular"),
                                        QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("-v"), song});
    QVERIFY2(shortForm.exitCode == 0, qPrintable(shortForm.err));
    // Identical scripts mean -n, -o, -l, -s, -j and -v were read as their long forms.
    QCOMPARE(shortForm.out, longForm.out);
    QCOMPARE(FileNames(out), QStringList());

    // -q leaves only the summary on standard error, as --quiet does.
    const CliResult quiet = RunCli({QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-o"), out, song});
    QVERIFY2(quiet.exitCode == 0, qPrintable(quiet.err));
    // Exactly one line, ended by its newline: the summary alone.
    QCOMPARE(quiet.err.count(QLatin1Char('\n')), 1);
}

// Each row says which real tools are linked into the tools folder, whether a fake sox stands in,
// the expected message, and extra options.
void TestCli::MissingToolExitsThreeBeforeWriting_data()
{
    // What the only folder on PATH holds: links to the real tools, or a stand-in
    // SoX whose format list lacks MP3 (as without libsox-fmt-mp3).
    QTest::addColumn<QStringList>("linked");
    QTest::addColumn<bool>("soxWithoutMp3");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("options");

    // With only ffmpeg linked, SoX is missing.
    QTest::newRow("no SoX") << QStringList{QStringLiteral("ffmpeg")} << false
                            << QStringLiteral("SoX was not found") << QStringList();
    QTest::newRow("SoX without MP3") << QStringList{QStringLiteral("ffmpeg")} << true
                                     << QStringLiteral("cannot read or write MP3") << QStringList();
    QTest::newRow("no ffmpeg") << QStringList{QStringLiteral("sox")} << false
                               << QStringLiteral("FFmpeg was not found") << QStringList();
    // Keeping each file's format, ffmpeg names every format first, and SoX
    // writes some of them: the run needs what its engines run, not only
    // what the MP3 fade does.
    QTest::newRow("keeping formats losslessly, no ffmpeg")
        << QStringList{QStringLiteral("sox")} << false << QStringLiteral("FFmpeg was not found")
        << QStringList{QStringLiteral("--lossless"), QStringLiteral("--keep-format")};
    // --keep-format without --lossless needs SoX as well.
    QTest::newRow("keeping formats, no SoX")
        << QStringList{QStringLiteral("ffmpeg")} << false << QStringLiteral("SoX was not found")
        << QStringList{QStringLiteral("--keep-format")};
}

// Puts only the row's tools in a folder, runs the program with that folder, and requires status 3
// with the row's message before anything is written.
void TestCli::MissingToolExitsThreeBeforeWriting()
{
    QFETCH(QStringList, linked);
    QFETCH(bool, soxWithoutMp3);
    QFETCH(QString, message);
    QFETCH(QStringList, options);

    QTemporaryDir dir;
    const QString tools = dir.filePath(QStringLiteral("tools"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(QDir().mkpath(out));
    // Symbolic links to the real tools from initTestCase, named as the program looks them up.
    for (const QString &tool : linked)
        QVERIFY(QFile::link(tool == QLatin1String("sox") ? m_tools.sox : m_tools.ffmpeg,
                            tools + QLatin1Char('/') + tool));
    // Replaces sox with a script that only prints a format list without mp3.
    if (soxWithoutMp3)
        QVERIFY(WriteScript(tools + QStringLiteral("/sox"),
                            QStringLiteral("#!/bin/sh\necho 'AUDIO FILE FORMATS: wav flac aiff'\n")));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 1.0, 96));

    // The row's options come before the usual output and source.
    const CliResult result = RunCli(options + QStringList{QStringLiteral("--out"), out, song}, CliCall{tools, true});
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Nothing on standard output, so no plan or record was made for a file.
    QVERIFY(result.out.isEmpty());
    // AllFiles also shows hidden files, so not even a working file was started.
    QCOMPARE(AllFiles(out), QStringList());
}

void TestCli::SkipExistingLeavesDoneFilesAlone()
{
    // A stand-in ffmpeg notes each probe: a skipped file must not even be probed.
    QTemporaryDir dir;
    const QString tools = dir.filePath(QStringLiteral("tools"));
    const QString log = dir.filePath(QStringLiteral("probes.log"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(!QFileInfo::exists(QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/ffmpeg")));
    QVERIFY(WriteScript(tools + QStringLiteral("/ffmpeg"),
                        QStringLiteral("#!/bin/sh\necho probe >> '%1'\nexec '%2' \"$@\"\n")
                            .arg(log, m_tools.ffmpeg)));
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/deeper")));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/one.mp3"), 1.5, 96));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/two.mp3"), 1.5, 128));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/deeper/three.mp3"), 1.5, 64));
    // The same arguments serve both runs; --json gives each file's status.
    const QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"),
                                QStringLiteral("1"), QStringLiteral("--skip-existing"),
                                QStringLiteral("--json"), src};

    // The first run creates all three outputs and logs the probes of all three files.
    const CliResult first = RunCli(arguments, {tools});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // Outputs are flat without --keep-tree: deeper/three.mp3 becomes three.mp3.
    QCOMPARE(AllFiles(out), (QStringList{QStringLiteral("one.mp3"), QStringLiteral("three.mp3"),
                                         QStringLiteral("two.mp3")}));
    // The log is removed so that only probes of the second run remain in it.
    QVERIFY(QFile::remove(log));

    // A source changed since its output was made is faded again.
    QFile changed(src + QStringLiteral("/two.mp3"));
    QVERIFY(changed.open(QIODevice::ReadWrite));
    // Sets two.mp3's modification time 5 s after its output's, so the source counts as changed
    // since the fade.
    QVERIFY(changed.setFileTime(Modified(out + QStringLiteral("/two.mp3")).addSecs(5),
                                QFileDevice::FileModificationTime));
    changed.close();
    // Output times before the second run, for proving which files were not rewritten.
    QHash<QString, QDateTime> before;
    for (const QString &name : AllFiles(out))
        before.insert(name, Modified(out + QLatin1Char('/') + name));

    const CliResult again = RunCli(arguments, {tools});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QHash<QString, QString> statuses;
    for (const QJsonObject &record : JsonLines(again.out))
        statuses.insert(QFileInfo(record.value(QStringLiteral("source")).toString()).fileName(),
                        record.value(QStringLiteral("status")).toString());
    QCOMPARE(statuses, (QHash<QString, QString>{{QStringLiteral("one.mp3"), QStringLiteral("skipped")},
                                                {QStringLiteral("two.mp3"), QStringLiteral("done")},
                                                {QStringLiteral("three.mp3"), QStringLiteral("skipped")}}));
    // One changed source is faded again, and the two unchanged ones are skipped.
    QVERIFY2(again.err.contains(QStringLiteral("Done. 1 of 3 files faded, 2 skipped")), qPrintable(again.err));
    // Skipped outputs keep their modification times; two.mp3's time moves.
    QCOMPARE(Modified(out + QStringLiteral("/one.mp3")), before.value(QStringLiteral("one.mp3")));
    QCOMPARE(Modified(out + QStringLiteral("/three.mp3")), before.value(QStringLiteral("three.mp3")));
    QVERIFY(Modified(out + QStringLiteral("/two.mp3")) != before.value(QStringLiteral("two.mp3")));
    QFile probes(log);
    QVERIFY(probes.open(QIODevice::ReadOnly));
    // Exactly one probe line, for two.mp3: the two skipped files were never probed.
    QCOMPARE(probes.readAll(), QByteArray("probe\n"));
}

// A re-run over finished outputs starts no tool at all, not even SoX's
// format check: here the only SoX on PATH lacks MP3 and notes each start, and
// there is no ffmpeg. Once a file needs its fade the check comes, and fails.
void TestCli::SkipExistingStartsToolsOnlyForAFade()
{
    QTemporaryDir dir;
    const QString tools = dir.filePath(QStringLiteral("tools"));
    const QString log = dir.filePath(QStringLiteral("sox.log"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(WriteScript(tools + QStringLiteral("/sox"),
                        QStringLiteral("#!/bin/sh\necho started >> '%1'\necho 'AUDIO FILE FORMATS: wav flac'\n")
                            .arg(log)));
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/one.mp3"), 1.5, 96));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/two.mp3"), 1.5, 128));
    const QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"),
                                QStringLiteral("1"), QStringLiteral("--skip-existing"), src};
    // Real tools make both outputs first; no CliCall tools folder is given.
    const CliResult made = RunCli(arguments);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));

    const CliResult skipped = RunCli(arguments, CliCall{tools, true});
    QVERIFY2(skipped.exitCode == 0, qPrintable(skipped.err));
    QVERIFY2(skipped.err.contains(QStringLiteral("2 skipped")), qPrintable(skipped.err));
    QVERIFY(!QFileInfo::exists(log));

    QFile changed(src + QStringLiteral("/two.mp3"));
    QVERIFY(changed.open(QIODevice::ReadWrite));
    // two.mp3 becomes 5 s newer than its output, so it needs a fade.
    QVERIFY(changed.setFileTime(Modified(out + QStringLiteral("/two.mp3")).addSecs(5),
                                QFileDevice::FileModificationTime));
    changed.close();
    const QDateTime before = Modified(out + QStringLiteral("/two.mp3"));
    const CliResult needed = RunCli(arguments, CliCall{tools, true});
    // Once a fade is needed, SoX's format check runs and fails, giving status 3.
    QCOMPARE(needed.exitCode, 3);
    QVERIFY2(needed.err.contains(QStringLiteral("cannot read or write MP3")), qPrintable(needed.err));
    QVERIFY(QFileInfo::exists(log));
    // The old output of two.mp3 is left in place, untouched.
    QCOMPARE(Modified(out + QStringLiteral("/two.mp3")), before);
    // Only the two earlier outputs remain: no working file was left.
    QCOMPARE(AllFiles(out), (QStringList{QStringLiteral("one.mp3"), QStringLiteral("two.mp3")}));
}

// Each row gives the arguments, the list sent as standard input, the expected status, the output
// files relative to out, and the failure lines. %1 stands for the temporary folder.
void TestCli::KeepTreeKeepsSameNamesApart_data()
{
    // The tree: Live/a/x.mp3 (64 kbit/s), Live/b/x.mp3 (96), Live/top.mp3 (128),
    // Other/y.mp3 (112). Runs start in the temporary folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("list"); // standard input
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("failures");

    // Output paths relative to Live, as the first and third rows expect them.
    const QStringList inLive{QStringLiteral("a/x.mp3"), QStringLiteral("b/x.mp3"), QStringLiteral("top.mp3")};
    QTest::newRow("below the folder argument")
        << QStringList{QStringLiteral("--keep-tree"), QStringLiteral("Live")} << QByteArray() << 0 << inLive
        << QStringList();
    // A file named as a file has no folder argument: it goes straight into the output folder.
    QTest::newRow("a folder and a file")
        << QStringList{QStringLiteral("--keep-tree"), QStringLiteral("Live/a"), QStringLiteral("Other/y.mp3")}
        << QByteArray() << 0 << QStringList{QStringLiteral("x.mp3"), QStringLiteral("y.mp3")} << QStringList();
    // The list names files under Live. With --tree-root Live they keep their paths below it, as a
    // walk of Live would.
    QTest::newRow("a list below the tree root")
        << QStringList{QStringLiteral("--keep-tree"), QStringLiteral("--tree-root"), QStringLiteral("Live"),
                       QStringLiteral("--files-from"), QStringLiteral("-")}
        << QByteArray("Live/a/x.mp3\nLive/b/x.mp3\nLive/top.mp3\n") << 0 << inLive << QStringList();
    // Other/y.mp3 lies outside the tree root, so it fails; b/x.mp3 is still written.
    QTest::newRow("a listed file outside the tree root")
        << QStringList{QStringLiteral("--keep-tree"), QStringLiteral("--tree-root"), QStringLiteral("Live"),
                       QStringLiteral("--files-from"), QStringLiteral("-")}
        << QByteArray("Live/b/x.mp3\nOther/y.mp3\n") << 1 << QStringList{QStringLiteral("b/x.mp3")}
        << QStringList{QStringLiteral("Failed: %1/Other/y.mp3: outside the tree root %1/Live")};
}

// Runs from the temporary folder with relative paths and checks the failures, the exact output
// tree and, through each output's bitrate, which source made it.
void TestCli::KeepTreeKeepsSameNamesApart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, list);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, failures);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QList<QPair<QString, int>> songs = {
        {QStringLiteral("Live/a/x.mp3"), 64}, {QStringLiteral("Live/b/x.mp3"), 96},
        {QStringLiteral("Live/top.mp3"), 128}, {QStringLiteral("Other/y.mp3"), 112}};
    // Structured bindings take each pair's name and bitrate.
    for (const auto &[name, kbps] : songs) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).path()));
        QVERIFY(TestMedia::MakeCbrMp3(dir.filePath(name), 1.5, kbps));
    }
    // By output: the rate tells which source it came from.
    const QHash<QString, int> kbpsOf = {
        {QStringLiteral("a/x.mp3"), 64}, {QStringLiteral("b/x.mp3"), 96}, {QStringLiteral("top.mp3"), 128},
        {QStringLiteral("x.mp3"), 64}, {QStringLiteral("y.mp3"), 112}};

    // "out" is relative, so it lies in dir.path(), the working folder. The row's list goes in as
    // standard input.
    const CliResult result = RunCli(QStringList{QStringLiteral("--out"), QStringLiteral("out"),
                                                QStringLiteral("--length"), QStringLiteral("1")}
                                        + arguments,
                                    CliCall{{}, false, list, dir.path()});
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
    // Fills the %1 placeholders with the real temporary folder before comparing.
    for (QString &failure : failures)
        failure = failure.arg(dir.path());
    QCOMPARE(TestFiles::Lines(result.err, QStringLiteral("Failed: ")), failures);
    QCOMPARE(AllFiles(out), outputs);
    for (const QString &output : outputs)
        QCOMPARE(TestMedia::Probe(out + QLatin1Char('/') + output).kbps, kbpsOf.value(output));
}

// The same check for a walked folder and for a list of every MP3 piped from find.
void TestCli::BesideLeavesOutEarlierResults_data()
{
    QTest::addColumn<bool>("fromList"); // else the folder is walked
    QTest::newRow("a folder walk") << false;
    // As a librarian's script gives them: every MP3, the earlier results among them.
    QTest::newRow("a find list on standard input") << true;
}

// Fades beside the sources twice and checks that the second run treats the first run's _Faded
// files as results, not sources. The walked row then shows that --ext * takes non-audio files as
// sources.
void TestCli::BesideLeavesOutEarlierResults()
{
    QFETCH(bool, fromList);

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/sub")));
    // B.MP3 checks an uppercase extension; orphan_Faded.mp3 has no orphan.mp3 beside it.
    for (const QString &name : {QStringLiteral("a.mp3"), QStringLiteral("B.MP3"), QStringLiteral("sub/c.mp3"),
                                QStringLiteral("orphan_Faded.mp3")})
        QVERIFY(TestMedia::MakeCbrMp3(src + QLatin1Char('/') + name, 1.5, 96));
    // Beside songs, never songs themselves.
    QVERIFY(TestMedia::MakeNonAudioFile(src + QStringLiteral("/cover.jpg")));
    QVERIFY(TestMedia::MakeNonAudioFile(src + QStringLiteral("/notes.txt")));
    const QString beside = QStringLiteral("\"$CLI\" --beside --length 1 ");
    const QString sources = fromList ? QStringLiteral("--files-from -") : QStringLiteral("src");
    // find -iname matches B.MP3 too. On the second run it also lists the _Faded outputs, which the
    // program must leave out.
    const QString list = fromList ? QStringLiteral("find src -iname '*.mp3' | ") : QString();

    // The first run, from the temporary folder, with relative paths.
    const CliResult first = RunShell(list + beside + sources, dir.path());
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // No source named orphan sits beside orphan_Faded.mp3: it is a song like any other.
    const QStringList faded{QStringLiteral("B.MP3"), QStringLiteral("B_Faded.mp3"), QStringLiteral("a.mp3"),
                            QStringLiteral("a_Faded.mp3"), QStringLiteral("cover.jpg"), QStringLiteral("notes.txt"),
                            QStringLiteral("orphan_Faded.mp3"), QStringLiteral("orphan_Faded_Faded.mp3"),
                            QStringLiteral("sub/c.mp3"), QStringLiteral("sub/c_Faded.mp3")};
    QCOMPARE(AllFiles(src), faded);

    // Run again, the earlier results are no sources, and nothing fails.
    const CliResult again = RunShell(list + beside + QStringLiteral("--json ") + sources, dir.path());
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("Done. 4 files faded in ")), qPrintable(again.err));
    // B_Faded, a_Faded, orphan_Faded_Faded and sub/c_Faded each sit beside the source they came
    // from, so four results are left out.
    QVERIFY2(again.err.contains(QStringLiteral("Left out 4 results of an earlier run")), qPrintable(again.err));
    QStringList done;
    // Records exist only for the four sources; the left-out results have none.
    for (const QJsonObject &record : JsonLines(again.out))
        done << QDir(src).relativeFilePath(record.value(QStringLiteral("source")).toString());
    done.sort();
    QCOMPARE(done, (QStringList{QStringLiteral("B.MP3"), QStringLiteral("a.mp3"),
                                QStringLiteral("orphan_Faded.mp3"), QStringLiteral("sub/c.mp3")}));
    // The listing is unchanged: outputs were rewritten in place under the same names.
    QCOMPARE(AllFiles(src), faded);
    if (fromList)
        return;

    // Every file, as a drop takes them: the picture and the notes fail.
    const CliResult everything = RunCli({QStringLiteral("--beside"), QStringLiteral("--length"), QStringLiteral("1"),
                                         QStringLiteral("--dry-run"), QStringLiteral("--ext"), QStringLiteral("*"), src});
    QCOMPARE(everything.exitCode, 1);
    // Exactly two failures: the picture and the notes. Earlier results still are not taken as
    // sources.
    QCOMPARE(TestFiles::Lines(everything.err, QStringLiteral("Failed: ")).size(), 2);
    QVERIFY2(everything.err.contains(QStringLiteral("Failed: ") + src + QStringLiteral("/cover.jpg: ")),
             qPrintable(everything.err));
}

void TestCli::FileListsAndJsonLines_data()
{
    // The script runs in the temporary folder, the program's path in $CLI.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("songs"); // in src/; src/broken.mp3 holds no audio

    // NUL separators allow a name holding a newline; "-dash.mp3" checks that a listed name
    // starting with a dash is taken as a path.
    QTest::newRow("find -print0 on standard input")
        << QStringLiteral("find src -type f -print0 | \"$CLI\" --files-from - -0 --out out --length 1 --json")
        << QStringList{QStringLiteral("two\nlines.mp3"), QStringLiteral("plain.mp3"), QStringLiteral("-dash.mp3")};
    // One path per line, so these names hold no newline.
    QTest::newRow("a list file, one path a line")
        << QStringLiteral("find src -type f > list.txt && \"$CLI\" --files-from list.txt --out out --length 1 --json")
        << QStringList{QStringLiteral("with space.mp3"), QStringLiteral("plain.mp3"), QStringLiteral("-dash.mp3")};
    // sed appends a CR to each line; the program must drop it, or no listed path would exist.
    QTest::newRow("a list from Windows, lines ending in CR LF")
        << QStringLiteral("find src -type f | sed 's/$/\\r/' > list.txt && \"$CLI\" --files-from list.txt --out out "
                          "--length 1 --json")
        << QStringList{QStringLiteral("with space.mp3"), QStringLiteral("plain.mp3")};
}

// Feeds a list through the row's shell script and checks every JSON record: the exact key set, and
// the fields of done and failed records.
void TestCli::FileListsAndJsonLines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, songs);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    // Maps each source to the output it must name. take() removes each entry as its record is met.
    QHash<QString, QString> expected; // source -> output
    for (const QString &song : songs) {
        QVERIFY(TestMedia::MakeCbrMp3(dir.filePath(QStringLiteral("src/") + song), 1.5, 96));
        expected.insert(dir.filePath(QStringLiteral("src/") + song), dir.filePath(QStringLiteral("out/") + song));
    }
    const QString broken = dir.filePath(QStringLiteral("src/broken.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(broken));

    const CliResult result = RunShell(script, dir.path());
    // Status 1, because broken.mp3 is among the listed files.
    QVERIFY2(result.exitCode == 1, qPrintable(result.err));
    const QList<QJsonObject> records = JsonLines(result.out);
    // One record per song plus one for the broken file.
    QCOMPARE(records.size(), songs.size() + 1);
    for (const QJsonObject &record : records) {
        // QJsonObject::keys() is sorted, so this fixes the exact set of nine keys; no music_end
        // appears without --music-end.
        QCOMPARE(record.keys(), (QStringList{QStringLiteral("command"), QStringLiteral("engine"),
                                             QStringLiteral("format"),
                                             QStringLiteral("output"), QStringLiteral("reason"),
                                             QStringLiteral("seconds"), QStringLiteral("source"),
                                             QStringLiteral("status"), QStringLiteral("warnings")}));
        const QString source = record.value(QStringLiteral("source")).toString();
        // The engine is reencode for every record, the failed one included.
        QCOMPARE(record.value(QStringLiteral("engine")).toString(), QStringLiteral("reencode"));
        QVERIFY(record.value(QStringLiteral("warnings")).isArray());
        // The duration is never negative.
        QVERIFY(record.value(QStringLiteral("seconds")).toDouble() >= 0);
        if (source == broken) {
            QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
            QCOMPARE(record.value(QStringLiteral("reason")).toString(),
                     QStringLiteral("no audio found (not an MP3 file?)"));
            // It wrote nothing, so it names no output, nor its format.
            QCOMPARE(record.value(QStringLiteral("output")).toString(), QString());
            QCOMPARE(record.value(QStringLiteral("format")).toString(), QString());
            continue;
        }
        // A duplicate record for one source fails here, because take() already removed that
        // source's entry.
        QVERIFY2(expected.contains(source), qPrintable(source));
        const QString output = expected.take(source);
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        QCOMPARE(record.value(QStringLiteral("output")).toString(), output);
        QCOMPARE(record.value(QStringLiteral("reason")).toString(), QString());
        // The command's first element is the absolute SoX path from m_tools, not a bare name.
        QCOMPARE(record.value(QStringLiteral("command")).toArray().first().toString(), m_tools.sox);
        QCOMPARE(record.value(QStringLiteral("format")).toString(), QStringLiteral("mp3"));
        QCOMPARE(TestMedia::Probe(output).kbps, 96);
    }
    // Every song got a record; any left are printed, joined by "|".
    QVERIFY2(expected.isEmpty(), qPrintable(expected.keys().join(QLatin1Char('|'))));
}

// Each row gives the option, the line starts allowed on standard error, and whether a "Running: "
// line must appear.
void TestCli::QuietAndVerbose_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("prefixes"); // every line on standard error starts with one of these
    QTest::addColumn<bool>("commandShown");

    // The plain level shows progress lines, which start with "[".
    QTest::newRow("plain") << QString()
                           << QStringList{QStringLiteral("["), QStringLiteral("Failed: "), QStringLiteral("Done. ")}
                           << false;
    // Quiet leaves only failures and the summary.
    QTest::newRow("quiet") << QStringLiteral("--quiet")
                           << QStringList{QStringLiteral("Failed: "), QStringLiteral("Done. ")} << false;
    // Verbose adds the command line that runs each fade.
    QTest::newRow("verbose") << QStringLiteral("--verbose")
                             << QStringList{QStringLiteral("["), QStringLiteral("Running: "),
                                            QStringLiteral("Failed: "), QStringLiteral("Done. ")}
                             << true;
}

// Runs one song and one broken file at the row's level, and checks that every line on standard
// error has an allowed start, that one failure is named, and that the summary comes last.
void TestCli::QuietAndVerbose()
{
    QFETCH(QString, option);
    QFETCH(QStringList, prefixes);
    QFETCH(bool, commandShown);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The apostrophe tests the quoting in the verbose command line.
    const QString song = dir.filePath(QStringLiteral("it's a song.mp3"));
    const QString broken = dir.filePath(QStringLiteral("broken.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 1.5, 96));
    QVERIFY(TestMedia::MakeNonAudioFile(broken));
    QStringList arguments{QStringLiteral("--out"), out, QStringLiteral("--length"), QStringLiteral("1"), song, broken};
    if (!option.isEmpty())
        arguments.prepend(option);

    const CliResult result = RunCli(arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.isEmpty());
    QStringList lines = result.err.split(QLatin1Char('\n'));
    // Standard error ends in a newline, so the last element is empty; takeLast removes it.
    QCOMPARE(lines.takeLast(), QString());
    for (const QString &line : std::as_const(lines)) {
        QVERIFY2(std::any_of(prefixes.cbegin(), prefixes.cend(),
                             [&](const QString &prefix) { return line.startsWith(prefix); }),
                 qPrintable(line));
    }
    QCOMPARE(TestFiles::Lines(result.err, QStringLiteral("Failed: ")).size(), 1);
    // lines.last() is now the final real line, and it must be the summary.
    QVERIFY(lines.last().startsWith(QStringLiteral("Done. 1 of 2 files faded, 1 failed")));
    const QStringList running = TestFiles::Lines(result.err, QStringLiteral("Running: "));
    QCOMPARE(running.size(), commandShown ? 1 : 0);
    if (commandShown) {
        // As the shell would pass it: the name with its quote is one word.
        const QStringList words = ShellWords(running.first().mid(9));
        QVERIFY2(words.size() > 2 && words.at(1) == song, qPrintable(running.first()));
    }
}

// Splits one find list into two runs with GNU parallel and checks that the result matches a single
// run byte for byte, and that a re-run skips everything.
void TestCli::GnuParallelHalvesMatchOneRun()
{
    // Same names in different folders, and a blank in a folder's name: the
    // parts must land where one run puts them, and running again must redo nothing.
    QTemporaryDir dir;
    // A missing parallel fails the test rather than skipping it.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty(),
             "GNU parallel is not installed (scripts/setup.sh test installs it)");
    const QList<QPair<QString, int>> songs = {
        {QStringLiteral("Live/a/x.mp3"), 64}, {QStringLiteral("Live/b/x.mp3"), 96},
        {QStringLiteral("Live/c d/y.mp3"), 128}, {QStringLiteral("Live/top.mp3"), 112}};
    for (const auto &[name, kbps] : songs) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).path()));
        QVERIFY(TestMedia::MakeCbrMp3(dir.filePath(name), 1.5, kbps));
    }
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("one"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("two"))));
    // Options shared by the single run and the split runs: a NUL list on standard input, resuming,
    // and a tree kept under Live.
    const QString options = QStringLiteral("--files-from - -0 --skip-existing --keep-tree --tree-root Live --length 1");

    const CliResult one = RunShell(
        QStringLiteral("find Live -type f -print0 | \"$CLI\" --out one ") + options, dir.path());
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    // --pipe sends parts of standard input to each job; --recend '\0' makes NUL the record end; -N
    // 2 gives each job two files; -j 2 runs two jobs. Four files make two runs.
    const QString halves = QStringLiteral("find Live -type f -print0 | parallel --will-cite --pipe --recend '\\0' "
                                          "-N 2 -j 2 \"$CLI\" --out two ") + options;
    const CliResult two = RunShell(halves, dir.path());
    QVERIFY2(two.exitCode == 0, qPrintable(two.err));
    // Each of the two runs prints its own summary for two files.
    QCOMPARE(two.err.count(QStringLiteral("Done. 2 files faded in ")), 2);

    const QStringList outputs = AllFiles(dir.filePath(QStringLiteral("one")));
    QCOMPARE(outputs, (QStringList{QStringLiteral("a/x.mp3"), QStringLiteral("b/x.mp3"),
                                   QStringLiteral("c d/y.mp3"), QStringLiteral("top.mp3")}));
    QCOMPARE(AllFiles(dir.filePath(QStringLiteral("two"))), outputs);
    QHash<QString, QDateTime> made;
    for (const QString &output : outputs) {
        const QString path = dir.filePath(QStringLiteral("two/") + output);
        // Byte-identical digests: splitting the list changed nothing in any output.
        QCOMPARE(Digest(path), Digest(dir.filePath(QStringLiteral("one/") + output)));
        made.insert(output, Modified(path));
    }

    const CliResult rerun = RunShell(halves, dir.path());
    QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.err));
    // Both split runs skip their two files.
    QCOMPARE(rerun.err.count(QStringLiteral("Done. 0 of 2 files faded, 2 skipped")), 2);
    for (const QString &output : outputs)
        QCOMPARE(Modified(dir.filePath(QStringLiteral("two/") + output)), made.value(output));
}

void TestCli::SshRecipeResumesWhereItStopped()
{
    // The README's recipe for many machines, word for word but for the host
    // list: ":" is GNU parallel's name for this machine, reached without SSH,
    // so the test needs no SSH server (see the README). Paths are absolute,
    // as a remote shell starts in its home folder.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty(),
             "GNU parallel is not installed (scripts/setup.sh test installs it)");
    QTemporaryDir dir;
    // Absolute paths for music and faded, placed into the recipe through shell variables.
    const QString music = dir.filePath(QStringLiteral("music"));
    const QString faded = dir.filePath(QStringLiteral("faded"));
    QVERIFY(QDir().mkpath(faded));
    // "c d" holds a blank, and y.MP3 checks that -iname takes an uppercase extension.
    const QStringList songs = {QStringLiteral("a/x.mp3"), QStringLiteral("b/x.mp3"),
                               QStringLiteral("c d/y.MP3"), QStringLiteral("top.mp3")};
    for (const QString &song : songs) {
        QVERIFY(QDir().mkpath(QFileInfo(music + QLatin1Char('/') + song).path()));
        QVERIFY(TestMedia::MakeCbrMp3(music + QLatin1Char('/') + song, 1.5, 96));
    }
    // -j 1 runs one job at a time on this machine; -N 2 gives each job two files; --jobs 0 is left
    // to the program.
    const QString recipe = QStringLiteral(
        "find \"$MUSIC\" -type f -iname '*.mp3' -print0 |\n"
        "    parallel --will-cite --pipe --recend '\\0' -N 2 -j 1 --sshlogin : \\\n"
        "        \"$CLI\" --files-from - -0 --skip-existing --jobs 0 \\\n"
        "            --out \"$FADED\" --keep-tree --tree-root \"$MUSIC\" --length 1\n");
    // The first line sets MUSIC and FADED, so the recipe text stays unchanged.
    const QString script = QStringLiteral("MUSIC='%1' FADED='%2'\n").arg(music, faded) + recipe;

    const CliResult first = RunShell(script, dir.path());
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // Two jobs of two files each, both fully faded.
    QCOMPARE(first.err.count(QStringLiteral("Done. 2 files faded in ")), 2);
    // The tree below music is rebuilt below faded, with y.MP3's extension spelling kept.
    QCOMPARE(AllFiles(faded), (QStringList{QStringLiteral("a/x.mp3"), QStringLiteral("b/x.mp3"),
                                           QStringLiteral("c d/y.MP3"), QStringLiteral("top.mp3")}));

    // A machine lost with its job: its result is missing. The same command fades that alone.
    const QString lost = faded + QStringLiteral("/b/x.mp3");
    const QDateTime kept = Modified(faded + QStringLiteral("/a/x.mp3"));
    // Removing one output plays the part of a lost machine.
    QVERIFY(QFile::remove(lost));
    const CliResult again = RunShell(script, dir.path());
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    // Each job's summary contains " faded, " once, so two matches mean two jobs.
    QCOMPARE(again.err.count(QStringLiteral(" faded, ")) , 2);
    // The job holding b/x.mp3 fades it and skips its partner; the other job skips both of its
    // files.
    QVERIFY2(again.err.contains(QStringLiteral("Done. 1 of 2 files faded, 1 skipped")), qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("Done. 0 of 2 files faded, 2 skipped")), qPrintable(again.err));
    QCOMPARE(TestMedia::Probe(lost).kbps, 96);
    // The untouched a/x.mp3 output keeps its modification time.
    QCOMPARE(Modified(faded + QStringLiteral("/a/x.mp3")), kept);
}

// Each row pairs a name with control characters or shell syntax with its escaped display form;
// every name runs once for each engine.
void TestCli::DryRunScriptDoesWhatTheRunDoes_data()
{
    // Each name beside the way a progress line shows it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("lossless");

    const QList<QPair<QString, QString>> names = {
        {QStringLiteral("tab\there.mp3"), QStringLiteral("tab\\there.mp3")},
        {QStringLiteral("line\nbreak.mp3"), QStringLiteral("line\\nbreak.mp3")},
        {QStringLiteral("carriage\rreturn.mp3"), QStringLiteral("carriage\\rreturn.mp3")},
        {QStringLiteral("escape \x1b[31mred.mp3"), QStringLiteral("escape \\e[31mred.mp3")},
        {QStringLiteral("delete\x7f.mp3"), QStringLiteral("delete\\x7f.mp3")},
        {QStringLiteral("csi ") + QChar(0x9b) + QStringLiteral(" é.mp3"), QStringLiteral("csi \\x9b é.mp3")},
        {QStringLiteral("Tom's\t$HOME `x`.mp3"), QStringLiteral("Tom's\\t$HOME `x`.mp3")},
    };
    // Row names use the shown form, so they stay printable in test output.
    for (const bool lossless : {false, true}) {
        for (const auto &[name, shown] : names)
            QTest::newRow(qPrintable((lossless ? QStringLiteral("lossless: ") : QStringLiteral("re-encode: ")) + shown))
                << name << shown << lossless;
    }
}

// Compares a dry run's plan with a real run of the same source. The plan must be free of control
// characters and must run when sourced by a shell. For re-encoding it must make the same audio;
// for lossless it must only comment.
void TestCli::DryRunScriptDoesWhatTheRunDoes()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, lossless);

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString planned = dir.filePath(QStringLiteral("planned"));
    const QString real = dir.filePath(QStringLiteral("real"));
    for (const QString &folder : {src, planned, real})
        QVERIFY(QDir().mkpath(folder));
    const QString source = src + QLatin1Char('/') + name;
    QVERIFY(TestMedia::MakeCbrMp3(source, 2.0, 112));
    // --lossless is added to both the dry run and the real run when the row asks for it.
    const QStringList engine = lossless ? QStringList{QStringLiteral("--lossless")} : QStringList();

    const CliResult dry = RunCli(QStringList{QStringLiteral("--out"), planned, QStringLiteral("--length"),
                                             QStringLiteral("1"), QStringLiteral("--dry-run")}
                                 + engine + QStringList{source});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
    // Pasting from a terminal must give what the script holds.
    const int control = ControlAt(dry.out);
    QVERIFY2(control < 0, qPrintable(dry.out.mid(control, 20)));
    // The plan starts with a comment naming the planned output by its escaped name.
    QVERIFY2(dry.out.startsWith(QStringLiteral("# ") + planned + QLatin1Char('/') + shown + QLatin1Char('\n')),
             qPrintable(dry.out));
    QVERIFY(TestFiles::WriteAll(dir.filePath(QStringLiteral("dry-run.sh")), dry.out.toUtf8()));
    // "." runs the plan in the current shell from the temporary folder, as pasting it into a
    // terminal would.
    const CliResult pasted = RunShell(QStringLiteral(". ./dry-run.sh"), dir.path());
    QVERIFY2(pasted.exitCode == 0, qPrintable(pasted.err));

    const CliResult run = RunCli(QStringList{QStringLiteral("--out"), real, QStringLiteral("--length"),
                                             QStringLiteral("1")}
                                 + engine + QStringList{source});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The real run writes the source's exact name, control characters included.
    QCOMPARE(FileNames(real), QStringList{name});

    if (lossless) {
        // No tool to run: the plan is comments, and it names the file the run writes.
        for (const QString &line : dry.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QStringLiteral("# ")), qPrintable(line));
        // Sourcing a plan that holds only comments writes nothing.
        QCOMPARE(FileNames(planned), QStringList());
        return;
    }
    // The script writes the file the run writes, with the same audio; the
    // run copies the source's tags and records its settings on top.
    QCOMPARE(FileNames(planned), QStringList{name});
    // The audio is decoded rather than the files compared byte for byte, because the real run also
    // copies tags and writes its record.
    const TestMedia::Pcm fromScript = TestMedia::DecodePcm(planned + QLatin1Char('/') + name);
    const TestMedia::Pcm fromRun = TestMedia::DecodePcm(real + QLatin1Char('/') + name);
    QVERIFY(fromRun.Frames() > 0);
    QCOMPARE(fromScript.Frames(), fromRun.Frames());
    // Same frame count and identical samples: the script and the run made the same audio.
    QVERIFY(fromScript.samples == fromRun.samples);
    // Neither run left anything in the source folder.
    QCOMPARE(FileNames(src), QStringList{name});
}

// Each row fades two songs with the first options, optionally cuts two's output, then runs again
// with the second options and gives the expected status of each song.
void TestCli::SkipExistingFadesWhatChanged_data()
{
    // Two songs faded once with the first options, then again with
    // --skip-existing and the second; "cut" cuts two's output in half between.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("one"); // status of one.mp3 in the second run
    QTest::addColumn<QString>("two");

    const QString skipped = QStringLiteral("skipped");
    const QString done = QStringLiteral("done");
    const QString lossless = QStringLiteral("--lossless");
    // Same settings on both runs: both files are skipped.
    QTest::newRow("same settings") << QStringList() << QStringList() << false << skipped << skipped;
    // A changed length or style makes both outputs out of date.
    QTest::newRow("another length")
        << QStringList() << QStringList{QStringLiteral("--length"), QStringLiteral("2")} << false << done << done;
    QTest::newRow("another style")
        << QStringList() << QStringList{QStringLiteral("--style"), QStringLiteral("logarithmic")} << false << done
        << done;
    // The settings match, but two's output is half its size, so only two is faded again.
    QTest::newRow("an output cut short") << QStringList() << QStringList() << true << skipped << done;
    QTest::newRow("lossless, same settings") << QStringList{lossless} << QStringList{lossless} << false << skipped
                                             << skipped;
    QTest::newRow("lossless, another length")
        << QStringList{lossless} << QStringList{lossless, QStringLiteral("--length"), QStringLiteral("2")} << false
        << done << done;
    QTest::newRow("lossless, an output cut short") << QStringList{lossless} << QStringList{lossless} << true
                                                   << skipped << done;
    // Switching from the lossless engine to re-encoding redoes both files.
    QTest::newRow("made by the other engine") << QStringList{lossless} << QStringList() << false << done << done;
    const QString keep = QStringLiteral("--keep-format");
    // An MP3's copy has the same name either way: only the record tells them apart.
    QTest::newRow("keep-format, same settings") << QStringList{keep} << QStringList{keep} << false << skipped
                                                << skipped;
    // Switching --keep-format on or off redoes both files, though MP3 outputs keep their names.
    QTest::newRow("keep-format turned on") << QStringList() << QStringList{keep} << false << done << done;
    QTest::newRow("keep-format turned off") << QStringList{keep} << QStringList() << false << done << done;
    QTest::newRow("keep-format, an output cut short") << QStringList{keep} << QStringList{keep} << true << skipped
                                                      << done;
}

// Fades once, optionally truncates one output, runs again and compares the statuses, then runs a
// third time to show every output is now whole and recorded.
void TestCli::SkipExistingFadesWhatChanged()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, again);
    QFETCH(bool, cut);
    QFETCH(QString, one);
    QFETCH(QString, two);

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/one.mp3"), 3.0, 96));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/two.mp3"), 3.0, 128));
    // Shared by all three runs; the row's options are added to it.
    const QStringList base{QStringLiteral("--out"), out, QStringLiteral("--length"), QStringLiteral("1"),
                           QStringLiteral("--skip-existing"), QStringLiteral("--json")};

    // The first run uses the row's first options.
    const CliResult made = RunCli(base + first + QStringList{src});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    if (cut) {
        QFile output(out + QStringLiteral("/two.mp3"));
        // resize() truncates two.mp3's output to half its bytes.
        QVERIFY(output.resize(output.size() / 2));
    }

    // The second run uses the row's second options.
    const CliResult result = RunCli(base + again + QStringList{src});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QHash<QString, QString> statuses;
    for (const QJsonObject &record : JsonLines(result.out)) {
        statuses.insert(QFileInfo(record.value(QStringLiteral("source")).toString()).fileName(),
                        record.value(QStringLiteral("status")).toString());
        // A skipped file's format is the one its record names.
        QCOMPARE(record.value(QStringLiteral("format")).toString(), QStringLiteral("mp3"));
    }
    QCOMPARE(statuses, (QHash<QString, QString>{{QStringLiteral("one.mp3"), one}, {QStringLiteral("two.mp3"), two}}));
    // What was faded again is whole, and is known as finished to the next run.
    const CliResult third = RunCli(base + again + QStringList{src});
    // The third run, with the same options as the second, skips both: anything faded again was
    // recorded as finished.
    QVERIFY2(third.err.contains(QStringLiteral("Done. 0 of 2 files faded, 2 skipped")), qPrintable(third.err));
    // More than 2.5 s of the 3 s song: the cut output was replaced by a whole one.
    QVERIFY(TestMedia::Probe(out + QStringLiteral("/two.mp3")).seconds > 2.5);
}

// Results made before the format could be kept carry neither keep-format nor
// format in their record: they were made with it off, and stay done for a run
// without it instead of the whole library being faded again.
void TestCli::SkipExistingTakesRecordsFromBeforeKeepFormat()
{
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString output = out + QStringLiteral("/song.mp3");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(song, 2.0, 96));
    const QStringList base{QStringLiteral("--out"), out, QStringLiteral("--length"), QStringLiteral("1"),
                           QStringLiteral("--skip-existing"), QStringLiteral("--json"), song};
    const CliResult made = RunCli(base);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QString note = QStringLiteral("brindlemark.fade");
    // Reads the fade record stored on the output under the note name.
    const QString record = QString::fromUtf8(Platform::FileNote(output, note));
    // An empty record means the file system kept no attribute, so the test cannot run here.
    if (record.isEmpty())
        QSKIP("The temporary folder's file system keeps no user attributes.");
    // A current record holds both pairs that the next lines remove.
    QVERIFY2(record.contains(QStringLiteral("keep-format=off")) && record.contains(QStringLiteral("format=mp3")),
             qPrintable(record));
    // Splits the record on "; " and keeps every pair except those starting with keep-format= or
    // format=.
    QStringList older;
    for (const QString &pair : record.split(QStringLiteral("; ")))
        if (!pair.startsWith(QLatin1String("keep-format=")) && !pair.startsWith(QLatin1String("format=")))
            older << pair;
    // An empty return from SetFileNote is taken as success.
    QVERIFY(Platform::SetFileNote(output, note, older.join(QStringLiteral("; ")).toUtf8()).isEmpty());

    // Gives the only record's status, or an empty string when the output holds no records or more
    // than one.
    const auto statusOf = [](const CliResult &result) {
        const QList<QJsonObject> records = JsonLines(result.out);
        return records.size() == 1 ? records.first().value(QStringLiteral("status")).toString() : QString();
    };
    const CliResult again = RunCli(base);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    // The older record is taken as keep-format off, so a run without it skips.
    QCOMPARE(statusOf(again), QStringLiteral("skipped"));
    // The record gives no format, yet the skipped record still reports mp3.
    QCOMPARE(JsonLines(again.out).first().value(QStringLiteral("format")).toString(), QStringLiteral("mp3"));
    // --keep-format is prepended, so this run asks for what the old record lacks.
    const CliResult keeping = RunCli(QStringList{QStringLiteral("--keep-format")} + base);
    QVERIFY2(keeping.exitCode == 0, qPrintable(keeping.err));
    QCOMPARE(statusOf(keeping), QStringLiteral("done"));
    // After this fade the stored record holds keep-format=on.
    QVERIFY(QString::fromUtf8(Platform::FileNote(output, note)).contains(QStringLiteral("keep-format=on")));
}

// Each row makes the files in src, takes them all in a dry run with JSON records, and lists the
// outputs those records must name.
void TestCli::KeepFormatNamesOutputsAfterTheirSources_data()
{
    // The files are made in src/ and all taken (--ext '*') in a dry run.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("outputs"); // relative to the temporary folder, sorted
    QTest::addColumn<int>("failed");          // files whose output another one took
    QTest::addColumn<QString>("summary");     // empty: not looked at

    const QString keep = QStringLiteral("--keep-format");
    const QStringList toOut{QStringLiteral("--out"), QStringLiteral("out")};
    const QStringList beside{QStringLiteral("--beside")};
    // b.opus and b.mp3 keep apart; the extension keeps its spelling.
    QTest::newRow("into a folder, kept")
        << toOut + QStringList{keep} << QStringList{"a.opus", "b.opus", "b.mp3", "c.MP3"}
        << QStringList{"out/a.opus", "out/b.mp3", "out/b.opus", "out/c.MP3"} << 0
        << QStringLiteral("Dry run: 4 of 4 files would be faded");
    // b.flac and b.mp3 would both be out/b.mp3: the later one fails, as any two of one name.
    QTest::newRow("into a folder, not kept")
        << toOut << QStringList{"a.flac", "b.flac", "b.mp3", "c.WAV"}
        << QStringList{"out/a.mp3", "out/b.mp3", "out/c.mp3"} << 1 << QString();
    // a_Faded.opus beside a.opus is an earlier run's result.
    QTest::newRow("beside, kept")
        << beside + QStringList{keep} << QStringList{"a.opus", "a_Faded.opus", "b.opus", "b.mp3", "c.MP3"}
        << QStringList{"src/a_Faded.opus", "src/b_Faded.mp3", "src/b_Faded.opus", "src/c_Faded.MP3"} << 0
        << QStringLiteral("Left out 1 result of an earlier run (NAME_Faded.EXT beside NAME.EXT).");
    // Without the choice a_Faded.flac is no result of this program's: it is faded like any source.
    QTest::newRow("beside, not kept")
        << beside << QStringList{"a.flac", "a_Faded.flac", "b.flac", "b.mp3", "c.WAV"}
        << QStringList{"src/a.mp3", "src/a_Faded.mp3", "src/b_Faded.mp3", "src/c.mp3"} << 1 << QString();
}

// Makes each file with the encoder its extension calls for, runs the dry run from the temporary
// folder, and compares the failures, the output names and the untouched source folder with the
// row.
void TestCli::KeepFormatNamesOutputsAfterTheirSources()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, files);
    QFETCH(QStringList, outputs);
    QFETCH(int, failed);
    QFETCH(QString, summary);

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    for (const QString &name : files) {
        const QString path = src + QLatin1Char('/') + name;
        // The suffix is lowercased only to pick an encoder; the file keeps its name's spelling.
        const QString suffix = QFileInfo(name).suffix().toLower();
        QStringList encode{QStringLiteral("-c:a")};
        if (suffix == QLatin1String("opus"))
            encode << QStringLiteral("libopus");
        else if (suffix == QLatin1String("flac"))
            encode << QStringLiteral("flac");
        else if (suffix == QLatin1String("wav"))
            encode << QStringLiteral("pcm_s16le") << QStringLiteral("-f") << QStringLiteral("wav");
        // Suffix mp3 uses the CBR MP3 maker; every other suffix is encoded by ffmpeg with the
        // options chosen above.
        QVERIFY(suffix == QLatin1String("mp3") ? TestMedia::MakeCbrMp3(path, 1.5, 96)
                                               : TestMedia::MakeWithFfmpeg(path, 1.5, encode));
    }
    const QStringList before = FileNames(src);

    // Only the working folder is set, so the row's relative "out" lies in the temporary folder.
    CliCall call;
    call.workingDirectory = dir.path();
    const CliResult result = RunCli(options + QStringList{QStringLiteral("--length"), QStringLiteral("1"),
                                                          QStringLiteral("--ext"), QStringLiteral("*"),
                                                          QStringLiteral("--dry-run"), QStringLiteral("--json"), src},
                                    call);
    // Status 1 exactly when a row expects failures.
    QVERIFY2(result.exitCode == (failed > 0 ? 1 : 0), qPrintable(result.err));
    // An empty summary means the row does not check one.
    QVERIFY2(summary.isEmpty() || result.err.contains(summary), qPrintable(result.err));
    QCOMPARE(TestFiles::Lines(result.err, QStringLiteral("Failed: ")).size(), failed);
    QStringList named;
    // Records of failed files name no output, so only successful ones are collected.
    for (const QJsonObject &record : JsonLines(result.out)) {
        const QString output = record.value(QStringLiteral("output")).toString();
        if (!output.isEmpty())
            named << QDir(dir.path()).relativeFilePath(output);
    }
    named.sort();
    QCOMPARE(named, outputs);
    // A dry run leaves src exactly as it was.
    QCOMPARE(FileNames(src), before);
}

// Each row gives the source's name, how ffmpeg encodes it, the options and the engine the record
// must name.
void TestCli::JsonNamesWhatWroteEachCopy_data()
{
    // One source, faded for real and then again with --skip-existing.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode"); // ffmpeg's output options; empty: a CBR MP3
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("engine");

    const QString keep = QStringLiteral("--keep-format");
    // The first two rows show that an MP3 is re-encoded both with and without --keep-format.
    QTest::newRow("MP3, re-encoded") << "song.mp3" << QStringList() << QStringList() << "reencode";
    QTest::newRow("MP3, kept") << "song.mp3" << QStringList() << QStringList{keep} << "reencode";
    QTest::newRow("MP3, frame gain") << "song.mp3" << QStringList() << QStringList{"--lossless"} << "frame-gain";
    QTest::newRow("Opus, kept") << "song.opus" << QStringList{"-c:a", "libopus", "-b:a", "64k"}
                                << QStringList{keep} << "ffmpeg-keep";
    QTest::newRow("M4A, kept") << "song.m4a" << QStringList{"-c:a", "aac", "-b:a", "96k"} << QStringList{keep}
                               << "ffmpeg-keep";
    // A kept FLAC is written by SoX, while a kept Opus or M4A is written by ffmpeg.
    QTest::newRow("FLAC, kept") << "song.flac" << QStringList{"-c:a", "flac"} << QStringList{keep} << "sox-keep";
    // Without --keep-format a FLAC is re-encoded to song.mp3.
    QTest::newRow("FLAC, re-encoded") << "song.flac" << QStringList{"-c:a", "flac"} << QStringList() << "reencode";
}

// The record of a copy names the engine that wrote it and the copy's audio as
// ffprobe sees it; a skipped copy's format is the one its fade recorded.
void TestCli::JsonNamesWhatWroteEachCopy()
{
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(QStringList, options);
    QFETCH(QString, engine);

    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(encode.isEmpty() ? TestMedia::MakeCbrMp3(source, 2.0, 96)
                             : TestMedia::MakeWithFfmpeg(source, 2.0, encode));
    const QStringList arguments = options + QStringList{QStringLiteral("--out"), out, QStringLiteral("--length"),
                                                        QStringLiteral("1"), QStringLiteral("--skip-existing"),
                                                        QStringLiteral("--json"), source};
    // Gives the only record, or an empty object when there are none or more than one.
    const auto record = [](const CliResult &result) {
        const QList<QJsonObject> records = JsonLines(result.out);
        return records.size() == 1 ? records.first() : QJsonObject();
    };

    const CliResult made = RunCli(arguments);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QJsonObject first = record(made);
    QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    QCOMPARE(first.value(QStringLiteral("engine")).toString(), engine);
    const QString output = first.value(QStringLiteral("output")).toString();
    // With no options every source becomes song.mp3. With any of the rows' options the output
    // keeps the source's name, and for an MP3 that name is song.mp3 anyway.
    QCOMPARE(output, out + QLatin1Char('/') + (options.isEmpty() ? QStringLiteral("song.mp3") : name));
    // Asks ffprobe for the codec name of the first audio stream; csv=p=0 prints the bare name,
    // such as mp3, opus, aac or flac.
    const TestMedia::ToolResult probe = TestMedia::RunTool(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                    QStringLiteral("csv=p=0"), output});
    QVERIFY(probe.ok);
    const QString codec = QString::fromUtf8(probe.out).trimmed();
    // The record's format is the codec that ffprobe finds in the written copy.
    QCOMPARE(first.value(QStringLiteral("format")).toString(), codec);

    const CliResult again = RunCli(arguments);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    const QJsonObject second = record(again);
    QCOMPARE(second.value(QStringLiteral("status")).toString(), QStringLiteral("skipped"));
    // A skipped copy reports the same codec without being probed again.
    QCOMPARE(second.value(QStringLiteral("format")).toString(), codec);
}

// One row names the locked folder directly, and one meets it in a walk of the root.
void TestCli::UnreadableFoldersAreNamed_data()
{
    // The tree: Open/o.mp3 and Locked/l.mp3, Locked with no permissions at all.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("summary");

    // The only argument cannot be read, so no file is added at all.
    QTest::newRow("given as an argument") << QStringLiteral("Locked") << QStringLiteral("No files added.");
    // The walk still fades the readable Open/o.mp3.
    QTest::newRow("met in a walk") << QString() << QStringLiteral("Done. 1 file faded");
}

// Locks one folder, runs the program as a user whom the permission bits apply to, and checks that
// the locked folder is named in a failure while the readable song is still faded.
void TestCli::UnreadableFoldersAreNamed()
{
    QFETCH(QString, path);
    QFETCH(QString, summary);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Open")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Locked")));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(root + QStringLiteral("/Open/o.mp3"), 1.5, 96));
    QVERIFY(TestMedia::MakeCbrMp3(root + QStringLiteral("/Locked/l.mp3"), 1.5, 96));
    // The other user must be able to enter these folders and write to out.
    for (const QString &folder : {dir.path(), root, root + QStringLiteral("/Open"), out})
        QVERIFY(OpenToAll(folder));
    // Readable by others, so that the other user can read the song.
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/Open/o.mp3"), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // No permission bits at all on Locked: it cannot be listed or entered.
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/Locked"), QFileDevice::Permissions()));
    // Restores Locked when the test ends, so QTemporaryDir can delete its contents.
    const auto unlock = qScopeGuard([&] { OpenToAll(root + QStringLiteral("/Locked")); });

    // An empty row path means the whole root is walked.
    const QString target = path.isEmpty() ? root : root + QLatin1Char('/') + path;
    // The paths are quoted with single quotes; the temporary paths hold none.
    const std::optional<CliResult> result = RunShellAsUser(
        QStringLiteral("\"$CLI\" --out '%1' --length 1 '%2'").arg(out, target), dir.path());
    if (!result)
        QSKIP("Running as root and setpriv (util-linux) is missing: no user the permission bits apply to.");
    QCOMPARE(result->exitCode, 1);
    // The failure names the folder, not the song inside it, with the system's message.
    QCOMPARE(TestFiles::Lines(result->err, QStringLiteral("Failed: ")),
             QStringList{QStringLiteral("Failed: ") + root + QStringLiteral("/Locked: Permission denied")});
    QVERIFY2(result->err.contains(summary), qPrintable(result->err));
    // Only the walk faded anything: o.mp3.
    QCOMPARE(FileNames(out), path.isEmpty() ? QStringList{QStringLiteral("o.mp3")} : QStringList());
}

// Each row names one more file by raw bytes, with the expected status, the quiet summary and the
// reason the verbose line must end with.
void TestCli::WalkLeavesOutOnlyWhatItMust_data()
{
    // Beside top.mp3, one more file below the walked folder, made from raw bytes.
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("reason"); // of the --verbose line; empty: none

    const QString both = QStringLiteral("Dry run: 2 of 2 files would be faded; nothing was written.");
    const QString one = QStringLiteral("Dry run: 1 of 1 file would be faded; nothing was written.");
    // A question mark, tab, newline and control character 1 in folder names are all taken, so both
    // files are faded.
    QTest::newRow("question mark in a folder") << QByteArray("(What's the Story) Morning Glory?/w.mp3") << 0
                                               << both << QString();
    QTest::newRow("tab in a folder") << QByteArray("Live\t2024/t.mp3") << 0 << both << QString();
    QTest::newRow("line break in a folder") << QByteArray("Side A\nSide B/n.mp3") << 0 << both << QString();
    QTest::newRow("control 1 in a folder") << QByteArray("ctl\x01x/c.mp3") << 0 << both << QString();
    // Names starting with ~ and hidden writable files are left out by the walk's rules, yet the
    // status stays 0.
    QTest::newRow("name beginning with ~") << QByteArray("~x.mp3") << 0
        << one + " The folder walk left out 1 file by its rules (names beginning with ~, hidden writable files)"
        << QStringLiteral("name begins with ~");
    QTest::newRow("hidden writable file") << QByteArray(".x.mp3") << 0
        << one + " The folder walk left out 1 file by its rules (names beginning with ~, hidden writable files)"
        << QStringLiteral("hidden and writable");
    // Music may be missing from the run: not all faded, so not status 0.
    QTest::newRow("folder name not UTF-8") << QByteArray("caf\xe9/h.mp3") << 1
        << one + " The folder walk left out 1 name it cannot take"
        << QStringLiteral("name is not valid UTF-8; rename it");
}

// Links the source under the row's raw name and runs quiet and verbose dry runs over the root. It
// checks the summary, the status and whether the left-out file is named.
void TestCli::WalkLeavesOutOnlyWhatItMust()
{
    QFETCH(QByteArray, relative);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(root + QStringLiteral("/top.mp3"), 1.0, 96));
    // The path is built as bytes, because the row's name may not be valid UTF-8.
    const QByteArray file = QFile::encodeName(root) + '/' + relative;
    // Everything before the last slash. For ~x.mp3 and .x.mp3 that is the root itself, so no
    // folder is made.
    const QByteArray folder = file.left(file.lastIndexOf('/'));
    QVERIFY(folder == QFile::encodeName(root) || ::mkdir(folder.constData(), 0755) == 0);
    // QTemporaryDir cannot name bytes that are not UTF-8 to remove them.
    const auto remove = qScopeGuard([&] {
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    });
    // A hard link gives the new name the same audio as top.mp3 without making another file.
    QVERIFY(::link(QFile::encodeName(root + QStringLiteral("/top.mp3")).constData(), file.constData()) == 0);

    // Without --verbose the left-out file is only counted in the summary.
    const CliResult quiet = RunCli({QStringLiteral("--dry-run"), QStringLiteral("--out"), out, root});
    QCOMPARE(quiet.exitCode, exitCode);
    // When something was left out, the summary ends with a hint that --verbose names it.
    QVERIFY2(quiet.err.contains(reason.isEmpty() ? summary : summary + QStringLiteral("; --verbose names them.")),
             qPrintable(quiet.err));
    QVERIFY(TestFiles::Lines(quiet.err, QStringLiteral("Left out: ")).isEmpty());

    // The same dry run with --verbose added.
    const CliResult verbose = RunCli({QStringLiteral("--verbose"), QStringLiteral("--dry-run"), QStringLiteral("--out"), out, root});
    QCOMPARE(verbose.exitCode, exitCode);
    const QStringList named = TestFiles::Lines(verbose.err, QStringLiteral("Left out: "));
    if (reason.isEmpty()) {
        QVERIFY2(verbose.err.contains(summary), qPrintable(verbose.err));
        QVERIFY(named.isEmpty());
        return;
    }
    // In verbose output the summary ends with a full stop instead of the hint.
    QVERIFY2(verbose.err.contains(summary + QLatin1Char('.')), qPrintable(verbose.err));
    QCOMPARE(named.size(), 1);
    // The single "Left out: " line names the file under root and ends with the row's reason.
    QVERIFY2(named.first().startsWith(QStringLiteral("Left out: ") + root + QLatin1Char('/'))
                 && named.first().endsWith(QStringLiteral(": ") + reason),
             qPrintable(named.first()));
}

void TestCli::OutputFolderTurnedReadOnlyIsNamed()
{
    // A stand-in sox takes the write permission off the output folder as it
    // starts writing, as another program or a remount might.
    QTemporaryDir dir;
    // The temporary folder is opened to all, so that the other user can create out in it.
    QVERIFY(OpenToAll(dir.path()));
    const QString tools = dir.filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(OpenToAll(tools));
    // When any argument contains the working-file prefix, the script makes out read-only, then
    // replaces itself with the real sox.
    QVERIFY(WriteScript(tools + QStringLiteral("/sox"),
                        QStringLiteral("#!/bin/sh\ncase \"$*\" in *.brindlemark-*) chmod a-w out ;; esac\n"
                                       "exec '%1' \"$@\"\n")
                            .arg(m_tools.sox)));
    // Readable and executable by others, since the other user runs it.
    QVERIFY(QFile::setPermissions(tools + QStringLiteral("/sox"), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(song, 1.5, 96));
    QVERIFY(QFile::setPermissions(song, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Restores out's permissions so QTemporaryDir can remove it.
    const auto unlock = qScopeGuard([&] { OpenToAll(out); });

    // The output folder is the other user's own, so that its sox may change it.
    const std::optional<CliResult> result = RunShellAsUser(
        QStringLiteral("mkdir out && PATH='%1':\"$PATH\" \"$CLI\" --out out --length 1 song.mp3").arg(tools),
        dir.path());
    if (!result)
        QSKIP("Running as root and setpriv (util-linux) is missing: no user the permission bits apply to.");
    QCOMPARE(result->exitCode, 1);
    const QStringList failures = TestFiles::Lines(result->err, QStringLiteral("Failed: "));
    QCOMPARE(failures.size(), 1);
    const QStringList left = FileNames(out);
    // One file remains, and it is a working file that could not be removed from the read-only
    // folder.
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(QStringLiteral(".brindlemark-")), qPrintable(left.first()));
    // The failure names the source, the cause and the full path of the working file left behind.
    QCOMPARE(failures.first(),
             QStringLiteral("Failed: %1: the output folder became read-only; the working file %2/%3 could not be removed")
                 .arg(song, out, left.first()));
}

// Writes into a tiny tmpfs that has room for the encoded copy but not for the tag copy's second
// one. It checks that the fade still succeeds with a warning.
void TestCli::TagCopyOnAFullDiskSaysSo()
{
    // A small file system of its own, with room for the encoder's copy but
    // not for the tag copy's second one.
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(full));
    // Mounting needs root; other users skip the test.
    if (::geteuid() != 0)
        QSKIP("Mounting a small file system needs root.");
    QProcess mount;
    // A 400 KiB tmpfs: 20 s at 128 kbps is about 320 kB, which fits once but not twice.
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=400k"), QStringLiteral("tmpfs"), full});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        QSKIP("A tmpfs could not be mounted here.");
    // Unmounts when the test ends, whether it passed or failed.
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {full});
    });
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    // The cover art makes the tag copy need room beyond the audio.
    QVERIFY(TestMedia::MakeMp3WithCover(song, 20.0, 128, QStringLiteral("Cover")));

    const CliResult result = RunCli({QStringLiteral("--out"), full, QStringLiteral("--length"), QStringLiteral("1"), song});
    // Status 0: a tag copy that fails is a warning, not a failure.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QStringList warnings = TestFiles::Lines(result.err, QStringLiteral("Warning: "));
    QCOMPARE(warnings.size(), 1);
    // The warning names the source and says the tags were not copied, with the system's no-space
    // message in any case.
    QVERIFY2(warnings.first().startsWith(QStringLiteral("Warning: ") + song + QStringLiteral(": tags not copied: "))
                 && warnings.first().contains(QStringLiteral("no space left on device"), Qt::CaseInsensitive),
             qPrintable(warnings.first()));
    // Nothing is left of the working copies, and the faded file stands.
    QCOMPARE(FileNames(full), QStringList{QStringLiteral("song.mp3")});
    // The faded file is whole: more than 19 of its 20 s.
    QVERIFY(TestMedia::Probe(full + QStringLiteral("/song.mp3")).seconds > 19.0);
}

// A song of 3 s of tone and 3 s of silence: the dry run and the JSON lines
// say where the music ends; without --music-end the lines stay as they were.
void TestCli::MusicEndIsReported()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    // SoX synthesises 3 s of a 440 Hz sine at a quarter volume; pad 0 3 adds 3 s of silence at the
    // end.
    QVERIFY(TestMedia::RunTool(QStringLiteral("sox"),
                               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("440"),
                                QStringLiteral("vol"), QStringLiteral("0.25"), QStringLiteral("pad"),
                                QStringLiteral("0"), QStringLiteral("3")})
                .ok);
    // lame encodes the WAV to the MP3 under test.
    QVERIFY(TestMedia::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, song}).ok);
    // Outputs go into the temporary folder itself, beside the source files.
    const QStringList common{QStringLiteral("--out"), dir.path(), QStringLiteral("--length"),
                             QStringLiteral("1"), song};

    const CliResult json = RunCli(QStringList{QStringLiteral("--music-end"), QStringLiteral("--json")} + common);
    QCOMPARE(json.exitCode, 0);
    const QList<QJsonObject> records = JsonLines(json.out);
    QCOMPARE(records.size(), 1);
    // The reported music end lies within 0.05 s of the 3 s where the tone stops.
    QVERIFY2(std::abs(records.first().value(QStringLiteral("music_end")).toDouble() - 3.0) <= 0.05, qPrintable(json.out));
    // The silence after the music is reported as left out.
    QCOMPARE(records.first().value(QStringLiteral("tail_left_out")).toBool(), true);

    const CliResult dry = RunCli(QStringList{QStringLiteral("--music-end"), QStringLiteral("--dry-run")} + common);
    QCOMPARE(dry.exitCode, 0);
    // The dry run states the music end and the left-out tail as comments in the script.
    QVERIFY2(dry.out.contains(QLatin1String("# the music ends at 3.0")), qPrintable(dry.out));
    QVERIFY2(dry.out.contains(QLatin1String("the tail after it is left out")), qPrintable(dry.out));

    const CliResult plain = RunCli(QStringList{QStringLiteral("--json"), QStringLiteral("--dry-run")} + common);
    QCOMPARE(plain.exitCode, 0);
    // Without --music-end, no record carries a music_end field.
    QVERIFY(!plain.out.contains(QLatin1String("music_end")));
}

// Runs the tests under a QCoreApplication, with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
