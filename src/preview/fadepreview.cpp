/*
 * Decodes a song's last seconds through ffmpeg into mono float samples for a fade preview, and
 * computes the fade's gain per sample. Start walks the MP3's frames on a worker thread
 * (PlanDecode) to choose a byte offset to seek to and how many samples to drop and keep. When that
 * thread finishes, Launch runs ffmpeg with Arguments, and its output gathers in m_pcm. Finish then
 * trims it by the plan and emits Decoded or Failed. Cancel, or a new Start, makes any earlier
 * planner or process's result be ignored.
 */
#include "preview/fadepreview.h"

#include "core/pathhelpers.h"
#include "core/fadecurve.h"
#include "mp3/mp3stream.h"
#include "mp3/sideinfo.h"
#include "mp3/songend.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <cmath>

QVector<float> PreviewGains(FadeStyle style, qsizetype sampleCount, qsizetype fadeStart,
                            qsizetype fadeSamples, bool stepped)
{
    // Samples before fadeStart keep gain 1. A negative sampleCount gives an empty vector.
    QVector<float> gains(qMax<qsizetype>(0, sampleCount), 1.0f);
    // At least one sample, so the division cannot be by zero. curve's argument is the fraction of
    // the fade elapsed, 0 at fadeStart.
    const double length = static_cast<double>(qMax<qsizetype>(1, fadeSamples));
    auto curve = [&](qsizetype sample) {
        return FadeOutGain(style, static_cast<double>(sample - fadeStart) / length);
    };
    if (!stepped) {
        for (qsizetype i = qMax<qsizetype>(0, fadeStart); i < gains.size(); ++i)
            gains[i] = static_cast<float>(curve(i));
        return gains;
    }
    for (qsizetype first = qMax<qsizetype>(0, fadeStart); first < gains.size(); first += GranuleSamples) {
        // Stepped: one gain per granule, taken at the granule's middle, rounded through SideInfo's
        // whole gain steps and held across the granule.
        const int steps = SideInfo::GainSteps(curve(first + GranuleSamples / 2));
        const auto gain = static_cast<float>(SideInfo::StepsGain(steps));
        // The last granule may be partial and is clipped to the vector's end.
        const qsizetype end = std::min<qsizetype>(gains.size(), first + GranuleSamples);
        std::fill(gains.begin() + first, gains.begin() + end, gain);
    }
    return gains;
}

PreviewDecoder::PreviewDecoder(QObject *parent) : QObject(parent) {}

PreviewDecoder::~PreviewDecoder()
{
    Cancel();
    // A QThread must not be destroyed while it runs, so each planner still alive is waited for
    // before it is deleted.
    for (QThread *thread : std::as_const(m_planners)) {
        thread->wait();
        delete thread;
    }
}

QStringList PreviewDecoder::Arguments(const QString &source, double seconds, qint64 skipBytes,
                                      double duration)
{
    QStringList seek;
    // Both seek before decoding, so an hour-long song costs no more than a short one.
    if (skipBytes >= 0)
        seek << QStringLiteral("-f") << QStringLiteral("mp3") << QStringLiteral("-skip_initial_bytes")
             << QString::number(skipBytes);
    else
        seek << QStringLiteral("-sseof") << QString::number(-seconds, 'f', 3);
    // Example: without skipBytes, seconds 12.5 becomes "-sseof -12.500".
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                       QStringLiteral("-v"), QStringLiteral("error")}
        + seek
        + QStringList{QStringLiteral("-i"), AbsoluteForTool(source)}
        + (duration > 0 ? QStringList{QStringLiteral("-t"), QString::number(duration, 'f', 3)} : QStringList())
        + QStringList{QStringLiteral("-map"), QStringLiteral("0:a:0"),
            QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QString::number(PreviewTail::Rate),
            QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")};
}

namespace {

// Where ffmpeg starts and what of its output is kept: the song's end where
// the engines put it, from its frames, since ffmpeg's own -sseof trusts a
// header that may count junk or miss a cut.
struct DecodePlan
{
    double seconds = 0;      // for -sseof, when the frames gave no plan
    qint64 skipBytes = -1;
    double duration = 0;
    // Finish uses dropAtStart when it is 0 or more, otherwise dropAtEnd when it is 0 or more. With
    // both at -1, all of the output is kept.
    qint64 dropAtEnd = -1;
    qint64 keep = 0;
    qint64 dropAtStart = -1;
};

DecodePlan PlanDecode(const QString &source, double seconds, double endBefore)
{
    DecodePlan plan;
    plan.seconds = seconds;
    Mp3Source reader(source);
    const Mp3Stream stream = reader.Read();
    const SongEnd song = PlanSongEnd(stream);
    // A frame-based plan needs a song end and a stream that is mostly audio. Otherwise ffmpeg's
    // -sseof is used.
    if (song.ok && stream.MostlyAudio() && song.end > 0) {
        // until is where the wanted window ends on the song timeline.
        const double until = std::max(0.0, song.end - endBefore);
        // Half a second more, for the bit reservoir the first frames lean on.
        const qint64 frame = std::max<qint64>(0, song.FrameAt(until - seconds - 0.5));
        plan.skipBytes = stream.frames[song.firstFrame + frame].offset;
        // The window's samples, fewer when the song is shorter than seconds.
        plan.keep = std::llround(std::min(seconds, until) * PreviewTail::Rate);
        if (endBefore > 0) {
            // A long quiet tail is not decoded at all: the output starts
            // where that frame starts on the timeline and stops after what
            // is wanted.
            const double frameTime = song.frameStart[frame] - song.trimStart;
            // Samples from the seek frame's start up to the window's start. Example: until 150,
            // seconds 10 and frameTime 139.47 give 0.53 s of samples to drop.
            plan.dropAtStart = std::max<qint64>(
                0, std::llround((until - std::min(seconds, until) - frameTime) * PreviewTail::Rate));
            // Decoding stops 0.1 s after the kept samples, so rounding cannot cut them short.
            plan.duration = static_cast<double>(plan.dropAtStart + plan.keep) / PreviewTail::Rate + 0.1;
        } else {
            // The output runs to the last frame, and Finish takes the trimEnd samples off its
            // tail.
            plan.dropAtEnd = std::llround(song.trimEnd * PreviewTail::Rate);
        }
    } else if (endBefore > 0) {
        // Fallback: seek back seconds + endBefore from the file's end and decode only seconds.
        plan.seconds = seconds + endBefore;
        plan.duration = seconds;
    }
    return plan;
}

} // namespace

