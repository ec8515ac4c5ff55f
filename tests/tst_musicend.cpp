#include "fade/filefader.h"
#include "fakes/scripteddialogs.h"
#include "mp3/musicend.h"
#include "mp3/vbrheader.h"
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <random>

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

private:
    // The copy of source that engine writes into dir with the music end on.
    FileFadeResult Fade(const QString &source, const QString &folder, FadeEngineKind engine);
    ToolSet m_tools;
};

FileFadeResult TestMusicEnd::Fade(const QString &source, const QString &folder, FadeEngineKind engine)
{
    QDir().mkpath(folder);
    FadeSettings settings;
    settings.style = FadeStyle::Triangular;
    settings.fadeLength = FadeLength{FadeSeconds};
    settings.save = SaveOption::ToFolder;
    settings.outputFolder = folder;
    settings.engine = engine;
    settings.musicEnd = true;
    ScriptedDialogs dialogs;
    FadeRunContext context;
    context.tools = m_tools;
    context.reporter = &dialogs;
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
    for (const FadeEngineKind engine : {FadeEngineKind::Reencode, FadeEngineKind::FrameGain}) {
        const QString name = engine == FadeEngineKind::Reencode ? QStringLiteral("re-encode")
                                                                : QStringLiteral("frame-gain");
        const FileFadeResult result = Fade(source, dir.filePath(name), engine);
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
    const FileFadeResult result = Fade(source, dir.filePath(QStringLiteral("out")), FadeEngineKind::Reencode);
    QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
    const TestMedia::Pcm copy = TestMedia::DecodePcm(result.output);
    // Without a LAME tag the encoder's padding plays as silence, and the music
    // end may leave it out.
    const double expected = result.tailLeftOut ? result.musicEnd : double(original.Frames()) / original.rate;
    const double difference = double(copy.Frames()) / copy.rate - expected;
    QVERIFY2(std::abs(difference) <= 0.026, qPrintable(QStringLiteral("copy longer by %1 s").arg(difference)));
}

QTEST_GUILESS_MAIN(TestMusicEnd)
#include "tst_musicend.moc"
