#pragma once

#include "preview/fadepreview.h"
#include "preview/musicendsearch.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QAudioSink;
class QBuffer;
class QLabel;
class QPushButton;

// The song's end before and after the fade, the fade's curve over it and
// its start and end marked; Play plays the faded end. Decoding runs in the
// background, so opening a long song never holds up the main window.
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // ffmpeg: absolute path; empty shows missingMessage instead of decoding.
    void Open(const QString &ffmpeg, const QString &source, const QString &missingMessage = QString());
    // seconds > 0. Re-decodes only when the longer fade needs more of the
    // song than is at hand.
    void SetFade(FadeStyle style, double seconds);
    // On: the gain as the frame-gain engine writes it (whole 1.5 dB steps per
    // 576-sample granule); off: the smooth curve of the re-encode.
    void SetSteppedGain(bool stepped);
    // Seconds at the end of the song that the copy leaves out (after the
    // music's end): shown shaded, the fade ending where they start. 0: none.
    // Only the first TailShown of them are drawn; the axis names the rest.
    void SetLeftOut(double seconds);
    double LeftOut() const { return m_leftOut; }
    // On: where the music ends is found in the background (floorDb as
    // FindMusicEnd takes it) and the fade moved there once it is known;
    // off: the fade ends with the file.
    void SetMusicEnd(bool on, double floorDb = DefaultSilenceFloorDb);
    bool IsFindingMusicEnd() const { return m_search.IsRunning(); }
    static constexpr double TailShown = 2.0;

    QString Source() const { return m_source; }
    bool IsDecoding() const { return m_decoder.IsRunning(); }
    bool HasTail() const { return !m_tail.samples.isEmpty(); }
    double TailSeconds() const { return m_tail.Seconds(); } // decoded so far
    double FadeSeconds() const { return m_seconds; }
    FadeStyle Style() const { return m_style; }
    QString StatusText() const;
    // The picture as it is drawn now, without the time axis below it.
    QImage Picture(const QSize &size = QSize(560, 240)) const;
    // Seconds of the song's end the picture spans; 0 before anything is decoded.
    double ShownSeconds() const;
    // Of those, the seconds after the fade's end (the left-out tail drawn).
    double ShownTailSeconds() const;
    // The title under the time axis.
    QString AxisTitle() const;
    // The time axis's marks for a picture spanning shownSeconds: seconds
    // before the end, from the left edge's side to 0 at the right edge, a
    // round step apart (1, 2, 5, 10, 20... s), at most about maxMarks of them.
    static QList<double> AxisMarks(double shownSeconds, int maxMarks = 8);

    // Colours of the picture, for anyone reading it back.
    static QColor BeforeColour() { return QColor(200, 200, 200); }
    static QColor AfterColour() { return QColor(40, 110, 200); }
    static QColor CurveColour() { return QColor(220, 30, 30); }
    static QColor MarkColour() { return QColor(0, 150, 0); }

    QPushButton *PlayButton = nullptr;

    void Play();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Decode();
    void FindMusicEnd();
    void Refresh();
    void StopPlaying();
    qsizetype ShownTailSamples() const;
    qsizetype FadeStartSample() const;
    qsizetype FadeSamples() const;

    class PictureView;
    PictureView *m_picture = nullptr;
    QWidget *m_legend = nullptr;
    QLabel *m_status = nullptr;
    PreviewDecoder m_decoder;
    PreviewTail m_tail;
    QVector<float> m_gains;
    QString m_ffmpeg;
    QString m_source;
    FadeStyle m_style = FadeStyle::Logarithmic;
    double m_seconds = 5;
    double m_decodedFor = 0; // the fade length the tail was decoded for
    bool m_stepped = false;
    double m_leftOut = 0;
    bool m_musicEnd = false;
    double m_floorDb = DefaultSilenceFloorDb;
    QString m_searchError; // why the music's end could not be found
    MusicEndSearch m_search;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_playing;
};
