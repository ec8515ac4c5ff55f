#include "fade/sox/fadefile.h"
#include "fade/sox/soxengine.h"
#include "tools/getbitrate.h"
#include "tools/toolset.h"
#include "fade/sox/trueend.h"
#include "fakes/scriptedreporter.h"
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

constexpr double SongSeconds = 12.0;
constexpr double FadeSeconds = 2.0;

bool Run(const QString &tool, const QStringList &arguments, QByteArray *errors = nullptr)
{
    const TestMedia::ToolResult result = TestMedia::RunTool(tool, arguments);
    if (errors)
        *errors = result.err;
    return result.ok;
}

QString Number(double value)
{
    return QString::number(value, 'f', 3);
}

// What SoX really decodes when it reads the whole file, header or no header.
struct Decoded
{
    qint64 samples = -1; // per channel
    double seconds = std::numeric_limits<double>::quiet_NaN();
};

Decoded Decode(const QString &path)
{
    Decoded decoded;
    QByteArray report;
    if (!Run(QStringLiteral("sox"), {QStringLiteral("--ignore-length"), path, QStringLiteral("-n"),
                                     QStringLiteral("stat")},
             &report))
        return decoded;
    const QString text = QString::fromUtf8(report);
    static const QRegularExpression samples(QStringLiteral("^Samples read:\\s+(\\d+)"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression seconds(QStringLiteral("^Length \\(seconds\\):\\s+(\\S+)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch s = samples.match(text);
    const QRegularExpressionMatch l = seconds.match(text);
    if (!s.hasMatch() || !l.hasMatch())
        return decoded;
    const int channels = TestMedia::Probe(path).channels;
    decoded.seconds = l.captured(1).toDouble();
    // stat counts the samples of every channel.
    decoded.samples = channels > 0 ? s.captured(1).toLongLong() / channels : -1;
    return decoded;
}

// A copy of an MP3 whose ID3 tag claims another length (TLEN, milliseconds).
bool WithLengthTag(const QString &from, const QString &to, double claimedSeconds)
{
    return Run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), from, QStringLiteral("-c"), QStringLiteral("copy"),
                QStringLiteral("-id3v2_version"), QStringLiteral("3"), QStringLiteral("-metadata"),
                QStringLiteral("TLEN=%1").arg(std::lround(claimedSeconds * 1000)), to});
}

// LAME VBR from ffmpeg, with or without the Xing frame that states the frame count.
bool EncodeVbr(const QString &wav, const QString &to, bool xing)
{
    return Run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-q:a"), QStringLiteral("4"), QStringLiteral("-write_xing"),
                xing ? QStringLiteral("1") : QStringLiteral("0"), to});
}

// Pink noise after a silent start: LAME spends its smallest frames on the
// silence, so the first frames all share one low bitrate. Pink, so that its
// level survives the copy's low bitrate.
bool MakeQuietStartWav(const QString &path)
{
    const double quiet = 3.0;
    return Run(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                QStringLiteral("-c"), QStringLiteral("2"), path, QStringLiteral("synth"),
                Number(SongSeconds - quiet), QStringLiteral("pinknoise"), QStringLiteral("vol"),
                QStringLiteral("0.4"), QStringLiteral("pad"), Number(quiet), QStringLiteral("0")});
}

