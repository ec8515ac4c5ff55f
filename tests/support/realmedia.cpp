/*
 * Builds real MP3 files with external tools, then damages or tags them byte by byte, and finally
 * decodes them to measure levels. MakeEncode renders a tone or pink noise with SoX to a 16-bit WAV
 * in a temporary folder, then encodes it with LAME, FFmpeg or SoX. The Cut, Prepend, EndSix and
 * Append functions then rewrite the file on disk. Decode turns a file into interleaved stereo
 * floats, which RmsDb, PeakDb, BalanceDb and WorstRiseDb measure. Failures come back as false, an
 * empty Pcm or NaN. Junk and cover bytes come from a fixed-seed LCG, so every run builds the same
 * files.
 */
#include "realmedia.h"

#include "support/testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace RealMedia {

namespace {

// NaN marks a measurement with no samples, which keeps it apart from -200, the level used for
// silence.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using TestFiles::ReadAll;
using TestFiles::WriteAll;

// Only appends to an existing regular file; a missing path or a short write gives false instead of
// a new file.
bool Append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// Three decimals, so 2.5 becomes "2.500".
QString Number(double value)
{
    return QString::number(value, 'f', 3);
}

// Seven bits per byte, most significant first, with every top bit clear. For example, 4096 gives
// 00 00 20 00. Bits above the 28th are lost.
QByteArray Synchsafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 7)
        bytes[i] = char(value & 0x7F);
    return bytes;
}

QByteArray Be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Text fields are cut or zero-padded to their fixed widths. With the final genre byte, the tag
// comes to 128 bytes.
QByteArray Id3v1()
{
    QByteArray tag("TAG");
    const auto field = [&](const QByteArray &text, int size) {
        tag += text.left(size).leftJustified(size, '\0');
    };
    field("Appended Title", 30);
    field("Some Artist", 30);
    field("Some Album", 30);
    field("1999", 4);
    field("a comment", 30);
    tag += char(12);
    return tag;
}

// Cover art stands for what makes real tags long: several frames' worth of
// bytes, here with false sync words in them.
QByteArray CoverBytes()
{
    // The PNG signature comes first, then pseudo-random bytes up to 6000. Seed 7 makes the bytes
    // the same in both places CoverBytes is used.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    quint32 state = 7;
    while (bytes.size() < 6000) {
        state = state * 1664525u + 1013904223u;
        bytes += char(state >> 24);
    }
    return bytes;
}

// A WAV of the song's content at the encode's rate and channels.
bool MakeWav(const QString &path, const Encode &encode)
{
    QStringList arguments = {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(encode.rate),
                             QStringLiteral("-c"), QString::number(encode.channels),
                             QStringLiteral("-b"), QStringLiteral("16"), path,
                             QStringLiteral("synth"), Number(encode.seconds)};
    // SoX's synth gives every channel the same signal.
    if (encode.content == Content::Tone)
        arguments << QStringLiteral("sine") << QStringLiteral("440");
    else
        arguments << QStringLiteral("pinknoise");
    // vol 0.25 scales the signal to a quarter of full scale.
    arguments << QStringLiteral("vol") << QStringLiteral("0.25");
    return TestMedia::RunTool(QStringLiteral("sox"), arguments).ok;
}

} // namespace

