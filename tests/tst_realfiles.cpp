/*
 * Tests the fading CLI end to end on real MP3 and MP2 files made with sox, ffmpeg and lame.
 * MakeFixture builds each named kind of damaged or unusual song. Fade runs the program with --json
 * and parses the one line it prints into a CliOutcome. The first test decodes source and copy and
 * checks length, level and balance before the fade, a fall that never rises, and near silence at
 * the end. The second fades very short jingles over their whole length, using LeadIn to line the
 * copy up with the source. initTestCase checks that the tools and the program exist, so that the
 * data-driven tests can use them.
 */
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using RealMedia::Encode;
using RealMedia::Encoder;

namespace {

// This is the path of the CLI under test, resolved once when the file's statics are initialised.
const QString Program = TestFiles::CliProgram();
// This is the fade length for the first test; the short-song test passes 2 s instead.
constexpr double FadeSeconds = 3.0;

// Only these five fields are set; the others keep Encode's defaults. VBR kinds pass kbps 0 and set
// vbrQuality afterwards.
Encode Lame(double seconds, int rate, int channels, const QString &mode, int kbps)
{
    Encode encode;
    encode.seconds = seconds;
    encode.rate = rate;
    encode.channels = channels;
    encode.mode = mode;
    encode.kbps = kbps;
    return encode;
}

// The song a row fades, made at path: real encodes, then the row's damage.
bool MakeFixture(const QString &kind, const QString &path, const QDir &work)
{
    // The two scratch parts sit in the work folder, not in out, so they never show up in the out
    // listing at 401.
    const QString first = work.filePath(QStringLiteral("first.mp3"));
    const QString second = work.filePath(QStringLiteral("second.mp3"));
    // The && chain short-circuits, so a failed encode or join makes the fixture fail and skips the
    // remaining steps.
    const auto joined = [&](const Encode &a, const Encode &b) {
        return RealMedia::MakeEncode(first, a) && RealMedia::MakeEncode(second, b)
            && RealMedia::Join(path, {first, second});
    };
    // At 5.5 s this passes the length check at 382 (more than 3 + 2 = 5 s), and it is the base for
    // most kinds.
    const Encode plain = Lame(5.5, 44100, 2, QStringLiteral("j"), 128);

    if (kind == QLatin1String("cut last frame"))
        return RealMedia::MakeEncode(path, plain) && RealMedia::CutEnd(path, 200);
    if (kind == QLatin1String("cut mid-frame")) {
        Encode vbr = Lame(8, 44100, 2, QStringLiteral("j"), 0);
        vbr.vbrQuality = 2;
        return RealMedia::MakeEncode(path, vbr) && RealMedia::CutMidFrame(path, 0.7);
    }
    // Joined parts of 3 s and 5 s give 8 s of audio, with the format change 3 s in, before the 5 s
    // fade window begins.
    if (kind == QLatin1String("44.1k then 22.05k"))
        return joined(Lame(3, 44100, 2, QStringLiteral("j"), 128), Lame(5, 22050, 2, QStringLiteral("j"), 64));
    if (kind == QLatin1String("44.1k then 48k"))
        return joined(Lame(3, 44100, 2, QStringLiteral("j"), 128), Lame(5, 48000, 2, QStringLiteral("j"), 128));
    if (kind == QLatin1String("stereo then mono"))
        return joined(Lame(3, 44100, 2, QStringLiteral("s"), 128), Lame(5, 44100, 1, QStringLiteral("m"), 64));
    if (kind == QLatin1String("MPEG-1 44.1k joint (ffmpeg)")) {
        Encode encode = plain;
        encode.encoder = Encoder::Ffmpeg;
        return RealMedia::MakeEncode(path, encode);
    }
    if (kind == QLatin1String("MPEG-1 48k stereo"))
        return RealMedia::MakeEncode(path, Lame(5.5, 48000, 2, QStringLiteral("s"), 192));
    if (kind == QLatin1String("MPEG-1 32k mono (SoX)")) {
        Encode encode = Lame(5.5, 32000, 1, QString(), 64);
        encode.encoder = Encoder::Sox;
        return RealMedia::MakeEncode(path, encode);
    }
    if (kind == QLatin1String("MPEG-2 22.05k joint"))
        return RealMedia::MakeEncode(path, Lame(5.5, 22050, 2, QStringLiteral("j"), 64));
    if (kind == QLatin1String("MPEG-2 16k mono"))
        return RealMedia::MakeEncode(path, Lame(5.5, 16000, 1, QStringLiteral("m"), 32));
    if (kind == QLatin1String("MPEG-2.5 11.025k mono"))
        return RealMedia::MakeEncode(path, Lame(5.5, 11025, 1, QStringLiteral("m"), 24));
    if (kind == QLatin1String("MPEG-2.5 8k stereo"))
        return RealMedia::MakeEncode(path, Lame(5.5, 8000, 2, QStringLiteral("s"), 16));
    if (kind == QLatin1String("2 KB junk first"))
        return RealMedia::MakeEncode(path, plain) && RealMedia::PrependJunk(path, 2048);
    if (kind == QLatin1String("ID3v2.4 with footer appended"))
        return RealMedia::MakeEncode(path, plain) && RealMedia::AppendId3v2(path, true);
    if (kind == QLatin1String("ID3v2.3 appended"))
        return RealMedia::MakeEncode(path, plain) && RealMedia::AppendId3v2(path, false);
    if (kind == QLatin1String("Lyrics3v2 and ID3v1"))
        return RealMedia::MakeEncode(path, plain) && RealMedia::AppendLyrics3v2(path);
    if (kind == QLatin1String("APEv2 and ID3v1"))
        return RealMedia::MakeEncode(path, plain) && RealMedia::AppendApeAndId3v1(path);
    // Both CRC kinds share the plain encode with CRC switched on.
    Encode crc = plain;
    crc.crc = true;
    if (kind == QLatin1String("CRC on every frame"))
        return RealMedia::MakeEncode(path, crc);
    if (kind == QLatin1String("CRC header 6 bytes before the end"))
        return RealMedia::MakeEncode(path, crc) && RealMedia::EndSixBytesIntoCrcFrame(path);
    if (kind == QLatin1String("VBR with LAME tag")) {
        Encode vbr = Lame(5.5, 44100, 2, QStringLiteral("j"), 0);
        vbr.vbrQuality = 2;
        return RealMedia::MakeEncode(path, vbr);
    }
    if (kind == QLatin1String("CBR without Info tag")) {
        Encode bare = plain;
        bare.infoTag = false;
        return RealMedia::MakeEncode(path, bare);
    }
    // An unknown kind returns false, so the QVERIFY2 at 377 fails and prints the kind.
    return false;
}

struct CliOutcome
{
    // The exit code stays -1 when the program hangs or crashes, which makes the assert at 390
    // fail.
    int exitCode = -1;
    QString status;
    QString reason;
    QStringList warnings;
    QString output;
    QString err;
};

CliOutcome Fade(const QString &source, const QString &outFolder, bool lossless,
               double fadeSeconds = FadeSeconds, const QString &style = QStringLiteral("logarithmic"))
{
    // --json makes the program print its result as one JSON object on stdout, which is parsed at
    // 251.
    QStringList arguments = {QStringLiteral("--json"), QStringLiteral("--out"), outFolder,
                             QStringLiteral("--length"), QString::number(fadeSeconds),
                             QStringLiteral("--style"), style};
    if (lossless)
        arguments << QStringLiteral("--lossless");
    arguments << source;
    QProcess process;
    // Standard input is the null device, so the program sees end of input at once instead of
    // waiting on the test's stdin.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Program, arguments);
    CliOutcome outcome;
    // After 120 s the process is killed and reaped, and the outcome is returned with exit code -1
    // and no stderr.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    // On a crash, stderr is kept for the failure message while the exit code stays -1.
    if (process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    // If stdout is not a JSON object, object() is empty and every field below stays empty, so the
    // status checks fail.
    const QJsonObject line = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
    outcome.status = line.value(QStringLiteral("status")).toString();
    outcome.reason = line.value(QStringLiteral("reason")).toString();
    outcome.output = line.value(QStringLiteral("output")).toString();
    for (const QJsonValue &warning : line.value(QStringLiteral("warnings")).toArray())
        outcome.warnings << warning.toString();
    return outcome;
}

QString Db(double value)
{
    // One decimal place is kept, e.g. -12.345 gives "-12.3 dB".
    return QString::number(value, 'f', 1) + QStringLiteral(" dB");
}

// Seconds the copy's audio lags the source's (an encoder's and a decoder's
// delay that no LAME tag takes away), up to a tenth of a second: where the
// two first fifths of a second match best.
double LeadIn(const TestMedia::Pcm &source, const TestMedia::Pcm &copy)
{
    // The channels are summed, not averaged; the scale does not change which lag scores best.
    const auto mono = [](const TestMedia::Pcm &pcm, qint64 frame) {
        double sum = 0;
        for (int channel = 0; channel < pcm.channels; ++channel)
            sum += pcm.samples[frame * pcm.channels + channel];
        return sum;
    };
    // The span is the first fifth of a second, or the whole source if it is shorter; at 44100 Hz
    // it is 8820 frames.
    const qint64 span = std::min<qint64>(source.Frames(), source.rate / 5);
    // The lag is capped at a tenth of a second (4410 frames at 44100 Hz) and at the frames the
    // copy has beyond the span, so i + lag stays inside the copy. A copy shorter than the span
    // makes most negative, and the lag stays 0.
    const qint64 most = std::min<qint64>(source.rate / 10, copy.Frames() - span);
    qint64 best = 0;
    double bestScore = -1;
    // Each lag is scored by the dot product of the two mono signals. The strict > keeps the
    // smallest lag on a tie.
    for (qint64 lag = 0; lag <= most; ++lag) {
        double score = 0;
        for (qint64 i = 0; i < span; ++i)
            score += mono(source, i) * mono(copy, i + lag);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    // For example, a best lag of 1105 frames at 44100 Hz gives about 0.025 s.
    return double(best) / source.rate;
}

} // namespace

class TestRealFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void FadedToTheEndOrRefusedWithAReason_data();
    void FadedToTheEndOrRefusedWithAReason();
    void ShortSongFadesOverItsWholeLength_data();
    void ShortSongFadesOverItsWholeLength();
};

void TestRealFiles::initTestCase()
{
    // If any tool or the program is missing, initTestCase fails, and QtTest then skips the test
    // functions.
    for (const char *tool : {"sox", "ffmpeg", "ffprobe", "lame"})
        QVERIFY2(!TestMedia::ToolPath(QString::fromLatin1(tool)).isEmpty(), tool);
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
}

void TestRealFiles::FadedToTheEndOrRefusedWithAReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lossless");
    // Not empty: the engine may instead fail with a reason containing this.
    QTest::addColumn<QString>("mayRefuse");
    // The only damage is tags: no "not audio" warning.
    QTest::addColumn<bool>("tagsOnly");

