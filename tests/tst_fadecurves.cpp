/*
 * Checks the fade curves two ways: that SoX, applied to a constant signal, produces sample by
 * sample the gain FadeOutGain gives for each style, and that the icons the main window puts in its
 * fade list draw those same curves. CurveReading finds the plot's bounding box in an icon image
 * and reads the level a given share of the way through, and ListShowsEachCurve compares that with
 * levels worked out by hand. The icons are also saved as PNG files under the build folder so they
 * can be looked at. SoX must be found before any test runs.
 */
#include "form1.h"
#include "fakes/scripteddialogs.h"
#include "support/testmedia.h"

#include "core/settingsstore.h"
#include "core/fadecurve.h"
#include "fade/sox/fadecommand.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Height of the painted shape in each column, as a share of the full-level
// height; the plot's edges are found from the image itself.
struct CurveReading
{
    // Held as ARGB32 so that qAlpha reads every pixel the same way, whatever format the pixmap
    // had.
    QImage image;
    // right and bottom start at -1 to mark that no painted pixel has been seen yet.
    int left = 0, right = -1, top = 0, bottom = -1;

    explicit CurveReading(QImage picture) : image(std::move(picture).convertToFormat(QImage::Format_ARGB32))
    {
        // top starts past the last row so that the first painted pixel lowers it.
        top = image.height();
        // Scans column by column: the first column with a painted pixel becomes left and each
        // later one moves right, so left and right bound the painted columns, and top and bottom
        // the painted rows.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (Painted(x, y)) {
                    if (right < 0)
                        left = x;
                    right = x;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    }
    // A pixel counts as painted at alpha 40 or more out of 255, which leaves faint anti-aliased
    // edges out.
    bool Painted(int x, int y) const { return qAlpha(image.pixel(x, y)) >= 40; }
    // True when nothing was painted, or when the shape is a single column or row, which would
    // leave LevelAt nothing to divide by.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Level shown a share `elapsed` into the fade.
    double LevelAt(double elapsed) const
    {
        // Example: with left 10 and right 250, elapsed 0.5 gives column 130.
        const int x = left + qRound(elapsed * (right - left));
        // The first painted pixel from the top of that column is the curve's height there; its
        // distance above the bottom over the full height gives 1 at the top row and 0 at the
        // bottom row.
        for (int y = top; y <= bottom; ++y)
            if (Painted(x, y))
                return double(bottom - y) / (bottom - top);
        // A column with no painted pixel reads as silence.
        return 0.0;
    }
};

} // namespace

class TestFadeCurves : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void GainFollowsSox_data();
    void GainFollowsSox();
    void ListShowsEachCurve_data();
    void ListShowsEachCurve();
};

void TestFadeCurves::initTestCase()
{
    // Test mode points QStandardPaths at test folders, so the run does not touch the user's own
    // files.
    QStandardPaths::setTestModeEnabled(true);
    // QFAIL here stops the whole run, since every test needs SoX.
    if (TestMedia::ToolPath(QStringLiteral("sox")).isEmpty())
        QFAIL("sox is needed");
}

void TestFadeCurves::GainFollowsSox_data()
{
    QTest::addColumn<FadeStyle>("style");
    QTest::addColumn<bool>("withLetter");
    // One row per entry of FadeStyles, each passing its letter to SoX.
    for (const FadeStyleInfo &info : FadeStyles)
        QTest::newRow(info.name) << info.style << true;
    // SoX's own default when no letter is given; the picture must match what is heard.
    QTest::newRow("no letter") << FadeStyle::Logarithmic << false;
}

