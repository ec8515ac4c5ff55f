#include "previewwindow.h"

#include "core/pathhelpers.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The song's end shown before the fade starts.
constexpr double LeadSeconds = 5.0;

QImage Render(const PreviewTail &tail, const QVector<float> &gains, qsizetype fadeStart,
              qsizetype fadeSamples, qsizetype leftOut, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int width = size.width();
    const int height = size.height();
    const double middle = height / 2.0;
    const double half = height / 2.0 - 4;
    const qsizetype count = tail.samples.size();
    if (count == 0 || width < 2)
        return image;

    // One column per pixel: the highest level before and after the fade.
    for (int x = 0; x < width; ++x) {
        const qsizetype from = count * x / width;
        const qsizetype to = qMax(from + 1, count * (x + 1) / width);
        float before = 0;
        float after = 0;
        for (qsizetype i = from; i < to && i < count; ++i) {
            const float level = std::fabs(tail.samples.at(i));
            before = qMax(before, level);
            after = qMax(after, level * gains.value(i, 1.0f));
        }
        painter.setPen(PreviewWindow::BeforeColour());
        painter.drawLine(QPointF(x + 0.5, middle - before * half), QPointF(x + 0.5, middle + before * half));
        if (after > 0) {
            painter.setPen(PreviewWindow::AfterColour());
            painter.drawLine(QPointF(x + 0.5, middle - after * half), QPointF(x + 0.5, middle + after * half));
        }
    }

    auto column = [&](qsizetype sample) { return static_cast<double>(sample) * width / count; };
    // The tail after the music's end, which the copy leaves out.
    if (leftOut > 0) {
        const double x = qBound(0.0, column(count - leftOut), width - 1.0);
        painter.fillRect(QRectF(x, 0, width - x, height), QBrush(PreviewWindow::MarkColour(), Qt::BDiagPattern));
        painter.setPen(QPen(PreviewWindow::MarkColour(), 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height));
    }
    painter.setPen(QPen(PreviewWindow::MarkColour(), 1, Qt::DashLine));
    for (qsizetype mark : {fadeStart, fadeStart + fadeSamples}) {
        const double x = qBound(0.0, column(mark), width - 1.0);
        painter.drawLine(QPointF(x, 0), QPointF(x, height));
    }

    // The gain from full (top) to silence (the middle line).
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PreviewWindow::CurveColour(), 2));
    QPainterPath curve;
    for (int x = 0; x < width; ++x) {
        const qsizetype sample = qMin(count - 1, count * x / width);
        const QPointF point(x + 0.5, middle - gains.value(sample, 1.0f) * half);
        if (x == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    painter.drawPath(curve);
    return image;
}

} // namespace

class PreviewWindow::PictureView : public QWidget
{
public:
    explicit PictureView(PreviewWindow &owner) : QWidget(&owner), m_owner(owner)
    {
        setMinimumSize(560, 240);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_owner.Picture(size()));
    }

private:
    PreviewWindow &m_owner;
};

