#include "support/testmedia.h"
#include "support/windowfixture.h"

#include "mp3/sideinfo.h"
#include "preview/fadepreview.h"
#include "previewwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <cmath>

namespace {

bool Reddish(QRgb p) { return qRed(p) > 150 && qGreen(p) < 140 && qBlue(p) < 140; }

// Rows of column x drawn in the "after" colour: the faded waveform's extent.
int AfterHeight(const QImage &image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += image.pixel(x, y) == PreviewWindow::AfterColour().rgb();
    return rows;
}

// Topmost row of column x where the curve is drawn; -1 when none.
int CurveRow(const QImage &image, int x)
{
    for (int y = 0; y < image.height(); ++y)
        if (Reddish(image.pixel(x, y)))
            return y;
    return -1;
}

bool MarkIn(const QImage &image, int x)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(qBound(0, x + dx, image.width() - 1), y) == PreviewWindow::MarkColour().rgb())
                return true;
    return false;
}

struct Fixture : WindowFixture
{
    QString Song(const QString &name, double seconds)
    {
        const QString path = Path(name);
        if (!TestMedia::MakeCbrMp3(path, seconds, 64, 44100, 1, TestMedia::Signal::Tone))
            qWarning("could not make %s", qPrintable(path));
        return path;
    }

    // A 440 Hz tone at half scale, then digital silence; 64 kbit/s by lame.
    QString ToneThenSilence(const QString &name, double tone, double silence)
    {
        const QString wav = Path(name + QStringLiteral(".wav"));
        const QString song = Path(name);
        if (!TestMedia::RunTool(QStringLiteral("sox"),
                                {"-n", "-r", "44100", "-c", "1", wav, "synth", QString::number(tone), "sine",
                                 "440", "vol", "0.5", "pad", "0", QString::number(silence)}).ok
            || !TestMedia::RunTool(QStringLiteral("lame"), {"--quiet", "-b", "64", wav, song}).ok)
            qWarning("could not make %s", qPrintable(song));
        return song;
    }

    // Lists the song, selects it and opens its preview as the menu does.
    PreviewWindow &Open(const QString &song)
    {
        window->Files().Add(song);
        window->ListView1->setCurrentIndex(window->Files().index(window->Files().Count() - 1));
        window->PreviewAction->trigger();
        return *window->Preview();
    }
};

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void SteppedGainsAreWholeStepsPerGranule();
    void PictureShowsTheFade_data();
    void PictureShowsTheFade();
    void LongSongOpensWhileTheWindowRuns();
    void LengthAndStyleFollowTheWindow();
    void AxisMarksAreRoundSecondsBeforeTheEnd_data();
    void AxisMarksAreRoundSecondsBeforeTheEnd();
    void PlayWithoutDeviceSaysSoInOneLine();
    void EntryMenu();
    void ShowsWhereTheMusicEnds_data();
    void ShowsWhereTheMusicEnds();
    void MusicEndSearchFollowsThePreview();
};

void TestPreviewWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (TestMedia::ToolPath(QStringLiteral("sox")).isEmpty()
        || TestMedia::ToolPath(QStringLiteral("ffmpeg")).isEmpty())
        QFAIL("sox and ffmpeg are needed");
}

void TestPreviewWindow::SteppedGainsAreWholeStepsPerGranule()
{
    const qsizetype start = 1000;
    const qsizetype length = 20 * GranuleSamples;
    for (const FadeStyleInfo &info : FadeStyles) {
        const QString letter = FadeStyleName(info.style);
        const QVector<float> gains = PreviewGains(info.style, start + length + 500, start, length, true);
        const QVector<float> smooth = PreviewGains(info.style, start + length + 500, start, length, false);
        QCOMPARE(gains.at(start - 1), 1.0f);
        for (qsizetype first = start; first < gains.size(); first += GranuleSamples) {
            const float g = gains.at(first);
            // Whole steps of 2^(-1/4), as global_gain moves; silence past the last.
            const double steps = g > 0 ? -4.0 * std::log2(g) : double(SideInfo::ZeroGain);
            QVERIFY2(std::fabs(steps - std::round(steps)) < 1e-3, qPrintable(letter));
            for (qsizetype i = first; i < qMin(first + GranuleSamples, gains.size()); ++i)
                QCOMPARE(gains.at(i), g);
            // Within half a step of the smooth curve at the granule's middle.
            const qsizetype middle = first + GranuleSamples / 2;
            if (middle < start + length - GranuleSamples && smooth.at(middle) > 1e-4) {
                const double apart = std::fabs(20.0 * std::log10(g / smooth.at(middle)));
                QVERIFY2(apart <= SideInfo::GainStepDb / 2 + 1e-6, qPrintable(letter));
            }
        }
    }
}

