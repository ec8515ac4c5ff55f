#pragma once

#include <QList>
#include "core/fadestyles.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QVector>

class QThread;

// The end of a song as the preview shows and plays it: mono samples at
// PreviewTail::Rate.
struct PreviewTail
{
    static constexpr int Rate = 44100;
    QVector<float> samples; // -1..1
    bool wholeSong = false; // the song was no longer than asked, so this is all of it

    double Seconds() const { return static_cast<double>(samples.size()) / Rate; }
};

// The frame-gain engine holds a gain for a whole granule.
inline constexpr int GranuleSamples = 576;

// One gain per sample of a tail of sampleCount samples whose fade starts at
// fadeStart and lasts fadeSamples: 1 before it, FadeOutGain's curve within,
// and the curve's end level after it. stepped: each granule of
// GranuleSamples (counted from the fade's start) holds one gain, the curve's
// level at the granule's middle rounded to whole global_gain steps by the
// frame-gain engine's own rule.
QVector<float> PreviewGains(FadeStyle style, qsizetype sampleCount, qsizetype fadeStart,
                            qsizetype fadeSamples, bool stepped);

// Decodes the last seconds of a song with ffmpeg in the background; the
// window keeps running. A new Start ends the one before.
class PreviewDecoder : public QObject
{
    Q_OBJECT
public:
    explicit PreviewDecoder(QObject *parent = nullptr);
    ~PreviewDecoder() override;

    // ffmpeg: absolute path of the tool. Decodes the `seconds` of the song
    // that end endBefore seconds before its end. Ends in Decoded or Failed.
    void Start(const QString &ffmpeg, const QString &source, double seconds, double endBefore = 0);
    void Cancel();
    bool IsRunning() const;
    // The argument list Start hands to ffmpeg: the last seconds by ffmpeg's
    // own idea of the length, or, with skipBytes, everything from that byte
    // on; duration > 0 stops the output after that many seconds.
    static QStringList Arguments(const QString &source, double seconds, qint64 skipBytes = -1,
                                 double duration = 0);

signals:
    void Decoded(const PreviewTail &tail);
    void Failed(const QString &reason);

private:
    void Launch(const QString &ffmpeg, const QStringList &arguments);
    void Finish(int exitCode, QProcess::ExitStatus status);

    QThread *m_planning = nullptr; // the walk of the current Start
    QList<QThread *> m_planners;   // walks still running, cancelled ones included
    QProcess *m_process = nullptr;
    QByteArray m_pcm;
    QByteArray m_errors;
    double m_seconds = 0;
    // From the end of the song plan: samples at PreviewTail::Rate of encoder
    // padding to drop from the end of the decoded bytes, and how many to keep
    // before that; -1 when ffmpeg seeks by itself.
    qint64 m_dropAtEnd = -1;
    qint64 m_keep = 0;
    // With an end before the song's: samples to drop from the start of the
    // decoded bytes; -1 when the decode ends at the song's end.
    qint64 m_dropAtStart = -1;
};
