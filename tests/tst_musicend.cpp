#include "fade/filefader.h"
#include "fakes/scriptedreporter.h"
#include "mp3/musicend.h"
#include "mp3/vbrheader.h"
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace {

constexpr int Rate = 44100;
// A tone whose RMS is -15 dBFS: far above any floor, well below clipping.
constexpr double ToneAmplitude = 0.25;
constexpr double FadeSeconds = 3.0;

// One piece of a made song: seconds of a tone, a level of white noise (RMS,
// dBFS), or digital silence; fadeOut ramps the piece's tone down to zero.
struct Piece
{
    enum Kind { Tone, Noise, Silence } kind = Silence;
    double seconds = 0;
    double noiseDb = 0;
    bool fadeOut = false;
};
using Song = QVector<Piece>;

} // namespace

Q_DECLARE_METATYPE(Song)
Q_DECLARE_METATYPE(RealMedia::Encode)

namespace {

Piece ToneFor(double seconds, bool fadeOut = false) { return {Piece::Tone, seconds, 0, fadeOut}; }
Piece NoiseFor(double seconds, double db) { return {Piece::Noise, seconds, db, false}; }
Piece SilenceFor(double seconds) { return {Piece::Silence, seconds, 0, false}; }

// The song as 16-bit stereo WAV, encoded by lame at 128 kb/s.
bool MakeSong(const QString &path, const Song &song)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    qint64 n = 0;
    for (const Piece &piece : song) {
        const auto samples = qint64(std::llround(piece.seconds * Rate));
        // Uniform noise of amplitude a has an RMS of a / sqrt(3).
        const double noise = std::sqrt(3.0) * std::pow(10.0, piece.noiseDb / 20.0);
        for (qint64 i = 0; i < samples; ++i, ++n) {
            double v = 0;
            if (piece.kind == Piece::Tone) {
                v = ToneAmplitude * std::sin(2 * M_PI * 440.0 * double(n) / Rate);
                if (piece.fadeOut)
                    v *= 1.0 - double(i) / double(samples);
            } else if (piece.kind == Piece::Noise) {
                v = noise * uniform(random);
            }
            const auto value = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
            out << value << value;
        }
    }
    const QString wav = path + QStringLiteral(".wav");
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream header(&file);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("RIFF", 4);
    header << quint32(36 + pcm.size());
    header.writeRawData("WAVEfmt ", 8);
    header << quint32(16) << quint16(1) << quint16(2) << quint32(Rate) << quint32(Rate * 4)
           << quint16(4) << quint16(16);
    header.writeRawData("data", 4);
    header << quint32(pcm.size());
    file.write(pcm);
    file.close();
    const bool made = TestMedia::RunTool(QStringLiteral("lame"),
                                         {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                          QStringLiteral("128"), wav, path})
                          .ok;
    QFile::remove(wav);
    return made;
}

// RMS (0..1, channels mixed) of [start, start + length) seconds of decoded audio.
double Rms(const TestMedia::Pcm &pcm, double start, double length)
{
    const qint64 from = std::max<qint64>(0, qint64(start * pcm.rate));
    const qint64 to = std::min(pcm.Frames(), qint64((start + length) * pcm.rate));
    double sum = 0;
    qint64 count = 0;
    for (qint64 i = from * pcm.channels; i < to * pcm.channels; ++i, ++count)
        sum += double(pcm.samples[i]) * pcm.samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) : std::nan("");
}

// 4 s of a 440 Hz tone, then 3 s of digital silence: 44.1 kHz stereo WAV.
bool MakeToneThenSilence(const QString &wav)
{
    return TestMedia::RunTool(QStringLiteral("sox"),
                              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                               QStringLiteral("2"), wav, QStringLiteral("synth"), QStringLiteral("4"),
                               QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                               QStringLiteral("0.3"), QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("3")})
        .ok;
}