void PreviewDecoder::Start(const QString &ffmpeg, const QString &source, double seconds, double endBefore)
{
    // Kills any earlier ffmpeg and clears m_planning, so an earlier planner's finish does nothing.
    Cancel();
    m_pcm.clear();
    m_errors.clear();
    m_seconds = seconds;
    endBefore = std::max(0.0, endBefore);
    // An hour-long song's frames take a while to walk: the window goes on meanwhile.
    auto plan = std::make_shared<DecodePlan>();
    QThread *thread = QThread::create([plan, source, seconds, endBefore] {
        *plan = PlanDecode(source, seconds, endBefore);
    });
    m_planning = thread;
    m_planners.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, plan, ffmpeg, source] {
        m_planners.removeOne(thread);
        thread->deleteLater();
        // Only the latest planner launches ffmpeg. Planners that were replaced or cancelled are
        // only cleaned up.
        if (thread != m_planning)
            return;
        m_planning = nullptr;
        m_dropAtEnd = plan->dropAtEnd;
        m_keep = plan->keep;
        m_dropAtStart = plan->dropAtStart;
        Launch(ffmpeg, Arguments(source, plan->seconds, plan->skipBytes, plan->duration));
    });
    thread->start();
}

void PreviewDecoder::Launch(const QString &ffmpeg, const QStringList &arguments)
{
    m_process = new QProcess(this);
    QProcess *process = m_process;
    // Output gathers as it arrives; Finish reads whatever is left.
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { m_pcm += process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { m_errors += process->readAllStandardError(); });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == m_process)
            Finish(exitCode, status);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failure to start is handled here. A crash still reaches Finish through finished,
        // with CrashExit.
        if (error == QProcess::FailedToStart && process == m_process) {
            m_process = nullptr;
            // deleteLater keeps the process valid for errorString in this handler.
            process->deleteLater();
            emit Failed(QCoreApplication::translate("FadePreview", "ffmpeg could not be started: ") + process->errorString());
        }
    });
    process->start(ffmpeg, arguments);
}

void PreviewDecoder::Cancel()
{
    m_planning = nullptr;
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    // Disconnected before the kill, so the kill's finished signal never reaches Finish.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

// Running counts both the planning thread and the ffmpeg process.
bool PreviewDecoder::IsRunning() const { return m_process || m_planning; }

void PreviewDecoder::Finish(int exitCode, QProcess::ExitStatus status)
{
    QProcess *process = m_process;
    m_process = nullptr;
    m_pcm += process->readAllStandardOutput();
    m_errors += process->readAllStandardError();
    process->deleteLater();
    // Fails on an abnormal exit, a nonzero code, or less than one 2-byte sample.
    if (status != QProcess::NormalExit || exitCode != 0 || m_pcm.size() < 2) {
        // The last line ffmpeg wrote to stderr, if any, becomes the reason.
        QString reason = QString::fromUtf8(m_errors).trimmed().section(QLatin1Char('\n'), -1);
        if (reason.isEmpty())
            reason = status == QProcess::NormalExit ? QCoreApplication::translate("FadePreview", "no audio could be decoded")
                                                    : QCoreApplication::translate("FadePreview", "ffmpeg stopped unexpectedly");
        emit Failed(reason);
        return;
    }
    PreviewTail tail;
    qsizetype first = 0;
    qsizetype count = m_pcm.size() / 2;
    if (m_dropAtStart >= 0) {
        first = std::min(count, m_dropAtStart);
        count = std::min(count - first, m_keep);
    } else if (m_dropAtEnd >= 0) {
        // The decode ends where the frames end; counted back from there, the
        // song's end is where the plan puts it, whatever the first frames gave.
        count = std::max<qsizetype>(0, count - m_dropAtEnd);
        // Example: 500000 samples with dropAtEnd 1000 and keep 441000 become 499000. first is then
        // 58000, and 441000 samples are kept.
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
