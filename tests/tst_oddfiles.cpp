/*
 * Checks how fading handles unusual inputs. These include sources in WAV, FLAC, Ogg, M4A and
 * low-rate MP3 made by ffmpeg, command-line runs filtered by extension, files the user may not
 * read, names that are not UTF-8, inputs that are empty, missing or a folder, MP3s with junk
 * frames in front or a stream of another rate joined after, and a CRC frame cut short at the end.
 * Each test builds its input in a QTemporaryDir, then either calls FadeOneFile with its own
 * settings and reporter or runs the command-line program through TestFiles::RunProgram. It then
 * checks the status, the reason or warning text, which files the output folder holds, and the
 * decoded length and end level of the copy. initTestCase resolves the tool set once into m_tools,
 * which every direct fade copies into its FadeRunContext.
 */
#include "core/fileidentity.h"
#include "fade/filefader.h"
#include "mp3/truelength.h"
#include "fakes/scriptedreporter.h"
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Resolved once when the test binary loads; the command-line tests run it directly, or pass it to
// setpriv as the program to start.
const QString Program = TestFiles::CliProgram();

// Three seconds of noise (pink: its level survives any rate) in the format
// ffmpeg's options choose.
bool MakeSource(const QString &path, const QStringList &options, int rate = 44100, int channels = 2)
{
    QProcess process;
    // The caller's options come after the generated input and the default channel count, so they
    // set the output codec and bitrate, and they can restate -ar or -ac, as the 8 kHz mono MP3 row
    // does.
    process.start(TestMedia::ToolPath(QStringLiteral("ffmpeg")),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("anoisesrc=c=pink:a=0.4:seed=3:r=%1:d=3").arg(rate),
                              QStringLiteral("-ac"), QString::number(channels)}
                      + options + QStringList{path});
    // A run that times out after 60 s, crashes or exits nonzero counts as a failed source, so the
    // calling QVERIFY stops the row before any fade.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// An MPEG audio file, whatever its name says: frames that follow each other.
bool IsMp3(const QString &path)
{
    const Mp3Frames frames = ScanMp3Frames(path);
    // More than ten frames rules out files that only start with a header. A 3 s copy at 48 kHz has
    // about 3 × 48000 / 1152 ≈ 125 Layer III frames.
    return frames.ok && frames.frames > 10 && !frames.Damaged();
}

// Bytes that pass for frames of one stream only a frame or two long, as junk
// in front of real files does: a header, then noise up to the next.
QByteArray FakeFrames(quint32 header, int count, int spacing, quint32 seed)
{
    // Each of the count fake frames takes exactly spacing bytes, so every header sits where the
    // previous frame's length says the next one starts. For example, Header16k with count 2 and
    // spacing 288 gives 576 bytes.
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        // Writes the four header bytes most significant first, at shifts 24, 16, 8 and 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char(header >> shift));
        for (int b = 4; b < spacing; ++b) {
            // A linear congruential step, so the same seed always gives the same noise and each
            // row's junk stays the same from run to run.
            seed = seed * 1103515245u + 12345u;
            // No 0xFF, so that the noise holds no header of its own.
            bytes.append(char((seed >> 16) % 0xFF));
        }
    }
    return bytes;
}

// MPEG-2 Layer III, 16 kHz stereo, 64 kbit/s: 288 bytes a frame.
constexpr quint32 Header16k = 0xFFF38800u;
// MPEG-1 Layer III, 44.1 kHz stereo, free format.
constexpr quint32 HeaderFree = 0xFFFB0000u;

} // namespace

// Qt Test runs each private slot as a test, and runs a slot that has a _data companion once per
// row of that table.
class TestOddFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void FadeOneFileMakesAnMp3_data();
    void FadeOneFileMakesAnMp3();
    void CliWithOtherExtensions_data();
    void CliWithOtherExtensions();
    void UnreadableFileSaysPermissionDenied_data();
    void UnreadableFileSaysPermissionDenied();
    void NameThatIsNotUtf8IsAFailure();
    void LosslessSaysWhatIsWrongWithTheFile_data();
    void LosslessSaysWhatIsWrongWithTheFile();
    void ReaderAgreesWithTheDecoder_data();
    void ReaderAgreesWithTheDecoder();
    void FramesLeftOutAreNamed();