// The copy's Xing/Info frame counts its frames and a LAME tag's two CRCs
// hold, as players that check them expect; empty, or what is wrong.
QString HeaderProblem(const QString &path)
{
    const QByteArray bytes = TestFiles::ReadAll(path);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const Mp3Stream stream = ReadMp3Stream(data, bytes.size());
    if (!stream.vbrHeaderFrame || !stream.vbr.lame)
        return QStringLiteral("no LAME tag");
    if (stream.vbr.frames != stream.AudioFrameCount())
        return QStringLiteral("frames %1 of %2").arg(stream.vbr.frames).arg(stream.AudioFrameCount());
    const uchar *frame = data + stream.frames.front().offset;
    if (LameCrc(frame, stream.vbr.TagCrcCovers()) != stream.vbr.tagCrc)
        return QStringLiteral("tag CRC");
    const qint64 first = stream.frames.at(1).offset;
    const Mp3Frame &last = stream.frames.back();
    if (LameCrc(data + first, last.offset + last.bytes - first) != stream.vbr.musicCrc)
        return QStringLiteral("music CRC");
    return QString();
}

// Digital silence of that rate, stereo, as lame encodes it at kbps with its
// LAME tag: below 32 kHz a frame holds 576 samples, fewer than the tag's
// delay plus the decoder's.
bool MakeSilentSong(const QString &path, int rate, double seconds, int kbps)
{
    const QString wav = path + QStringLiteral(".wav");
    const bool made = TestMedia::RunTool(QStringLiteral("sox"),
                                         {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                          QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("trim"),
                                          QStringLiteral("0"), QString::number(seconds)})
                          .ok
        && TestMedia::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                       QString::number(kbps), wav, path})
               .ok;
    QFile::remove(wav);
    return made;
}

