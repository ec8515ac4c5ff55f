/*
 * Tests the lossless MP3 fade, which fades by lowering each granule's global_gain field instead of
 * re-encoding. Each test builds real files with ffmpeg or lame, calls PlanFrameGainFade and then
 * WriteFrameGainFade, and checks the copy three ways: byte by byte, through the decoded PCM, and
 * through strict decoding. Every write needs a plan made from the same source, because the writer
 * patches the offsets the plan recorded. The helpers in the anonymous namespace read header,
 * side-information and LAME-tag fields straight from the bytes, so that the tests do not rely on
 * the code under test.
 */
#include "core/fadecurve.h"
#include "core/pathhelpers.h"
#include "fade/fadeengine.h"
#include "fade/framegain/framegain.h"
#include "mp3/mp3stream.h"
#include "mp3/truelength.h"
#include "mp3/vbrheader.h"
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace TestMedia;

namespace {

using Maker = std::function<bool(const QString &path, double seconds)>;

using TestFiles::ReadAll;
using TestFiles::WriteAll;

// Sums the squared samples over frames [from, to) across all channels. The bounds are clamped to
// the PCM, so stereo with from = -5 and to = 10 sums sample indices 0 to 19.
double Energy(const Pcm &pcm, qint64 from, qint64 to)
{
    // The frame bounds become sample indices because the samples are interleaved.
    from = std::max<qint64>(0, from) * pcm.channels;
    to = std::min<qint64>(pcm.Frames(), to) * pcm.channels;
    double sum = 0;
    for (qint64 i = from; i < to; ++i)
        sum += double(pcm.samples[i]) * pcm.samples[i];
    return sum;
}

// Turns an energy ratio into decibels, so 0.01 gives -20 dB.
double Db(double energyRatio)
{
    // The floor of 1e-30 keeps log10 finite when a window is silent, which gives -300 dB at most.
    return 10.0 * std::log10(std::max(energyRatio, 1e-30));
}

// The LAME tag's CRC: polynomial 0x8005 reflected, from 0, one bit at a time.
quint16 Crc16Arc(const QByteArray &bytes, qint64 from, qint64 to)
{
    // Each byte is XORed into the low byte of the register, then eight right shifts feed out the
    // low bit, folding in 0xA001 whenever that bit was set.
    quint16 crc = 0;
    for (qint64 i = from; i < to; ++i) {
        crc ^= uchar(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The four little-endian bytes of value, as APE tag fields store them.
QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Reads a big-endian 16-bit field, which is how the LAME tag stores its CRCs.
quint16 Be16(const QByteArray &bytes, qint64 at)
{
    return quint16((uchar(bytes[at]) << 8) | uchar(bytes[at + 1]));
}

// What the format says about one audio frame's side information.
struct SideInfo
{
    // 2 for MPEG-1 and 1 for MPEG-2 and 2.5; each granule is 576 samples.
    int granules = 0;
    int channels = 0;
    int start = 0;          // byte offset of the side information in the frame
    bool crc = false;
    // Finds the bit offset of one granule/channel global_gain, counted from the start of the side
    // information. MPEG-1 stereo, granule 1, channel 0: 20 + (1*2 + 0)*59 + 21 = 159.
    int GainBit(int granule, int channel, bool mpeg1) const
    {
        // The bits before the first granule's block: main_data_begin, the private bits and, in
        // MPEG-1, the scfsi bits.
        const int lead = mpeg1 ? (channels == 1 ? 18 : 20) : (channels == 1 ? 9 : 10);
        // Each granule/channel block is 59 bits in MPEG-1 and 63 in MPEG-2, and global_gain
        // follows part2_3_length (12 bits) and big_values (9 bits).
        return lead + (granule * channels + channel) * (mpeg1 ? 59 : 63) + 21;
    }
};

// Reads count bits, most significant first, starting at an absolute bit offset. The field may
// straddle a byte boundary.
int Bits(const QByteArray &bytes, qint64 bit, int count)
{
    // Bit 0 of a byte is its top bit, hence the shift by 7 - (bit & 7).
    int value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = (value << 1) | ((uchar(bytes[bit >> 3]) >> (7 - (bit & 7))) & 1);
    return value;
}

// The LAME-style tag in the VBR header frame before the first packet, if any.
struct LameInfo
{
    qint64 tag = -1;        // offset of "LAME"/"Lavc"/"Lavf"
    qint64 frame = -1;      // offset of the frame holding it
    // The encoder delay in samples, the 12 bits that start at byte 21 of the tag.
    int startPad = 0;
};

// Finds the Xing or Info header before the first packet, then the frame that holds it, then the
// encoder tag. Any step that fails leaves its fields at -1 or 0.
LameInfo FindLameTag(const QByteArray &bytes, qint64 firstPacket)
{
    LameInfo info;
    // The VBR header frame, if any, lies right before the first packet.
    const qint64 xing = std::max(bytes.lastIndexOf("Xing", firstPacket), bytes.lastIndexOf("Info", firstPacket));
    // A header more than 1500 bytes before the music does not count as the VBR header frame.
    if (xing < 0 || xing < firstPacket - 1500)
        return info;
    // The header follows the 4-byte frame header and the side information (32, 17 or 9 bytes),
    // plus 2 more when a CRC is present. So these leads are the places a frame sync can sit.
    for (int lead : {36, 38, 21, 23, 13, 15}) {
        const qint64 at = xing - lead;
        // This needs 0xFF followed by the top three bits set, which is an MPEG audio sync word.
        if (at >= 0 && uchar(bytes[at]) == 0xFF && (uchar(bytes[at + 1]) & 0xE0) == 0xE0) {
            info.frame = at;
            break;
        }
    }
    // Whichever encoder name comes first after the header is taken, as long as it lies before the
    // music.
    for (const char *name : {"LAME", "Lavc", "Lavf"}) {
        const qint64 at = bytes.indexOf(name, xing);
        if (at >= 0 && at < firstPacket && (info.tag < 0 || at < info.tag))
            info.tag = at;
    }
    if (info.tag >= 0)
        info.startPad = (uchar(bytes[info.tag + 21]) << 4) | (uchar(bytes[info.tag + 22]) >> 4);
    return info;
}

} // namespace

// Every slot makes its own files in a QTemporaryDir, so the tests share no files.
class TestFrameGain : public QObject
{
    Q_OBJECT

private slots:
    void FadesEveryKindOfLayer3_data();
    void FadesEveryKindOfLayer3();
    void TagsAndJunkAroundTheFramesStay();
    void RefusesWhatItCannotFade_data();
    void RefusesWhatItCannotFade();
    void WriteGuards();
    void UnopenableSourceIsWordedOnce_data();
    void UnopenableSourceIsWordedOnce();
    void CutShortLastFrameIsNamed();
    void PlannedCopyIsWhatAWalkOfItFinds_data();
    void PlannedCopyIsWhatAWalkOfItFinds();
    void SeveralFilesAtOnce();
    void MusicEndCopiesPassTheirCheck_data();
    void MusicEndCopiesPassTheirCheck();
    void SpoiledCopiesAreCaught_data();
    void SpoiledCopiesAreCaught();
    void DescribesThePlan();
};

// Each row gives a file maker, the song length, the fade length, the curve and how far below the
// source the last 30 ms must fall.
void TestFrameGain::FadesEveryKindOfLayer3_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<double>("songSeconds");
    QTest::addColumn<double>("fadeSeconds");
    QTest::addColumn<FadeStyle>("style");
    QTest::addColumn<double>("endDrop");   // dB the last 30 ms must lie below the source

    // Wraps ffmpeg with libmp3lame forced, so the rows list only the rate, mode and VBR options.
    const auto ffmpeg = [](QStringList options, int rate, int channels, Signal signal) {
        return Maker([=](const QString &path, double seconds) {
            return MakeWithFfmpeg(path, seconds, QStringList{QStringLiteral("-c:a"),
                                                             QStringLiteral("libmp3lame")} + options,
                                  rate, channels, signal);
        });
    };
    // Wraps the lame command line, for the CRC-protected and dual-channel files that the ffmpeg
    // rows do not make.
    const auto lame = [](QStringList options, int rate, int channels, Signal signal) {
        return Maker([=](const QString &path, double seconds) {
            return MakeWithLame(path, seconds, options, rate, channels, signal);
        });
    };
    // The rows cover MPEG-1, 2 and 2.5, CBR and VBR, mono, stereo, joint and dual channel, CRC on
    // and off, and every fade style.
    QTest::newRow("cbr stereo, quarter-sine")
        << ffmpeg({"-b:a", "128k", "-joint_stereo", "0"}, 44100, 2, Signal::Tone) << 12.0 << 10.0
        << FadeStyle::QuarterSine << 40.0;
    QTest::newRow("cbr joint stereo 48 kHz, triangular")
        << ffmpeg({"-b:a", "192k"}, 48000, 2, Signal::Noise) << 12.0 << 10.0 << FadeStyle::Triangular << 40.0;
    QTest::newRow("vbr with a Xing frame, half-sine")
        << ffmpeg({"-q:a", "4"}, 44100, 2, Signal::Noise) << 12.0 << 10.0 << FadeStyle::HalfSine << 40.0;
    // No LAME tag: decoders trim nothing, so the timeline starts at the first frame.
    QTest::newRow("vbr without a Xing frame, inverted-parabola")
        << ffmpeg({"-q:a", "4", "-write_xing", "0"}, 44100, 2, Signal::Noise) << 12.0 << 10.0
        << FadeStyle::InvertedParabola << 40.0;
    QTest::newRow("MPEG-2 22.05 kHz mono, logarithmic")
        << ffmpeg({"-b:a", "48k"}, 22050, 1, Signal::Tone) << 12.0 << 10.0 << FadeStyle::Logarithmic << 40.0;
    // One granule lasts 72 ms here, longer than the window at the end.
    QTest::newRow("MPEG-2.5 8 kHz, quarter-sine")
        << ffmpeg({"-b:a", "16k"}, 8000, 1, Signal::Tone) << 12.0 << 10.0 << FadeStyle::QuarterSine << 30.0;
    QTest::newRow("CRC-protected, triangular")
        << lame({"-p", "-b", "128"}, 44100, 2, Signal::Tone) << 12.0 << 10.0 << FadeStyle::Triangular << 40.0;
    QTest::newRow("CRC-protected MPEG-2 joint stereo, half-sine")
        << lame({"-p", "-b", "64", "-m", "j"}, 22050, 2, Signal::Noise) << 12.0 << 10.0 << FadeStyle::HalfSine
        << 40.0;
    QTest::newRow("dual channel vbr, logarithmic")
        << lame({"-m", "d", "-V", "4"}, 44100, 2, Signal::Noise) << 12.0 << 10.0 << FadeStyle::Logarithmic << 40.0;
    // The fade is 30 s on a 4 s song, so fadeStart must clamp to 0.
    QTest::newRow("fade longer than the song, triangular")
        << ffmpeg({"-b:a", "128k"}, 44100, 2, Signal::Tone) << 4.0 << 30.0 << FadeStyle::Triangular << 40.0;
}

// Checks one encoded variant end to end: the plan's timing, that only the allowed bytes change,
// that nothing before the fade changes, that the level follows the curve, that the end is quiet,
// and that strict decoding finds no errors.
void TestFrameGain::FadesEveryKindOfLayer3()
{
    QFETCH(Maker, make);
    QFETCH(double, songSeconds);
    QFETCH(double, fadeSeconds);
    QFETCH(FadeStyle, style);
    QFETCH(double, endDrop);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString faded = dir.filePath(QStringLiteral("faded.mp3"));
    // make must succeed, or the row's encoder is missing.
    QVERIFY(make(source, songSeconds));

    // The plan must neither refuse nor be empty; it needs at least one granule to lower.
    const FrameGainPlan plan = PlanFrameGainFade(source, style, fadeSeconds);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QVERIFY(plan.granules > 0);
    QCOMPARE(WriteFrameGainFade(source, faded, plan, nullptr), QString());

    const QByteArray before = ReadAll(source);
    const QByteArray after = ReadAll(faded);
    // Gains are patched in place, so the size stays the same.
    QCOMPARE(after.size(), before.size());

    // The fade ends where the decoded audio ends, and starts fadeSeconds before.
    const Pcm original = DecodePcm(source);
    const Pcm result = DecodePcm(faded);
    QVERIFY(original.Frames() > 0);
    // Lowering gains must not change how many samples decode.
    QCOMPARE(result.Frames(), original.Frames());
    const double rate = original.rate;
    // The fade must end within half a sample of the decoded length.
    QVERIFY2(std::abs(plan.fadeEnd - original.Frames() / rate) < 0.5 / rate,
             qPrintable(QStringLiteral("fade ends at %1 s, audio at %2 s")
                            .arg(plan.fadeEnd).arg(original.Frames() / rate)));
    // The fade start is fadeSeconds before the end, but never below 0.
    QCOMPARE(plan.fadeStart, std::max(0.0, plan.fadeEnd - fadeSeconds));

    // (d) Only global_gain fields and CRCs differ; a gain never rises.
    const QVector<Packet> packets = Packets(source);
    QVERIFY(!packets.isEmpty());
    // Marks every byte that the fade is allowed to change; any other difference fails the test.
    QByteArray allowed(before.size(), '\0');
    qint64 firstChangedGranule = -1;
    int samplesPerFrame = 0;
    for (int k = 0; k < packets.size(); ++k) {
        const qint64 at = packets[k].pos;
        const uchar b1 = uchar(before[at + 1]);
        const uchar b3 = uchar(before[at + 3]);
        // Header version bits 11 mean MPEG-1; anything else here is MPEG-2 or 2.5.
        const bool mpeg1 = (b1 & 0x18) == 0x18;
        SideInfo side;
        // A protection bit of 0 means a 16-bit CRC follows the header and pushes the side
        // information 2 bytes further.
        side.crc = (b1 & 1) == 0;
        // Channel mode 3 is mono; every other mode carries two channels.
        side.channels = (b3 >> 6) == 3 ? 1 : 2;
        side.granules = mpeg1 ? 2 : 1;
        side.start = 4 + (side.crc ? 2 : 0);
        samplesPerFrame = side.granules * 576;
        // The frame CRC sits in bytes 4 and 5 and must follow the gain change.
        if (side.crc)
            allowed[at + 4] = allowed[at + 5] = 1;
        for (int g = 0; g < side.granules; ++g) {
            for (int ch = 0; ch < side.channels; ++ch) {
                // Bit offsets are counted from the start of the file. With no CRC and the MPEG-1
                // stereo example above, this is (at + 4)*8 + 159.
                const qint64 bit = (at + side.start) * 8 + side.GainBit(g, ch, mpeg1);
                // An 8-bit field touches one byte when it is aligned and two when it is not; this
                // loop marks them all.
                for (qint64 b = bit >> 3; b <= (bit + 7) >> 3; ++b)
                    allowed[b] = 1;
                const int gainBefore = Bits(before, bit, 8);
                const int gainAfter = Bits(after, bit, 8);
                // A gain may only go down; raising one would make the audio louder.
                QVERIFY(gainAfter <= gainBefore);
                // The first changed granule is numbered across the whole stream, k frames times
                // granules per frame plus g.
                if (gainAfter != gainBefore && firstChangedGranule < 0)
                    firstChangedGranule = qint64(k) * side.granules + g;
            }
        }
    }
    // The tag is searched for before packet 0, the first music frame.
    const LameInfo lame = FindLameTag(before, packets.front().pos);
    // Bytes 32 to 35 of the tag hold the music CRC and the tag CRC, which change with the frames.
    if (lame.tag >= 0)
        allowed[lame.tag + 32] = allowed[lame.tag + 33] = allowed[lame.tag + 34] = allowed[lame.tag + 35] = 1;
    // Compares every byte of the copy with the source, index by index; the sizes were checked
    // equal above.
    for (qint64 i = 0; i < before.size(); ++i) {
        if (before[i] != after[i] && !allowed[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 changed outside the gain fields").arg(i)));
    }
    // At least one gain must drop, or nothing was faded.
    QVERIFY(firstChangedGranule >= 0);

    // The LAME tag's CRCs hold for the source and stay right in the copy.
    if (lame.tag >= 0) {
        // A tag with no frame found could not be checked for its tag CRC.
        QVERIFY(lame.frame >= 0);
        const qint64 musicStart = packets.front().pos;
        const qint64 musicEnd = packets.back().pos + packets.back().size;
        // The music CRC covers every byte from the first packet to the end of the last one, in the
        // source and again in the copy.
        QCOMPARE(Be16(before, lame.tag + 32), Crc16Arc(before, musicStart, musicEnd));
        QCOMPARE(Be16(after, lame.tag + 32), Crc16Arc(after, musicStart, musicEnd));
        // ffmpeg sums a fixed 190 bytes even where its VBR header frame is
        // shorter (low rates), so that tag CRC cannot hold before or after.
        if (Be16(before, lame.tag + 34) == Crc16Arc(before, lame.frame, lame.tag + 34))
            QCOMPARE(Be16(after, lame.tag + 34), Crc16Arc(after, lame.frame, lame.tag + 34));
        else
            QVERIFY(lame.tag + 36 - lame.frame < 192);
    }

    // (a) Nothing decodes differently before the first changed granule; its
    // window reaches back no further than the granule's own start.
    const qint64 trim = lame.tag >= 0 ? lame.startPad + 529 : 0;
    // Decoders drop startPad + 529 samples at the start when a LAME tag is present. So granule n's
    // samples begin n*576 - trim into the decoded PCM, and everything before that must match.
    const qint64 untouched = firstChangedGranule * 576 - trim;
    // The centre of the first changed granule, on the decoded timeline. It must lie inside the
    // fade, or gains were lowered too early.
    const double firstCentre = (firstChangedGranule * 576 + 288 + 529 - trim) / rate;
    QVERIFY2(firstCentre > plan.fadeStart, qPrintable(QString::number(firstCentre)));
    // Compares interleaved samples one by one up to the first changed granule.
    for (qint64 i = 0; i < untouched * original.channels; ++i) {
        if (original.samples[i] != result.samples[i])
            QFAIL(qPrintable(QStringLiteral("sample %1 differs before the fade").arg(i / original.channels)));
    }

    // (b) The level in 100 ms windows follows the shape down to -40 dB.
    const qint64 windowFrames = qint64(rate / 10);
    int windows = 0;
    // Steps through the fade in 100 ms windows, as long as a window still fits before fadeEnd.
    for (double start = plan.fadeStart; start + 0.1 <= plan.fadeEnd; start += 0.1) {
        double expected = 0;
        for (int ms = 0; ms < 100; ++ms) {
            // The expected energy ratio is the mean of the squared curve gain at each 1 ms
            // midpoint in the window.
            const double gain = FadeOutGain(
                style, (start + (ms + 0.5) / 1000.0 - plan.fadeStart) / (plan.fadeEnd - plan.fadeStart));
            expected += gain * gain / 100.0;
        }
        // Below -40 dB, the coarse gain steps and the quantisation noise dominate, so the check
        // stops there.
        if (Db(expected) < -40)
            break;
        // The window is rounded to the nearest sample frame at the source rate.
        const qint64 from = qint64(std::llround(start * rate));
        const double measured = Db(Energy(result, from, from + windowFrames)
                                   / Energy(original, from, from + windowFrames));
        // A tolerance of 1.6 dB allows for granule-sized gain steps against a smooth curve.
        QVERIFY2(std::abs(measured - Db(expected)) <= 1.6,
                 qPrintable(QStringLiteral("at %1 s: %2 dB, shape %3 dB")
                                .arg(start).arg(measured).arg(Db(expected))));
        ++windows;
    }
    // Even a short fade must give five windows, or the shape was not checked.
    QVERIFY(windows >= 5);

    // The 30 ms that end 5 ms before the end are close to silence.
    const qint64 tailEnd = original.Frames() - qint64(rate * 0.005);
    const qint64 tailStart = tailEnd - qint64(rate * 0.030);
    const double endLevel = Db(Energy(result, tailStart, tailEnd) / Energy(original, tailStart, tailEnd));
    // The required drop is endDrop, 30 dB for the 8 kHz row and 40 dB elsewhere.
    QVERIFY2(endLevel <= -endDrop, qPrintable(QStringLiteral("%1 dB at the end").arg(endLevel)));

    // (c) Strict decoding finds nothing wrong, CRCs included.
    QString errors;
    // CRC and bitstream checks make the decoder report bad frame CRCs and malformed frames in
    // errors.
    QVERIFY(DecodePcm(faded, {"-err_detect", "crccheck+bitstream"}, &errors).Frames() > 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

// Builds a damaged copy of a clean file and checks that both plans agree and that the writer
// copies the non-audio bytes through unchanged.
void TestFrameGain::TagsAndJunkAroundTheFramesStay()
{
    QTemporaryDir dir;
    const QString clean = dir.filePath(QStringLiteral("clean.mp3"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.mp3"));
    QVERIFY(MakeMp3WithCover(clean, 6.0, 128, QStringLiteral("Front")));

    // Zeros and a stray sync word between two frames, then an APE tag and an ID3v1 tag.
    const QByteArray bytes = ReadAll(clean);
    const QVector<Packet> packets = Packets(clean);
    QVERIFY(packets.size() > 100);
    // The junk is inserted at the start of the packet one third of the way in, so it sits between
    // two frames.
    const qint64 gap = packets[packets.size() / 3].pos;
    // The false sync word tests that the scan does not take it for a frame and patch it.
    const QByteArray junk = QByteArray(3000, '\0') + QByteArray("\xff\xfb\x90\x64junk", 8)
        + QByteArray(500, '\0');
    // An APEv2 tag without a header: one item, then its 32-byte footer.
    const QByteArray item = Le32(5) + Le32(0) + QByteArray("Title", 6) + "Hello";
    // Footer fields: version 2000, tag size counting the footer (32 + 19 = 51), one item, flags 0
    // and 8 reserved bytes.
    const QByteArray apeFooter = QByteArray("APETAGEX") + Le32(2000) + Le32(32 + item.size())
        + Le32(1) + Le32(0) + QByteArray(8, '\0');
    // An ID3v1 tag is exactly 128 bytes and starts with "TAG".
    const QByteArray id3v1 = QByteArray("TAG") + QByteArray(125, ' ');
    // The final layout is the head, the junk, the rest of the frames, the APE item, its footer,
    // then ID3v1.
    QVERIFY(WriteAll(damaged, bytes.left(gap) + junk + bytes.mid(gap) + item + apeFooter + id3v1));

    // The damaged file must be planned the same as the clean one, fade end and granule count
    // included.
    const FrameGainPlan cleanPlan = PlanFrameGainFade(clean, FadeStyle::HalfSine, 3.0);
    const FrameGainPlan damagedPlan = PlanFrameGainFade(damaged, FadeStyle::HalfSine, 3.0);
    QVERIFY2(damagedPlan.refusal.isEmpty(), qPrintable(damagedPlan.refusal));
    QCOMPARE(damagedPlan.fadeEnd, cleanPlan.fadeEnd);
    QCOMPARE(damagedPlan.granules, cleanPlan.granules);

    const QString cleanOut = dir.filePath(QStringLiteral("clean-out.mp3"));
    const QString damagedOut = dir.filePath(QStringLiteral("damaged-out.mp3"));
    QCOMPARE(WriteFrameGainFade(clean, cleanOut, cleanPlan, nullptr), QString());
    QCOMPARE(WriteFrameGainFade(damaged, damagedOut, damagedPlan, nullptr), QString());
    const QByteArray faded = ReadAll(cleanOut);
    // The clean fade must differ from its source, or the comparison below would prove nothing.
    QVERIFY(faded != bytes);
    // The cover, the junk and the tags come through untouched, the frames as
    // in the clean file's fade.
    QCOMPARE(ReadAll(damagedOut), faded.left(gap) + junk + faded.mid(gap) + item + apeFooter + id3v1);
}

// Each row is a source the plan must refuse, paired with the exact wording expected.
void TestFrameGain::RefusesWhatItCannotFade_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("reason");

    // Layer II frames carry no global_gain field, so only re-encoding could fade them.
    QTest::newRow("Layer II") << Maker([](const QString &path, double seconds) {
        return MakeWithFfmpeg(path, seconds, {"-c:a", "mp2", "-f", "mp2"});
    }) << "Layer II audio cannot be faded without re-encoding; fade it with re-encoding";
    // The name says MP3 but the bytes are WAV, so no MPEG frame is found.
    QTest::newRow("WAV named .mp3") << Maker([](const QString &path, double seconds) {
        return MakeWithFfmpeg(path, seconds, {"-c:a", "pcm_s16le", "-f", "wav"}, 44100, 2,
                              Signal::Noise);
    }) << "no MPEG audio found, so it cannot be faded without re-encoding; fade it with re-encoding";
    QTest::newRow("text") << Maker([](const QString &path, double) {
        return MakeNonAudioFile(path);
    }) << "no MPEG audio found, so it cannot be faded without re-encoding; fade it with re-encoding";
    // Free-format frames carry no bitrate index, so their length is not given by the header.
    QTest::newRow("free format") << Maker([](const QString &path, double seconds) {
        return MakeWithLame(path, seconds, {"--freeformat", "-b", "400"});
    }) << "free-format MP3 cannot be faded without re-encoding; fade it with re-encoding";
    // Found by fuzzing: only the first frame was asked, so the free-format
    // part's frames were faded, and one too small for its side information
    // was cut out of the middle of the copy.
    QTest::newRow("free format after a join") << Maker([](const QString &path, double seconds) {
        // Both halves are encoded separately and then joined, so the free-format frames start only
        // after valid 128 kbps ones.
        const QString head = path + QStringLiteral(".head.mp3");
        const QString tail = path + QStringLiteral(".tail.mp3");
        return MakeWithLame(head, seconds / 2, {"-b", "128"})
            && MakeWithLame(tail, seconds / 2, {"--freeformat", "-b", "400"})
            && RealMedia::Join(path, {head, tail});
    }) << "free-format MP3 cannot be faded without re-encoding; fade it with re-encoding";
}

// The same refusal text must come from the plan, from its description and from the writer, and the
// writer must create no file.
void TestFrameGain::RefusesWhatItCannotFade()
{
    QFETCH(Maker, make);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString working = dir.filePath(QStringLiteral("working.mp3"));
    // Each source is 3 s long, with a 2 s fade.
    QVERIFY(make(source, 3.0));

    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::QuarterSine, 2.0);
    QCOMPARE(plan.refusal, reason);
    QCOMPARE(DescribeFrameGainPlan(plan), reason);
    QCOMPARE(WriteFrameGainFade(source, working, plan, nullptr), reason);
    QVERIFY(!QFile::exists(working));
}

// Checks that the writer stops without output when it is cancelled, when it is given the source as
// its target, or when the source has changed since the plan.
void TestFrameGain::WriteGuards()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString working = dir.filePath(QStringLiteral("working.mp3"));
    QVERIFY(MakeCbrMp3(source, 3.0));
    const QByteArray bytes = ReadAll(source);

    // A path that does not exist is refused at planning time.
    QCOMPARE(PlanFrameGainFade(dir.filePath(QStringLiteral("missing.mp3")), FadeStyle::QuarterSine, 2.0).refusal,
             QStringLiteral("file not found"));

    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::QuarterSine, 2.0);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));

    // Asked to stop: nothing half-written stays behind.
    Canceller stop;
    // Cancelling before the call makes the writer return "stopped" without leaving output.
    stop.Cancel();
    QCOMPARE(WriteFrameGainFade(source, working, plan, &stop), QStringLiteral("stopped"));
    QVERIFY(!QFile::exists(working));

    // The source is never the file written to.
    QCOMPARE(WriteFrameGainFade(source, source, plan, nullptr),
             QStringLiteral("the working file is the source itself"));
    // The refused in-place write must leave the source unchanged, byte for byte.
    QCOMPARE(ReadAll(source), bytes);

    // A source that changed since the scan is not patched by stale offsets.
    QVERIFY(WriteAll(source, bytes.left(bytes.size() / 2)));
    // The source is cut to half its size after planning, so the planned offsets no longer fit.
    QCOMPARE(WriteFrameGainFade(source, working, plan, nullptr),
             QStringLiteral("the file changed while it was faded"));
    QVERIFY(!QFile::exists(working));
}

// An interrupted copy that ends a few bytes into its last frame: no gain
// field to lower, so the frame stays out of the copy, and the user hears why
// the copy is a frame shorter.
void TestFrameGain::UnopenableSourceIsWordedOnce_data()
{
    // Each kind of unopenable path, with the wording that every layer must give for it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << "file not found";
    QTest::newRow("folder") << "folder" << "not a file";
    QTest::newRow("named pipe") << "pipe" << "not a file";
}

// The check before a fade, the MP3 reader and the frame-gain engine meet the
// same unopenable source and say the same thing; none waits on a pipe.
void TestFrameGain::UnopenableSourceIsWordedOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    // A missing path is left uncreated; a folder or a FIFO is made at the path.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(source));
    else if (kind == QLatin1String("pipe"))
        QVERIFY(::mkfifo(QFile::encodeName(source).constData(), 0644) == 0);

    // Four entry points get the same path: the QFile reason, SourceProblem, the Mp3Source reader
    // and the planner.
    QCOMPARE(CannotOpenReason(QFile(source)), reason);
    QCOMPARE(SourceProblem(source), reason);
    const Mp3Source reader(source);
    QVERIFY(!reader.IsOpen());
    QCOMPARE(reader.Error(), reason);
    QCOMPARE(PlanFrameGainFade(source, FadeStyle::QuarterSine, 2.0).refusal, reason);
}

// The last frame is cut 10 bytes in, before its side information. The plan must name it in a
// warning, and the copy must end where that frame began.
void TestFrameGain::CutShortLastFrameIsNamed()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString working = dir.filePath(QStringLiteral("working.mp3"));
    QVERIFY(MakeCbrMp3(source, 3.0));
    const QVector<Packet> packets = Packets(source);
    QVERIFY(!packets.isEmpty());
    // 10 bytes keep the frame header but end the frame before its global_gain fields.
    const qint64 cut = packets.last().pos + 10;
    QVERIFY(WriteAll(source, ReadAll(source).left(cut)));

    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::QuarterSine, 2.0);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    // The warning gives the frame number, its start time to two decimals and the 26 ms left out.
    QVERIFY2(QRegularExpression(QStringLiteral("^frame \\d+ \\(at \\d+\\.\\d\\d s\\) is cut short before its gain and left out of the copy \\(26 ms\\)$"))
                 .match(plan.warning).hasMatch(),
             qPrintable(plan.warning));
    QCOMPARE(WriteFrameGainFade(source, working, plan, nullptr), QString());
    // The copy ends at the start of the cut frame, which is cut - 10.
    QCOMPARE(QFileInfo(working).size(), cut - 10);
}

