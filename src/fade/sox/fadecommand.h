#pragma once

#include <QString>
#include <QStringList>

// The tool's fade type letter for a fade style position; "l" for none or unknown.
QString FadeTypeLetter(int fadeStyle);

struct ToolCommand
{
    QString program;
    QStringList arguments;    // one value per element, as the tool receives them
    QString commandLine;      // the same command as one quoted string, for tests and people
};

// SoX re-encodes source into output: an MP3 (-t mp3), stereo, 48 kHz, at bitrate kbit/s.
ToolCommand BuildFadeCommand(const QString &soxPath, const QString &source,
                             const QString &bitrate, const QString &output,
                             const QString &letter, const QString &fadeLength);

// The same command with SoX told to read the whole file whatever its header
// says (--ignore-length), the fade ending at stop (e.g. "529200s").
ToolCommand BuildWholeFileFadeCommand(const QString &soxPath, const QString &source,
                                      const QString &bitrate, const QString &output,
                                      const QString &letter, const QString &stop,
                                      const QString &fadeLength);

// The fade to the music's end: SoX reads the whole file, keeps [start, end)
// seconds of what its decoder puts out, adds pad seconds of silence (> 0 only
// for what it cannot decode), so that the copy is always end - start + pad
// seconds long, and the fade of fadeLength ends at the end.
ToolCommand BuildMusicEndFadeCommand(const QString &soxPath, const QString &source,
                                     const QString &bitrate, const QString &output,
                                     const QString &letter, double start, double end, double pad,
                                     const QString &fadeLength);

// The fade length as SoX parses it: unchanged when it already is a plain decimal
// number; otherwise blanks, '+' and thousands separators removed.
QString SoxNumber(const QString &fadeLengthText);