bool MakeEncode(const QString &path, const Encode &encode)
{
    // The temporary folder, and the WAV in it, are removed when work goes out of scope after the
    // encode.
    QTemporaryDir work;
    const QString wav = work.filePath(QStringLiteral("song.wav"));
    if (!work.isValid() || !MakeWav(wav, encode))
        return false;
    QString tool;
    QStringList arguments;
    // A negative vbrQuality selects CBR at encode.kbps.
    const bool vbr = encode.vbrQuality >= 0;
    switch (encode.encoder) {
    case Encoder::Lame:
        tool = QStringLiteral("lame");
        // LAME takes the rate in kHz, so 44100 is passed as "44.1".
        arguments << QStringLiteral("--quiet") << QStringLiteral("--resample")
                  << QString::number(encode.rate / 1000.0);
        if (!encode.mode.isEmpty())
            arguments << QStringLiteral("-m") << encode.mode;
        if (vbr)
            arguments << QStringLiteral("-V") << QString::number(encode.vbrQuality);
        else
            arguments << QStringLiteral("--cbr") << QStringLiteral("-b") << QString::number(encode.kbps);
        // -p adds a CRC to each frame; -t leaves out the info tag.
        if (encode.crc)
            arguments << QStringLiteral("-p");
        if (!encode.infoTag)
            arguments << QStringLiteral("-t");
        arguments << wav << path;
        break;
    case Encoder::Ffmpeg:
        // Each tool refuses with false any option it cannot produce, rather than making a file
        // that lacks it.
        if (encode.crc)
            return false;
        tool = QStringLiteral("ffmpeg");
        arguments << QStringLiteral("-v") << QStringLiteral("error") << QStringLiteral("-y")
                  << QStringLiteral("-i") << wav << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
        if (vbr)
            arguments << QStringLiteral("-q:a") << QString::number(encode.vbrQuality);
        else
            arguments << QStringLiteral("-b:a") << QStringLiteral("%1k").arg(encode.kbps);
        // Mode "s" turns joint stereo off and "m" downmixes to one channel; any other mode is
        // ignored here.
        if (encode.mode == QLatin1String("s"))
            arguments << QStringLiteral("-joint_stereo") << QStringLiteral("0");
        else if (encode.mode == QLatin1String("m"))
            arguments << QStringLiteral("-ac") << QStringLiteral("1");
        if (!encode.infoTag)
            arguments << QStringLiteral("-write_xing") << QStringLiteral("0");
        arguments << path;
        break;
    case Encoder::Sox:
        if (encode.crc || !encode.mode.isEmpty() || !encode.infoTag)
            return false;
        tool = QStringLiteral("sox");
        // SoX reads a negative compression value as a LAME VBR quality.
        arguments << wav << QStringLiteral("-C")
                  << (vbr ? QStringLiteral("-%1.2").arg(encode.vbrQuality) : QString::number(encode.kbps))
                  << path;
        break;
    }
    // Success needs both a clean tool exit and a non-empty output file.
    return TestMedia::RunTool(tool, arguments).ok && QFileInfo(path).size() > 0;
}

// Any part that is unreadable or empty fails before anything is written.
bool Join(const QString &to, const QStringList &parts)
{
    QByteArray bytes;
    for (const QString &part : parts) {
        const QByteArray partBytes = ReadAll(part);
        if (partBytes.isEmpty())
            return false;
        bytes += partBytes;
    }
    return WriteAll(to, bytes);
}

// The file must be longer than the cut, so it is never emptied. A missing file has size 0 and
// fails.
bool CutEnd(const QString &path, qint64 bytes)
{
    QFile file(path);
    const qint64 size = file.size();
    return size > bytes && file.resize(size - bytes);
}

// share picks a packet by its place in the list, and the file is cut halfway through that packet.
// For example, 100 packets at share 0.5 cut inside packet 50; a share of 1.0 is clamped to the
// last packet.
bool CutMidFrame(const QString &path, double share)
{
    const QVector<TestMedia::Packet> packets = TestMedia::Packets(path);
    if (packets.size() < 2)
        return false;
    const int index = std::clamp(int(share * double(packets.size())), 0, int(packets.size()) - 1);
    const TestMedia::Packet &frame = packets.at(index);
    QFile file(path);
    return file.resize(frame.pos + frame.size / 2);
}

// The same seed always gives the same junk.
bool PrependJunk(const QString &path, int bytes, quint32 seed)
{
    const QByteArray song = ReadAll(path);
    if (song.isEmpty())
        return false;
    // A plain LCG, so the junk is the same on every run; its 0xFF bytes and
    // what follows them are the false syncs real junk has.
    QByteArray junk(bytes, '\0');
    quint32 state = seed;
    for (char &byte : junk) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return WriteAll(path, junk + song);
}

// Keeps only the last packet's four header bytes and its two CRC bytes, then puts an all-padding
// tag in front of the song.
bool EndSixBytesIntoCrcFrame(const QString &path)
{
    const QVector<TestMedia::Packet> packets = TestMedia::Packets(path);
    QByteArray song = ReadAll(path);
    if (packets.size() < 2 || song.isEmpty())
        return false;
    const qint64 last = packets.last().pos;
    // Bit 0 of the second header byte clear: a CRC follows the header.
    if (last + 6 > song.size() || (uchar(song[last + 1]) & 0x01) != 0)
        return false;
    song.truncate(last + 6);
    // An ID3v2.3 tag that is all padding: 10 header bytes and `padding` zeros.
    qint64 padding = (4096 - (10 + song.size()) % 4096) % 4096;
    if (padding == 0)
        padding = 4096;
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag += Synchsafe(quint32(padding));
    tag += QByteArray(padding, '\0');
    return WriteAll(path, tag + song);
}

