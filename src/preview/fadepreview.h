#pragma once

#include "core/fadestyles.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QVector>

// The end of a song as the preview shows and plays it: mono samples at
// PreviewTail::Rate.
struct PreviewTail
{
    static constexpr int Rate = 44100;
    QVector<float> samples; // -1..1
    bool wholeSong = false; // the song was no longer than asked, so this is all of it

    double Seconds() const { return static_cast<double>(samples.size()) / Rate; }
};

// The frame-gain engine holds a gain for a whole granule and lowers it in
// whole steps of this many dB.
inline constexpr int GranuleSamples = 576;
inline constexpr double GainStepDb = 1.5;

// One gain per sample of a tail of sampleCount samples whose fade starts at
// fadeStart and lasts fadeSamples: 1 before it, FadeOutGain's curve within,
// and the curve's end level after it. stepped: each granule of
// GranuleSamples (counted from the fade's start) holds one gain, the curve's
// level at the granule's middle rounded to whole GainStepDb steps, as the
// frame-gain engine writes it.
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

    // ffmpeg: absolute path of the tool. Ends in Decoded or Failed.
    void Start(const QString &ffmpeg, const QString &source, double seconds);
    void Cancel();
    bool IsRunning() const;
    // The argument list Start hands to ffmpeg: the last seconds by ffmpeg's
    // own idea of the length, or, with skipBytes, everything from that byte on.
    static QStringList Arguments(const QString &source, double seconds, qint64 skipBytes = -1);

signals:
    void Decoded(const PreviewTail &tail);
    void Failed(const QString &reason);

private:
    void Finish(int exitCode, QProcess::ExitStatus status);

    QProcess *m_process = nullptr;
    QByteArray m_pcm;
    QByteArray m_errors;
    double m_seconds = 0;
    // From the end of the song plan: samples at PreviewTail::Rate of encoder
    // padding to drop from the end of the decoded bytes, and how many to keep
    // before that; -1 when ffmpeg seeks by itself.
    qint64 m_dropAtEnd = -1;
    qint64 m_keep = 0;
};