// Noise that is the same on every run (SoX's repeatable mode), as an MP3 at
// SoX's compression setting: a bitrate, or a negative LAME VBR quality.
bool MakeRepeatableNoiseMp3(const QString &path, double seconds, const QString &compression,
                            const QString &colour)
{
    return Run(QStringLiteral("sox"),
               {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"),
                QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
                QStringLiteral("-C"), compression, path, QStringLiteral("synth"), Number(seconds),
                colour + QStringLiteral("noise"), QStringLiteral("vol"), QStringLiteral("0.5")});
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Byte offsets of the frames of an intact file, to aim damage at one of them.
QList<Mp3FrameSpan> FrameSpans(const QString &path)
{
    QList<Mp3FrameSpan> spans;
    ScanMp3Frames(path, &spans);
    return spans;
}

bool Rewrite(const QString &path, const std::function<void(QByteArray &)> &change)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    change(bytes);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The copy keeps the source's level in the 0.7 s from before (ahead of the
// fade) and is near silent in its own last 0.1 s.
void VerifyFadedEnd(const QString &reference, const QString &output, double before,
                    double outputSeconds)
{
    const double sourceLevel = TestMedia::RmsLevel(reference, before, 0.7);
    const double keptLevel = TestMedia::RmsLevel(output, before, 0.7);
    const double endLevel = TestMedia::RmsLevel(output, outputSeconds - 0.1, 0.1);
    QVERIFY2(sourceLevel > 0.05, qPrintable(QString::number(sourceLevel)));
    QVERIFY2(std::abs(keptLevel - sourceLevel) < 0.15 * sourceLevel,
             qPrintable(QStringLiteral("kept %1, source %2").arg(keptLevel).arg(sourceLevel)));
    QVERIFY2(endLevel < 0.05 * sourceLevel,
             qPrintable(QStringLiteral("end %1, source %2").arg(endLevel).arg(sourceLevel)));
}

} // namespace

class TestTrueEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void MisleadingHeaderStillFadesAtTheEnd_data();
    void MisleadingHeaderStillFadesAtTheEnd();
    void SoundFilesKeepThePlainCommand_data();
    void SoundFilesKeepThePlainCommand();
    void FadeLongerThanTheSongFadesAllOfIt();
    void UnreadableFileKeepsThePlainCommand();
    void AgreementWithinOneFrame_data();
    void AgreementWithinOneFrame();
    void DamagedFileFadesAtTheEndOfItsAudio_data();
    void DamagedFileFadesAtTheEndOfItsAudio();
    void LastMomentsAreMeasured_data();
    void LastMomentsAreMeasured();
    void EveryCopyGetsTheSameChecks_data();
    void EveryCopyGetsTheSameChecks();

private:
    struct Outcome
    {
        ToolCommand command;
        QString bitrate; // the probe's
        QString output;
    };
    // Probes and fades source as the batch run does; the output goes beside it.
    Outcome Fade(const QString &source, double fadeSeconds);
    // The output's length against the source's, its end, and its level before
    // the fade against the same audio in reference.
    void CheckFaded(const QString &output, const QString &source, const QString &reference,
                    double fadeSeconds);

    QTemporaryDir m_dir;
    ToolSet m_tools;
};

void TestTrueEnd::initTestCase()
{
    m_tools = ToolSet::Resolve(QString());
    QVERIFY2(m_tools.MissingMessage().isEmpty(), qPrintable(m_tools.MissingMessage()));
    QVERIFY(!TestMedia::ToolPath(QStringLiteral("ffprobe")).isEmpty());
}

TestTrueEnd::Outcome TestTrueEnd::Fade(const QString &source, double fadeSeconds)
{
    Outcome outcome;
    ScriptedReporter dialogs;
    outcome.bitrate = GetBitrate::GetBitrateOfMP3(source, m_tools, dialogs, nullptr, 1);
    outcome.output = source.chopped(4) + QStringLiteral("_Faded.mp3");
    const FadeJob job{source, outcome.output, outcome.bitrate, FadeStyle::Triangular, FadeLength{fadeSeconds}};
    outcome.command = SoxEngine(m_tools).Prepare(job).command;
    const FadeOutcome run = RunFadeCommand(outcome.command, job, RunRequest());
    if (!run.ok)
        qWarning("fade failed: %s", qPrintable(run.reason));
    return outcome;
}

void TestTrueEnd::CheckFaded(const QString &output, const QString &source,
                             const QString &reference, double fadeSeconds)
{
    const Decoded out = Decode(output);
    const Decoded ref = Decode(source);
    // Both encoders add their delay and padding; the resampler adds nothing.
    QVERIFY2(std::abs(out.seconds - ref.seconds) < 0.08,
             qPrintable(QStringLiteral("output %1 s, source %2 s").arg(out.seconds).arg(ref.seconds)));

    VerifyFadedEnd(reference, output, ref.seconds - fadeSeconds - 1.0, out.seconds);
}