private:
    // One file's triangular 1 s fade, re-encoded or lossless, into the folder out, which is made.
    FileFadeResult FadeInto(const QString &source, bool lossless, const QString &out) const;
    // Filled by initTestCase and copied into each FadeRunContext; the tests would run with no
    // tools if it were left unresolved.
    ToolSet m_tools;
};

// Sets no listedKeys in the context, unlike FadeOneFileMakesAnMp3. The reporter lives on this
// stack frame only for the duration of the FadeOneFile call.
FileFadeResult TestOddFiles::FadeInto(const QString &source, bool lossless, const QString &out) const
{
    QDir().mkpath(out);
    FadeSettings settings;
    settings.lossless = lossless;
    settings.style = FadeStyle::Triangular;
    settings.fadeLength = FadeLength{1};
    settings.save = SaveOption::ToFolder;
    settings.outputFolder = out;
    ScriptedReporter dialogs;
    FadeRunContext context;
    context.tools = m_tools;
    context.reporter = &dialogs;
    return FadeOneFile(source, settings, context);
}

void TestOddFiles::initTestCase()
{
    // An empty path resolves the default tools. A nonempty MissingMessage fails the whole test
    // case before any slot runs.
    m_tools = ToolSet::Resolve(QString());
    QVERIFY2(m_tools.MissingMessage().isEmpty(), qPrintable(m_tools.MissingMessage()));
}

