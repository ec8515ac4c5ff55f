#include "form1.h"
#include "support/windowfixture.h"

#include "captionprogressbar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTreeView>
#include <QtTest>

#include <cmath>

namespace {

// WCAG relative luminance and contrast ratio.
double Luminance(const QColor &colour)
{
    auto channel = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green())
        + 0.0722 * channel(colour.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

struct TextReading
{
    double contrast = 1; // of the strongest text pixel against the background
    int strokes = 0;     // pixels that stand out at 3:1 or more
};

// The background is the most common colour of the area; text is whatever
// stands out from it. Antialiased edges are paler, so the strongest pixel
// stands for the text's colour.
TextReading ReadText(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    TextReading reading;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = Contrast(QColor(it.key()), QColor(background));
        reading.contrast = qMax(reading.contrast, contrast);
        if (contrast >= 3)
            reading.strokes += it.value();
    }
    return reading;
}

// A dark theme as qt6ct's "darker" scheme sets it: light text, dark faces,
// and a Light role far paler than the face.
QPalette DarkPalette()
{
    QPalette p;
    const QColor white(0xff, 0xff, 0xff);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, white);
        p.setColor(group, QPalette::Button, QColor(0x42, 0x42, 0x45));
        p.setColor(group, QPalette::Light, QColor(0x97, 0x97, 0x97));
        p.setColor(group, QPalette::Midlight, QColor(0x5e, 0x5c, 0x64));
        p.setColor(group, QPalette::Dark, QColor(0x30, 0x2f, 0x2e));
        p.setColor(group, QPalette::Mid, QColor(0x4a, 0x49, 0x47));
        p.setColor(group, QPalette::Text, white);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
        p.setColor(group, QPalette::Window, QColor(0x22, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, QColor(0xe7, 0xe4, 0xe0));
        p.setColor(group, QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
        p.setColor(group, QPalette::HighlightedText, QColor(0xf9, 0xf9, 0xf9));
        p.setColor(group, QPalette::AlternateBase, QColor(0x5c, 0x5b, 0x5a));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x3f, 0x3f, 0x36));
        p.setColor(group, QPalette::ToolTipText, white);
    }
    return p;
}

} // namespace

class TestAppearance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void TextsStandOutUnderEveryPalette_data();
    void TextsStandOutUnderEveryPalette();
};

void TestAppearance::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestAppearance::cleanup()
{
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestAppearance::TextsStandOutUnderEveryPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("skinned");
    QTest::newRow("light, shipped skin") << false << true;
    QTest::newRow("dark, shipped skin") << true << true;
    QTest::newRow("dark, no skin") << true << false;
}

void TestAppearance::TextsStandOutUnderEveryPalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, skinned);
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    // The shipped skin is copied beside the built program.
    WindowFixture f({}, skinned ? QStringLiteral(BRINDLEMARK_RUNTIME_DIR) : QString());
    Form1 &w = *f.window;
    QCOMPARE(w.styleSheet().isEmpty(), !skinned);
    w.Files().Add(QStringLiteral("/music/Song.mp3"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"));
    w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window-%1.png").arg(tag));

    auto check = [&](QWidget *widget, QRect area, const QString &what) {
        const QImage image = widget->grab().toImage();
        if (area.isNull())
            area = image.rect().adjusted(3, 3, -3, -3);
        const TextReading reading = ReadText(image, area & image.rect());
        QVERIFY2(reading.contrast >= 4.5,
                 qPrintable(QStringLiteral("%1: contrast %2").arg(what).arg(reading.contrast, 0, 'f', 2)));
        QVERIFY2(reading.strokes >= 6, qPrintable(what + QStringLiteral(": no text found")));
    };

    for (QPushButton *button : {w.PushButton1, w.PushButton4, w.PushButton10, w.PushButton11,
                                w.PushButton2, w.PushButton3, w.PushButton12})
        check(button, QRect(), button->objectName());
    for (QGroupBox *frame : {w.Frame2, w.Frame3, w.Frame4}) {
        const QFontMetrics metrics(frame->font());
        check(frame, QRect(4, 0, metrics.horizontalAdvance(frame->title()) + 16, metrics.height()),
              frame->objectName());
    }
    for (QWidget *option : std::initializer_list<QWidget *>{w.Option1, w.Option2, w.Check1})
        check(option, QRect(), option->objectName());
    check(w.ListView1->header(), QRect(), QStringLiteral("list header"));
    check(w.ListView1->viewport(), w.ListView1->visualRect(w.Files().index(0)), QStringLiteral("list entry"));

    // The caption over the empty bar and over the filled one.
    w.ProgressBar1->SetCaption(QStringLiteral("Processing: Song.mp3"));
    for (int value : {0, 100}) {
        w.ProgressBar1->SetValue(value);
        check(w.ProgressBar1, QRect(), QStringLiteral("bar at %1").arg(value));
    }
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
