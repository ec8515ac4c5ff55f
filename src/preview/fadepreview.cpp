#include "preview/fadepreview.h"

#include "core/pathhelpers.h"
#include "core/fadecurve.h"
#include "mp3/mp3stream.h"
#include "mp3/songend.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

QVector<float> PreviewGains(FadeStyle style, qsizetype sampleCount, qsizetype fadeStart,
                            qsizetype fadeSamples, bool stepped)
{
    QVector<float> gains(qMax<qsizetype>(0, sampleCount), 1.0f);
    const double length = static_cast<double>(qMax<qsizetype>(1, fadeSamples));
    auto curve = [&](qsizetype sample) {
        return FadeOutGain(style, static_cast<double>(sample - fadeStart) / length);
    };
    if (!stepped) {
        for (qsizetype i = qMax<qsizetype>(0, fadeStart); i < gains.size(); ++i)
            gains[i] = static_cast<float>(curve(i));
        return gains;
    }
    // global_gain is eight bits: no granule goes lower than 255 steps.
    constexpr int MaxSteps = 255;
    for (qsizetype first = qMax<qsizetype>(0, fadeStart); first < gains.size(); first += GranuleSamples) {
        const double level = curve(first + GranuleSamples / 2);
        const int steps = level <= 0
            ? MaxSteps
            : std::min(MaxSteps, static_cast<int>(std::lround(-20.0 * std::log10(level) / GainStepDb)));
        const float gain = static_cast<float>(std::pow(10.0, -steps * GainStepDb / 20.0));
        const qsizetype end = std::min<qsizetype>(gains.size(), first + GranuleSamples);
        std::fill(gains.begin() + first, gains.begin() + end, gain);
    }
    return gains;
}

PreviewDecoder::PreviewDecoder(QObject *parent) : QObject(parent) {}

PreviewDecoder::~PreviewDecoder() { Cancel(); }

QStringList PreviewDecoder::Arguments(const QString &source, double seconds, qint64 skipBytes)
{
    QStringList seek;
    // Both seek before decoding, so an hour-long song costs no more than a short one.
    if (skipBytes >= 0)
        seek << QStringLiteral("-f") << QStringLiteral("mp3") << QStringLiteral("-skip_initial_bytes")
             << QString::number(skipBytes);
    else
        seek << QStringLiteral("-sseof") << QString::number(-seconds, 'f', 3);
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                       QStringLiteral("-v"), QStringLiteral("error")}
        + seek
        + QStringList{QStringLiteral("-i"), AbsoluteForTool(source),
            QStringLiteral("-map"), QStringLiteral("0:a:0"),
            QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QString::number(PreviewTail::Rate),
            QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")};
}

void PreviewDecoder::Start(const QString &ffmpeg, const QString &source, double seconds)
{
    Cancel();
    m_pcm.clear();
    m_errors.clear();
    m_seconds = seconds;
    m_dropAtEnd = -1;
    // The song's end where the engines put it, from its frames: ffmpeg's own
    // -sseof trusts a header that may count junk or miss a cut.
    qint64 skipBytes = -1;
    {
        Mp3Source reader(source);
        const Mp3Stream stream = reader.Read();
        const SongEnd song = PlanSongEnd(stream);
        if (song.ok && stream.MostlyAudio() && song.end > 0) {
            // Half a second more, for the bit reservoir the first frames lean on.
            const qint64 frame = std::max<qint64>(0, song.FrameAt(song.end - seconds - 0.5));
            skipBytes = stream.frames[song.firstFrame + frame].offset;
            m_dropAtEnd = std::llround(song.trimEnd * PreviewTail::Rate);
            m_keep = std::llround(std::min(seconds, song.end) * PreviewTail::Rate);
        }
    }
    m_process = new QProcess(this);
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { m_pcm += process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { m_errors += process->readAllStandardError(); });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == m_process)
            Finish(exitCode, status);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_process) {
            m_process = nullptr;
            process->deleteLater();
            emit Failed(QStringLiteral("ffmpeg could not be started: ") + process->errorString());
        }
    });
    process->start(ffmpeg, Arguments(source, seconds, skipBytes));
}

void PreviewDecoder::Cancel()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

bool PreviewDecoder::IsRunning() const { return m_process != nullptr; }

void PreviewDecoder::Finish(int exitCode, QProcess::ExitStatus status)
{
    QProcess *process = m_process;
    m_process = nullptr;
    m_pcm += process->readAllStandardOutput();
    m_errors += process->readAllStandardError();
    process->deleteLater();
    if (status != QProcess::NormalExit || exitCode != 0 || m_pcm.size() < 2) {
        QString reason = QString::fromUtf8(m_errors).trimmed().section(QLatin1Char('\n'), -1);
        if (reason.isEmpty())
            reason = status == QProcess::NormalExit ? QStringLiteral("no audio could be decoded")
                                                    : QStringLiteral("ffmpeg stopped unexpectedly");
        emit Failed(reason);
        return;
    }
    PreviewTail tail;
    qsizetype first = 0;
    qsizetype count = m_pcm.size() / 2;
    if (m_dropAtEnd >= 0) {
        // The decode ends where the frames end; counted back from there, the
        // song's end is where the plan puts it, whatever the first frames gave.
        count = std::max<qsizetype>(0, count - m_dropAtEnd);
        first = std::max<qsizetype>(0, count - m_keep);
        count -= first;
    }
    tail.samples.resize(count);
    const auto *bytes = reinterpret_cast<const uchar *>(m_pcm.constData()) + 2 * first;
    for (qsizetype i = 0; i < count; ++i)
        tail.samples[i] = static_cast<float>(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0f;
    // Half a second short of the request: the song ended before the seek point.
    tail.wholeSong = tail.Seconds() < m_seconds - 0.5;
    m_pcm.clear();
    emit Decoded(tail);
}
