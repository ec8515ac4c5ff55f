/*
 * Checks that the main window's texts, progress bar, style icons and greyed-out fields stay
 * readable under a light and a dark palette, with and without the shipped style sheet. Each widget
 * is grabbed into an image. The most common colour of an area is taken as its background, and
 * every other colour is measured against it with the WCAG formulas. Text needs 4.5:1; icons and
 * the bar's fill need 3:1. Screenshots of each row are saved in the build folder, and cleanup
 * restores the standard palette so a dark row does not carry into the next.
 */
#include "form1.h"
#include "support/windowfixture.h"

#include "captionprogressbar.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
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
    // Converts a 0–255 sRGB channel to linear light before weighting.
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
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

struct TextReading
{
    // Stays 1 when the area holds a single colour.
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
    // On a tie, the colour met first in the hash's unspecified order becomes the background.
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    TextReading reading;
    // The background is measured against itself too, giving 1, which leaves the default unchanged.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = Contrast(QColor(it.key()), QColor(background));
        reading.contrast = qMax(reading.contrast, contrast);
        // Only pixels at 3:1 or more count as text, so faint antialiasing does not add strokes.
        if (contrast >= 3)
            reading.strokes += it.value();
    }
    return reading;
}

// The most common colour of an area: its background.
QColor CommonColour(const QImage &image, const QRect &area)
{
    // Same counting as ReadText, returning only the winning colour.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    return QColor(common);
}

// qt6ct's "darker" colour scheme (colors/darker.conf of Debian's qt6ct 0.7),
// in QPalette's role order: light text on dark faces, greyed text #808080.
QPalette DarkPalette()
{
    // One colour per palette role, by role index from 0; the same colour is set in all three
    // colour groups.
    const char *const active[] = {"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#ffffff",
                                  "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#f9f9f9",
                                  "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#80ffffff"};
    QPalette p;
    // The array index is cast straight to ColorRole, so the entries must stay in role order.
    for (int role = 0; role < int(std::size(active)); ++role) {
        const QColor colour = QColor::fromString(QLatin1String(active[role]));
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::ColorRole(role), colour);
    }
    // The disabled text roles are then overwritten with grey; all other disabled roles keep their
    // active colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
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
    // Keeps the window's settings out of the user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
    // Fusion makes the drawing independent of the desktop's own style.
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
    QTest::newRow("light, no skin") << false << false;
}

void TestAppearance::TextsStandOutUnderEveryPalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, skinned);
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    // The shipped skin is copied beside the built program.
    WindowFixture f({}, skinned ? QStringLiteral(BRINDLEMARK_RUNTIME_DIR) : QString());
    Form1 &w = *f.window;
    // Guards the row: a style sheet is present exactly when the skin was asked for.
    QCOMPARE(w.styleSheet().isEmpty(), !skinned);
    // One entry gives the list a row to read.
    w.Files().Add(QStringLiteral("/music/Song.mp3"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // "light, shipped skin" becomes "light-shipped skin" in the screenshot's file name.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"));
    w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window-%1.png").arg(tag));

    auto check = [&](QWidget *widget, QRect area, const QString &what) {
        const QImage image = widget->grab().toImage();
        // With no area given, the whole widget is read minus a 3-pixel border, leaving out its
        // frame.
        if (area.isNull())
            area = image.rect().adjusted(3, 3, -3, -3);
        // The area is clipped to the image so a rectangle that runs past the edge reads no pixels
        // outside it.
        const TextReading reading = ReadText(image, area & image.rect());
        QVERIFY2(reading.contrast >= 4.5,
                 qPrintable(QStringLiteral("%1: contrast %2").arg(what).arg(reading.contrast, 0, 'f', 2)));
        // At least 6 standing-out pixels are required so that a single stray pixel cannot pass as
        // text.
        QVERIFY2(reading.strokes >= 6, qPrintable(what + QStringLiteral(": no text found")));
    };

    for (QPushButton *button : {w.PushButton1, w.PushButton4, w.PushButton10, w.PushButton11,
                                w.PushButton2, w.PushButton3, w.PushButton12})
        check(button, QRect(), button->objectName());
    for (QGroupBox *frame : {w.Frame2, w.Frame3, w.Frame4}) {
        const QFontMetrics metrics(frame->font());
        // The title's area: from x = 4, the title's width plus 16, one line high.
        check(frame, QRect(4, 0, metrics.horizontalAdvance(frame->title()) + 16, metrics.height()),
              frame->objectName());
    }
    for (QWidget *option : std::initializer_list<QWidget *>{w.Option1, w.Option2, w.Check1, w.Check3})
        check(option, QRect(), option->objectName());
    check(w.ListView1->header(), QRect(), QStringLiteral("list header"));
    // The row's rectangle is in viewport coordinates, which is why the viewport is grabbed and not
    // the list.
    check(w.ListView1->viewport(), w.ListView1->visualRect(w.Files().index(0)), QStringLiteral("list entry"));

    // The caption over the empty bar and over the filled one.
    w.ProgressBar1->SetCaption(QStringLiteral("Processing: Song.mp3"));
    // The caption must be readable over the empty bar (0) and over the full one (100).
    for (int value : {0, 100}) {
        w.ProgressBar1->SetValue(value);
        check(w.ProgressBar1, QRect(), QStringLiteral("bar at %1").arg(value));
    }
    // Half done: the fill against the empty part, away from the caption.
    w.ProgressBar1->SetValue(50);
    const QImage bar = w.ProgressBar1->grab().toImage();
    const int h = bar.height();
    // The left and right eighths, inset 8 pixels from the ends and 4 from top and bottom; at 50
    // the left one lies in the fill and the right one in the empty part.
    const QColor filled = CommonColour(bar, QRect(8, 4, bar.width() / 8, h - 8));
    const QColor empty = CommonColour(bar, QRect(bar.width() * 7 / 8 - 8, 4, bar.width() / 8, h - 8));
    QVERIFY2(Contrast(filled, empty) >= 3,
             qPrintable(QStringLiteral("fill %1 on %2: %3").arg(filled.name(), empty.name())
                            .arg(Contrast(filled, empty), 0, 'f', 2)));

    // Each style's curve, in the list and drawn in the closed list's face.
    w.Combo1->showPopup();
    QAbstractItemView *popup = w.Combo1->view();
    QVERIFY(QTest::qWaitForWindowExposed(popup->window()));
    const QImage items = popup->viewport()->grab().toImage();
    for (int i = 0; i < w.Combo1->count(); ++i) {
        const QRect row = popup->visualRect(w.Combo1->model()->index(i, 0));
        // The icon is taken to span two row heights from the row's left edge.
        const QRect icon(row.left(), row.top(), 2 * row.height(), row.height());
        const TextReading reading = ReadText(items, icon & items.rect());
        QVERIFY2(reading.contrast >= 3, qPrintable(QStringLiteral("style icon %1 in the list: %2").arg(i)
                                                       .arg(reading.contrast, 0, 'f', 2)));
    }
    w.Combo1->hidePopup();
    // After a choice the closed list keeps the focus, and styles draw its
    // icon active then.
    w.activateWindow();
    w.Combo1->setFocus();
    QTRY_VERIFY(w.Combo1->hasFocus());
    for (int i = 0; i < w.Combo1->count(); ++i) {
        w.Combo1->setCurrentIndex(i);
        const QImage combo = w.Combo1->grab().toImage();
        const int side = w.Combo1->iconSize().height();
        // From x = 3, centred vertically, one icon side plus 6 pixels wide.
        const QRect icon(3, (combo.height() - side) / 2, side + 6, side);
        const TextReading reading = ReadText(combo, icon);
        QVERIFY2(reading.contrast >= 3, qPrintable(QStringLiteral("style icon %1 shown: %2").arg(i)
                                                       .arg(reading.contrast, 0, 'f', 2)));
    }

    // "Save beside the source" greys out the folder box and its button; both
    // stay readable.
    w.Option2->click();
    // Precondition for the two checks below: both must really be greyed out.
    QVERIFY(!w.Text1->isEnabled() && !w.PushButton12->isEnabled());
    check(w.Text1, QRect(), QStringLiteral("disabled output folder"));
    check(w.PushButton12, QRect(), QStringLiteral("disabled folder button"));
    w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window-%1-beside.png").arg(tag));
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