// The fade record takes the copy's samples and size from the plan, so they
// must be what walking the copy finds: every way frames leave the copy, and
// SoX's decoder losing the last frame when fewer than 8 bytes follow it.
void TestFrameGain::PlannedCopyIsWhatAWalkOfItFinds_data()
{
    using Edit = std::function<bool(const QString &)>;
    // make builds the source; musicEnd asks the planner to end the fade where the music ends;
    // tailLeftOut is what the plan must then report.
    QTest::addColumn<Edit>("make");
    QTest::addColumn<bool>("musicEnd");
    QTest::addColumn<bool>("tailLeftOut");

    // Encodes 5 s of pink noise, VBR quality 4 or CBR (-1), with or without an Info tag.
    const auto encode = [](bool vbr, bool tag) {
        return Edit([=](const QString &path) {
            RealMedia::Encode encode;
            encode.seconds = 5;
            encode.vbrQuality = vbr ? 4 : -1;
            encode.infoTag = tag;
            encode.content = RealMedia::Content::PinkNoise;
            return RealMedia::MakeEncode(path, encode);
        });
    };
    // Music, then as long again of digital silence.
    const auto music = [](bool id3v1) {
        // A 4 s tone, then 4 s of padding with silence, at 128 kbps, with ID3v1 optionally
        // appended.
        return Edit([=](const QString &path) {
            return RunTool(QStringLiteral("ffmpeg"),
                           {"-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=4,apad=pad_dur=4", "-ac", "2", "-c:a",
                            "libmp3lame", "-b:a", "128k", path})
                       .ok
                && (!id3v1 || RealMedia::AppendId3v1(path));
        });
    };
    // The CBR and VBR rows fade the whole file and leave no tail out.
    QTest::newRow("cbr, the file ends with the last frame") << encode(false, true) << false << false;
    QTest::newRow("vbr without an Info frame, ID3v1 behind")
        << Edit([=](const QString &path) { return encode(true, false)(path) && RealMedia::AppendId3v1(path); })
        << false << false;
    // Re-encodes and then cuts 10 bytes into the last frame, so the writer drops it.
    QTest::newRow("last frame cut short before its gain")
        << Edit([=](const QString &path) {
               if (!encode(false, true)(path))
                   return false;
               const QVector<Packet> packets = Packets(path);
               return !packets.isEmpty()
                   && TestFiles::WriteAll(path, TestFiles::ReadAll(path).left(packets.last().pos + 10));
           })
        << false << false;
    // With the music end enabled, the silent tail must be left out, with and without ID3v1 after
    // it.
    QTest::newRow("music end, the tail left out") << music(false) << true << true;
    QTest::newRow("music end, the tail left out before ID3v1") << music(true) << true << true;
}