void TestTrueEnd::MisleadingHeaderStillFadesAtTheEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("claimed"); // seconds the header states; 0: none
    // SoX extrapolates the length from 25 quiet 32 kbit/s frames.
    QTest::newRow("VBR without Xing frame, quiet start") << "vbr" << 0.0;
    QTest::newRow("length tag shorter than the song") << "cbr" << 6.0;
    QTest::newRow("length tag longer than the song") << "cbr" << 20.0;
    // 576 samples a frame and a stop position at 22050 Hz.
    QTest::newRow("length tag too short, MPEG-2 mono") << "mono" << 7.0;
}

void TestTrueEnd::MisleadingHeaderStillFadesAtTheEnd()
{
    QFETCH(QString, kind);
    QFETCH(double, claimed);
    QTemporaryDir dir;
    // The twin holds the same frames under a truthful header.
    const QString twin = dir.filePath(QStringLiteral("twin.mp3"));
    const QString source = dir.filePath(QStringLiteral("My Song.mp3"));
    if (kind == QLatin1String("vbr")) {
        const QString wav = dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(MakeQuietStartWav(wav));
        QVERIFY(EncodeVbr(wav, twin, true));
        QVERIFY(EncodeVbr(wav, source, false));
    } else {
        const bool mono = kind == QLatin1String("mono");
        QVERIFY(TestMedia::MakeCbrMp3(twin, SongSeconds, mono ? 64 : 128, mono ? 22050 : 44100,
                                      mono ? 1 : 2, TestMedia::Signal::Noise));
        QVERIFY(WithLengthTag(twin, source, claimed));
    }
    // Only a file that really fools SoX shows anything.
    const double rate = TestMedia::Probe(source).rate;
    const double assumed = SoxAssumedSamples(m_tools.sox, source) / rate;
    QVERIFY2(std::abs(assumed - SongSeconds) > 1.0, qPrintable(QString::number(assumed)));

    const Outcome faded = Fade(source, 2);
    CheckFaded(faded.output, source, twin, FadeSeconds);

    // SoX reads the whole file and the stop position is what it decodes.
    const qint64 stop = Decode(source).samples;
    QVERIFY(stop > 0);
    const ToolCommand &command = faded.command;
    const QString bitrate = command.arguments.at(command.arguments.indexOf(QStringLiteral("-C")) + 1);
    QCOMPARE(command.commandLine,
             Quoted(m_tools.sox) + QStringLiteral(" --ignore-length ") + Quoted(source)
                 + QStringLiteral("  -c 2 -r 48000 -C ") + bitrate + QStringLiteral(" -t mp3 ")
                 + Quoted(faded.output) + QStringLiteral(" fade t 0 %1s 2").arg(stop));
    QCOMPARE(command.arguments.mid(0, 2), QStringList({QStringLiteral("--ignore-length"), source}));
    QCOMPARE(command.arguments.mid(12), QStringList({QStringLiteral("t"), QStringLiteral("0"),
                                                     QStringLiteral("%1s").arg(stop),
                                                     QStringLiteral("2")}));

    const int twinKbps = TestMedia::Probe(twin).kbps;
    const int outKbps = TestMedia::Probe(faded.output).kbps;
    if (kind == QLatin1String("vbr")) {
        // The probe reads the silent first frame; the copy follows the song's average.
        QCOMPARE(faded.bitrate, QStringLiteral("32"));
        QVERIFY2(std::abs(outKbps - twinKbps) <= 0.15 * twinKbps,
                 qPrintable(QStringLiteral("copy %1, song %2 kbit/s").arg(outKbps).arg(twinKbps)));
    } else {
        QCOMPARE(bitrate, faded.bitrate);
        QCOMPARE(outKbps, twinKbps);
    }
}