    // Each row gives a fixture kind, whether its only damage is tags, and whether the sound format
    // changes mid-file.
    struct Row
    {
        const char *kind;
        bool tagsOnly;
        bool soundChange; // of rate or channels: SoX's decoder cannot follow it
    };
    const Row rows[] = {
        // An interrupted copy: the last frame's bytes stop early.
        {"cut last frame", false, false},
        // An interrupted download: the LAME tag counts frames that are not there.
        {"cut mid-frame", false, false},
        // Joined encodes, as `cat` makes them; each keeps its own Info frame.
        {"44.1k then 22.05k", false, true},
        {"44.1k then 48k", false, true},
        {"stereo then mono", false, true},
        {"MPEG-1 44.1k joint (ffmpeg)", false, false},
        {"MPEG-1 48k stereo", false, false},
        {"MPEG-1 32k mono (SoX)", false, false},
        {"MPEG-2 22.05k joint", false, false},
        {"MPEG-2 16k mono", false, false},
        {"MPEG-2.5 11.025k mono", false, false},
        {"MPEG-2.5 8k stereo", false, false},
        // Decoders skip it to the first run of clean frames.
        {"2 KB junk first", true, false},
        {"ID3v2.4 with footer appended", true, false},
        {"ID3v2.3 appended", true, false},
        {"Lyrics3v2 and ID3v1", true, false},
        {"APEv2 and ID3v1", true, false},
        {"CRC on every frame", false, false},
        // The file ends on a whole page: a read past its end leaves the mapping.
        {"CRC header 6 bytes before the end", false, false},
        {"VBR with LAME tag", false, false},
        {"CBR without Info tag", false, false},
    };
    // Each kind yields two rows: a re-encode, which may refuse format changes with "changes from",
    // and a frame-gain row, which may not refuse.
    for (const Row &row : rows) {
        QTest::addRow("%s, re-encode", row.kind)
            << QString::fromLatin1(row.kind) << false
            << (row.soundChange ? QStringLiteral("changes from") : QString()) << row.tagsOnly;
        // Frame gains follow any format change: frame-gain always fades.
        QTest::addRow("%s, frame-gain", row.kind)
            << QString::fromLatin1(row.kind) << true << QString() << row.tagsOnly;
    }
}

