#pragma once

// Pieces every benchmark needs: running a tool to its end, a song to time,
// the median of repeated runs, a clock in seconds, an output folder emptied
// between rounds.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Bench {

// True when the program ran to a normal end with exit code 0.
inline bool Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Three minutes of pink noise at 192 kbit/s, as ffmpeg's LAME writes it.
inline bool MakeSong(const QString &ffmpeg, const QString &path)
{
    return Run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=c=pink:a=0.3:r=44100:d=180"),
                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                        QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                        QStringLiteral("192k"), path});
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Removes the files of folder, hidden working files included; folders stay.
inline void EmptyFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace Bench