// Cancels the canceller when the work it watches has not ended in time, so
// that a search that never ends fails the test instead of hanging it.
class Watchdog
{
public:
    Watchdog(Canceller &canceller, int seconds)
        : m_thread([this, &canceller, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
                  canceller.Cancel();
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

class TestMusicEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void FindsTheEndAndFadesThere_data();
    void FindsTheEndAndFadesThere();

    void CopiesAreAsLongAsTheSource_data();
    void CopiesAreAsLongAsTheSource();

    void SilentSongsOfEveryMpegVersionEnd_data();
    void SilentSongsOfEveryMpegVersionEnd();
    void AStopEndsTheSearchWithinASecond_data();
    void AStopEndsTheSearchWithinASecond();
    void OtherMpegStreamsFindTheEnd_data();
    void OtherMpegStreamsFindTheEnd();
    void FramesOfTwoSizesKeepTheirTail();

private:
    // The copy of source, re-encoded or lossless, written into dir with the
    // music end on (or off); canceller may be null.
    FileFadeResult Fade(const QString &source, const QString &folder, bool lossless,
                        bool musicEnd = true, Canceller *canceller = nullptr);
    ToolSet m_tools;
};

FileFadeResult TestMusicEnd::Fade(const QString &source, const QString &folder, bool lossless,
                                  bool musicEnd, Canceller *canceller)
{
    QDir().mkpath(folder);
    FadeSettings settings;
    settings.style = FadeStyle::Triangular;
    settings.fadeLength = FadeLength{FadeSeconds};
    settings.save = SaveOption::ToFolder;
    settings.outputFolder = folder;
    settings.lossless = lossless;
    settings.musicEnd = musicEnd;
    ScriptedReporter dialogs;
    FadeRunContext context;
    context.tools = m_tools;
    context.reporter = &dialogs;
    context.canceller = canceller;
    return FadeOneFile(source, settings, context);
}

void TestMusicEnd::initTestCase()
{
    m_tools.sox = TestMedia::ToolPath(QStringLiteral("sox"));
    m_tools.ffmpeg = TestMedia::ToolPath(QStringLiteral("ffmpeg"));
    QVERIFY(!m_tools.sox.isEmpty() && !m_tools.ffmpeg.isEmpty());
    QVERIFY(!TestMedia::ToolPath(QStringLiteral("lame")).isEmpty());
}

void TestMusicEnd::FindsTheEndAndFadesThere_data()
{
    QTest::addColumn<Song>("song");
    QTest::addColumn<double>("musicEnd"); // seconds; negative: no music end
    QTest::newRow("music then silence") << Song{ToneFor(10), SilenceFor(10)} << 10.0;
    QTest::newRow("hiss at -70 dBFS after the music")
        << Song{ToneFor(10), NoiseFor(10, -70)} << 10.0;
    QTest::newRow("a click after the music is no music")
        << Song{ToneFor(10), SilenceFor(3), NoiseFor(0.1, -10), SilenceFor(5)} << 10.0;
    QTest::newRow("a silence in the middle does not count")
        << Song{ToneFor(5), SilenceFor(3), ToneFor(5), SilenceFor(6)} << 13.0;
    // -50 dBFS RMS is an amplitude of 0.00447; the ramp from 0.25 passes it
    // 1.8 % before its end.
    QTest::newRow("a master that fades out ends where it passes the floor")
        << Song{ToneFor(6), ToneFor(4, true), SilenceFor(5)} << 6.0 + 4.0 * (1 - 0.0044721 / ToneAmplitude);
    QTest::newRow("music up to the end of the file") << Song{ToneFor(8)} << 8.0;
    // A long gap makes the search go back more than once.
    QTest::newRow("a long hidden-track gap") << Song{ToneFor(4), SilenceFor(40)} << 4.0;
    QTest::newRow("silent throughout keeps the end of the file")
        << Song{NoiseFor(12, -80)} << -1.0;
}

void TestMusicEnd::FindsTheEndAndFadesThere()
{
    QFETCH(Song, song);
    QFETCH(double, musicEnd);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(MakeSong(source, song));

    const MusicEnd found = FindMusicEnd(source, DefaultSilenceFloorDb);
    QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
    QCOMPARE(found.found, musicEnd >= 0);
    if (musicEnd >= 0)
        QVERIFY2(std::abs(found.seconds - musicEnd) <= 0.05,
                 qPrintable(QStringLiteral("found %1 s").arg(found.seconds)));

    const TestMedia::Pcm original = TestMedia::DecodePcm(source);
    QVERIFY(original.Frames() > 0);
    const double sourceSeconds = double(original.Frames()) / original.rate;
    const double copyEnd = musicEnd >= 0 ? found.seconds : sourceSeconds;
    for (const bool lossless : {false, true}) {
        const QString name = lossless ? QStringLiteral("frame-gain") : QStringLiteral("re-encode");
        const FileFadeResult result = Fade(source, dir.filePath(name), lossless);
        QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(name + QLatin1Char(' ') + result.reason));
        QCOMPARE(result.musicEnd >= 0, musicEnd >= 0);
        QVERIFY2(result.tailLeftOut == (musicEnd >= 0 && musicEnd < sourceSeconds - 0.1),
                 qPrintable(QStringLiteral("%1: music end %2 s of %3 s").arg(name).arg(result.musicEnd).arg(sourceSeconds)));
        QCOMPARE(result.warning.contains(QLatin1String("no music above -50 dBFS")), musicEnd < 0);
        QCOMPARE(HeaderProblem(result.output), QString());
        const TestMedia::Pcm copy = TestMedia::DecodePcm(result.output);
        const double seconds = double(copy.Frames()) / std::max(1, copy.rate);
        // One frame: what a player that honours the LAME tag plays.
        QVERIFY2(std::abs(seconds - copyEnd) <= 0.026,
                 qPrintable(QStringLiteral("%1: copy %2 s, music end %3 s").arg(name).arg(seconds).arg(copyEnd)));
        // The fade starts where it should: before it, the copy is as loud as the song.
        const double before = copyEnd - FadeSeconds - 0.6;
        const double sourceLevel = Rms(original, before, 0.4);
        if (musicEnd >= 0 && sourceLevel > 0.01) {
            const double ratio = Rms(copy, before, 0.4) / sourceLevel;
            QVERIFY2(ratio > 0.89 && ratio < 1.12, qPrintable(QStringLiteral("%1: level ratio %2").arg(name).arg(ratio)));
        }
        // ... and reaches silence at the copy's end.
        QVERIFY2(Rms(copy, seconds - 0.1, 0.1) < 0.02 * ToneAmplitude,
                 qPrintable(QStringLiteral("%1: end level %2").arg(name).arg(Rms(copy, seconds - 0.1, 0.1))));
    }
}

// What the copy plays for (ffmpeg honours LAME tags) is what the source
// plays for: a gapless album stays gapless.
void TestMusicEnd::CopiesAreAsLongAsTheSource_data()
{
    QTest::addColumn<RealMedia::Encode>("encode");
    const auto lame = [](int rate, int channels, int kbps) {
        RealMedia::Encode encode;
        encode.seconds = 7.3;
        encode.rate = rate;
        encode.channels = channels;
        encode.kbps = kbps;
        encode.content = RealMedia::Content::PinkNoise;
        return encode;
    };
    QTest::newRow("lame 44.1k stereo") << lame(44100, 2, 128);
    QTest::newRow("lame 48k stereo") << lame(48000, 2, 192);
    QTest::newRow("lame 22.05k mono") << lame(22050, 1, 48);
    RealMedia::Encode vbr = lame(44100, 2, 0);
    vbr.vbrQuality = 3;
    QTest::newRow("lame VBR") << vbr;
    RealMedia::Encode ffmpeg = lame(44100, 2, 160);
    ffmpeg.encoder = RealMedia::Encoder::Ffmpeg;
    QTest::newRow("ffmpeg 44.1k") << ffmpeg;
    RealMedia::Encode bare = lame(44100, 2, 128);
    bare.infoTag = false;
    QTest::newRow("no LAME tag: the decoder's delay") << bare;
}

void TestMusicEnd::CopiesAreAsLongAsTheSource()
{
    QFETCH(RealMedia::Encode, encode);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(RealMedia::MakeEncode(source, encode));
    const TestMedia::Pcm original = TestMedia::DecodePcm(source);
    QVERIFY(original.Frames() > 0);
    const FileFadeResult result = Fade(source, dir.filePath(QStringLiteral("out")), false);
    QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
    const TestMedia::Pcm copy = TestMedia::DecodePcm(result.output);
    // Without a LAME tag the encoder's padding plays as silence, and the music
    // end may leave it out.
    const double expected = result.tailLeftOut ? result.musicEnd : double(original.Frames()) / original.rate;
    const double difference = double(copy.Frames()) / copy.rate - expected;
    QVERIFY2(std::abs(difference) <= 0.026, qPrintable(QStringLiteral("copy longer by %1 s").arg(difference)));
}

// The search once asked for ever more of a song whose start trim is longer
// than one frame: MPEG-2 and 2.5 with a LAME tag, quiet to the end.
void TestMusicEnd::SilentSongsOfEveryMpegVersionEnd_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("kbps");
    QTest::newRow("MPEG-1 44.1 kHz") << 44100 << 128;
    QTest::newRow("MPEG-2 22.05 kHz") << 22050 << 64;
    QTest::newRow("MPEG-2 24 kHz") << 24000 << 64;
    QTest::newRow("MPEG-2.5 11.025 kHz") << 11025 << 32;
    QTest::newRow("MPEG-2.5 8 kHz") << 8000 << 32;
}