bool AppendId3v2(const QString &path, bool footer)
{
    // v2.4 frame sizes are synchsafe, v2.3 plain; encoding 3 is UTF-8, 0 Latin-1.
    const auto frame = [&](const QByteArray &id, const QByteArray &body) {
        // Each frame is its ID, a four-byte size, two zero flag bytes, then the body.
        return id + (footer ? Synchsafe(quint32(body.size())) : Be32(quint32(body.size())))
            + QByteArray(2, '\0') + body;
    };
    const QByteArray text = QByteArray(1, footer ? char(3) : char(0));
    const QByteArray frames = frame("TIT2", text + "Appended Title")
        + frame("APIC", text + QByteArray("image/png\0\x03\0", 12) + CoverBytes());
    const QByteArray size = Synchsafe(quint32(frames.size()));
    // The v2.4 flag byte announces the footer appended below; v2.3 sets no flags.
    QByteArray tag = footer ? QByteArray("ID3\x04\x00\x10", 6) : QByteArray("ID3\x03\x00\x00", 6);
    tag += size + frames;
    if (footer)
        tag += QByteArray("3DI\x04\x00\x10", 6) + size;
    return Append(path, tag);
}

bool AppendId3v1(const QString &path)
{
    return Append(path, Id3v1());
}

// Each field is an ID, a five-digit size, then the value. The six-digit total counts from
// LYRICSBEGIN up to itself, and LYRICS200 follows it. An ID3v1 tag closes the file after the
// lyrics block.
bool AppendLyrics3v2(const QString &path)
{
    const auto field = [](const QByteArray &id, const QByteArray &value) {
        return id + QByteArray::number(value.size()).rightJustified(5, '0') + value;
    };
    QByteArray lyrics = "LYRICSBEGIN";
    lyrics += field("IND", "10");
    QByteArray lines;
    for (int line = 0; line < 60; ++line)
        lines += QByteArray("[00:%1.00]A line to sing, and another after it\r\n")
                     .replace("%1", QByteArray::number(line % 60).rightJustified(2, '0'));
    lyrics += field("LYR", lines);
    lyrics += field("ETT", "Appended Title");
    lyrics += QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200";
    return Append(path, lyrics + Id3v1());
}

bool AppendApeAndId3v1(const QString &path)
{
    const auto item = [](const QByteArray &key, const QByteArray &value) {
        // An item is the value size, four zero flag bytes, the key and a NUL, then the value.
        return Le32(quint32(value.size())) + Le32(0) + key + '\0' + value;
    };
    // Flags 2: a binary item.
    const QByteArray cover = Le32(quint32(CoverBytes().size() + 10)) + Le32(2)
        + QByteArray("Cover Art (Front)\0cover.png\0", 28) + CoverBytes();
    const QByteArray items = item("Title", "Appended Title") + item("Artist", "Some Artist") + cover;
    const auto frame = [&](quint32 flags) {
        // The size counts the items plus this 32-byte footer, but not the header; 3 is the item
        // count.
        return QByteArray("APETAGEX") + Le32(2000) + Le32(quint32(items.size() + 32)) + Le32(3)
            + Le32(flags) + QByteArray(8, '\0');
    };
    // Bit 31: the tag has a header; bit 29: this is the header.
    return Append(path, frame(0xA0000000u) + items + frame(0x80000000u) + Id3v1());
}

