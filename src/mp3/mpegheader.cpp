/*
 * Builds, at compile time, a table that turns bits 20 to 10 of an MPEG audio frame header into its
 * version, layer, rate, bitrate, samples per frame and unpadded frame size, skipping reserved
 * values. ParseMp3Header indexes that table, so parsing a header does no arithmetic. Also formats
 * a header's rate and channels as text and computes the MPEG CRC-16.
 */
#include "mp3/mpegheader.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// kbit/s by bitrate index; index 0 is free format, 15 is no rate.
constexpr int Kbps[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 II, III
};
constexpr int Mpeg1Layer3Row = 2;

constexpr Mp3HeaderKinds BuildKinds()
{
    constexpr int rates[3] = {44100, 48000, 32000};
    Mp3HeaderKinds table;
    for (int key = 0; key < Mp3HeaderKinds::Count; ++key) {
        // Key bits 10-9 are the version, 8-7 the layer, 5-2 the bitrate index and 1-0 the rate
        // index; bit 6, the CRC bit, does not change the entry.
        const int versionBits = (key >> 9) & 3;
        const int layerBits = (key >> 7) & 3;
        const int bitrateIndex = (key >> 2) & 15;
        const int rateIndex = key & 3;
        if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
            continue;
        Mp3HeaderKind &kind = table.kinds[key];
        kind.valid = true;
        kind.version = qint8(versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3);
        kind.layer = qint8(4 - layerBits);
        // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it: rate index 0 gives 44100, 22050
        // or 11025 Hz.
        kind.rate = rates[rateIndex] >> (kind.version - 1);
        const int row = kind.version == 1 ? kind.layer - 1 : (kind.layer == 1 ? 3 : 4);
        kind.kbps = qint16(Kbps[row][bitrateIndex]);
        kind.samplesPerFrame = qint16(kind.layer == 1 ? 384 : (kind.layer == 2 || kind.version == 1) ? 1152 : 576);
        if (kind.kbps > 0) {
            const qint64 bits = qint64(kind.kbps) * 1000;
            if (kind.layer == 1)
                kind.unpaddedBytes = int(12 * bits / kind.rate * 4);
            else
                kind.unpaddedBytes = int((kind.layer == 3 && kind.version != 1 ? 72 : 144) * bits / kind.rate);
        }
    }
    return table;
}

} // namespace

// Worked out by the compiler: no start-up cost, and no order to mind.
constexpr Mp3HeaderKinds Mp3HeaderTable = BuildKinds();

KbpsRange Mpeg1Layer3Kbps()
{
    // Index 1 and index 14 of the MPEG-1 Layer III row, 32 and 320 kbit/s.
    return {Kbps[Mpeg1Layer3Row][1], Kbps[Mpeg1Layer3Row][14]};
}

QString Mp3Header::SoundText() const
{
    QString kHz = QLocale::c().toString(rate / 1000.0, 'f', 2);
    // Trailing zeros and then a bare point are dropped: 44100 gives "44.10" then "44.1", and 48000
    // gives "48".
    while (kHz.endsWith(QLatin1Char('0')))
        kHz.chop(1);
    if (kHz.endsWith(QLatin1Char('.')))
        kHz.chop(1);
    return QStringLiteral("%1 kHz %2").arg(kHz, Mono() ? QCoreApplication::translate("Mp3Stream", "mono")
                                                       : QCoreApplication::translate("Mp3Stream", "stereo"));
}

quint16 MpegCrc(const uchar *data, qint64 size, quint16 crc)
{
    for (qint64 i = 0; i < size; ++i) {
        // The caller passes the starting value, so a CRC can be carried on over several calls.
        crc ^= quint16(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
    }
    return crc;
}
