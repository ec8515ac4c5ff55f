#include "fade/sox/fadecommand.h"

#include "core/pathhelpers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString SoxFadeType(FadeStyle style)
{
    switch (style) {
    case FadeStyle::QuarterSine:
        return QStringLiteral("q");
    case FadeStyle::Triangular:
        return QStringLiteral("t");
    case FadeStyle::HalfSine:
        return QStringLiteral("h");
    case FadeStyle::InvertedParabola:
        return QStringLiteral("p");
    case FadeStyle::Logarithmic:
        break;
    }
    return QStringLiteral("l");
}

QString SoxNumber(const FadeLength &length)
{
    // SoX reads no blanks, sign, groups or exponent.
    if (length.fractionDigits < 0) {
        QString number = QString::number(length.seconds, 'f', 6);
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
        return number;
    }
    QString number = QString::number(length.seconds, 'f', length.fractionDigits);
    if (length.wholeDigits < 0)
        return number;
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const qsizetype whole = point < 0 ? number.size() : point;
    if (length.wholeDigits == 0 && whole == 1 && number.startsWith(QLatin1Char('0')) && point > 0)
        number.remove(0, 1);
    else if (whole < length.wholeDigits)
        number.prepend(QString(length.wholeDigits - whole, QLatin1Char('0')));
    return number;
}

namespace {

// Both forms from one list of pieces, so the string always shows what ran.
ToolCommand SoxFade(const QString &soxPath, const QString &leadOption, const QString &source,
                    const QString &bitrate, const QString &output, const QString &letter,
                    const QString &stop, const QString &fadeLength,
                    const QStringList &trim, const Mp3Encoding &encoding)
{
    const QString input = AbsoluteForTool(source);
    const QString target = AbsoluteForTool(output);

    // The copy is an MP3 whatever the source is; SoX would otherwise pick the
    // format from the output's name, or take the source's for a name without
    // an extension.
    ToolCommand command;
    command.program = soxPath;
    command.commandLine = Quoted(soxPath);
    if (!leadOption.isEmpty()) {
        command.arguments << leadOption;
        command.commandLine += QLatin1Char(' ') + leadOption;
    }
    // A negative compression is SoX's word for LAME's VBR quality.
    const QString compression = encoding.keepSound && encoding.vbrQuality >= 0
        ? QString::number(-encoding.vbrQuality)
        : bitrate;
    command.arguments << input;
    if (!encoding.keepSound)
        command.arguments << QStringLiteral("-c") << QStringLiteral("2") << QStringLiteral("-r") << QStringLiteral("48000");
    command.arguments << QStringLiteral("-C") << compression << QStringLiteral("-t") << QStringLiteral("mp3") << target
                      << trim << QStringLiteral("fade") << letter
                      << QStringLiteral("0") << stop << fadeLength;
    command.commandLine += QLatin1Char(' ') + Quoted(input)
        + (encoding.keepSound ? QStringLiteral("  -C ") : QStringLiteral("  -c 2 -r 48000 -C ")) + compression
        + QStringLiteral(" -t mp3 ") + Quoted(target)
        + (trim.isEmpty() ? QString() : QLatin1Char(' ') + trim.join(QLatin1Char(' ')))
        + QStringLiteral(" fade ") + letter + QStringLiteral(" 0 ") + stop + QLatin1Char(' ')
        + fadeLength;
    return command;
}

} // namespace

ToolCommand BuildFadeCommand(const QString &soxPath, const QString &source,
                             const QString &bitrate, const QString &output,
                             FadeStyle style, const FadeLength &fadeLength,
                             const Mp3Encoding &encoding)
{
    return SoxFade(soxPath, QString(), source, bitrate, output, SoxFadeType(style),
                   QStringLiteral("0"), SoxNumber(fadeLength), QStringList(), encoding);
}

ToolCommand BuildWholeFileFadeCommand(const QString &soxPath, const QString &source,
                                      const QString &bitrate, const QString &output,
                                      FadeStyle style, qint64 stopSamples,
                                      const FadeLength &fadeLength, bool wholeSong,
                                      const Mp3Encoding &encoding)
{
    // A position in samples is SoX's number and "s".
    const QString stop = QString::number(stopSamples) + QLatin1Char('s');
    return SoxFade(soxPath, QStringLiteral("--ignore-length"), source, bitrate, output,
                   SoxFadeType(style), stop, wholeSong ? stop : SoxNumber(fadeLength), QStringList(),
                   encoding);
}