// SoX fades a constant signal; every sample it returns is the curve's gain there.
void TestFadeCurves::GainFollowsSox()
{
    QFETCH(FadeStyle, style);
    QFETCH(bool, withLetter);
    QTemporaryDir dir;
    // At a rate of 1000 samples a second this is one second of audio, so sample i lies i/1000 of
    // the way through the fade.
    constexpr int samples = 1000;
    // Filled below with the float 0.5 in native byte order, the layout the raw f32 type reads and
    // writes.
    QByteArray raw(samples * int(sizeof(float)), Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const float level = 0.5f;
        std::memcpy(raw.data() + i * sizeof(float), &level, sizeof(float));
    }
    const QString in = dir.filePath(QStringLiteral("in.f32"));
    const QString out = dir.filePath(QStringLiteral("out.f32"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size());
    file.close();

    // Raw 32-bit float mono in and out, with the sample count as the rate, so no header or
    // resampling changes the samples; the fade effect follows.
    QStringList arguments = {QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"),
                             QString::number(samples), QStringLiteral("-c"), QStringLiteral("1"),
                             in, QStringLiteral("-t"), QStringLiteral("f32"), out,
                             QStringLiteral("fade")};
    if (withLetter)
        arguments << SoxFadeType(style);
    // Then "0 0 1": the last value, 1 second, is the fade-out length and spans the whole
    // one-second signal.
    arguments << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("1");
    QProcess sox;
    sox.start(TestMedia::ToolPath(QStringLiteral("sox")), arguments);
    QVERIFY(sox.waitForFinished(30000));
    QCOMPARE(sox.exitCode(), 0);

    QFile faded(out);
    QVERIFY(faded.open(QIODevice::ReadOnly));
    const QByteArray result = faded.readAll();
    // The same byte count: SoX neither trimmed nor padded the signal.
    QCOMPARE(result.size(), raw.size());
    double worst = 0.0;
    for (int i = 0; i < samples; ++i) {
        float level = 0.0f;
        std::memcpy(&level, result.constData() + i * sizeof(float), sizeof(float));
        const double expected = FadeOutGain(style, double(i) / samples);
        // Dividing by the input level 0.5 turns each sample back into a gain, compared with
        // FadeOutGain at the same share; sample 250, for instance, is compared with
        // FadeOutGain(style, 0.25).
        worst = std::max(worst, std::abs(level / 0.5 - expected));
    }
    QVERIFY2(worst < 1e-5, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
}

void TestFadeCurves::ListShowsEachCurve_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    // Level a quarter, half and three quarters into the fade, worked out by hand.
    QTest::addColumn<double>("quarter");
    QTest::addColumn<double>("half");
    QTest::addColumn<double>("threeQuarters");
    QTest::newRow("quarter sine: cos(pi t / 2)") << 0 << "Quarter Sine Wave" << 0.924 << 0.707 << 0.383;
    QTest::newRow("triangular: straight, half at the middle") << 1 << "Triangular" << 0.75 << 0.5 << 0.25;
    QTest::newRow("half sine: symmetric S") << 2 << "Half Sine Wave" << 0.854 << 0.5 << 0.146;
    QTest::newRow("inverted parabola: 1 - t^2") << 3 << "Inverted Parabola" << 0.9375 << 0.75 << 0.4375;
    // Drops fastest first: already 25 dB down a quarter of the way in.
    QTest::newRow("logarithmic: 10^(-5t)") << 4 << "Logarithmic" << 0.056 << 0.003 << 0.0;
}

void TestFadeCurves::ListShowsEachCurve()
{
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(double, quarter);
    QFETCH(double, half);
    QFETCH(double, threeQuarters);

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // Settings go to a file in the temporary folder, so nothing carries over between runs.
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    Form1 window(dialogs, settings, dir.filePath(QStringLiteral("program")));
    window.homePageDraw = [] { return 1; };
    // Form_Load fills Combo1; five entries, one per curve, are expected.
    window.Form_Load();
    QCOMPARE(window.Combo1->count(), 5);
    QCOMPARE(window.Combo1->itemText(position), text);
    const QIcon icon = window.Combo1->itemIcon(position);
    QVERIFY(!icon.isNull());

    const QString pictures = QStringLiteral(TEST_BUILD_DIR "/fadecurves");
    QDir().mkpath(pictures);
    // The file name is the item text without blanks, in lower case, so "Half Sine Wave" becomes
    // "halfsinewave".
    const QString name = QString(text).remove(QLatin1Char(' ')).toLower();
    // The icon at the list's own size must still show a curve.
    const QImage small = icon.pixmap(window.Combo1->iconSize()).toImage();
    QVERIFY(small.save(pictures + QLatin1Char('/') + name + QStringLiteral("-small.png")));
    QVERIFY(!CurveReading(small).IsEmpty());

    // At 256 by 256 the plot is large enough to read levels within the tolerance.
    const QImage large = icon.pixmap(QSize(256, 256)).toImage();
    QVERIFY(large.save(pictures + QLatin1Char('/') + name + QStringLiteral(".png")));
    const CurveReading curve(large);
    QVERIFY(!curve.IsEmpty());
    // The plot spans the picture, starting at full level and ending silent.
    QVERIFY(curve.right - curve.left > 200 && curve.bottom - curve.top > 200);
    // A share of the plot's height: at least 5 pixels for a plot over 200 pixels high.
    const double tolerance = 0.025;
    QVERIFY2(curve.LevelAt(0.0) >= 1.0 - tolerance, qPrintable(QString::number(curve.LevelAt(0.0))));
    QVERIFY2(curve.LevelAt(1.0) <= tolerance, qPrintable(QString::number(curve.LevelAt(1.0))));
    const double measured[] = {curve.LevelAt(0.25), curve.LevelAt(0.5), curve.LevelAt(0.75)};
    const double expected[] = {quarter, half, threeQuarters};
    // Each of the three points must lie within the tolerance of its hand-worked level; a failure
    // names the share, the reading and the expected value.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(measured[i] - expected[i]) <= tolerance,
                 qPrintable(QStringLiteral("at %1: %2, expected %3")
                                .arg((i + 1) * 0.25).arg(measured[i]).arg(expected[i])));
}

// QTEST_MAIN creates a QApplication, which the window and its widgets need.
QTEST_MAIN(TestFadeCurves)
#include "tst_fadecurves.moc"