void TestMusicEnd::SilentSongsOfEveryMpegVersionEnd()
{
    QFETCH(int, rate);
    QFETCH(int, kbps);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("silent.mp3"));
    QVERIFY(MakeSilentSong(source, rate, 5.0, kbps));
    {
        Canceller canceller;
        const Watchdog watchdog(canceller, 60);
        const MusicEnd found = FindMusicEnd(source, DefaultSilenceFloorDb, &canceller);
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        QVERIFY(!found.found);
    }
    const double sourceSeconds = double(TestMedia::DecodePcm(source).Frames()) / rate;
    for (const bool lossless : {false, true}) {
        for (const bool musicEnd : {true, false}) {
            const QString name = QStringLiteral("%1%2")
                                     .arg(lossless ? QStringLiteral("frame-gain") : QStringLiteral("re-encode"),
                                          musicEnd ? QStringLiteral(" music end") : QString());
            Canceller canceller;
            FileFadeResult result;
            {
                const Watchdog watchdog(canceller, 120);
                result = Fade(source, dir.filePath(name), lossless, musicEnd, &canceller);
            }
            QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(name + QLatin1String(": ") + result.reason));
            QCOMPARE(result.warning.contains(QLatin1String("no music above -50 dBFS")), musicEnd);
            QVERIFY(!result.tailLeftOut);
            const TestMedia::Pcm copy = TestMedia::DecodePcm(result.output);
            const double seconds = double(copy.Frames()) / std::max(1, copy.rate);
            // The plain SoX command keeps the source's encoder delay and
            // padding and adds its own: up to a few frames more.
            const double longer = !lossless && !musicEnd ? 0.3 : 0.03;
            QVERIFY2(seconds > sourceSeconds - 0.03 && seconds < sourceSeconds + longer,
                     qPrintable(QStringLiteral("%1: copy %2 s, source %3 s").arg(name).arg(seconds).arg(sourceSeconds)));
        }
    }
}