void TestOddFiles::FadeOneFileMakesAnMp3_data()
{
    QTest::addColumn<QString>("name");        // the source, in src/
    QTest::addColumn<QStringList>("options"); // ffmpeg's, making it
    QTest::addColumn<bool>("beside");         // else into out/
    QTest::addColumn<QString>("also");        // another file made beside the source ("" none), listed
    QTest::addColumn<QString>("output");      // relative; "" when the file fails
    QTest::addColumn<int>("kbps");
    QTest::addColumn<QString>("reason");      // failure; "" when it is faded
    QTest::addColumn<QString>("warning");

    const QStringList pcm = {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    const QStringList vorbis = {QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                                QStringLiteral("-b:a"), QStringLiteral("96k")};
    // A WAV's 1411 kb/s and a FLAC's missing figure are no MP3 rates.
    QTest::newRow("WAV into a folder") << "s3.wav" << pcm << false << "" << "out/s3.mp3" << 192 << "" << "";
    QTest::newRow("FLAC beside itself") << "s3.flac" << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")}
                                        << true << "" << "src/s3.mp3" << 192 << "" << "";
    // Lossy: its own rate, not more.
    QTest::newRow("OGG Vorbis at 96 kb/s") << "s3.ogg" << vorbis << false << "" << "out/s3.mp3" << 96 << "" << "";
    QTest::newRow("upper-case WAV extension") << "Take.WAV" << pcm << false << "" << "out/Take.mp3" << 192 << "" << "";
    // Its MP3-named copy would be a listed file: the guard stops it.
    QTest::newRow("WAV whose copy is a listed MP3") << "s3.wav" << pcm << false << "out/s3.mp3" << "" << 0
                                                    << "its output %1 would replace another file of the list" << "";
    // The MP3 beside a WAV of its name is the user's.
    QTest::newRow("WAV beside an MP3 of its name") << "s3.wav" << pcm << true << "src/s3.mp3" << "src/s3_Faded.mp3"
                                                   << 192 << "" << "";
    // AAC in M4A must fail before anything is written, with an empty output and a bitrate of 0.
    QTest::newRow("a format SoX cannot read") << "s3.m4a" << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")}
                                              << false << "" << "" << 0 << "SoX cannot read the m4a format" << "";
    // A 16 kb/s source would give a rate too low for 48 kHz stereo, so the copy is raised to 32
    // kb/s and the warning states both figures.
    QTest::newRow("8 kHz mono MP3 at 16 kb/s")
        << "low.mp3" << QStringList{QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"),
                                    QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("16k")}
        << false << "" << "out/low.mp3" << 32 << ""
        << "encoded at 32 kb/s, the lowest rate for 48 kHz stereo MP3 (source: 16 kb/s)";
}

void TestOddFiles::FadeOneFileMakesAnMp3()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(bool, beside);
    QFETCH(QString, also);
    QFETCH(QString, output);
    QFETCH(int, kbps);
    QFETCH(QString, reason);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    const QString source = dir.filePath(QStringLiteral("src/") + name);
    QVERIFY(MakeSource(source, options));
    // The listed set starts with the source's own key. The also row adds its file, which is the
    // set the guard checks output paths against.
    auto listed = std::make_shared<QSet<QString>>(QSet<QString>{FileKey(source)});
    QByteArray alsoBytes;
    if (!also.isEmpty()) {
        // A 1 s CBR MP3 at 96 kb/s. Its bytes are kept so the check at the end can prove that
        // neither a fade nor a refusal touched it.
        QVERIFY(TestMedia::MakeCbrMp3(dir.filePath(also), 1.0, 96));
        listed->insert(FileKey(dir.filePath(also)));
        QFile file(dir.filePath(also));
        QVERIFY(file.open(QIODevice::ReadOnly));
        alsoBytes = file.readAll();
    }

    FadeSettings settings;
    settings.style = FadeStyle::Triangular;
    settings.fadeLength = FadeLength{1};
    settings.save = beside ? SaveOption::BesideSource : SaveOption::ToFolder;
    settings.outputFolder = dir.filePath(QStringLiteral("out"));
    ScriptedReporter dialogs;
    FadeRunContext context;
    context.tools = m_tools;
    context.reporter = &dialogs;
    context.listedKeys = listed;
    const FileFadeResult result = FadeOneFile(source, settings, context);

    if (!reason.isEmpty()) {
        QCOMPARE(result.status, FileFadeResult::Status::Failed);
        // The %1 expansion uses the also path, since only the listed-copy row has a placeholder in
        // its reason.
        QCOMPARE(result.reason, reason.contains(QLatin1String("%1"))
                                    ? reason.arg(QDir::toNativeSeparators(dir.filePath(also)))
                                    : reason);
        // A refusal must leave no partial copy in out/. Only the also file may be there, and only
        // when it was made in out/.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
                 also.startsWith(QLatin1String("out/")) ? QStringList{QFileInfo(also).fileName()} : QStringList());
    } else {
        QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
        QCOMPARE(result.output, dir.filePath(output));
        QCOMPARE(result.warning, warning);
        QVERIFY(IsMp3(result.output));
        const TestMedia::AudioInfo info = TestMedia::Probe(result.output);
        // Every faded row expects 48 kHz stereo, whatever the source's rate or channel count, as
        // the 8 kHz mono row shows.
        QCOMPARE(info.rate, 48000);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.kbps, kbps);
        // The copy's length must match the source's within 0.1 s, so the fade neither drops nor
        // adds audio.
        const double seconds = TestMedia::Probe(source).seconds;
        QVERIFY2(std::abs(info.seconds - seconds) < 0.1,
                 qPrintable(QStringLiteral("copy %1 s, source %2 s").arg(info.seconds).arg(seconds)));
        const double body = TestMedia::RmsLevel(result.output, 0.5, 1.0);
        const double end = TestMedia::RmsLevel(result.output, info.seconds - 0.1, 0.1);
        // With a 1 s triangular fade, the last 0.1 s must be under a fifth of the level measured
        // from 0.5 s. The floor of 0.05 on the body keeps a silent copy from passing.
        QVERIFY2(body > 0.05 && end < 0.2 * body, qPrintable(QStringLiteral("body %1, end %2").arg(body).arg(end)));
    }
    // The also file must be unchanged byte for byte, whether the row failed or was faded.
    if (!also.isEmpty()) {
        QFile file(dir.filePath(also));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), alsoBytes);
    }
}

void TestOddFiles::CliWithOtherExtensions_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("kbps");
    // Lossless sources give 192 kb/s, while the Ogg keeps its own 128 kb/s, as in the direct-fade
    // rows.
    QTest::newRow("wav") << "wav" << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")} << 192;
    QTest::newRow("flac") << "flac" << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")} << 192;
    QTest::newRow("ogg") << "ogg"
                         << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-b:a"),
                                        QStringLiteral("128k")}
                         << 128;
}