void TestPreviewWindow::PictureShowsTheFade_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("stepped");
    QTest::newRow("quarter sine") << 0 << false;
    QTest::newRow("triangular") << 1 << false;
    QTest::newRow("logarithmic, stepped") << 4 << true;
}

void TestPreviewWindow::PictureShowsTheFade()
{
    QFETCH(int, style);
    QFETCH(bool, stepped);
    Fixture f;
    f.window->Text2->setText(QStringLiteral("2"));
    f.window->Combo1->setCurrentIndex(style);
    PreviewWindow &preview = f.Open(f.Song(QStringLiteral("song.mp3"), 10.0));
    preview.SetSteppedGain(stepped);
    QTRY_VERIFY_WITH_TIMEOUT(preview.HasTail(), 20000);
    // The last 2 + 5 seconds, the fade in the last 2.
    QVERIFY2(std::fabs(preview.TailSeconds() - 7.0) < 0.3, qPrintable(QString::number(preview.TailSeconds())));

    const QImage image = preview.Picture(QSize(700, 240));
    const int fadeStart = 500; // 5 of 7 seconds
    const int before = AfterHeight(image, 200);
    // A tone at half scale fills about half of each half of the picture.
    QVERIFY2(before > 100 && before < 140, qPrintable(QString::number(before)));
    QVERIFY(AfterHeight(image, fadeStart + 100) < before);
    QVERIFY(AfterHeight(image, 695) < before / 4);
    // The curve: at the top before the fade, at the middle line at its end.
    QVERIFY(qAbs(CurveRow(image, 200) - 4) <= 2);
    QVERIFY(qAbs(CurveRow(image, 698) - 120) <= 3);
    QVERIFY(CurveRow(image, fadeStart + 100) > CurveRow(image, 200));
    QVERIFY(MarkIn(image, fadeStart));
    QVERIFY(MarkIn(image, 699));
    QVERIFY(!MarkIn(image, 300));
    if (QTest::currentDataTag() == QByteArrayLiteral("quarter sine"))
        QVERIFY(image.save(QStringLiteral(TEST_BUILD_DIR "/preview.png")));
}

// Tone, then silence: with "Fade where the music ends" the fade ends where
// the tone does, found while the window runs on. A short tail is drawn whole;
// of a long one only the start, so the fade keeps its share of the picture.
void TestPreviewWindow::ShowsWhereTheMusicEnds_data()
{
    QTest::addColumn<double>("silence");
    QTest::addColumn<double>("shownTail");
    QTest::newRow("short tail, drawn whole") << 1.5 << 1.5;
    QTest::newRow("long tail, its start drawn") << 90.0 << PreviewWindow::TailShown;
}

void TestPreviewWindow::ShowsWhereTheMusicEnds()
{
    QFETCH(double, silence);
    QFETCH(double, shownTail);
    Fixture f;
    f.window->Text2->setText(QStringLiteral("2"));
    f.window->Check2->setChecked(true);
    PreviewWindow &preview = f.Open(f.ToneThenSilence(QStringLiteral("song.mp3"), 10, silence));
    // Open returned before the search ended; the picture waits for it.
    QVERIFY(preview.IsFindingMusicEnd());
    QVERIFY(!preview.IsDecoding());
    QTRY_VERIFY_WITH_TIMEOUT(!preview.IsFindingMusicEnd() && preview.HasTail() && !preview.IsDecoding(), 20000);
    QVERIFY2(std::fabs(preview.LeftOut() - silence) < 0.1, qPrintable(QString::number(preview.LeftOut())));

    // 5 s before the fade, the 2 s fade, then the tail drawn.
    const double shown = 7 + shownTail;
    QVERIFY2(std::fabs(preview.ShownSeconds() - shown) < 0.2, qPrintable(QString::number(preview.ShownSeconds())));
    QVERIFY(std::fabs(preview.ShownTailSeconds() - shownTail) < 0.05);
    QVERIFY(preview.AxisTitle().contains(QLocale().toString(silence, 'f', 1)));
    const QImage image = preview.Picture(QSize(700, 240));
    const int musicEnd = qRound(700 * 7 / shown);
    const int before = AfterHeight(image, 100);
    QVERIFY2(before > 100, qPrintable(QString::number(before)));
    // The tone fades to nothing at the music's end, and nothing sounds after it.
    QVERIFY(AfterHeight(image, musicEnd - 8) < before / 4);
    QVERIFY(AfterHeight(image, musicEnd + 20) < before / 4);
    QVERIFY(MarkIn(image, musicEnd));
    QVERIFY(MarkIn(image, qRound(700 * 5 / shown)));
    QVERIFY(!MarkIn(image, 200));

    f.window->Check2->setChecked(false);
    QCOMPARE(preview.LeftOut(), 0.0);
    QVERIFY(!preview.AxisTitle().contains(QLocale().toString(silence, 'f', 1)));
}