void TestRealFiles::FadedToTheEndOrRefusedWithAReason()
{
    QFETCH(QString, kind);
    QFETCH(bool, lossless);
    QFETCH(QString, mayRefuse);
    QFETCH(bool, tagsOnly);

    // The temporary folder and everything made in it are removed when the test returns.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir work(dir.path());
    QVERIFY(work.mkpath(QStringLiteral("out")));
    const QString source = work.filePath(QStringLiteral("song.mp3"));
    QVERIFY2(MakeFixture(kind, source, work), qPrintable(kind));

    // The source as a player hears it: what the copy must keep, then fade.
    const TestMedia::Pcm heard = RealMedia::Decode(source);
    const double length = RealMedia::Seconds(heard);
    // More than fade + 2 s is needed so the level window 1.5 s before the fade lies inside the
    // audio. For the 5.5 s plain encode the fade starts at 2.5 s and the window is 1.0 to 2.2 s.
    QVERIFY2(length > FadeSeconds + 2.0, qPrintable(QString::number(length)));
    const double fadeStart = length - FadeSeconds;
    const double level = RealMedia::RmsDb(heard, fadeStart - 1.5, fadeStart - 0.3);
    // A level above -30 dB leaves room to see the 40 dB fall that 429 demands.
    QVERIFY2(level > -30, qPrintable(Db(level)));
    QVERIFY2(std::abs(RealMedia::BalanceDb(heard, fadeStart - 1.5, fadeStart)) < 0.2,
             "the fixture itself is lopsided");

    const CliOutcome faded = Fade(source, work.filePath(QStringLiteral("out")), lossless);
    // Exit codes 0 and 1 both count as finishing; anything else, including Fade's -1, is reported
    // with stderr.
    QVERIFY2(faded.exitCode == 0 || faded.exitCode == 1,
             qPrintable(QStringLiteral("brindlemark-cli crashed or hung (exit %1): %2")
                            .arg(faded.exitCode).arg(faded.err)));
    const QString said = QStringLiteral("reason \"%1\", warnings \"%2\"")
                             .arg(faded.reason, faded.warnings.join(QStringLiteral("; ")));
    // Rows whose only damage is tags must not draw a "not audio" warning, whether they fade or
    // fail.
    if (tagsOnly) {
        for (const QString &warning : faded.warnings)
            QVERIFY2(!warning.contains(QLatin1String("not audio")), qPrintable(said));
    }
    // A refusal is accepted only on rows that allow one, only if the reason matches, and only if
    // nothing was written to out.
    if (faded.status == QLatin1String("failed") && !mayRefuse.isEmpty()) {
        QVERIFY2(faded.reason.contains(mayRefuse), qPrintable(said));
        QCOMPARE(QDir(work.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
        return;
    }
    QVERIFY2(faded.status == QLatin1String("done"), qPrintable(faded.status + QStringLiteral(": ") + said));

    // Time counted per frame: the copy is as long as the source's audio, give
    // or take the one frame a cut may have left half there. SoX writes its
    // copy without a LAME tag, so decoders also play LAME's 1105-sample
    // lead-in and the frames its flush adds: up to 0.13 s more.
    const TestMedia::Pcm copy = RealMedia::Decode(faded.output);
    const double copyLength = RealMedia::Seconds(copy);
    const int rate = TestMedia::Probe(source).rate;
    // One frame is 1152 samples at 32 kHz and above and 576 below, plus 2 ms of slack; at 44100 Hz
    // that is 0.0261 + 0.002 ≈ 0.028 s. max(rate, 1) keeps a zero probed rate from dividing by
    // zero.
    const double frame = (rate >= 32000 ? 1152.0 : 576.0) / std::max(rate, 1) + 0.002;
    // Only a re-encode gets the extra 0.13 s described above, while frame-gain copies must match
    // within a frame.
    const double encoderExtra = lossless ? 0.0 : 0.13;
    QVERIFY2(copyLength >= length - frame && copyLength <= length + frame + encoderExtra,
             qPrintable(QStringLiteral("copy %1 s, source %2 s; %3").arg(copyLength).arg(length).arg(said)));

    // Full level until the fade, at the right speed and balance.
    const double before = RealMedia::RmsDb(copy, fadeStart - 1.5, fadeStart - 0.3);
    QVERIFY2(std::abs(before - level) < 1.0,
             qPrintable(QStringLiteral("before the fade %1, source %2; %3").arg(Db(before), Db(level), said)));
    // The balance window runs 1 s into the fade, so a fade that falls unevenly across channels is
    // caught.
    const double balance = RealMedia::BalanceDb(copy, fadeStart - 1.5, fadeStart + 1.0);
    QVERIFY2(std::abs(balance) < 0.5, qPrintable(QStringLiteral("left over right %1; %2").arg(Db(balance), said)));

    // Once begun, the fade only falls, and it ends near silence.
    const double rise = RealMedia::WorstRiseDb(copy, fadeStart - 0.5, 0.1, level - 60);
    QVERIFY2(rise <= 1.5, qPrintable(QStringLiteral("a 0.1 s window rises %1 during the fade; %2").arg(Db(rise), said)));
    // The peak over the last 0.2 s must be more than 40 dB under the source level.
    const double tail = RealMedia::PeakDb(copy, copyLength - 0.2);
    QVERIFY2(tail < level - 40,
             qPrintable(QStringLiteral("last 0.2 s peaks at %1, source level %2; %3").arg(Db(tail), Db(level), said)));
}

void TestRealFiles::ShortSongFadesOverItsWholeLength_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QString>("mayRefuse");

    // SoX's fade does nothing when it is longer than the audio: jingles and
    // station idents in Layer II, as broadcast tools write them.
    const struct
    {
        const char *name;
        const char *encoder;
        double seconds;
        int rate;
        int channels;
    } rows[] = {
        {"Layer II 44.1k stereo, 0.6 s (ffmpeg)", "ffmpeg mp2", 0.6, 44100, 2},
        {"Layer II 22.05k mono, 1.8 s (ffmpeg)", "ffmpeg mp2", 1.8, 22050, 1},
        {"Layer II 48k stereo, 1.0 s (SoX)", "sox mp2", 1.0, 48000, 2},
        {"Layer III 44.1k stereo, 0.5 s (lame)", "lame", 0.5, 44100, 2},
    };
    for (const auto &row : rows) {
        // Encoders whose names end in "mp2" write Layer II, and with frame-gain those rows may be
        // refused with the Layer II reason.
        const bool layer2 = QByteArray(row.encoder).endsWith("mp2");
        for (const bool lossless : {false, true}) {
            QTest::addRow("%s, %s", row.name, lossless ? "frame-gain" : "re-encode")
                << QString::fromLatin1(row.encoder) << row.seconds << row.rate << row.channels << lossless
                << (lossless && layer2 ? QStringLiteral("Layer II audio cannot be faded without re-encoding")
                                       : QString());
        }
    }
}

void TestRealFiles::ShortSongFadesOverItsWholeLength()
{
    QFETCH(QString, encoder);
    QFETCH(double, seconds);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, lossless);
    QFETCH(QString, mayRefuse);

    QTemporaryDir dir;
    const QDir work(dir.path());
    QVERIFY(work.mkpath(QStringLiteral("out")));
    const QString source = work.filePath(QStringLiteral("jingle.mp3"));
    if (encoder == QLatin1String("ffmpeg mp2")) {
        QVERIFY(TestMedia::MakeWithFfmpeg(source, seconds,
                                          {QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-b:a"),
                                           QStringLiteral("64k"), QStringLiteral("-ar"), QString::number(rate),
                                           QStringLiteral("-f"), QStringLiteral("mp2")},
                                          rate, channels, TestMedia::Signal::Noise));
    } else if (encoder == QLatin1String("sox mp2")) {
        // Here sox reads no input (-n) and synthesises white noise for the given seconds at half
        // volume, written as mp2.
        QVERIFY(TestMedia::RunTool(QStringLiteral("sox"),
                                   {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                    QStringLiteral("-c"), QString::number(channels), QStringLiteral("-t"),
                                    QStringLiteral("mp2"), source, QStringLiteral("synth"),
                                    QString::number(seconds), QStringLiteral("whitenoise"), QStringLiteral("vol"),
                                    QStringLiteral("0.5")})
                    .ok);
    } else {
        Encode encode = Lame(seconds, rate, channels, QString(), 128);
        encode.content = RealMedia::Content::PinkNoise;
        QVERIFY(RealMedia::MakeEncode(source, encode));
    }
    const TestMedia::Pcm heard = RealMedia::Decode(source);
    const double length = RealMedia::Seconds(heard);
    // The decoded source must be within 0.1 s of the length asked for, or the windows below would
    // miss.
    QVERIFY2(std::abs(length - seconds) < 0.1, qPrintable(QString::number(length)));

    // A 2 s triangular fade is longer than every row's audio (at most 1.8 s), so it spans the
    // whole song.
    const CliOutcome faded = Fade(source, work.filePath(QStringLiteral("out")), lossless, 2.0,
                                  QStringLiteral("triangular"));
    const QString said = QStringLiteral("%1: reason \"%2\", warnings \"%3\"")
                             .arg(faded.status, faded.reason, faded.warnings.join(QStringLiteral("; ")));
    if (!mayRefuse.isEmpty() && faded.status == QLatin1String("failed")) {
        QVERIFY2(faded.reason.contains(mayRefuse), qPrintable(said));
        return;
    }
    QVERIFY2(faded.status == QLatin1String("done"), qPrintable(said));

    // A straight line from the first sample to silence at the last: almost
    // full level near the start (after the lead-in a copy without a LAME tag
    // plays), the last quarter at most a quarter of it.
    const TestMedia::Pcm copy = RealMedia::Decode(faded.output);
    const double copyLength = RealMedia::Seconds(copy);
    QVERIFY2(std::abs(copyLength - length) < 0.13, qPrintable(QString::number(copyLength)));
    // Windows of pink noise this short differ by decibels a few milliseconds apart.
    const double lag = LeadIn(heard, copy);
    // For a 1.0 s jingle the window is 0.1 to 0.25 s. A straight fade's gain there is at least
    // 0.75, about -2.5 dB, so -6 dB leaves a margin.
    const double start = RealMedia::RmsDb(copy, length / 10 + lag, length / 4 + lag)
        - RealMedia::RmsDb(heard, length / 10, length / 4);
    // Over the last quarter the gain falls from 0.25 to 0, an RMS of 0.25/√3 ≈ 0.144, about -16.8
    // dB, which is under the -10 dB limit.
    const double end = RealMedia::RmsDb(copy, length * 0.75 + lag, length + lag)
        - RealMedia::RmsDb(heard, length * 0.75, length);
    QVERIFY2(start > -6.0, qPrintable(QStringLiteral("the start at %1; %2").arg(Db(start), said)));
    QVERIFY2(end < -10.0, qPrintable(QStringLiteral("the last quarter at %1; %2").arg(Db(end), said)));
}

// The GUI-less main fits because these tests use no widgets.
QTEST_GUILESS_MAIN(TestRealFiles)
#include "tst_realfiles.moc"