// Compares the planned sample count and byte count with what ScanMp3Frames and the file size give
// for the written copy.
void TestFrameGain::PlannedCopyIsWhatAWalkOfItFinds()
{
    using Edit = std::function<bool(const QString &)>;
    QFETCH(Edit, make);
    QFETCH(bool, musicEnd);
    QFETCH(bool, tailLeftOut);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString copy = dir.filePath(QStringLiteral("copy.mp3"));
    QVERIFY(make(source));

    // The fourth argument turns on the music end.
    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::Triangular, 2.0, musicEnd);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QCOMPARE(plan.tailLeftOut, tailLeftOut);
    QCOMPARE(WriteFrameGainFade(source, copy, plan, nullptr), QString());
    const Mp3Frames walked = ScanMp3Frames(copy);
    QVERIFY(walked.ok);
    QVERIFY(plan.copySamples > 0);
    // The planned sample count must equal what a walk of the copy finds once decoded.
    QCOMPARE(plan.copySamples, walked.decodedSamples);
    QCOMPARE(plan.copyBytes, QFileInfo(copy).size());
}

// Worker threads fade several files at once; no state may be shared between them.
void TestFrameGain::SeveralFilesAtOnce()
{
    // Fades a CBR and a VBR file alone first, then on four threads five times over. Each threaded
    // result must match its lone fade byte for byte.
    QTemporaryDir dir;
    const QString cbr = dir.filePath(QStringLiteral("cbr.mp3"));
    const QString vbr = dir.filePath(QStringLiteral("vbr.mp3"));
    QVERIFY(MakeCbrMp3(cbr, 4.0));
    QVERIFY(MakeVbrMp3(vbr, 4.0));
    // Index i % 2 picks the lone result that matches sources[i].
    const QString sources[] = {cbr, vbr, cbr, vbr};
    QByteArray expected[2];
    for (int i = 0; i < 2; ++i) {
        const QString out = dir.filePath(QStringLiteral("alone%1.mp3").arg(i));
        QCOMPARE(WriteFrameGainFade(sources[i], out,
                                    PlanFrameGainFade(sources[i], FadeStyle::HalfSine, 3.0), nullptr),
                 QString());
        expected[i] = ReadAll(out);
        QVERIFY(!expected[i].isEmpty());
    }

    // Each thread writes only its own failures entry and its own output file, so the test itself
    // shares nothing between threads.
    QString failures[4];
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&, i] {
            // A thread stops at its first failure and keeps that message.
            for (int round = 0; round < 5 && failures[i].isEmpty(); ++round) {
                const FrameGainPlan plan = PlanFrameGainFade(sources[i], FadeStyle::HalfSine, 3.0);
                failures[i] = WriteFrameGainFade(
                    sources[i], dir.filePath(QStringLiteral("out%1.mp3").arg(i)), plan, nullptr);
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    // The threads have joined, so reading failures here is ordered after their writes.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(failures[i], QString());
        // Every round rewrites the same output, so the last round's bytes are compared.
        QVERIFY2(ReadAll(dir.filePath(QStringLiteral("out%1.mp3").arg(i))) == expected[i % 2],
                 qPrintable(QStringLiteral("out%1.mp3 differs from the file faded alone").arg(i)));
    }
}