// Three hours of hiss under the floor: the search decodes all of it, for
// longer than the stop may take. A stop signal ends the command at once,
// and the working file goes with it.
void TestMusicEnd::AStopEndsTheSearchWithinASecond_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("re-encode") << QStringList();
    QTest::newRow("frame-gain") << QStringList{QStringLiteral("--lossless")};
}

void TestMusicEnd::AStopEndsTheSearchWithinASecond()
{
    QFETCH(QStringList, options);
    static QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("long.mp3"));
    if (!QFileInfo::exists(source)) {
        const QString minute = dir.filePath(QStringLiteral("minute.mp3"));
        const QString wav = minute + QStringLiteral(".wav");
        QVERIFY(TestMedia::RunTool(QStringLiteral("sox"),
                                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                    QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                    QStringLiteral("60"), QStringLiteral("whitenoise"), QStringLiteral("vol"),
                                    QStringLiteral("0.0005")})
                    .ok);
        QVERIFY(TestMedia::RunTool(QStringLiteral("lame"),
                                   {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"), wav, minute})
                    .ok);
        QVERIFY(TestMedia::RunTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-stream_loop"),
                                    QStringLiteral("179"), QStringLiteral("-i"), minute, QStringLiteral("-c"),
                                    QStringLiteral("copy"), source})
                    .ok);
    }
    const QString out = dir.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(out));

    QProcess cli;
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(TestFiles::CliProgram(),
              options + QStringList{QStringLiteral("--music-end"), QStringLiteral("--out"), out, source});
    QVERIFY(cli.waitForStarted());
    // The working file is made just before the plan, and the search is
    // the plan's longest part.
    QElapsedTimer started;
    started.start();
    while (TestFiles::FileNames(out).isEmpty() && started.elapsed() < 60000)
        QThread::msleep(10);
    QVERIFY(!TestFiles::FileNames(out).isEmpty());
    QThread::msleep(500);
    QCOMPARE(cli.state(), QProcess::Running);

    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(cli.processId()), SIGTERM);
    const bool ended = cli.waitForFinished(30000);
    const qint64 ms = stopping.elapsed();
    if (!ended) {
        cli.kill();
        cli.waitForFinished();
    }
    qInfo("ended %lld ms after SIGTERM", ms);
    QVERIFY2(ended, "still running 30 s after SIGTERM");
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 130);
    QCOMPARE(TestFiles::FileNames(out), QStringList());
    // A second on an idle machine; the rest is room for a loaded one.
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("ended %1 ms after SIGTERM").arg(ms)));
}

// Four seconds of a tone, then three of silence, encoded by tool with
// options; joinAfter: a plain lame encode of the same comes first.
void TestMusicEnd::OtherMpegStreamsFindTheEnd_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("joinAfter");
    QTest::addColumn<double>("musicEnd");     // seconds
    QTest::addColumn<QString>("frameGain");   // the fade without re-encoding's refusal
    const QString freeFormat = QStringLiteral("free-format MP3 cannot be faded without re-encoding; fade it with re-encoding");
    QTest::newRow("Layer II in an .mp3 file")
        << "ffmpeg" << QStringList{QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-b:a"),
                                   QStringLiteral("192k"), QStringLiteral("-f"), QStringLiteral("mp2")}
        << false << 4.0 << "Layer II audio cannot be faded without re-encoding; fade it with re-encoding";
    QTest::newRow("free format") << "lame" << QStringList{QStringLiteral("--freeformat"), QStringLiteral("-b"),
                                                          QStringLiteral("400")}
                                 << false << 4.0 << freeFormat;
    QTest::newRow("a free-format part joined after a plain one")
        << "lame" << QStringList{QStringLiteral("--freeformat"), QStringLiteral("-b"), QStringLiteral("400")} << true
        // The first part's delay, padding and Info frame play in the middle.
        << 11.1 << freeFormat;
}