void TestTrueEnd::SoundFilesKeepThePlainCommand_data()
{
    QTest::addColumn<QString>("kind");
    // Each of these puts SoX's estimate a little off the frame count in its own way.
    QTest::newRow("CBR written by SoX, no header frame") << "sox";
    QTest::newRow("CBR with an Info frame") << "info";
    QTest::newRow("VBR with a Xing frame") << "xing";
    QTest::newRow("ID3v1 tag after the last frame") << "id3v1";
    QTest::newRow("MPEG-2 mono") << "mono";
}

void TestTrueEnd::SoundFilesKeepThePlainCommand()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Song.mp3"));
    const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
    if (kind == QLatin1String("xing")) {
        const QString wav = dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(MakeQuietStartWav(wav));
        QVERIFY(EncodeVbr(wav, source, true));
    } else if (kind == QLatin1String("mono")) {
        QVERIFY(TestMedia::MakeCbrMp3(source, SongSeconds, 64, 22050, 1, TestMedia::Signal::Noise));
    } else {
        QVERIFY(TestMedia::MakeCbrMp3(kind == QLatin1String("sox") ? source : plain, SongSeconds,
                                      128, 44100, 2, TestMedia::Signal::Noise));
        if (kind == QLatin1String("info")) {
            QVERIFY(Run(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), plain,
                         QStringLiteral("-c"), QStringLiteral("copy"), source}));
        } else if (kind == QLatin1String("id3v1")) {
            QVERIFY(QFile::copy(plain, source));
            QFile file(source);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray("TAG").append(125, '\0'));
        }
    }

    const Outcome faded = Fade(source, 2);
    const ToolCommand plainCommand = BuildFadeCommand(m_tools.sox, source, faded.bitrate, faded.output,
                                                   FadeStyle::Triangular, FadeLength{2});
    QCOMPARE(faded.command.commandLine, plainCommand.commandLine);
    QCOMPARE(faded.command.arguments, plainCommand.arguments);
    CheckFaded(faded.output, source, source, FadeSeconds);
}

void TestTrueEnd::FadeLongerThanTheSongFadesAllOfIt()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Short.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(source, SongSeconds, 128, 44100, 2, TestMedia::Signal::Noise));
    const Outcome faded = Fade(source, 30);
    const qint64 all = Decode(source).samples;
    QCOMPARE(faded.command.arguments.mid(13),
             QStringList({QStringLiteral("0"), QStringLiteral("%1s").arg(all),
                          QStringLiteral("%1s").arg(all)}));

    // A straight line from full level at the first sample to silence at the last.
    const Decoded out = Decode(faded.output);
    QVERIFY2(std::abs(out.seconds - Decode(source).seconds) < 0.08, qPrintable(QString::number(out.seconds)));
    const double window = 0.5;
    for (const double at : {0.1, 0.5, 0.9}) {
        const double start = at * SongSeconds - window / 2;
        const double gain = TestMedia::RmsLevel(faded.output, start, window)
            / TestMedia::RmsLevel(source, start, window);
        QVERIFY2(std::abs(gain - (1.0 - at)) < 0.06,
                 qPrintable(QStringLiteral("gain %1 at %2 of the song").arg(gain).arg(at)));
    }
    QVERIFY(TestMedia::RmsLevel(faded.output, out.seconds - 0.1, 0.1) < 0.01);
}

void TestTrueEnd::UnreadableFileKeepsThePlainCommand()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("notes.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(source));
    const FadeJob job{source, dir.filePath(QStringLiteral("out.mp3")), QStringLiteral("128"),
                      FadeStyle::Logarithmic, FadeLength{5}};
    QCOMPARE(SoxEngine(m_tools).Prepare(job).command.commandLine,
             BuildFadeCommand(m_tools.sox, job.source, job.bitrate, job.output, job.style,
                              job.fadeLength)
                 .commandLine);
}