void TestOddFiles::CliWithOtherExtensions()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, options);
    QFETCH(int, kbps);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(MakeSource(src + QStringLiteral("/s3.") + extension, options));
    // Left out by --ext.
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/other.mp3"), 1.0, 96));

    // --ext limits the folder walk to one extension, so other.mp3 must be left alone and out/ must
    // hold only s3.mp3.
    const TestFiles::CliResult result = TestFiles::RunProgram(Program, {QStringLiteral("--out"), out, QStringLiteral("--length"),
                                              QStringLiteral("1"), QStringLiteral("--ext"), extension, src});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Done. 1 file faded")), qPrintable(result.err));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("s3.mp3")});
    QVERIFY(IsMp3(out + QStringLiteral("/s3.mp3")));
    QCOMPARE(TestMedia::Probe(out + QStringLiteral("/s3.mp3")).kbps, kbps);
}

void TestOddFiles::UnreadableFileSaysPermissionDenied_data()
{
    QTest::addColumn<bool>("lockFolder"); // else the file itself
    QTest::newRow("file without read permission") << false;
    QTest::newRow("file in a folder that may not be entered") << true;
}

void TestOddFiles::UnreadableFileSaysPermissionDenied()
{
    QFETCH(bool, lockFolder);
    // Tests run as root, who reads any file: the program runs as nobody.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // The program must run as nobody through setpriv, so the test skips when setpriv is absent or
    // the test is not root.
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed: cannot run the program as an unprivileged user");
    if (::geteuid() != 0)
        QSKIP("not root: setpriv cannot change the user");
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    // Owner rwx and others r-x let nobody walk into dir and src. out/ is also writable by others,
    // so a failure can only come from reading the source, not from writing the copy.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), open));
    QVERIFY(QFile::setPermissions(src, open));
    QVERIFY(QFile::setPermissions(out, open | QFileDevice::WriteOther));
    const QString locked = src + QStringLiteral("/locked.mp3");
    QVERIFY(TestMedia::MakeCbrMp3(locked, 1.0, 128));
    // When the folder is locked, src loses all bits for others so nobody cannot enter it.
    // Otherwise the file first gets owner-only bits and then none at all.
    QVERIFY(QFile::setPermissions(lockFolder ? src : locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner));
    if (!lockFolder)
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

    // The new uid, gid and cleared groups leave the program no way into the file through group
    // membership.
    const TestFiles::CliResult result = TestFiles::RunProgram(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                              QStringLiteral("--clear-groups"), Program, QStringLiteral("--out"),
                                              out, QStringLiteral("--length"), QStringLiteral("1"), locked});
    // Exit code 1 and an empty out/ show that the failure was reported and nothing was written.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("Failed: ") + locked + QStringLiteral(": permission denied")),
             qPrintable(result.err));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
}

void TestOddFiles::NameThatIsNotUtf8IsAFailure()
{
    // A walked folder holds a good song and one whose name has a Latin-1 byte.
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestMedia::MakeCbrMp3(src + QStringLiteral("/good.mp3"), 1.0, 128));
    // The name is built as raw bytes, because a QString path would be re-encoded and could not
    // carry the invalid byte.
    const QByteArray odd = QFile::encodeName(src) + QByteArray("/caf\xe9.mp3");
    // A hard link gives the odd name the same content as good.mp3, so only its name can make it
    // fail.
    QVERIFY(::link(QFile::encodeName(src + QStringLiteral("/good.mp3")).constData(), odd.constData()) == 0);

    const TestFiles::CliResult result = TestFiles::RunProgram(Program, {QStringLiteral("--out"), out, QStringLiteral("--length"),
                                              QStringLiteral("1"), src});
    QCOMPARE(result.exitCode, 1);
    // The message shows the bad byte as U+FFFD and asks the user to rename the file.
    QVERIFY2(result.err.contains(QStringLiteral("/caf\uFFFD.mp3: name is not valid UTF-8; rename it")),
             qPrintable(result.err));
    // One bad name must not stop the walk: the good file is still faded and counted.
    QVERIFY2(result.err.contains(QStringLiteral("Done. 1 of 2 files faded, 1 failed")), qPrintable(result.err));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("good.mp3")});
}