namespace {

// Music, then as long again of digital silence: the music end leaves it out.
bool MakeMusicThenSilence(const QString &path, int rate, int channels, const QStringList &options)
{
    // Like the music maker in PlannedCopyIsWhatAWalkOfItFinds_data, but with 3 s of tone, 3 s of
    // silence, and the rate, channels and options chosen by the caller.
    return RunTool(QStringLiteral("ffmpeg"),
                   QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=3,apad=pad_dur=3", "-ar", QString::number(rate),
                               "-ac", QString::number(channels), "-c:a", "libmp3lame"}
                       + options + QStringList{path})
        .ok;
}

} // namespace

// Every copy is decoded before it counts (the check runs inside the write);
// ffmpeg, a decoder of its own, confirms the length the check accepted.
void TestFrameGain::MusicEndCopiesPassTheirCheck_data()
{
    // Each row gives the sample rate, channels and encoder options, and whether a LAME tag is
    // written.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("lameTag");

    // The rows cover MPEG-1 CBR and VBR, MPEG-2 and MPEG-2.5 mono, and VBR with no tag.
    QTest::newRow("MPEG-1 cbr stereo") << 44100 << 2 << QStringList{"-b:a", "128k"} << true;
    QTest::newRow("MPEG-1 vbr joint stereo") << 48000 << 2 << QStringList{"-q:a", "4"} << true;
    QTest::newRow("MPEG-2 cbr mono") << 22050 << 1 << QStringList{"-b:a", "32k"} << true;
    QTest::newRow("MPEG-2.5 cbr mono") << 8000 << 1 << QStringList{"-b:a", "16k"} << true;
    // No tag to trim by: the copy plays its kept frames whole.
    QTest::newRow("MPEG-1 vbr without an Info frame")
        << 44100 << 2 << QStringList{"-q:a", "4", "-write_xing", "0"} << false;
}