ToolCommand BuildMusicEndFadeCommand(const QString &soxPath, const QString &source,
                                     const QString &bitrate, const QString &output,
                                     FadeStyle style, double start, double end, double pad,
                                     const FadeLength &fadeLength, const Mp3Encoding &encoding)
{
    // Seconds, not samples: SoX may put its rate change before the effects.
    const auto seconds = [](double value) { return QString::number(value, 'f', 6); };
    const double length = end - start + std::max(0.0, pad);
    const QString kept = seconds(length);
    // libmad may stop a frame early where the frame scan expects it to go on:
    // the silence added after what it delivers is cut back to the length.
    const double margin = 0.05;
    const QStringList effects{QStringLiteral("trim"), seconds(start), QLatin1Char('=') + seconds(end),
                              QStringLiteral("pad"), QStringLiteral("0"), seconds(std::max(0.0, pad) + margin),
                              QStringLiteral("trim"), QStringLiteral("0"), kept};
    return SoxFade(soxPath, QStringLiteral("--ignore-length"), source, bitrate, output,
                   SoxFadeType(style), kept, fadeLength.seconds >= length ? kept : SoxNumber(fadeLength),
                   effects, encoding);
}

namespace {

// libvorbis's nominal bitrate (kbit/s) for stereo at 32 kHz and up at each
// quality, -1 first: an Ogg Vorbis fact, not an MPEG one, though many of the
// figures are MPEG rates too.
constexpr double VorbisNominalKbps[] = {45, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
constexpr int VorbisLowestQuality = -1;

} // namespace

double VorbisQualityFor(int kbps, int channels, int rate)
{
    // At one quality a mono stream states about two thirds of the stereo
    // figure, and a lower rate less again (measured at quality 2).
    const auto &nominal = VorbisNominalKbps;
    const double share = (channels == 1 ? 0.65 : std::max(1, channels) / 2.0)
        * (rate < 32000 ? std::pow(std::max(1, rate) / 32000.0, 1.3) : 1.0);
    const double wanted = kbps / share;
    if (wanted <= nominal[0])
        return VorbisLowestQuality;
    for (int i = 1; i < int(std::size(nominal)); ++i) {
        if (wanted <= nominal[i])
            return i - 1 + VorbisLowestQuality + (wanted - nominal[i - 1]) / (nominal[i] - nominal[i - 1]);
    }
    return VorbisLowestQuality + int(std::size(nominal)) - 1;
}

ToolCommand BuildKeptFormatFadeCommand(const QString &soxPath, const QString &source,
                                       const QString &output, const KeptFormat &format,
                                       FadeStyle style, const FadeLength &fadeLength,
                                       qint64 songSamples, qint64 copySamples)
{
    const QString input = AbsoluteForTool(source);
    const QString target = AbsoluteForTool(output);
    const bool vorbis = format.codec == QLatin1String("vorbis");
    // Told, not guessed from the names: the working file's name says
    // nothing, and the source's may lie.
    QStringList arguments{QStringLiteral("-D"), QStringLiteral("-t"), format.soxType, input,
                          QStringLiteral("-t"), format.soxType};
    if (format.bits > 0)
        arguments << QStringLiteral("-b") << QString::number(format.bits);
    if (format.codec.startsWith(QLatin1String("pcm_")))
        arguments << QStringLiteral("-e")
                  << (format.codec.startsWith(QLatin1String("pcm_u")) ? QStringLiteral("unsigned-integer")
                                                                       : QStringLiteral("signed-integer"));
    if (format.codec == QLatin1String("flac"))
        arguments << QStringLiteral("-C") << QString::number(format.flacLevel);
    if (vorbis && format.vorbisKbps > 0)
        arguments << QStringLiteral("-C")
                  << QString::number(VorbisQualityFor(format.vorbisKbps, format.channels, format.rate), 'f', 2);
    const bool cut = copySamples > 0 && (songSamples < 0 || copySamples < songSamples);
    const qint64 length = cut ? copySamples : songSamples;
    // SoX refuses a fade longer than the audio.
    const bool wholeSong = length > 0 && fadeLength.seconds * format.rate >= double(length);
    const QString whole = QString::number(length) + QLatin1Char('s');
    arguments << target;
    if (cut)
        arguments << QStringLiteral("trim") << QStringLiteral("0") << whole;
    arguments << QStringLiteral("fade") << SoxFadeType(style) << QStringLiteral("0")
              << (wholeSong || cut ? whole : QStringLiteral("0")) << (wholeSong ? whole : SoxNumber(fadeLength));

    ToolCommand command;
    command.program = soxPath;
    command.arguments = arguments;
    command.commandLine = Quoted(soxPath);
    for (const QString &argument : arguments)
        command.commandLine += QLatin1Char(' ')
            + (argument == input || argument == target ? Quoted(argument) : argument);
    return command;
}

ToolCommand BuildTailDecodeCommand(const QString &soxPath, const QString &source, const QString &soxType,
                                   qint64 from)
{
    const QString input = AbsoluteForTool(source);
    ToolCommand command;
    command.program = soxPath;
    command.arguments = {QStringLiteral("-t"), soxType, input, QStringLiteral("-t"), QStringLiteral("f32"),
                         QStringLiteral("-"), QStringLiteral("trim"), QString::number(std::max<qint64>(0, from)) + QLatin1Char('s')};
    command.commandLine = Quoted(soxPath);
    for (const QString &argument : command.arguments)
        command.commandLine += QLatin1Char(' ') + (argument == input ? Quoted(argument) : argument);
    return command;
}