// A search that is no longer wanted ends with its preview or its file, and
// its result is never shown for another file.
void TestPreviewWindow::MusicEndSearchFollowsThePreview()
{
    Fixture f;
    f.window->Text2->setText(QStringLiteral("2"));
    f.window->Check2->setChecked(true);
    const QString quietEnd = f.ToneThenSilence(QStringLiteral("quiet end.mp3"), 6, 120);
    const QString shortEnd = f.ToneThenSilence(QStringLiteral("short end.mp3"), 6, 1);

    PreviewWindow &preview = f.Open(quietEnd);
    QVERIFY(preview.IsFindingMusicEnd());
    f.Open(shortEnd);
    QTRY_VERIFY_WITH_TIMEOUT(!preview.IsFindingMusicEnd() && preview.HasTail() && !preview.IsDecoding(), 20000);
    QCOMPARE(preview.Source(), shortEnd);
    QVERIFY2(std::fabs(preview.LeftOut() - 1) < 0.1, qPrintable(QString::number(preview.LeftOut())));

    f.Open(quietEnd);
    QVERIFY(preview.IsFindingMusicEnd());
    preview.close();
    QVERIFY(!preview.IsFindingMusicEnd());
    QTest::qWait(300);
    QVERIFY(!preview.IsDecoding());
    QCOMPARE(preview.LeftOut(), 0.0);

    // Unticked while the search runs: the file's own end is shown instead.
    f.Open(quietEnd);
    QVERIFY(preview.IsFindingMusicEnd());
    f.window->Check2->setChecked(false);
    QVERIFY(!preview.IsFindingMusicEnd());
    QTRY_VERIFY_WITH_TIMEOUT(preview.HasTail() && !preview.IsDecoding(), 20000);
    QCOMPARE(preview.LeftOut(), 0.0);
    QVERIFY(std::fabs(preview.ShownSeconds() - 7) < 0.2);
}