// With the music end on, ffmpeg's decoded length must agree with plan.musicEndSeconds.
void TestFrameGain::MusicEndCopiesPassTheirCheck()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QStringList, options);
    QFETCH(bool, lameTag);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString copy = dir.filePath(QStringLiteral("copy.mp3"));
    QVERIFY(MakeMusicThenSilence(source, rate, channels, options));

    // QuarterSine over 2 s, with the music end enabled.
    const FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::QuarterSine, 2.0, true);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QVERIFY(plan.tailLeftOut);
    QCOMPARE(WriteFrameGainFade(source, copy, plan, nullptr), QString());

    const Pcm decoded = DecodePcm(copy);
    QCOMPARE(decoded.rate, rate);
    const double seconds = double(decoded.Frames()) / rate;
    // Below 32 kHz a frame is one 576-sample granule, above it two. At 8 kHz that is 72 ms, at
    // 44.1 kHz about 26 ms.
    const double frame = (rate < 32000 ? 576.0 : 1152.0) / rate;
    // A LAME tag lets decoders trim to the exact sample, within one sample period. Without one,
    // whole frames play, so the length may run up to a frame plus 30 ms past the music end.
    if (lameTag)
        QVERIFY2(std::abs(seconds - plan.musicEndSeconds) <= 1.0 / rate,
                 qPrintable(QStringLiteral("%1 s, the music ends at %2 s").arg(seconds).arg(plan.musicEndSeconds)));
    else
        QVERIFY2(seconds >= plan.musicEndSeconds && seconds < plan.musicEndSeconds + frame + 0.03,
                 qPrintable(QStringLiteral("%1 s, the music ends at %2 s").arg(seconds).arg(plan.musicEndSeconds)));
}