void TestMusicEnd::OtherMpegStreamsFindTheEnd()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, options);
    QFETCH(bool, joinAfter);
    QFETCH(double, musicEnd);
    QFETCH(QString, frameGain);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    QVERIFY(MakeToneThenSilence(wav));
    const QString part = dir.filePath(QStringLiteral("part.mp3"));
    if (tool == QLatin1String("ffmpeg"))
        QVERIFY(TestMedia::RunTool(tool, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav}
                                             + options + QStringList{part})
                    .ok);
    else
        QVERIFY(TestMedia::RunTool(tool, QStringList{QStringLiteral("--quiet")} + options + QStringList{wav, part}).ok);
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    if (joinAfter) {
        const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
        QVERIFY(TestMedia::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, plain}).ok);
        QVERIFY(RealMedia::Join(source, {plain, part}));
    } else {
        QVERIFY(QFile::rename(part, source));
    }

    const MusicEnd found = FindMusicEnd(source, DefaultSilenceFloorDb);
    QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
    QVERIFY(found.found);
    QVERIFY2(std::abs(found.seconds - musicEnd) <= 0.1, qPrintable(QString::number(found.seconds)));

    const FileFadeResult copy = Fade(source, dir.filePath(QStringLiteral("re-encode")), false);
    QVERIFY2(copy.status == FileFadeResult::Status::Done, qPrintable(copy.reason));
    QVERIFY(copy.tailLeftOut);
    const TestMedia::Pcm pcm = TestMedia::DecodePcm(copy.output);
    QVERIFY2(std::abs(double(pcm.Frames()) / std::max(1, pcm.rate) - copy.musicEnd) <= 0.03,
             qPrintable(QStringLiteral("copy %1 s, music end %2 s").arg(double(pcm.Frames()) / std::max(1, pcm.rate)).arg(copy.musicEnd)));

    const FileFadeResult refused = Fade(source, dir.filePath(QStringLiteral("frame-gain")), true);
    QCOMPARE(refused.status, FileFadeResult::Status::Failed);
    QCOMPARE(refused.reason, frameGain);
}

// A song joined from a 22.05 kHz mono part and a 44.1 kHz stereo one: its
// frames hold 576 samples, then 1152, and players count its length each their
// own way. A shortened LAME tag cannot say where such a copy ends, so the
// music end is refused before anything is written; the whole song still fades.
void TestMusicEnd::FramesOfTwoSizesKeepTheirTail()
{
    QTemporaryDir dir;
    const QString low = dir.filePath(QStringLiteral("low.mp3"));
    const QString wav = dir.filePath(QStringLiteral("high.wav"));
    const QString high = dir.filePath(QStringLiteral("high.mp3"));
    QVERIFY(TestMedia::MakeWithLame(low, 4.0, {QStringLiteral("-V"), QStringLiteral("5")}, 22050, 1));
    QVERIFY(MakeToneThenSilence(wav));
    QVERIFY(TestMedia::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-V"),
                                                        QStringLiteral("2"), wav, high})
                .ok);
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(RealMedia::Join(source, {low, high}));

    const FileFadeResult refused = Fade(source, dir.filePath(QStringLiteral("music-end")), true);
    QCOMPARE(refused.status, FileFadeResult::Status::Failed);
    QVERIFY2(refused.reason.contains(QLatin1String("players disagree on the length")), qPrintable(refused.reason));
    QVERIFY(QDir(dir.filePath(QStringLiteral("music-end"))).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const FileFadeResult whole = Fade(source, dir.filePath(QStringLiteral("whole")), true, false);
    QVERIFY2(whole.status == FileFadeResult::Status::Done, qPrintable(whole.reason));
}

QTEST_GUILESS_MAIN(TestMusicEnd)
#include "tst_musicend.moc"