void TestOddFiles::LosslessSaysWhatIsWrongWithTheFile_data()
{
    // The frame-gain engine runs no probe; re-encoding would not help these.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "empty" << "the file is empty";
    QTest::newRow("missing") << "missing" << "file not found";
    QTest::newRow("folder") << "folder" << "not a file";
}

void TestOddFiles::LosslessSaysWhatIsWrongWithTheFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    // The missing row creates nothing, and the folder row makes a directory with the song's name.
    if (kind == QLatin1String("empty")) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(source));
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const FileFadeResult result = FadeInto(source, true, out);
    QCOMPARE(result.status, FileFadeResult::Status::Failed);
    QCOMPARE(result.reason, reason);
    // Hidden entries are listed too, so no leftover temporary file in out/ can pass.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestOddFiles::ReaderAgreesWithTheDecoder_data()
{
    // What comes before a 3 s song of 44.1 kHz stereo (lame), or after it.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("joined"); // another encode put after it: "22050", "free"
    QTest::addColumn<QString>("reencode"); // the refusal; empty: faded
    QTest::addColumn<QString>("lossless");

    // libmad locks on to such junk, and SoX then plays the song at 16 kHz
    // when the junk's bytes happen to decode (8.3 s for 3 s in the last row).
    const QString junk16k = QStringLiteral("junk before the audio holds a frame header of 16 kHz stereo, "
                                           "which SoX cannot follow; fade it without re-encoding");
    // Two fake 16 kHz frames 288 bytes apart. Re-encoding must refuse them and send the user to
    // the lossless engine, which accepts them.
    QTest::newRow("headers of another rate before the stream")
        << FakeFrames(Header16k, 2, 288, 5) << "" << junk16k << "";
    // Free-format junk in front must be skipped by both engines, so both fade the file.
    QTest::newRow("free-format junk before the stream")
        << FakeFrames(HeaderFree, 2, 400, 6) << "" << "" << "";
    // The file that sent users in a circle: each engine named the other.
    QTest::newRow("both kinds of junk")
        << FakeFrames(Header16k, 2, 288, 7) + FakeFrames(HeaderFree, 2, 417, 8) << "" << junk16k << "";
    // A 64 kb/s part at 22.05 kHz is appended at 3.0 s. SoX refuses the change of rate, and frame
    // gain fades the file.
    QTest::newRow("join of two rates")
        << QByteArray() << "22050"
        << "the stream changes from 44.1 kHz stereo to 22.05 kHz stereo at 3.0 s, which SoX cannot follow; "
           "fade it without re-encoding"
        << "";
    // Neither engine takes it, so neither sends the user to the other.
    QTest::newRow("join of a free-format part")
        << QByteArray() << "free"
        << "the stream changes from 44.1 kHz stereo to 22.05 kHz stereo at 3.0 s, which SoX cannot follow"
        << "free-format MP3 cannot be faded without re-encoding";
}