// A fault planted in the plan (the writer then writes what it is told) or in
// the finished copy is caught by decoding, and leaves no copy behind.
void TestFrameGain::SpoiledCopiesAreCaught_data()
{
    using PlanFault = std::function<void(FrameGainPlan &, const QString &source)>;
    using CopyFault = std::function<bool(const QString &)>;
    // Each row gives the music end flag, an optional fault in the plan, an optional fault in the
    // copy, and a regular expression the failure must match.
    QTest::addColumn<bool>("musicEnd");
    QTest::addColumn<PlanFault>("planFault");
    QTest::addColumn<CopyFault>("copyFault");
    QTest::addColumn<QString>("reason");

    // The first expression matches the end-level message, the second the sample-count message.
    const QString notFaded = QStringLiteral("^the end of the faded copy is not faded: it plays at -?\\d+\\.\\d dB of the "
                                            "source's level where the fade leaves at most -\\d+\\.\\d dB$");
    const QString length = QStringLiteral("^the faded copy decodes to \\d+ samples where the source gives \\d+$");
    // With no patches, the copy equals the source, so its end is not quieter.
    QTest::newRow("no frame faded")
        << false << PlanFault([](FrameGainPlan &plan, const QString &) { plan.patches.clear(); }) << CopyFault()
        << notFaded;
    // Every patch lowers just one step, too little for the level the fade requires at the end.
    QTest::newRow("every granule one step down") << false << PlanFault([](FrameGainPlan &plan, const QString &) {
        for (FrameGainPatch &patch : plan.patches)
            patch.steps[0] = patch.steps[1] = 1;
    }) << CopyFault() << notFaded;
    // The frames are faded from 4 s before the end, where 2 s were planned.
    QTest::newRow("fade begun early") << false << PlanFault([](FrameGainPlan &plan, const QString &source) {
        // The patches come from a 4 s plan while the rest of the plan says 2 s, so the audio
        // before the planned fade drops.
        plan.patches = PlanFrameGainFade(source, FadeStyle::Triangular, 4.0).patches;
    }) << CopyFault()
        << QStringLiteral("^before the fade, the faded copy plays at -\\d+\\.\\d dB of the source's level$");
    // Writes a 2000-sample padding into the planned VBR header, so decoders trim the copy short
    // and the length check fails.
    QTest::newRow("music end copy trimmed short by its LAME tag")
        << true << PlanFault([](FrameGainPlan &plan, const QString &) {
        QVERIFY(!plan.header.isEmpty() && plan.headerCrcAt >= 0);
        // Mp3VbrWriter edits plan.header in place through a raw pointer into its buffer.
        Mp3VbrWriter(reinterpret_cast<uchar *>(plan.header.data()), plan.vbr).SetPadding(2000);
    }) << CopyFault() << length;
    // 4000 zero bytes a third of the way in break frames, so the copy decodes to fewer samples.
    QTest::newRow("frames zeroed mid-song") << false << PlanFault() << CopyFault([](const QString &copy) {
        QByteArray bytes = ReadAll(copy);
        bytes.replace(bytes.size() / 3, 4000, QByteArray(4000, '\0'));
        return WriteAll(copy, bytes);
    }) << length;
    // CutEnd removes 5000 bytes from the end of the copy.
    QTest::newRow("copy cut short") << false << PlanFault() << CopyFault([](const QString &copy) {
        return RealMedia::CutEnd(copy, 5000);
    }) << length;
}