void TestTrueEnd::AgreementWithinOneFrame_data()
{
    // 1000 frames of 1152 samples; SoX's decoder loses the last one.
    QTest::addColumn<qint64>("assumed");
    QTest::addColumn<double>("fadeSeconds");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("wholeSong");
    QTest::newRow("SoX's length unknown") << qint64(-1) << 5.0 << false << false;
    QTest::newRow("one frame short of the decoded end") << qint64(998 * 1152) << 5.0 << false << false;
    QTest::newRow("more than a frame short") << qint64(998 * 1152 - 1) << 5.0 << true << false;
    QTest::newRow("one frame past the last frame") << qint64(1001 * 1152) << 5.0 << false << false;
    QTest::newRow("more than a frame past") << qint64(1001 * 1152 + 1) << 5.0 << true << false;
    QTest::newRow("SoX cannot tell (0)") << qint64(0) << 5.0 << true << false;
    // 999 * 1152 samples at 44100 Hz are 26.09632653 seconds.
    QTest::newRow("fade as long as the song") << qint64(1000 * 1152) << 26.0963266 << true << true;
    QTest::newRow("fade just shorter than the song") << qint64(1000 * 1152) << 26.096 << false << false;
}

void TestTrueEnd::AgreementWithinOneFrame()
{
    QFETCH(qint64, assumed);
    QFETCH(double, fadeSeconds);
    QFETCH(bool, exact);
    QFETCH(bool, wholeSong);
    Mp3Frames frames;
    frames.ok = true;
    frames.rate = 44100;
    frames.samplesPerFrame = 1152;
    frames.frames = 1000;
    frames.decodedSamples = 999 * 1152;
    frames.audioBytes = 1000 * 418;
    const FadeEnd end = PlanFadeEnd(frames, assumed, QStringLiteral("128"), fadeSeconds);
    QCOMPARE(end.exact, exact);
    QCOMPARE(end.wholeSong, wholeSong);
    QCOMPARE(end.stopSamples, exact ? frames.decodedSamples : 0);
    QCOMPARE(end.bitrate, QStringLiteral("128")); // constant bitrate: the probe's figure stands
}

void TestTrueEnd::DamagedFileFadesAtTheEndOfItsAudio_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("where");       // damaged frame, as a share of the song
    QTest::addColumn<double>("notAudio");    // seconds the warning should name; 0: no warning

    // An interrupted download into a pre-allocated file: the song stops at
    // 240,000 bytes and zeros fill it to its full size, which SoX's header
    // estimate still counts as 30 s.
    QTest::newRow("CBR cut short, zero-filled") << "zeros" << 0.0 << (480653.0 - 240000) * 8 / 128000;
    QTest::newRow("VBR cut short, zero-filled") << "zeros-vbr" << 0.0 << -1.0;
    QTest::newRow("CBR cut short, 20 KB of junk") << "junk" << 0.0 << 20000.0 * 8 / 128000;
    // A TLEN of 10 s and one broken header: the scan must get past it.
    QTest::newRow("short TLEN, forbidden bitrate index early") << "bitrate" << 0.1 << 0.0;
    // Past each broken header the next frames read other frames' bytes from
    // the bit reservoir; whether they decode depends on those bytes, and with
    // a dozen breaks some do and some do not.
    QTest::newRow("short TLEN, a forbidden bitrate index every 70 frames") << "bitrate-many" << 0.0 << 15 * 418.0 * 8 / 128000;
    QTest::newRow("short TLEN, forbidden bitrate index late") << "bitrate" << 0.85 << 0.0;
    QTest::newRow("short TLEN, lost sync byte") << "sync" << 0.5 << 0.0;
    QTest::newRow("short TLEN, other sample rate then junk") << "rate" << 0.4 << 0.0;
    QTest::newRow("short TLEN, other sample rate") << "rate-only" << 0.6 << 0.0;
    // ffmpeg cannot tell its bitrate; SoX decodes it.
    QTest::newRow("free format") << "free" << 0.0 << 0.0;
}

