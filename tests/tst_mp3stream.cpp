#include "mp3/mp3stream.h"
#include "support/shrinkingsource.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An ID3v2.3 tag that is all padding.
QByteArray Id3v2(int body)
{
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.append(char((body >> shift) & 0x7F));
    return tag + QByteArray(body, '\0');
}

// The CRC worked out a bit at a time, the definition the fast paths must match.
quint16 BitwiseLameCrc(const char *data, qint64 size, quint16 crc)
{
    for (qint64 i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

} // namespace

class TestMp3Stream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void FileReadsAsTheSameBytesInMemory_data();
    void FileReadsAsTheSameBytesInMemory();
    void FileCutShortWhileReadIsAnError_data();
    void FileCutShortWhileReadIsAnError();
    void LameCrcShortcutsMatchByteByByte();
    void LameCrcOfLongRunsMatchesBitwise();

private:
    QTemporaryDir m_dir;
    QByteArray m_song;
    QVector<qint64> m_frameOffsets;
};

void TestMp3Stream::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(TestMedia::MakeVbrMp3(path, 180));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_song = file.readAll();
    // Several times the buffer the file is read through, so that the walk
    // crosses its edges with frames, junk and tags.
    QVERIFY2(m_song.size() > 1 << 20, qPrintable(QString::number(m_song.size())));
    const Mp3Stream stream = ReadMp3Stream(reinterpret_cast<const uchar *>(m_song.constData()), m_song.size());
    QVERIFY(stream.ok);
    for (const Mp3Frame &frame : stream.frames)
        m_frameOffsets << frame.offset;
}

// Mp3Source reads a file through a window of its own: whatever the bytes, the walk must find what it finds in the whole file in memory.
void TestMp3Stream::FileReadsAsTheSameBytesInMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const qsizetype frames = m_frameOffsets.size();
    const auto at = [this, frames](double share) { return m_frameOffsets[qsizetype(share * double(frames))]; };

    QTest::newRow("whole song") << m_song;

    QByteArray junk = m_song;
    for (double share : {0.75, 0.5, 0.25})
        junk.insert(at(share) + 100, TestFiles::Junk(3000, quint32(share * 100)));
    QTest::newRow("junk inside frames") << junk;

    QByteArray zeros = m_song;
    zeros.replace(at(0.4) - 50, 20000, QByteArray(20000, '\0'));
    QTest::newRow("zeroed stretch") << zeros;

    QByteArray tagged = m_song;
    tagged.insert(at(0.5), Id3v2(700000));
    tagged.insert(at(0.2), Id3v2(300));
    QTest::newRow("tags between frames, one longer than the buffer") << tagged;

    QTest::newRow("last frame cut short") << m_song.left(at(0.99) + 200);
    QTest::newRow("junk to the end") << m_song.left(at(0.9)) + TestFiles::Junk(600000, 7);

    // Read backwards from the end, across the window's edge.
    QByteArray lyrics = m_song + "LYRICSBEGIN" + QByteArray(5000, 'x') + "LYRICSEND";
    lyrics += QByteArray("APETAGEX") + TestFiles::Junk(24, 3) + "TAG" + QByteArray(125, ' ');
    QTest::newRow("tags closing the file") << lyrics;
}

void TestMp3Stream::FileReadsAsTheSameBytesInMemory()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("case.mp3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const Mp3Stream memory = ReadMp3Stream(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    Mp3Source source(path);
    QVERIFY(source.IsOpen());
    const Mp3Stream read = source.Read();

    QVERIFY(memory.ok);
    QCOMPARE(read.ok, memory.ok);
    QCOMPARE(read.frames.size(), memory.frames.size());
    for (qsizetype f = 0; f < memory.frames.size(); ++f) {
        const Mp3Frame &a = read.frames[f];
        const Mp3Frame &b = memory.frames[f];
        if (a.offset != b.offset || a.word != b.word || a.bytes != b.bytes || a.cutShort != b.cutShort)
            QFAIL(qPrintable(QStringLiteral("frame %1 differs: at %2, in memory at %3").arg(f).arg(a.offset).arg(b.offset)));
    }
    QCOMPARE(read.tags.size(), memory.tags.size());
    for (qsizetype t = 0; t < memory.tags.size(); ++t) {
        QCOMPARE(read.tags[t].offset, memory.tags[t].offset);
        QCOMPARE(read.tags[t].bytes, memory.tags[t].bytes);
    }
    QCOMPARE(read.vbrHeaderFrame, memory.vbrHeaderFrame);
    QCOMPARE(read.audioEnd, memory.audioEnd);
    QCOMPARE(read.junkBytes, memory.junkBytes);
    QCOMPARE(read.reservoirLost, memory.reservoirLost);
    QCOMPARE(read.uncertainFrames, memory.uncertainFrames);
    QCOMPARE(read.lastFrameGuardLost, memory.lastFrameGuardLost);
    QCOMPARE(read.changes.size(), memory.changes.size());
}