PreviewWindow::PreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview Fade"));
    m_picture = new PictureView(*this);
    m_picture->setAccessibleName(QStringLiteral("Waveform before and after the fade"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("PreviewStatus"));
    PlayButton = new QPushButton(QStringLiteral("Play"), this);
    PlayButton->setObjectName(QStringLiteral("PlayButton"));
    PlayButton->setAccessibleName(QStringLiteral("Play"));
    PlayButton->setEnabled(false);

    auto *row = new QHBoxLayout;
    row->addWidget(m_status, 1);
    row->addWidget(PlayButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addLayout(row);

    connect(PlayButton, &QPushButton::clicked, this, &PreviewWindow::Play);
    connect(&m_decoder, &PreviewDecoder::Decoded, this, [this](const PreviewTail &tail) {
        m_tail = tail;
        m_status->setText(FileNameOf(m_source));
        PlayButton->setEnabled(true);
        Refresh();
    });
    connect(&m_decoder, &PreviewDecoder::Failed, this, [this](const QString &reason) {
        m_tail = PreviewTail();
        m_status->setText(QStringLiteral("Cannot preview %1: %2").arg(FileNameOf(m_source), reason));
        Refresh();
    });
}

PreviewWindow::~PreviewWindow()
{
    StopPlaying();
}

void PreviewWindow::Open(const QString &ffmpeg, const QString &source, const QString &missingMessage)
{
    StopPlaying();
    m_ffmpeg = ffmpeg;
    m_source = source;
    m_tail = PreviewTail();
    setWindowTitle(QStringLiteral("Preview Fade - ") + FileNameOf(source));
    if (ffmpeg.isEmpty()) {
        m_decoder.Cancel();
        m_status->setText(missingMessage);
        PlayButton->setEnabled(false);
        Refresh();
        return;
    }
    Decode();
}

void PreviewWindow::Decode()
{
    StopPlaying();
    PlayButton->setEnabled(false);
    m_status->setText(QStringLiteral("Reading the end of %1...").arg(FileNameOf(m_source)));
    m_decodedFor = m_seconds;
    m_decoder.Start(m_ffmpeg, m_source, m_seconds + LeadSeconds + m_leftOut);
    Refresh();
}

void PreviewWindow::SetFade(const QString &letter, double seconds)
{
    if (!(seconds > 0))
        return;
    const bool longer = seconds > m_decodedFor;
    m_letter = letter;
    m_seconds = seconds;
    if (longer && !m_source.isEmpty() && !m_ffmpeg.isEmpty() && !m_tail.wholeSong
        && (HasTail() || IsDecoding())) {
        Decode();
        return;
    }
    StopPlaying();
    Refresh();
}

void PreviewWindow::SetLeftOut(double seconds)
{
    seconds = qMax(0.0, seconds);
    if (qFuzzyCompare(seconds + 1, m_leftOut + 1))
        return;
    m_leftOut = seconds;
    if (!m_source.isEmpty() && !m_ffmpeg.isEmpty() && (HasTail() || IsDecoding())) {
        Decode();
        return;
    }
    StopPlaying();
    Refresh();
}

void PreviewWindow::SetSteppedGain(bool stepped)
{
    m_stepped = stepped;
    StopPlaying();
    Refresh();
}

QString PreviewWindow::StatusText() const { return m_status->text(); }

qsizetype PreviewWindow::FadeSamples() const
{
    return static_cast<qsizetype>(std::llround(m_seconds * PreviewTail::Rate));
}

qsizetype PreviewWindow::LeftOutSamples() const
{
    return qMin<qsizetype>(m_tail.samples.size(), static_cast<qsizetype>(std::llround(m_leftOut * PreviewTail::Rate)));
}

qsizetype PreviewWindow::FadeStartSample() const
{
    // The tail may hold more than the fade needs (after a shorter length was chosen).
    const qsizetype shown = static_cast<qsizetype>(std::llround((m_seconds + LeadSeconds + m_leftOut) * PreviewTail::Rate));
    const qsizetype skipped = qMax<qsizetype>(0, m_tail.samples.size() - shown);
    return qMax<qsizetype>(0, m_tail.samples.size() - skipped - LeftOutSamples() - FadeSamples()) ;
}

void PreviewWindow::Refresh()
{
    m_gains.clear();
    if (HasTail()) {
        const qsizetype shown = static_cast<qsizetype>(std::llround((m_seconds + LeadSeconds + m_leftOut) * PreviewTail::Rate));
        const qsizetype skipped = qMax<qsizetype>(0, m_tail.samples.size() - shown);
        const qsizetype count = m_tail.samples.size() - skipped;
        m_gains = PreviewGains(m_letter, count, FadeStartSample(), FadeSamples(), m_stepped);
    }
    m_picture->update();
}

QImage PreviewWindow::Picture(const QSize &size) const
{
    PreviewTail shown;
    if (HasTail()) {
        const qsizetype skipped = m_tail.samples.size() - m_gains.size();
        shown.samples = m_tail.samples.mid(skipped);
    }
    return Render(shown, m_gains, FadeStartSample(), FadeSamples(), LeftOutSamples(), size);
}

void PreviewWindow::Play()
{
    StopPlaying();
    if (!HasTail())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_status->setText(QStringLiteral("No audio output device was found: the preview cannot be played."));
        return;
    }
    QAudioFormat format;
    format.setSampleRate(PreviewTail::Rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        m_status->setText(QStringLiteral("The audio output device cannot play the preview."));
        return;
    }
    const qsizetype skipped = m_tail.samples.size() - m_gains.size();
    QByteArray pcm(m_gains.size() * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (qsizetype i = 0; i < m_gains.size(); ++i)
        out[i] = static_cast<qint16>(qBound(-32768.0f, m_tail.samples.at(skipped + i) * m_gains.at(i) * 32768.0f, 32767.0f));
    m_playing = std::make_unique<QBuffer>();
    m_playing->setData(pcm);
    m_playing->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError)
            m_status->setText(QStringLiteral("The preview could not be played on the audio output device."));
    });
    m_sink->start(m_playing.get());
    m_status->setText(QStringLiteral("Playing the faded end of ") + FileNameOf(m_source));
}

void PreviewWindow::StopPlaying()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
    m_sink.reset();
    m_playing.reset();
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    StopPlaying();
    m_decoder.Cancel();
    QWidget::closeEvent(event);
}
