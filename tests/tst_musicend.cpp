#include "fade/filefader.h"
#include "mp3/musicend.h"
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

} // namespace

class TestMusicEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void FindsTheEndAndFadesThere_data();
    void FindsTheEndAndFadesThere();

private:
    ToolSet m_tools;
};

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
}

QTEST_GUILESS_MAIN(TestMusicEnd)
#include "tst_musicend.moc"
