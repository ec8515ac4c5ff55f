#include "fade/sox/fadecommand.h"

#include "core/convert.h"
#include "core/fadestyles.h"
#include "core/pathhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString FadeTypeLetter(int fadeStyle)
{
    if (fadeStyle < 0 || fadeStyle >= FadeStyleCount)
        return QStringLiteral("l");
    return QLatin1String(FadeStyles[fadeStyle].letter);
}

namespace {

// Both forms from one list of pieces, so the string always shows what ran.
ToolCommand SoxFade(const QString &soxPath, const QString &leadOption, const QString &source,
                    const QString &bitrate, const QString &output, const QString &letter,
                    const QString &stop, const QString &fadeLength,
                    const QStringList &trim = QStringList())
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
    command.arguments << input << QStringLiteral("-c") << QStringLiteral("2")
                      << QStringLiteral("-r") << QStringLiteral("48000") << QStringLiteral("-C")
                      << bitrate << QStringLiteral("-t") << QStringLiteral("mp3") << target
                      << trim << QStringLiteral("fade") << letter
                      << QStringLiteral("0") << stop << fadeLength;
    command.commandLine += QLatin1Char(' ') + Quoted(input)
        + QStringLiteral("  -c 2 -r 48000 -C ") + bitrate + QStringLiteral(" -t mp3 ") + Quoted(target)
        + (trim.isEmpty() ? QString() : QLatin1Char(' ') + trim.join(QLatin1Char(' ')))
        + QStringLiteral(" fade ") + letter + QStringLiteral(" 0 ") + stop + QLatin1Char(' ')
        + fadeLength;
    return command;
}

} // namespace

ToolCommand BuildFadeCommand(const QString &soxPath, const QString &source,
                             const QString &bitrate, const QString &output,
                             const QString &letter, const QString &fadeLength)
{
    return SoxFade(soxPath, QString(), source, bitrate, output, letter, QStringLiteral("0"),
                   fadeLength);
}

ToolCommand BuildWholeFileFadeCommand(const QString &soxPath, const QString &source,
                                      const QString &bitrate, const QString &output,
                                      const QString &letter, const QString &stop,
                                      const QString &fadeLength)
{
    return SoxFade(soxPath, QStringLiteral("--ignore-length"), source, bitrate, output, letter,
                   stop, fadeLength);
}

ToolCommand BuildMusicEndFadeCommand(const QString &soxPath, const QString &source,
                                     const QString &bitrate, const QString &output,
                                     const QString &letter, double start, double end, double pad,
                                     const QString &fadeLength)
{
    // Seconds, not samples: SoX may put its rate change before the effects.
    const auto seconds = [](double value) { return QString::number(value, 'f', 6); };
    const double length = end - start + std::max(0.0, pad);
    const QString kept = seconds(length);
    bool numeric = false;
    const double fade = fadeLength.toDouble(&numeric);
    // libmad may stop a frame early where the frame scan expects it to go on:
    // the silence added after what it delivers is cut back to the length.
    const double margin = 0.05;
    const QStringList effects{QStringLiteral("trim"), seconds(start), QLatin1Char('=') + seconds(end),
                              QStringLiteral("pad"), QStringLiteral("0"), seconds(std::max(0.0, pad) + margin),
                              QStringLiteral("trim"), QStringLiteral("0"), kept};
    return SoxFade(soxPath, QStringLiteral("--ignore-length"), source, bitrate, output, letter, kept,
                   numeric && fade >= length ? kept : fadeLength, effects);
}

QString SoxNumber(const QString &fadeLengthText)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$|^\\.[0-9]+$"));
    if (plain.match(fadeLengthText).hasMatch())
        return fadeLengthText;
    // Read as the length check reads it (blanks, sign, thousands separators,
    // exponent), then written the one way SoX parses: "2." and "1e1" are
    // numbers to the check but not to SoX.
    if (!Convert::IsNumeric(fadeLengthText))
        return fadeLengthText;
    QString number = QString::number(Convert::ToDouble(fadeLengthText), 'f', 6);
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return number;
}