void TestTrueEnd::DamagedFileFadesAtTheEndOfItsAudio()
{
    QFETCH(QString, kind);
    QFETCH(double, where);
    QFETCH(double, notAudio);
    const double songSeconds = 30.0;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("part.mp3"));
    const QString intact = dir.filePath(QStringLiteral("intact.mp3"));
    // The same audio under a header SoX reads to its end, for the level checks.
    QString reference = source;

    if (kind == QLatin1String("free")) {
        const QString lame = TestMedia::ToolPath(QStringLiteral("lame"));
        if (lame.isEmpty())
            QSKIP("lame is not installed (scripts/setup.sh installs it)");
        const QString wav = dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(Run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                            QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                            QStringLiteral("12"), QStringLiteral("pinknoise"), QStringLiteral("vol"),
                                            QStringLiteral("0.4")}));
        QVERIFY(Run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--freeformat"),
                                             QStringLiteral("-b"), QStringLiteral("400"), wav, source}));
    } else if (kind.startsWith(QLatin1String("zeros")) || kind == QLatin1String("junk")) {
        // Pink: white noise loses a sixth of its level to the lowpass of the
        // copy's 80 kbit/s, and the level check would measure the encoder.
        if (kind == QLatin1String("zeros-vbr"))
            QVERIFY(MakeRepeatableNoiseMp3(intact, songSeconds, QStringLiteral("-4.2"), QStringLiteral("pink")));
        else
            QVERIFY(TestMedia::MakeCbrMp3(intact, songSeconds, 128));
        QVERIFY(QFile::copy(intact, source));
        const qint64 size = QFileInfo(intact).size();
        if (kind == QLatin1String("zeros-vbr"))
            notAudio = (size - 240000) * 8.0 / (TestMedia::Probe(intact).kbps * 1000.0);
        QVERIFY(Rewrite(source, [&](QByteArray &bytes) {
            bytes.truncate(240000);
            if (kind == QLatin1String("junk"))
                bytes += TestFiles::Junk(20000, 7);
            else
                bytes += QByteArray(size - 240000, '\0');
        }));
    } else {
        const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
        QVERIFY(MakeRepeatableNoiseMp3(plain, songSeconds, QStringLiteral("128"), QStringLiteral("white")));
        QVERIFY(WithLengthTag(plain, intact, 10.0));
        reference = plain;
        QVERIFY(QFile::copy(intact, source));
        const QList<Mp3FrameSpan> spans = FrameSpans(intact);
        QVERIFY(spans.size() > 1000);
        const qint64 at = spans.at(int(where * spans.size())).offset;
        QVERIFY(Rewrite(source, [&](QByteArray &bytes) {
            if (kind == QLatin1String("bitrate-many")) {
                for (int frame = 50; frame < spans.size() - 100; frame += 70) {
                    const qint64 header = spans.at(frame).offset;
                    bytes[header + 2] = char(bytes[header + 2] | 0xF0);
                }
            } else if (kind == QLatin1String("bitrate")) {
                bytes[at + 2] = char(bytes[at + 2] | 0xF0);
            } else if (kind == QLatin1String("sync")) {
                bytes[at] = 0;
            } else {
                // 44.1 kHz becomes 48 kHz: a valid header of the wrong length.
                bytes[at + 2] = char((bytes[at + 2] & 0xF3) | 0x04);
                if (kind == QLatin1String("rate"))
                    bytes.replace(at + 4, 200, TestFiles::Junk(200, quint32(at)));
            }
        }));
        // The damage alone would not show: only with the short TLEN is the copy cut.
        QVERIFY(SoxAssumedSamples(m_tools.sox, source) < 11 * 44100);
    }

    // Plan and run the real SoX command, as the fade does.
    ScriptedReporter dialogs;
    const QString probed = GetBitrate::GetBitrateOfMP3(source, m_tools, dialogs, nullptr, 1);
    const Mp3Frames frames = ScanMp3FramesAsSoxDecodes(m_tools.sox, source);
    QVERIFY(frames.ok);
    const FadeEnd end = PlanFadeEnd(frames, SoxAssumedSamples(m_tools.sox, source), probed,
                                    5.0);
    const QString output = dir.filePath(QStringLiteral("out.mp3"));
    const ToolCommand command = BuildTrueEndFadeCommand(m_tools.sox, source, output,
                                                        FadeStyle::Triangular, FadeLength{5}, end);
    QByteArray errors;
    QVERIFY2(Run(QStringLiteral("sox"), command.arguments, &errors), errors.constData());

    if (kind == QLatin1String("free")) {
        QVERIFY(probed.isEmpty());
        QCOMPARE(FreeFormatBitrate(frames), QStringLiteral("400"));
        QCOMPARE(end.bitrate, QStringLiteral("400"));
    }
    if (notAudio > 0) {
        static const QRegularExpression text(QStringLiteral(
            "^(\\d+\\.\\d) s of the file is not audio \\(cut short or damaged\\); faded at the end of the audio$"));
        const QRegularExpressionMatch match = text.match(end.warning);
        QVERIFY2(match.hasMatch(), qPrintable(end.warning));
        QVERIFY2(std::abs(match.captured(1).toDouble() - notAudio) < 0.15,
                 qPrintable(QStringLiteral("%1, expected about %2 s").arg(end.warning).arg(notAudio)));
        QVERIFY(end.exact);
    } else {
        QVERIFY2(end.warning.isEmpty(), qPrintable(end.warning));
    }

    // What SoX itself decodes of the source is the audio that is there.
    const Decoded decodable = Decode(source);
    const Decoded out = Decode(output);
    if (end.exact)
        QCOMPARE(end.stopSamples, decodable.samples);
    QVERIFY2(std::abs(out.seconds - decodable.seconds) < 0.03,
             qPrintable(QStringLiteral("copy %1 s, audio %2 s").arg(out.seconds).arg(decodable.seconds)));
    VerifyFadedEnd(reference, output, decodable.seconds - 5.0 - 1.0, out.seconds);
}