// Returns interleaved stereo 32-bit floats at the given rate, or an untouched Pcm when ffmpeg
// fails. A trailing partial float is dropped by the integer division.
TestMedia::Pcm Decode(const QString &path, int rate)
{
    TestMedia::Pcm pcm;
    const TestMedia::ToolResult result = TestMedia::RunTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
         QStringLiteral("-i"), path,
         // ffmpeg's own upmix lowers mono by 3 dB; players and SoX put it in both
         // channels whole. Stereo passes as it is.
         QStringLiteral("-af"), QStringLiteral("pan=stereo|FL=FL+FC|FR=FR+FC,aresample=%1").arg(rate),
         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("f32le"),
         QStringLiteral("-")});
    if (!result.ok)
        return pcm;
    pcm.rate = rate;
    pcm.channels = 2;
    pcm.samples.resize(result.out.size() / int(sizeof(float)));
    std::memcpy(pcm.samples.data(), result.out.constData(), pcm.samples.size() * sizeof(float));
    return pcm;
}

double Seconds(const TestMedia::Pcm &pcm)
{
    return pcm.rate > 0 ? double(pcm.Frames()) / pcm.rate : NaN;
}

namespace {

// Mean square of the chosen channels (-1: all) over [from, to) seconds; NaN when empty.
double MeanSquare(const TestMedia::Pcm &pcm, double from, double to, int channel)
{
    // Frame bounds are floored and clamped to the data. At 44100 Hz, 0.5 to 1.0 seconds covers
    // frames 22050 up to 44100.
    const qint64 first = std::max<qint64>(0, qint64(std::floor(from * pcm.rate)));
    const qint64 last = std::min<qint64>(pcm.Frames(), qint64(std::floor(to * pcm.rate)));
    if (pcm.channels <= 0 || last <= first)
        return NaN;
    double sum = 0;
    qint64 count = 0;
    for (qint64 frame = first; frame < last; ++frame)
        for (int c = 0; c < pcm.channels; ++c)
            if (channel < 0 || channel == c) {
                const double sample = pcm.samples[frame * pcm.channels + c];
                sum += sample * sample;
                ++count;
            }
    return sum / double(count);
}

double PowerDb(double meanSquare)
{
    if (std::isnan(meanSquare))
        return NaN;
    // Anything at or below a mean square of 1e-20 is -200 dB, which matches 10·log10(1e-20).
    return meanSquare > 1e-20 ? 10.0 * std::log10(meanSquare) : -200.0;
}

} // namespace

double RmsDb(const TestMedia::Pcm &pcm, double from, double to)
{
    return PowerDb(MeanSquare(pcm, from, to, -1));
}

double PeakDb(const TestMedia::Pcm &pcm, double from, double to)
{
    // This works on sample indices rather than frames; an infinite `to` reads to the last sample.
    const qint64 first = std::max<qint64>(0, qint64(std::floor(from * pcm.rate))) * pcm.channels;
    const qint64 last = std::isinf(to) ? pcm.samples.size()
                                       : std::min<qint64>(pcm.Frames(), qint64(to * pcm.rate)) * pcm.channels;
    if (pcm.channels <= 0 || last <= first)
        return NaN;
    float peak = 0;
    for (qint64 i = first; i < last; ++i)
        peak = std::max(peak, std::abs(pcm.samples[i]));
    // 1e-10 in amplitude is the same -200 dB floor as PowerDb uses.
    return peak > 1e-10f ? 20.0 * std::log10(peak) : -200.0;
}

double BalanceDb(const TestMedia::Pcm &pcm, double from, double to)
{
    if (pcm.channels != 2)
        return NaN;
    // Positive means the left channel is louder.
    return PowerDb(MeanSquare(pcm, from, to, 0)) - PowerDb(MeanSquare(pcm, from, to, 1));
}

// Steps through back-to-back windows and returns the largest rise in level from one window to the
// next. Each level is first raised to floorDb, so a rise out of silence counts only from the
// floor. For example, with floor -50, window levels of -60 and then -30 give 20. With fewer than
// two windows the result is minus infinity.
double WorstRiseDb(const TestMedia::Pcm &pcm, double from, double window, double floorDb)
{
    const double end = Seconds(pcm);
    double worst = -std::numeric_limits<double>::infinity();
    double previous = NaN;
    // The 1e-9 slack keeps rounding in the running sum from dropping the last full window.
    for (double at = std::max(0.0, from); at + window <= end + 1e-9; at += window) {
        const double level = std::max(RmsDb(pcm, at, at + window), floorDb);
        if (!std::isnan(previous))
            worst = std::max(worst, level - previous);
        previous = level;
    }
    return worst;
}

} // namespace RealMedia