// A plan fault must make the writer fail and leave no copy. A copy fault needs a good write and a
// passing check first, so that only the damage can fail the second check.
void TestFrameGain::SpoiledCopiesAreCaught()
{
    using PlanFault = std::function<void(FrameGainPlan &, const QString &source)>;
    using CopyFault = std::function<bool(const QString &)>;
    QFETCH(bool, musicEnd);
    QFETCH(PlanFault, planFault);
    QFETCH(CopyFault, copyFault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    const QString copy = dir.filePath(QStringLiteral("copy.mp3"));
    // The music end row needs a silent tail to leave out; the others use a 5 s CBR file.
    QVERIFY(musicEnd ? MakeMusicThenSilence(source, 44100, 2, {"-b:a", "128k"}) : MakeCbrMp3(source, 5.0));

    FrameGainPlan plan = PlanFrameGainFade(source, FadeStyle::Triangular, 2.0, musicEnd);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QCOMPARE(plan.tailLeftOut, musicEnd);
    if (planFault)
        planFault(plan, source);
    const QRegularExpression expected(reason);
    // Without a copy fault, the write itself must catch the spoiled plan.
    if (!copyFault) {
        const QString failure = WriteFrameGainFade(source, copy, plan, nullptr);
        QVERIFY2(expected.match(failure).hasMatch(), qPrintable(failure));
        QVERIFY(!QFile::exists(copy));
        return;
    }
    QCOMPARE(WriteFrameGainFade(source, copy, plan, nullptr), QString());
    // The intact copy must pass the check before it is spoiled.
    QCOMPARE(CheckFrameGainCopy(source, copy, plan), QString());
    QVERIFY(copyFault(copy));
    const QString failure = CheckFrameGainCopy(source, copy, plan);
    QVERIFY2(expected.match(failure).hasMatch(), qPrintable(failure));
}

// The description is built from the fields alone, with no file, so only these fields are set.
void TestFrameGain::DescribesThePlan()
{
    FrameGainPlan plan;
    plan.fadeStart = 170.2;
    plan.fadeEnd = 180.04;
    plan.style = FadeStyle::QuarterSine;
    plan.granules = 431;
    // Times take two decimals, so 170.2 shows as 170.20, and the style name is spelled out in
    // words.
    QCOMPARE(DescribeFrameGainPlan(plan),
             QStringLiteral("lossless fade 170.20 s \u2192 180.04 s, quarter-sine, 431 granules"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestFrameGain)
#include "tst_framegain.moc"