void TestPreviewWindow::LongSongOpensWhileTheWindowRuns()
{
    Fixture f;
    // An hour of frames made cheaply: one minute without a header frame, repeated.
    const QString minute = f.Path(QStringLiteral("minute.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(TestMedia::ToolPath(QStringLiteral("ffmpeg")),
                 {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:sample_rate=22050:duration=60",
                  "-ac", "1", "-b:a", "32k", "-write_xing", "0", "-id3v2_version", "0", minute});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile piece(minute);
    QVERIFY(piece.open(QIODevice::ReadOnly));
    const QByteArray bytes = piece.readAll();
    const QString hour = f.Path(QStringLiteral("hour.mp3"));
    QFile out(hour);
    QVERIFY(out.open(QIODevice::WriteOnly));
    for (int i = 0; i < 60; ++i)
        out.write(bytes);
    out.close();
    QVERIFY(TestMedia::Probe(hour).seconds > 3500);

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    f.window->Text2->setText(QStringLiteral("3"));
    PreviewWindow &preview = f.Open(hour);
    // Open returns before the song is read; the window's events go on meanwhile.
    QVERIFY(preview.IsDecoding());
    QVERIFY(!preview.HasTail());
    QTRY_VERIFY_WITH_TIMEOUT(preview.HasTail(), 30000);
    QVERIFY(ticks > 0);
    QVERIFY(std::fabs(preview.TailSeconds() - 8.0) < 0.3);
    QVERIFY(preview.StatusText().contains(QStringLiteral("hour.mp3")));
}

void TestPreviewWindow::LengthAndStyleFollowTheWindow()
{
    Fixture f;
    f.window->Text2->setText(QStringLiteral("1"));
    f.window->Combo1->setCurrentIndex(1);
    PreviewWindow &preview = f.Open(f.Song(QStringLiteral("song.mp3"), 12.0));
    QTRY_VERIFY_WITH_TIMEOUT(preview.HasTail(), 20000);
    QVERIFY(std::fabs(preview.TailSeconds() - 6.0) < 0.3);
    QCOMPARE(preview.Style(), FadeStyle::Triangular);

    // A longer fade needs more of the song: it is read again.
    f.window->Text2->setText(QStringLiteral("4"));
    QCOMPARE(preview.FadeSeconds(), 4.0);
    QTRY_VERIFY_WITH_TIMEOUT(!preview.IsDecoding() && preview.HasTail(), 20000);
    QVERIFY(std::fabs(preview.TailSeconds() - 9.0) < 0.3);
    const QImage longer = preview.Picture(QSize(700, 240));
    QVERIFY(MarkIn(longer, 700 * 5 / 9));

    // A shorter one shows the last part of what is at hand.
    f.window->Text2->setText(QStringLiteral("2"));
    QVERIFY(!preview.IsDecoding());
    QVERIFY(MarkIn(preview.Picture(QSize(700, 240)), 500));

    // A length the run would refuse leaves the preview as it was.
    f.window->Text2->setText(QStringLiteral("abc"));
    QCOMPARE(preview.FadeSeconds(), 2.0);

    const QImage triangular = preview.Picture(QSize(700, 240));
    f.window->Combo1->setCurrentIndex(4);
    QCOMPARE(preview.Style(), FadeStyle::Logarithmic);
    // Halfway through, a logarithmic fade is far lower than a straight one.
    QVERIFY(CurveRow(preview.Picture(QSize(700, 240)), 600) > CurveRow(triangular, 600) + 20);
}

void TestPreviewWindow::PlayWithoutDeviceSaysSoInOneLine()
{
    Fixture f;
    PreviewWindow &preview = f.Open(f.Song(QStringLiteral("song.mp3"), 4.0));
    QVERIFY(!preview.PlayButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(preview.PlayButton->isEnabled(), 20000);
    preview.PlayButton->click();
    const QString status = preview.StatusText();
    QVERIFY(!status.isEmpty());
    QVERIFY(!status.contains(QLatin1Char('\n')));
    QVERIFY(f.dialogs.shown.isEmpty());
    preview.close();
    QVERIFY(f.window->isEnabled());
}

void TestPreviewWindow::EntryMenu()
{
    Fixture f;
    const QList<QAction *> actions = f.window->EntryMenu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Preview Fade\u2026"));
    QVERIFY(!actions.at(0)->shortcut().isEmpty());
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Open Containing Folder"));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("Remove From List"));

    QVERIFY(f.Touch(QStringLiteral("music/a.mp3")));
    QVERIFY(f.Touch(QStringLiteral("other/b.mp3")));
    f.window->Files().AddMany({f.Path(QStringLiteral("music/a.mp3")), f.Path(QStringLiteral("other/b.mp3"))});
    f.window->ListView1->setCurrentIndex(f.window->Files().index(1));
    f.window->OpenFolderAction->trigger();
    QCOMPARE(f.dialogs.openedFolders, QStringList{f.Path(QStringLiteral("other"))});
    f.window->RemoveAction->trigger();
    QCOMPARE(f.Listed(), QStringList{f.Path(QStringLiteral("music/a.mp3"))});

    // A file that is no song: the preview says why, in its own window.
    f.window->ListView1->setCurrentIndex(f.window->Files().index(0));
    f.window->PreviewAction->trigger();
    PreviewWindow &preview = *f.window->Preview();
    QTRY_VERIFY_WITH_TIMEOUT(!preview.IsDecoding(), 20000);
    QVERIFY(!preview.HasTail());
    QVERIFY(preview.StatusText().startsWith(QStringLiteral("Cannot preview a.mp3: ")));
    QVERIFY(!preview.PlayButton->isEnabled());
    QCOMPARE(f.dialogs.shown.size(), 1); // the folder opened above, no box

    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    QTest::keyClick(&preview, Qt::Key_Escape);
    QVERIFY(!preview.isVisible());
}

void TestPreviewWindow::AxisMarksAreRoundSecondsBeforeTheEnd_data()
{
    QTest::addColumn<double>("shown");
    QTest::addColumn<QList<double>>("marks");
    QTest::newRow("short: every second") << 6.0 << QList<double>{6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("not a whole second: from the last whole one") << 6.5 << QList<double>{6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("fifteen seconds: every 5 s") << 15.0 << QList<double>{15, 10, 5, 0};
    QTest::newRow("ten seconds: every 2 s") << 10.0 << QList<double>{10, 8, 6, 4, 2, 0};
    QTest::newRow("under a second") << 0.5 << QList<double>{0.5, 0.4, 0.3, 0.2, 0.1, 0};
    QTest::newRow("nothing shown") << 0.0 << QList<double>{};
}

void TestPreviewWindow::AxisMarksAreRoundSecondsBeforeTheEnd()
{
    QFETCH(double, shown);
    QFETCH(QList<double>, marks);
    const QList<double> got = PreviewWindow::AxisMarks(shown);
    QCOMPARE(got.size(), marks.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(qAbs(got[i] - marks[i]) < 1e-9, qPrintable(QString::number(got[i])));
}

QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