// Another program rewrites the song while it is walked. A mapping of it
// killed the program with SIGBUS; the walk must fail and say why.
void TestMp3Stream::FileCutShortWhileReadIsAnError_data()
{
    QTest::addColumn<double>("when");
    QTest::addColumn<double>("keep");
    QTest::newRow("before the closing tags are looked for") << 0.0 << 0.5;
    QTest::newRow("halfway through the walk") << 0.5 << 0.25;
    QTest::newRow("emptied halfway") << 0.5 << 0.0;
}

void TestMp3Stream::FileCutShortWhileReadIsAnError()
{
    QFETCH(double, when);
    QFETCH(double, keep);
    const QString path = m_dir.filePath(QStringLiteral("shrinking.mp3"));
    QVERIFY(TestFiles::WriteAll(path, m_song));
    const auto size = double(m_song.size());
    ShrinkingSource source(path, qint64(when * size), qint64(keep * size));
    QVERIFY(source.IsOpen());
    const Mp3Stream stream = source.Read();
    QVERIFY(source.Shrunk());
    QVERIFY(!stream.ok);
    QVERIFY(stream.frames.isEmpty());
    QVERIFY2(stream.error.contains(QStringLiteral("cut short while it was read")), qPrintable(stream.error));
}

// The fade patches the music CRC from the changed bytes alone, carrying it
// over the unchanged stretches as zeros: both shortcuts must agree with the
// CRC worked out a bit at a time, over runs longer than any song.
void TestMp3Stream::LameCrcShortcutsMatchByteByByte()
{
    const auto slow = [](const QByteArray &bytes, quint16 crc) { return BitwiseLameCrc(bytes.constData(), bytes.size(), crc); };
    QByteArray bytes(1000, '\0');
    quint32 seed = 7;
    for (char &c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    for (const int length : {0, 1, 7, 8, 9, 15, 16, 17, 1000}) {
        const QByteArray part = bytes.left(length);
        QCOMPARE(LameCrc(reinterpret_cast<const uchar *>(part.constData()), part.size(), 0x1234),
                 slow(part, 0x1234));
    }
    const quint16 start = LameCrc(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    for (const qint64 zeros : {qint64(0), qint64(1), qint64(2), qint64(3), qint64(255), qint64(4096),
                               qint64(65537), qint64(90000001)}) {
        const QByteArray run(int(std::min<qint64>(zeros, 1 << 20)), '\0');
        quint16 expected = start;
        for (qint64 done = 0; done < zeros; done += run.size())
            expected = LameCrc(reinterpret_cast<const uchar *>(run.constData()),
                               std::min<qint64>(run.size(), zeros - done), expected);
        QCOMPARE(LameCrcZeros(start, zeros), expected);
    }
}

// Long runs take the folding path where the processor has carry-less
// multiplies, with its block loop, its 16-byte steps and its table tail:
// every length up to a few frames, at odd addresses, with a running value.
void TestMp3Stream::LameCrcOfLongRunsMatchesBitwise()
{
    QByteArray bytes(4096 + 64, '\0');
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (char &c : bytes)
        c = char(next());
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // Every length around the block sizes, then random ones.
    QVector<int> lengths;
    for (int length = 0; length <= 300; ++length)
        lengths.append(length);
    for (int i = 0; i < 400; ++i)
        lengths.append(int(next() % 4097));
    lengths.append(4096);
    for (const int length : lengths) {
        const int offset = int(next() % 64) | 1;
        const auto crc = quint16(next());
        const quint16 expected = BitwiseLameCrc(bytes.constData() + offset, length, crc);
        if (LameCrc(data + offset, length, crc) != expected)
            QFAIL(qPrintable(QStringLiteral("length %1 at offset %2 from %3").arg(length).arg(offset).arg(crc)));
    }
    // Pieces carried on from one to the next, as the walk sums a song frame by frame.
    quint16 running = 0;
    for (int at = 0, piece = 1; at < 4096; at += piece, piece = piece * 3 % 701 + 1)
        running = LameCrc(data + at, std::min(piece, 4096 - at), running);
    QCOMPARE(running, BitwiseLameCrc(bytes.constData(), 4096, 0));
}

QTEST_GUILESS_MAIN(TestMp3Stream)
#include "tst_mp3stream.moc"