void TestOddFiles::ReaderAgreesWithTheDecoder()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, joined);
    QFETCH(QString, reencode);
    QFETCH(QString, lossless);

    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    RealMedia::Encode encode;
    encode.seconds = 3;
    // No info tag, so the lengths compared below come from the frames alone.
    encode.infoTag = false;
    QVERIFY(RealMedia::MakeEncode(song, encode));
    // Junk goes in front of the song's bytes, and an appended part goes after them.
    QByteArray bytes = before + TestFiles::ReadAll(song);
    if (!joined.isEmpty()) {
        const QString part = dir.filePath(QStringLiteral("part.mp3"));
        const QStringList options = joined == QLatin1String("free")
            ? QStringList{QStringLiteral("--freeformat"), QStringLiteral("-b"), QStringLiteral("96")}
            : QStringList{QStringLiteral("-b"), QStringLiteral("64")};
        // The joined part lasts 2 s at 22050 Hz. Free format at 96 kb/s is chosen only for the
        // "free" row.
        QVERIFY(TestMedia::MakeWithLame(part, 2.0, options + QStringList{QStringLiteral("-t")}, 22050));
        bytes += TestFiles::ReadAll(part);
    }
    const QString source = dir.filePath(QStringLiteral("src/odd.mp3"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(TestFiles::WriteAll(source, bytes));

    // The reader's length is the one a decoder plays, junk left out.
    const Mp3Frames frames = ScanMp3Frames(source);
    QVERIFY(frames.ok);
    // Only unjoined files are compared. The 0.06 s margin is a little over two 1152-sample frames
    // at 44.1 kHz (about 26 ms each).
    if (joined.isEmpty()) {
        // Free-format junk in front must not make the reader treat the whole stream as free
        // format.
        QVERIFY(!frames.freeFormat);
        const double played = RealMedia::Seconds(RealMedia::Decode(source));
        const double read = double(frames.FrameSamples()) / frames.rate;
        QVERIFY2(std::abs(read - played) < 0.06,
                 qPrintable(QStringLiteral("read %1 s, ffmpeg plays %2 s").arg(read).arg(played)));
    }

    // Each source is faded twice: re-encoded through SoX into sox/, and by frame gain into gain/.
    // Each engine's expected refusal comes from its own column.
    for (const bool frameGain : {false, true}) {
        const QString out = dir.filePath(frameGain ? QStringLiteral("gain") : QStringLiteral("sox"));
        const FileFadeResult result = FadeInto(source, frameGain, out);
        const QString refusal = frameGain ? lossless : reencode;
        if (!refusal.isEmpty()) {
            QCOMPARE(result.status, FileFadeResult::Status::Failed);
            QCOMPARE(result.reason, refusal);
            continue;
        }
        QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
        const TestMedia::Pcm copy = RealMedia::Decode(result.output);
        const double played = RealMedia::Seconds(RealMedia::Decode(source));
        // A faded copy must keep the source's played length within 0.1 s.
        QVERIFY2(std::abs(RealMedia::Seconds(copy) - played) < 0.1,
                 qPrintable(QStringLiteral("copy %1 s, source %2 s").arg(RealMedia::Seconds(copy)).arg(played)));
        const double body = RealMedia::RmsDb(copy, 0.5, 1.0);
        const double end = RealMedia::RmsDb(copy, RealMedia::Seconds(copy) - 0.1, RealMedia::Seconds(copy));
        // The last 0.1 s must be at least 12 dB below the level of the body from 0.5 s.
        QVERIFY2(end < body - 12, qPrintable(QStringLiteral("body %1 dB, end %2 dB").arg(body).arg(end)));
    }
}

// A copy without re-encoding cannot keep a last frame too short for its side
// information; the warning says which one it left out.
void TestOddFiles::FramesLeftOutAreNamed()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("cut.mp3"));
    RealMedia::Encode encode;
    encode.seconds = 3;
    encode.crc = true;
    QVERIFY(RealMedia::MakeEncode(source, encode));
    // Ends the file six bytes into its last frame, which has CRC protection.
    QVERIFY(RealMedia::EndSixBytesIntoCrcFrame(source));
    const QByteArray bytes = TestFiles::ReadAll(source);
    const Mp3Stream stream = ReadMp3Stream(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    // Checks that the reader itself marks the last frame as cut short, so the warning below has a
    // frame to name.
    QVERIFY(stream.ok && stream.frames.back().cutShort);

    const FileFadeResult result = FadeInto(source, true, dir.filePath(QStringLiteral("out")));
    QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
    const QRegularExpression named(QStringLiteral("frame (\\d+) \\(at \\d+\\.\\d\\d s\\) is cut short before its gain and left out of the copy"));
    const QRegularExpressionMatch match = named.match(result.warning);
    QVERIFY2(match.hasMatch(), qPrintable(result.warning));
    // The frame number in the warning must equal the stream's AudioFrameCount.
    QCOMPARE(match.captured(1).toLongLong(), stream.AudioFrameCount());
    const double copy = RealMedia::Seconds(RealMedia::Decode(result.output));
    const double played = RealMedia::Seconds(RealMedia::Decode(source));
    // ffmpeg plays the cut frame of the source as a frame, and the LAME
    // tag's padding then comes off the copy's last whole frame: at most a
    // frame shorter, and that in the faded-out end.
    QVERIFY2(copy <= played && copy > played - 1152.0 / 44100,
             qPrintable(QStringLiteral("copy %1 s, source %2 s").arg(copy).arg(played)));
}

// Builds main without a GUI application. The moc include is needed because the QObject class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOddFiles)
#include "tst_oddfiles.moc"
