#include "mp3/mpegheader.h"

#include <QCoreApplication>
#include <QLocale>

bool ParseMp3Header(quint32 word, Mp3Header &header)
{
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const int versionBits = (word >> 19) & 3;
    const int layerBits = (word >> 17) & 3;
    const int bitrateIndex = (word >> 12) & 15;
    const int rateIndex = (word >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    static const int rates[3] = {44100, 48000, 32000};
    static const int kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 II, III
    };
    header.word = word;
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    header.layer = 4 - layerBits;
    header.bitrateIndex = bitrateIndex;
    header.rateIndex = rateIndex;
    header.rate = rates[rateIndex] >> (header.version - 1);
    const int table = header.version == 1 ? header.layer - 1 : (header.layer == 1 ? 3 : 4);
    header.kbps = kbps[table][bitrateIndex];
    header.padding = (word >> 9) & 1;
    header.mode = (word >> 6) & 3;
    header.crc = ((word >> 16) & 1) == 0;
    header.samplesPerFrame = header.layer == 1 ? 384
        : (header.layer == 2 || header.version == 1) ? 1152 : 576;
    return true;
}

int Mp3Header::SideInfoBytes() const
{
    if (layer != 3)
        return 0;
    return version == 1 ? (Mono() ? 17 : 32) : (Mono() ? 9 : 17);
}

int Mp3Header::StatedBytes() const
{
    if (kbps == 0 || rate == 0)
        return 0;
    const qint64 bits = qint64(kbps) * 1000;
    if (layer == 1)
        return int((12 * bits / rate + padding) * 4);
    const int bytesPerKbit = (layer == 3 && version != 1) ? 72 : 144;
    return int(bytesPerKbit * bits / rate + padding);
}

bool Mp3Header::SameStream(const Mp3Header &other) const
{
    return version == other.version && layer == other.layer && rateIndex == other.rateIndex
        && FreeFormat() == other.FreeFormat();
}

QString Mp3Header::SoundText() const
{
    QString kHz = QLocale::c().toString(rate / 1000.0, 'f', 2);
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
        crc ^= quint16(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
    }
    return crc;
}