void TestTrueEnd::LastMomentsAreMeasured_data()
{
    QTest::addColumn<QStringList>("lame");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // SoX's seek lands two frames late in a mono LAME encode, past the end of the window.
    QTest::newRow("mono 44.1 kHz") << QStringList() << 44100 << 1;
    QTest::newRow("mono 44.1 kHz, ID3v1 only") << QStringList{QStringLiteral("--id3v1-only"), QStringLiteral("--tt"),
                                                              QStringLiteral("Title")} << 44100 << 1;
    QTest::newRow("stereo 44.1 kHz") << QStringList() << 44100 << 2;
    QTest::newRow("MPEG-2 stereo 22.05 kHz") << QStringList() << 22050 << 2;
}

void TestTrueEnd::LastMomentsAreMeasured()
{
    QFETCH(QStringList, lame);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(TestMedia::MakeWithLame(source, 2.0, lame, rate, channels, TestMedia::Signal::Noise));
    QByteArray report;
    QVERIFY(Run(QStringLiteral("sox"), {QStringLiteral("--ignore-length"), source, QStringLiteral("-n"),
                                        QStringLiteral("stat")}, &report));
    const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("Length \\(seconds\\):\\s+([0-9.]+)"))
                                               .match(QString::fromLatin1(report));
    QVERIFY(length.hasMatch());
    // Noise up to the encoder's padding, at most a frame of 576 samples here.
    const double decoded = length.captured(1).toDouble();
    const double level = SoxRmsLevel(TestMedia::ToolPath(QStringLiteral("sox")), source, decoded - 0.045, 0.02, true);
    QVERIFY2(level > 0.05, qPrintable(QString::number(level)));
}

