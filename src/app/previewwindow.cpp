/*
 * Shows the last seconds of one song as a picture and as playable audio, before and after the
 * chosen fade. Open resets everything for a new file and either starts a MusicEndSearch, when the
 * music's end is wanted, or has PreviewDecoder read the tail at once; a search result sets the
 * left-out time and starts the decode. Each decoded tail goes through Refresh, which turns the
 * chosen style, length and stepping into per-sample gains with PreviewGains. Picture (drawn by
 * PictureView) and Play both use those gains, and m_gains holds only the shown part, so the tail's
 * size minus the gains' size is the count of unneeded leading samples. The setters decode again
 * only when more audio is needed; otherwise they stop playback and recompute.
 */
#include "previewwindow.h"

#include "core/pathhelpers.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The song's end shown before the fade starts.
constexpr double LeadSeconds = 5.0;

// leftOut: the samples drawn after the music's end; more: the tail goes on
// past the picture's right edge.
QImage Render(const PreviewTail &tail, const QVector<float> &gains, qsizetype fadeStart,
              qsizetype fadeSamples, qsizetype leftOut, bool more, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int width = size.width();
    const int height = size.height();
    const double middle = height / 2.0;
    // The amplitude scale leaves 4 pixels above and below, so a full-scale peak stays inside the
    // picture.
    const double half = height / 2.0 - 4;
    const qsizetype count = tail.samples.size();
    if (count == 0 || width < 2)
        return image;

    // One column per pixel: the highest level before and after the fade.
    for (int x = 0; x < width; ++x) {
        // Samples are split evenly over the columns. For example, 1000 samples over 500 pixels
        // give column 0 samples 0 and 1. With fewer samples than pixels, qMax keeps one sample per
        // column: 100 samples over 500 pixels give column 3 from 0 to max(1, 0) = 1.
        const qsizetype from = count * x / width;
        const qsizetype to = qMax(from + 1, count * (x + 1) / width);
        float before = 0;
        float after = 0;
        for (qsizetype i = from; i < to && i < count; ++i) {
            const float level = std::fabs(tail.samples.at(i));
            before = qMax(before, level);
            // A sample past the end of gains counts at full gain, so there its after level equals
            // its before level.
            after = qMax(after, level * gains.value(i, 1.0f));
        }
        painter.setPen(PreviewWindow::BeforeColour());
        painter.drawLine(QPointF(x + 0.5, middle - before * half), QPointF(x + 0.5, middle + before * half));
        // The after line is drawn over the before line in the same column, so where the gain is
        // below one only the removed part keeps the before colour.
        if (after > 0) {
            painter.setPen(PreviewWindow::AfterColour());
            painter.drawLine(QPointF(x + 0.5, middle - after * half), QPointF(x + 0.5, middle + after * half));
        }
    }

    // Maps a sample index to an x position on the same scale as the columns above.
    auto column = [&](qsizetype sample) { return static_cast<double>(sample) * width / static_cast<double>(count); };
    // The tail after the music's end, which the copy leaves out.
    if (leftOut > 0) {
        // Clamped so the hatching and its edge line stay within the picture even when the left-out
        // count exceeds the samples drawn.
        const double x = qBound(0.0, column(count - leftOut), width - 1.0);
        painter.fillRect(QRectF(x, 0, width - x, height), QBrush(PreviewWindow::MarkColour(), Qt::BDiagPattern));
        painter.setPen(QPen(PreviewWindow::MarkColour(), 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height));
        if (more) {
            // A break near the right edge: the tail is longer than drawn.
            const double breakX = width - qMin(12.0, (width - x) / 3);
            painter.setPen(QPen(PreviewWindow::MarkColour(), 2));
            for (double dx : {-3.0, 3.0})
                painter.drawLine(QPointF(breakX + dx - 4, middle + 10), QPointF(breakX + dx + 4, middle - 10));
        }
    }
    painter.setPen(QPen(PreviewWindow::MarkColour(), 1, Qt::DashLine));
    // With nothing left out, fadeStart + fadeSamples equals count and is clamped onto the last
    // column.
    for (qsizetype mark : {fadeStart, fadeStart + fadeSamples}) {
        const double x = qBound(0.0, column(mark), width - 1.0);
        painter.drawLine(QPointF(x, 0), QPointF(x, height));
    }

    // The gain from full (top) to silence (the middle line).
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PreviewWindow::CurveColour(), 2));
    QPainterPath curve;
    for (int x = 0; x < width; ++x) {
        // One gain per pixel, with the sample index capped at count - 1 so the last column never
        // reads past the gains.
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

// The picture with its time axis below: marks at round seconds before the
// end, and the axis's title.
class PreviewWindow::PictureView : public QWidget
{
public:
    explicit PictureView(PreviewWindow &owner) : QWidget(&owner), m_owner(owner)
    {
        // At least 240 pixels of picture, with the axis strip below it.
        setMinimumSize(560, 240 + AxisHeight());
    }

protected:
    // Two text lines, one for the labels and one for the title, plus 4 pixels of tick and 4 of
    // spacing.
    int AxisHeight() const { return 2 * fontMetrics().height() + 8; }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int axisTop = height() - AxisHeight();
        painter.drawImage(0, 0, m_owner.Picture(QSize(width(), axisTop)));
        painter.fillRect(QRect(0, axisTop, width(), AxisHeight()), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawLine(0, axisTop, width() - 1, axisTop);
        const double shown = m_owner.ShownSeconds();
        const QFontMetrics metrics = fontMetrics();
        // Marks count back from the fade's end: the song's end, or the
        // music's, after which only the start of the tail is drawn.
        const double before = shown - m_owner.ShownTailSeconds();
        // before is the time up to the fade's end, and zero is that end's x. A mark m sits at zero
        // * (1 - m / before), so m = before lands at x 0 and m = 0 lands at zero. For example,
        // width 600, shown 20 s and a 5 s drawn tail give before 15, zero 450, and mark 5 at x
        // 300.
        if (shown > 0 && before > 0) {
            const double zero = width() * before / shown;
            for (double mark : PreviewWindow::AxisMarks(before)) {
                const int x = qBound(0, static_cast<int>(std::lround(zero * (1.0 - mark / before))), width() - 1);
                painter.drawLine(x, axisTop, x, axisTop + 4);
                const QString label = QLocale().toString(mark, 'g', 4);
                const int textWidth = metrics.horizontalAdvance(label);
                // The label is centred on its tick but kept wholly inside the widget at both
                // edges.
                const int left = qBound(0, x - textWidth / 2, width() - textWidth);
                painter.drawText(left, axisTop + 4 + metrics.ascent(), label);
            }
        }
        const QString title = m_owner.AxisTitle();
        painter.drawText(QRect(0, axisTop + 4 + metrics.height(), width(), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, title);
    }

private:
    PreviewWindow &m_owner;
};

namespace {

// One entry of the legend: a swatch of the colour and what it stands for.
QWidget *LegendEntry(const QColor &colour, const QString &text, bool dashed, QWidget *parent)
{
    auto *entry = new QWidget(parent);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    auto *swatch = new QLabel(entry);
    QPixmap pixmap(18, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (dashed) {
        painter.setPen(QPen(colour, 2, Qt::DashLine));
        painter.drawLine(9, 0, 9, 12);
    } else {
        painter.fillRect(pixmap.rect(), colour);
    }
    painter.end();
    swatch->setPixmap(pixmap);
    auto *label = new QLabel(text, entry);
    row->addWidget(swatch);
    row->addWidget(label);
    return entry;
}

} // namespace

QList<double> PreviewWindow::AxisMarks(double shownSeconds, int maxMarks)
{
    QList<double> marks;
    if (!(shownSeconds > 0) || maxMarks < 2)
        return marks;
    // Takes the first step that yields at most maxMarks - 1 intervals, and ends on 1000 if none
    // does. For example, 15 s with maxMarks 6 rejects 0.1 through 2 and picks 5, giving marks 15,
    // 10, 5 and 0.
    double step = 1;
    const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    for (double candidate : steps) {
        step = candidate;
        if (shownSeconds / candidate <= maxMarks - 1)
            break;
    }
    // The small epsilon stops floating-point division, such as 0.3 / 0.1, from losing the last
    // mark to floor.
    for (int i = static_cast<int>(std::floor(shownSeconds / step + 1e-9)); i >= 0; --i)
        marks << i * step;
    return marks;
}

double PreviewWindow::ShownSeconds() const
{
    return static_cast<double>(m_gains.size()) / PreviewTail::Rate;
}

double PreviewWindow::ShownTailSeconds() const
{
    return m_gains.isEmpty() ? 0.0 : static_cast<double>(ShownTailSamples()) / PreviewTail::Rate;
}

QString PreviewWindow::AxisTitle() const
{
    if (!(m_leftOut > 0))
        return tr("Seconds before the end");
    return tr("Seconds before the music ends; the copy leaves out the %1 s after it")
        .arg(QLocale().toString(m_leftOut, 'f', 1));
}

PreviewWindow::PreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(tr("Preview Fade"));
    m_picture = new PictureView(*this);
    m_picture->setAccessibleName(tr("Waveform before and after the fade"));
    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("PreviewLegend"));
    auto *legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->addWidget(LegendEntry(BeforeColour(), tr("Before the fade"), false, m_legend));
    legend->addWidget(LegendEntry(AfterColour(), tr("After the fade"), false, m_legend));
    legend->addWidget(LegendEntry(CurveColour(), tr("Gain"), false, m_legend));
    legend->addWidget(LegendEntry(MarkColour(), tr("Start and end of the fade"), true, m_legend));
    legend->addStretch(1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("PreviewStatus"));
    PlayButton = new QPushButton(tr("Play"), this);
    PlayButton->setObjectName(QStringLiteral("PlayButton"));
    PlayButton->setAccessibleName(tr("Play"));
    PlayButton->setEnabled(false);

    auto *row = new QHBoxLayout;
    row->addWidget(m_status, 1);
    row->addWidget(PlayButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_legend);
    layout->addLayout(row);

    connect(PlayButton, &QPushButton::clicked, this, &PreviewWindow::Play);
    // A look at one song, left as a dialog is.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // While a search is still running, the status says so even though the picture of the file's
    // own end is already shown.
    connect(&m_decoder, &PreviewDecoder::Decoded, this, [this](const PreviewTail &tail) {
        m_tail = tail;
        if (m_search.IsRunning())
            m_status->setText(tr("Finding where the music ends in %1...").arg(FileNameOf(m_source)));
        else if (!m_searchError.isEmpty())
            m_status->setText(tr("%1: where the music ends cannot be found (%2)")
                                  .arg(FileNameOf(m_source), m_searchError));
        else
            m_status->setText(FileNameOf(m_source));
        PlayButton->setEnabled(true);
        Refresh();
    });
    connect(&m_decoder, &PreviewDecoder::Failed, this, [this](const QString &reason) {
        m_tail = PreviewTail();
        m_status->setText(tr("Cannot preview %1: %2").arg(FileNameOf(m_source), reason));
        Refresh();
    });
    // A result for an earlier file, or one that arrives after the music end was turned off, is
    // dropped.
    connect(&m_search, &MusicEndSearch::Found, this, [this](const QString &path, const MusicEnd &end) {
        if (path != m_source || !m_musicEnd)
            return;
        m_searchError = end.error;
        const double leftOut = end.LeftOut();
        // Until now the picture, if any, showed the file's end.
        if (!HasTail() && !IsDecoding()) {
            m_leftOut = leftOut;
            Decode();
            return;
        }
        // qFuzzyCompare cannot compare against zero, so both values are shifted by one. SetLeftOut
        // then decodes again for the new tail.
        if (!qFuzzyCompare(leftOut + 1, m_leftOut + 1)) {
            SetLeftOut(leftOut);
            return;
        }
        if (!IsDecoding() && HasTail())
            m_status->setText(m_searchError.isEmpty()
                                  ? FileNameOf(m_source)
                                  : tr("%1: where the music ends cannot be found (%2)")
                                        .arg(FileNameOf(m_source), m_searchError));
    });
}

PreviewWindow::~PreviewWindow()
{
    StopPlaying();
}

void PreviewWindow::Open(const QString &ffmpeg, const QString &source, const QString &missingMessage)
{
    // Playback, search and decode of the previous file are stopped before the state is reset for
    // the new one.
    StopPlaying();
    m_search.Cancel();
    m_decoder.Cancel();
    m_ffmpeg = ffmpeg;
    m_source = source;
    m_tail = PreviewTail();
    m_leftOut = 0;
    m_searchError.clear();
    setWindowTitle(tr("Preview Fade - %1").arg(FileNameOf(source)));
    // Without an ffmpeg path nothing can be read. The window shows the given message with an empty
    // picture and Play disabled.
    if (ffmpeg.isEmpty()) {
        m_status->setText(missingMessage);
        PlayButton->setEnabled(false);
        Refresh();
        return;
    }
    // With the music's end wanted, the decode waits for it: the file's own
    // end may lie minutes of silence later.
    if (m_musicEnd)
        FindMusicEnd();
    else
        Decode();
}

void PreviewWindow::FindMusicEnd()
{
    m_searchError.clear();
    m_search.Start(m_source, m_floorDb);
    if (!IsDecoding())
        m_status->setText(tr("Finding where the music ends in %1...").arg(FileNameOf(m_source)));
    Refresh();
}

void PreviewWindow::SetMusicEnd(bool on, double floorDb)
{
    // Repeated calls with the same settings do no work.
    if (on == m_musicEnd && floorDb == m_floorDb)
        return;
    m_musicEnd = on;
    m_floorDb = floorDb;
    // A closed preview starts again with Open.
    if (m_source.isEmpty() || m_ffmpeg.isEmpty() || !isVisible())
        return;
    // Turning the music end on runs a new search. Turning it off drops any left-out time, which
    // re-decodes through SetLeftOut when there is a tail or a decode, or decodes the file's own
    // end if nothing is there yet.
    if (on) {
        FindMusicEnd();
        return;
    }
    m_search.Cancel();
    m_searchError.clear();
    if (m_leftOut > 0)
        SetLeftOut(0);
    else if (!HasTail() && !IsDecoding())
        Decode();
    else if (!IsDecoding())
        m_status->setText(FileNameOf(m_source));
}

void PreviewWindow::Decode()
{
    StopPlaying();
    PlayButton->setEnabled(false);
    m_status->setText(tr("Reading the end of %1...").arg(FileNameOf(m_source)));
    // Records the fade length this decode covers, so SetFade can tell whether a longer fade needs
    // more audio.
    m_decodedFor = m_seconds;
    // Only up to TailShown of the left-out time is read for drawing, and the remainder is passed
    // separately. For example, fade 10, leftOut 2 and a larger TailShown ask for 10 + 5 + 2 = 17
    // s, with a remainder of 0.
    const double tail = std::min(m_leftOut, TailShown);
    m_decoder.Start(m_ffmpeg, m_source, m_seconds + LeadSeconds + tail, m_leftOut - tail);
    Refresh();
}

void PreviewWindow::SetFade(FadeStyle style, double seconds)
{
    if (!(seconds > 0))
        return;
    // Compared before m_seconds changes. A shorter fade reuses the decoded tail, and
    // FadeStartSample skips its extra front.
    const bool longer = seconds > m_decodedFor;
    m_style = style;
    m_seconds = seconds;
    // A tail that is already the whole song cannot grow, and with neither a tail nor a decode
    // there is nothing to extend.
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
    // Negative values count as zero, and a value fuzzily equal to the current one changes nothing.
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

qsizetype PreviewWindow::ShownTailSamples() const
{
    // Never more than was decoded, so a short song yields a shorter drawn tail.
    return qMin<qsizetype>(m_tail.samples.size(),
                           static_cast<qsizetype>(std::llround(std::min(m_leftOut, TailShown) * PreviewTail::Rate)));
}

qsizetype PreviewWindow::FadeStartSample() const
{
    // The tail may hold more than the fade needs (after a shorter length was chosen).
    const qsizetype shown = static_cast<qsizetype>(
        std::llround((m_seconds + LeadSeconds + std::min(m_leftOut, TailShown)) * PreviewTail::Rate));
    // skipped is the surplus at the front when the tail was decoded for a longer fade. The result
    // is measured within the shown part: fade 10 s, lead 5 s and no tail put the start at 5 s,
    // even if a 20 s tail holds 5 s of surplus.
    const qsizetype skipped = qMax<qsizetype>(0, m_tail.samples.size() - shown);
    return qMax<qsizetype>(0, m_tail.samples.size() - skipped - ShownTailSamples() - FadeSamples());
}

void PreviewWindow::Refresh()
{
    // With no tail the gains stay empty, which makes ShownSeconds zero and the picture blank.
    m_gains.clear();
    if (HasTail()) {
        const qsizetype shown = static_cast<qsizetype>(
            std::llround((m_seconds + LeadSeconds + std::min(m_leftOut, TailShown)) * PreviewTail::Rate));
        const qsizetype skipped = qMax<qsizetype>(0, m_tail.samples.size() - shown);
        const qsizetype count = m_tail.samples.size() - skipped;
        // The gains cover exactly the shown samples. Picture and Play rely on this when they work
        // out skipped from the gains' size.
        m_gains = PreviewGains(m_style, count, FadeStartSample(), FadeSamples(), m_stepped);
    }
    m_picture->update();
}

QImage PreviewWindow::Picture(const QSize &size) const
{
    PreviewTail shown;
    if (HasTail()) {
        const qsizetype skipped = m_tail.samples.size() - m_gains.size();
        // Only the shown samples are drawn, aligned index by index with the gains.
        shown.samples = m_tail.samples.mid(skipped);
    }
    return Render(shown, m_gains, FadeStartSample(), FadeSamples(), ShownTailSamples(),
                  m_leftOut > TailShown, size);
}

void PreviewWindow::Play()
{
    StopPlaying();
    if (!HasTail())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_status->setText(tr("No audio output device was found: the preview cannot be played."));
        return;
    }
    QAudioFormat format;
    format.setSampleRate(PreviewTail::Rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        m_status->setText(tr("The audio output device cannot play the preview."));
        return;
    }
    const qsizetype skipped = m_tail.samples.size() - m_gains.size();
    // Two bytes per 16-bit mono sample at PreviewTail::Rate, matching the format checked above.
    QByteArray pcm(m_gains.size() * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    // Each sample is scaled by its gain to 16-bit range and clamped, so a full-scale positive
    // value becomes 32767.
    for (qsizetype i = 0; i < m_gains.size(); ++i)
        out[i] = static_cast<qint16>(qBound(-32768.0f, m_tail.samples.at(skipped + i) * m_gains.at(i) * 32768.0f, 32767.0f));
    m_playing = std::make_unique<QBuffer>();
    m_playing->setData(pcm);
    m_playing->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    // Reports only a stop caused by an error, not the normal end of the buffer.
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError)
            m_status->setText(tr("The preview could not be played on the audio output device."));
    });
    m_sink->start(m_playing.get());
    m_status->setText(tr("Playing the faded end of %1").arg(FileNameOf(m_source)));
}

void PreviewWindow::StopPlaying()
{
    if (m_sink) {
        // Disconnected first, so a deliberate stop is never reported as a playback failure.
        m_sink->disconnect(this);
        m_sink->stop();
    }
    // The sink goes before the buffer it reads from.
    m_sink.reset();
    m_playing.reset();
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    StopPlaying();
    // Pending work is cancelled on close, and a later Open starts afresh.
    m_decoder.Cancel();
    m_search.Cancel();
    QWidget::closeEvent(event);
}