// The plain copy, the music-end copy and the copy that keeps the format
// differ only in where SoX cuts: a stream SoX cannot follow is refused,
// audio hidden in the tag and an encoder's lowest rate are named, whichever.
void TestTrueEnd::EveryCopyGetsTheSameChecks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("musicEnd");
    QTest::addColumn<bool>("keepFormat");
    QTest::addColumn<QString>("refusal"); // its start; empty: none
    QTest::addColumn<QString>("warning"); // a part of it; empty: none

    const QString change = QStringLiteral("the stream changes from 44.1 kHz stereo to 22.05 kHz stereo at 3.0 s, "
                                          "which SoX cannot follow");
    const QString hidden = QStringLiteral("the ID3v2 tag's stated size takes in ");
    const QString low = QStringLiteral("encoded at 32 kb/s, the lowest rate for 48 kHz stereo MP3 (source: 16 kb/s)");
    const struct
    {
        const char *name;
        bool musicEnd;
        bool keepFormat;
    } copies[] = {{"re-encode", false, false}, {"music end", true, false}, {"keep format", false, true}};
    for (const auto &copy : copies) {
        QTest::addRow("join of two rates, %s", copy.name) << "join" << copy.musicEnd << copy.keepFormat << change << "";
        QTest::addRow("audio in the tag, %s", copy.name) << "hidden" << copy.musicEnd << copy.keepFormat << "" << hidden;
        // A copy that keeps the format keeps the rate too.
        QTest::addRow("8 kHz mono at 16 kb/s, %s", copy.name)
            << "low" << copy.musicEnd << copy.keepFormat << "" << (copy.keepFormat ? QString() : low);
    }
}

void TestTrueEnd::EveryCopyGetsTheSameChecks()
{
    QFETCH(QString, kind);
    QFETCH(bool, musicEnd);
    QFETCH(bool, keepFormat);
    QFETCH(QString, refusal);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    if (kind == QLatin1String("join")) {
        const QString first = dir.filePath(QStringLiteral("first.mp3"));
        const QString second = dir.filePath(QStringLiteral("second.mp3"));
        RealMedia::Encode encode;
        encode.seconds = 3;
        encode.infoTag = false;
        encode.content = RealMedia::Content::PinkNoise;
        QVERIFY(RealMedia::MakeEncode(first, encode));
        encode.seconds = 2;
        encode.rate = 22050;
        encode.kbps = 64;
        QVERIFY(RealMedia::MakeEncode(second, encode));
        QVERIFY(RealMedia::Join(source, {first, second}));
    } else if (kind == QLatin1String("hidden")) {
        QVERIFY(TestMedia::MakeCbrMp3(source, 4.0, 128, 44100, 2, TestMedia::Signal::Noise));
        const QByteArray audio = TestFiles::ReadAll(source);
        // A tag of padding whose stated size runs on over a third of the audio.
        const int body = 64;
        const int size = body + int(audio.size() / 3);
        QByteArray tag("ID3\x03\x00\x00", 6);
        for (const int shift : {21, 14, 7, 0})
            tag.append(char((size >> shift) & 0x7f));
        tag.append(body, '\0');
        QVERIFY(TestFiles::WriteAll(source, tag + audio));
    } else {
        QVERIFY(TestMedia::MakeCbrMp3(source, 4.0, 16, 8000, 1, TestMedia::Signal::Noise));
    }

    ScriptedReporter dialogs;
    FadeJob job{source, dir.filePath(QStringLiteral("out.mp3")),
                GetBitrate::GetBitrateOfMP3(source, m_tools, dialogs, nullptr, 1), FadeStyle::Triangular,
                FadeLength{1}, QStringLiteral("mp3")};
    job.musicEnd = musicEnd;
    job.keepFormat = keepFormat;
    const PreparedFade prepared = SoxEngine(m_tools).Prepare(job);
    if (!refusal.isEmpty()) {
        QVERIFY2(prepared.refusal.startsWith(refusal), qPrintable(prepared.refusal));
        QVERIFY(prepared.command.program.isEmpty());
        return;
    }
    QVERIFY2(prepared.refusal.isEmpty(), qPrintable(prepared.refusal));
    QCOMPARE(prepared.command.program, m_tools.sox);
    if (warning.isEmpty())
        QVERIFY2(prepared.warning.isEmpty(), qPrintable(prepared.warning));
    else
        QVERIFY2(prepared.warning.contains(warning), qPrintable(prepared.warning));
}

QTEST_GUILESS_MAIN(TestTrueEnd)
#include "tst_trueend.moc"
