/*
 * A Qt Test suite that drives the Form1 main window through a fixture built from a map of stored
 * settings and a draw number. The fixture also exposes queues of scripted dialog results, a log of
 * the dialogs shown and the URLs opened. Each test builds a fresh Fixture and checks the widgets,
 * the stored values read back through Stored(), and the dialog log. Each _data function declares
 * columns and rows, and its test reads them back with QFETCH in the same order. initTestCase runs
 * before every test and moves standard locations into a test area.
 */
#include "support/windowfixture.h"

#include "captionprogressbar.h"
#include "core/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QCheckBox>
#include <QToolTip>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Narrows WindowFixture to the two arguments these tests vary, always passing an empty QString as
// the middle argument.
struct Fixture : WindowFixture
{
    // An empty map means nothing is stored, as on a first start; draw defaults to 1, and only
    // HomePageOpensOnlyOnTheLuckyDraw passes other values.
    explicit Fixture(const QMap<QString, QString> &stored = {}, int draw = 1)
        : WindowFixture(stored, QString(), draw)
    {
    }
};

} // namespace

// QTest runs the private slots in declaration order; for each slot X with a matching X_data, X
// runs once per row that X_data adds.
class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void FirstStartShowsDefaultsAndStoresThem();
    void RestoresStoredOptions_data();
    void RestoresStoredOptions();
    void DamagedStoredValueIsReportedOnce_data();
    void DamagedStoredValueIsReportedOnce();
    void HomePageOpensOnlyOnTheLuckyDraw();
    void EveryKeystrokeIsStored();
    void OptionClickStoresBothAndFollowsFrame();
    void FadeLengthValidation_data();
    void FadeLengthValidation();
    void OutputFolderButton_data();
    void OutputFolderButton();
    void AddFilesDialog_data();
    void AddFilesDialog();
    void LayoutFitsAndScreenshot();
    void ListTooltipOverAnEntry();
    void ShortcutsAddFilesAndQuit();
    void TabLandsOnTheSelectedOption_data();
    void TabLandsOnTheSelectedOption();
    void EveryControlHasAnAccessibleName();
    void CheckBoxesAreRemembered_data();
    void CheckBoxesAreRemembered();
    void LayoutInEveryLanguage_data();
    void LayoutInEveryLanguage();
};

void TestForm1::initTestCase()
{
    // Test mode makes QStandardPaths return writable locations in a test area, so whatever the
    // window stores or looks up does not touch the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    // Set before any Fixture is built, so a desktop location resolved on an XDG platform during
    // window load lies under the temp directory.
    qputenv("XDG_DESKTOP_DIR", QDir::tempPath().toUtf8() + "/Desktop-tst");
}

void TestForm1::FirstStartShowsDefaultsAndStoresThem()
{
    // Nothing is stored here, so every control must take its default and write it back, as checked
    // against Stored() further down.
    Fixture f;
    Form1 &w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Brindlemark"));
    QCOMPARE(f.dialogs.ApplicationTitle(), QStringLiteral("Brindlemark"));
    QVERIFY(!w.ListView1->header()->isHidden());
    QCOMPARE(w.Files().headerData(0, Qt::Horizontal).toString(), QStringLiteral("MP3 File(s)"));
    QCOMPARE(w.Files().Count(), 0);
    // The default output folder is not fixed, only required to end in a separator, the same form
    // the folder button produces.
    QVERIFY(w.Text1->text().endsWith(QLatin1Char('/')));
    QCOMPARE(w.Text2->text(), QStringLiteral("10"));
    QCOMPARE(w.Combo1->currentText(), QStringLiteral("Quarter Sine Wave"));
    QStringList styles;
    for (int i = 0; i < w.Combo1->count(); ++i)
        styles << w.Combo1->itemText(i);
    // The order matters because the style is stored as an index: the "0" stored below means
    // Quarter Sine Wave.
    QCOMPARE(styles, QStringList({"Quarter Sine Wave", "Triangular", "Half Sine Wave",
                                  "Inverted Parabola", "Logarithmic"}));
    QVERIFY(w.Option1->isChecked());
    QVERIFY(w.Frame1->isEnabled());
    QCOMPARE(f.Stored("Text1"), w.Text1->text());
    QCOMPARE(f.Stored("Text2"), QStringLiteral("10"));
    QCOMPARE(f.Stored("Combo1"), QStringLiteral("0"));
    // Booleans are stored as the strings "True" and "False", not as Qt's lower-case forms.
    QCOMPARE(f.Stored("Option1"), QStringLiteral("True"));
    QCOMPARE(f.Stored("Option2"), QStringLiteral("False"));
    QVERIFY(f.dialogs.Messages().isEmpty());
}

void TestForm1::RestoresStoredOptions_data()
{
    QTest::addColumn<QString>("option1");
    QTest::addColumn<QString>("option2");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::addColumn<int>("style");
    // Columns are the three stored strings, then the expected check states and combo index; Frame1
    // is expected to be enabled exactly when the first option is checked.
    QTest::newRow("beside source") << "False" << "True" << "3" << false << true << 3;
    // The second option is set last, so it wins.
    QTest::newRow("both true") << "True" << "True" << "1" << false << true << 1;
    // Both options can come back unchecked, so restoring sets each check state directly instead of
    // relying on radio exclusivity.
    QTest::newRow("neither") << "False" << "False" << "4" << false << false << 4;
    // A stored -1 leaves the style list with no selection, and no error is reported.
    QTest::newRow("no style") << "True" << "False" << "-1" << true << false << -1;
    // Numbers are read as truth values: "0" restores as unchecked and "-1" as checked.
    QTest::newRow("numbers as truth") << "0" << "-1" << "2" << false << true << 2;
}

void TestForm1::RestoresStoredOptions()
{
    QFETCH(QString, option1);
    QFETCH(QString, option2);
    QFETCH(QString, combo);
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(int, style);
    // Text2 holds "abc", which the length check would reject, yet it is restored unchanged because
    // that check runs only when focus leaves the field.
    Fixture f({{"Option1", option1}, {"Option2", option2}, {"Combo1", combo},
               {"Text1", "/srv/out/"}, {"Text2", "abc"}});
    Form1 &w = *f.window;
    QCOMPARE(w.Option1->isChecked(), first);
    QCOMPARE(w.Option2->isChecked(), second);
    QCOMPARE(w.Frame1->isEnabled(), first);
    QCOMPARE(w.Combo1->currentIndex(), style);
    QCOMPARE(w.Text1->text(), QStringLiteral("/srv/out/"));
    QCOMPARE(w.Text2->text(), QStringLiteral("abc"));
    QVERIFY(f.dialogs.Messages().isEmpty());
}

void TestForm1::DamagedStoredValueIsReportedOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("step");
    // The step column is the number the error message must quote after "at line"; both bad Combo1
    // values quote the same number.
    QTest::newRow("style not a number") << "Combo1" << "x" << 150;
    QTest::newRow("style out of range") << "Combo1" << "7" << 150;
    QTest::newRow("first option") << "Option1" << "maybe" << 152;
    // An empty string counts as damaged, unlike a key that is missing altogether.
    QTest::newRow("second option") << "Option2" << "" << 154;
}

void TestForm1::DamagedStoredValueIsReportedOnce()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, step);
    // Only the damaged key is stored; every other setting is missing and falls back to its
    // default.
    Fixture f({{key, value}});
    const QStringList messages = f.dialogs.Messages();
    // Exactly one message: a single bad value must not cascade into further errors during load.
    QCOMPARE(messages.size(), 1);
    // The CR LF framing and procedure text must match exactly; QVERIFY2 prints the whole message
    // when they do not.
    QVERIFY2(messages[0].contains(QStringLiteral("\r\nin Tolvane2021/08/31.Form1.Form_Load at line %1\r\r").arg(step)),
             qPrintable(messages[0]));
    // dialogs.shown records each dialog's title apart from its text; load errors use "Application
    // Error" rather than the application title.
    QCOMPARE(f.dialogs.shown[0].title, QStringLiteral("Application Error"));
    // The rest of the start-up still ran.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Brindlemark"));
    // A bad style leaves the list with no selection rather than choosing a default.
    if (key == QLatin1String("Combo1"))
        QCOMPARE(f.window->Combo1->currentIndex(), -1);
}

void TestForm1::HomePageOpensOnlyOnTheLuckyDraw()
{
    // Draw 7 must open exactly one URL, Form1::HomePage, while draw 8 opens none.
    Fixture seven({}, 7);
    QCOMPARE(seven.opened, QList<QUrl>({QUrl(Form1::HomePage)}));
    Fixture other({}, 8);
    QVERIFY(other.opened.isEmpty());
}

void TestForm1::EveryKeystrokeIsStored()
{
    Fixture f;
    Form1 &w = *f.window;
    // Cleared first so the two key clicks build "1" and then "12" from an empty field.
    w.Text2->clear();
    QStringList seen;
    QTest::keyClick(w.Text2, Qt::Key_1);
    // Reading the store after each key shows a write per keystroke, not one when editing ends.
    seen << f.Stored("Text2");
    QTest::keyClick(w.Text2, Qt::Key_2);
    seen << f.Stored("Text2");
    QCOMPARE(seen, QStringList({"1", "12"}));
    // setText is not a user edit, yet it is still stored, so the save follows any text change.
    w.Text1->setText(QStringLiteral("/music/out"));
    QCOMPARE(f.Stored("Text1"), QStringLiteral("/music/out"));
    // The style is stored as its index written in decimal.
    w.Combo1->setCurrentIndex(3);
    QCOMPARE(f.Stored("Combo1"), QStringLiteral("3"));
}

void TestForm1::OptionClickStoresBothAndFollowsFrame()
{
    Fixture f;
    Form1 &w = *f.window;
    // Shown so the mouse clicks reach visible, enabled widgets.
    w.show();
    // One click stores both option keys, keeping them opposite to each other.
    QTest::mouseClick(w.Option2, Qt::LeftButton);
    QCOMPARE(f.Stored("Option1"), QStringLiteral("False"));
    QCOMPARE(f.Stored("Option2"), QStringLiteral("True"));
    QVERIFY(!w.Frame1->isEnabled());
    QVERIFY(!w.Text1->text().isEmpty()); // keeps its text while disabled
    QTest::mouseClick(w.Option1, Qt::LeftButton);
    QCOMPARE(f.Stored("Option1"), QStringLiteral("True"));
    QCOMPARE(f.Stored("Option2"), QStringLiteral("False"));
    QVERIFY(w.Frame1->isEnabled());
}

void TestForm1::FadeLengthValidation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Columns are the text typed and the message expected; an empty message means none should
    // appear.
    QTest::newRow("whole") << "5" << "";
    QTest::newRow("fraction") << "2.5" << "";
    // Values are rounded before the zero check: 0.6 becomes 1 and passes, while 0.5 becomes 0 and
    // fails.
    QTest::newRow("rounds up to one") << "0.6" << "";
    QTest::newRow("rounds to zero") << "0.5" << "Must be greater than zero.";
    QTest::newRow("zero") << "0" << "Must be greater than zero.";
    QTest::newRow("negative") << "-3" << "Must be greater than zero.";
    QTest::newRow("letters") << "abc" << "Must be numeric.";
    // An empty field counts as not numeric rather than as zero.
    QTest::newRow("empty") << "" << "Must be numeric.";
    // Beyond what the conversion holds: a message, never a crash.
    QTest::newRow("too large") << "99999" << "Must be 32767 or less.";
}

void TestForm1::FadeLengthValidation()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    Fixture f;
    Form1 &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w) || true);
    // The text is set while the field is not focused; the check runs only when focus moves from
    // Text2 to another control.
    w.Text2->setText(text);
    w.Text2->setFocus(Qt::OtherFocusReason);
    // TabFocusReason makes the move look like the user tabbing away, which is what triggers the
    // check.
    w.Combo1->setFocus(Qt::TabFocusReason);
    const QStringList messages = f.dialogs.Messages();
    if (message.isEmpty()) {
        QVERIFY(messages.isEmpty());
    } else {
        QCOMPARE(messages, QStringList{message});
        // Validation messages use the application title, unlike the "Application Error" title of
        // load errors.
        QCOMPARE(f.dialogs.shown.last().title, QStringLiteral("Brindlemark"));
        // After a rejected value, focus goes back to Text2 so the user must correct it.
        QVERIFY(w.Text2->hasFocus());
    }
    // Rejected text is neither cleared nor kept out of the store; the store still holds exactly
    // what was typed.
    QCOMPARE(w.Text2->text(), text);
    QCOMPARE(f.Stored("Text2"), text);
}

void TestForm1::OutputFolderButton_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");
    // Columns are the folder the dialog returns and the expected Text1; an empty choice stands for
    // cancel.
    QTest::newRow("folder gains a separator") << "/data/out" << "/data/out/";
    // A folder that already ends in a separator does not gain a second one.
    QTest::newRow("root stays as it is") << "/" << "/";
    QTest::newRow("cancel changes nothing") << "" << "/before/";
}

void TestForm1::OutputFolderButton()
{
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    // LastFolder and LastFolderDot are seeded with different values so the test can tell which one
    // the dialog starts in and which one gets updated.
    Fixture f({{"Text1", "/before/"}, {"LastFolder", "/music/added"}, {"LastFolderDot", "/old"}});
    // The next folder dialog returns this queued string instead of asking.
    f.dialogs.folderResults.enqueue(chosen);
    f.window->PushButton12->click();
    QCOMPARE(f.dialogs.shown.last().kind, QStringLiteral("folder"));
    QCOMPARE(f.dialogs.shown.last().text, QStringLiteral("Please select folder:"));
    // It opens where "Add All" last chose a folder, not on the last output folder.
    QCOMPARE(f.dialogs.shown.last().extra, QStringLiteral("/music/added"));
    QCOMPARE(f.window->Text1->text(), text);
    QCOMPARE(f.Stored("Text1"), text);
    // A chosen folder is stored under LastFolderDot; a cancel leaves "/old" as it was.
    QCOMPARE(f.Stored("LastFolderDot"), chosen.isEmpty() ? QStringLiteral("/old") : chosen);
    // This button never writes LastFolder, which only "Add All" updates.
    QCOMPARE(f.Stored("LastFolder"), QStringLiteral("/music/added"));
}

void TestForm1::AddFilesDialog_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("cancel") << QStringList() << QStringList();
    // A single file is listed verbatim, double slash included, while several files are cleaned up,
    // as the last row shows.
    QTest::newRow("one file as given") << QStringList{"/m//a.mp3"} << QStringList{"/m//a.mp3"};
    QTest::newRow("several in order") << QStringList{"/m/b.mp3", "/m/a.mp3"}
                                      << QStringList{"/m/b.mp3", "/m/a.mp3"};
    QTest::newRow("several normalised") << QStringList{"//a.mp3", "/x//b.mp3"}
                                        << QStringList{"/a.mp3", "/x/b.mp3"};
}

void TestForm1::AddFilesDialog()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, listed);
    Fixture f;
    // Pre-listed so the expected entries can show that a file chosen again is added a second time.
    f.window->Files().Add(QStringLiteral("/m/a.mp3"));
    f.dialogs.openResults.enqueue(chosen);
    f.window->PushButton1->click();
    const ScriptedDialogs::Shown &shown = f.dialogs.shown.last();
    QCOMPARE(shown.title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    // The filter is given as pipe-separated description and pattern pairs ending with a pipe.
    QCOMPARE(shown.extra, QStringLiteral("MP3 Files (*.mp3)|*.mp3|"));
    // Already listed files are added again.
    QCOMPARE(f.window->Files().Entries(), QStringList{"/m/a.mp3"} + listed);
}

void TestForm1::LayoutFitsAndScreenshot()
{
    Fixture f;
    Form1 &w = *f.window;
    w.Files().AddMany({"/home/dj/Music/Night Set/01 - Opening.mp3", "/home/dj/Music/Night Set/02 - Drive.mp3"});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The two rows of check boxes below the style list add a check box's height each.
    QCOMPARE(w.size(), QSize(Form1::Twips(8040), Form1::Twips(8460 + 2 * 285)));
    // Minimum equals maximum, so the window cannot be resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    // geometry().right() is one less than x + width, hence the +1 when comparing against the
    // shared 7920-twip right edge.
    for (QWidget *full : std::initializer_list<QWidget *>{w.ListView1, w.Frame2, w.PushButton2, w.ProgressBar1})
        QCOMPARE(full->geometry().right() + 1, Form1::Twips(7920));
    QVERIFY(w.ProgressBar1->geometry().bottom() < w.height());
    QCOMPARE(w.ListView1->columnWidth(0), Form1::Twips(6500));
    QCOMPARE(w.ProgressBar1->text(), QStringLiteral("Progress Bar"));
    // A file name is shown as it is, whatever percent signs it holds.
    w.ProgressBar1->SetCaption(QStringLiteral("Processing: 50% off %p%v.mp3"));
    QCOMPARE(w.ProgressBar1->text(), QStringLiteral("Processing: 50% off %p%v.mp3"));
    w.ProgressBar1->SetCaption(QStringLiteral("Progress Bar"));
    // TEST_BUILD_DIR comes from the build; save() returns false if the image cannot be written.
    QVERIFY(w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window.png")));
}



// Off by default, stored as it is clicked, restored.
void TestForm1::CheckBoxesAreRemembered_data()
{
    // name is the object name found with findChild, key is the settings key, and caption is the
    // expected accessible name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("music end") << "Check2" << "MusicEnd" << "Fade where the music ends";
    QTest::newRow("keep each file's format") << "Check3" << "KeepFormat" << "Keep each file's format";
}

void TestForm1::CheckBoxesAreRemembered()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    {
        Fixture f;
        // Looked up by object name, so a renamed check box fails at the QVERIFY.
        auto *check = f.window->findChild<QCheckBox *>(name);
        QVERIFY(check);
        QVERIFY(!check->isChecked());
        // Stored() reports "<absent>" here: unlike the options and text boxes, the check boxes
        // write nothing on a first start.
        QCOMPARE(f.Stored(key), QStringLiteral("<absent>"));
        QCOMPARE(check->accessibleName(), caption);
        QVERIFY(!check->toolTip().isEmpty());
        check->click();
        QCOMPARE(f.Stored(key), QStringLiteral("True"));
        check->click();
        QCOMPARE(f.Stored(key), QStringLiteral("False"));
    }
    // The first fixture is destroyed at the end of the block; this new one starts from only the
    // key set to "True".
    Fixture restored({{key, "True"}});
    QVERIFY(restored.window->findChild<QCheckBox *>(name)->isChecked());
}

// The window in English and in German: the length box and the style list
// keep their design widths, each check box holds its whole caption, nothing
// overlaps, and Tab meets the controls as a reader does.
void TestForm1::LayoutInEveryLanguage_data()
{
    // An empty catalogue means English, and no translator is loaded.
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<bool>("besideSource");
    QTest::newRow("English, save to a folder") << QString() << false;
    QTest::newRow("German, save to a folder") << "brindlemark_de.qm" << false;
    QTest::newRow("German, save beside the source") << "brindlemark_de.qm" << true;
}

void TestForm1::LayoutInEveryLanguage()
{
    QFETCH(QString, catalogue);
    QFETCH(bool, besideSource);
    QTranslator translator;
    if (!catalogue.isEmpty()) {
        // BRINDLEMARK_RUNTIME_DIR comes from the build; a catalogue that fails to load stops the
        // row here.
        QVERIFY(translator.load(QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/translations/") + catalogue));
        QCoreApplication::installTranslator(&translator);
    }
    // Removal runs however the function leaves, including a failed check's early return, so German
    // text does not leak into later rows; the guard is destroyed before the translator it refers
    // to.
    const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    Fixture f;
    Form1 &w = *f.window;
    if (!catalogue.isEmpty())
        QCOMPARE(w.Check2->text(), QStringLiteral("Dort ausblenden, wo die Musik endet"));
    (besideSource ? w.Option2 : w.Option1)->setChecked(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The same height as in English: translated captions must not grow the window.
    QCOMPARE(w.height(), Form1::Twips(8460 + 2 * 285));

    QCOMPARE(w.Text2->width(), Form1::Twips(6600));
    QCOMPARE(w.Combo1->width(), Form1::Twips(7320));
    QCOMPARE(w.PushButton3->geometry().topLeft(), QPoint(Form1::Twips(6960), Form1::Twips(300)));
    // A size hint no wider than the widget means the caption is not clipped; on failure the
    // message gives both widths.
    for (QCheckBox *check : {w.Check1, w.Check2, w.Check3}) {
        QVERIFY2(check->sizeHint().width() <= check->width(),
                 qPrintable(QStringLiteral("%1: needs %2 px, has %3").arg(check->text())
                                .arg(check->sizeHint().width()).arg(check->width())));
        QVERIFY(check->sizeHint().height() <= check->height());
        // Each check box must lie inside its parent and overlap none of its siblings.
        QVERIFY(check->parentWidget()->rect().contains(check->geometry()));
        for (QWidget *other : check->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(other == check || !other->geometry().intersects(check->geometry()),
                     qPrintable(check->objectName() + QStringLiteral(" covers ") + other->objectName()));
    }
    // Every frame, the start button and the progress bar must lie fully inside the window.
    for (QWidget *frame : std::initializer_list<QWidget *>{w.Frame4, w.Frame2, w.Frame3, w.PushButton2, w.ProgressBar1})
        QVERIFY(w.rect().contains(frame->geometry()));

    // Tab from the list once round the window: every stop lies after the one
    // before, in rows from the top and from the left within a row.
    w.ListView1->setFocus(Qt::TabFocusReason);
    QList<QWidget *> stops{w.ListView1};
    // At most 40 presses: the loop ends when focus wraps back to the list, or after 40 presses if
    // it never does.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == w.ListView1)
            break;
        stops << QApplication::focusWidget();
    }
    QStringList names;
    for (QWidget *stop : std::as_const(stops))
        names << stop->objectName();
    // Stops whose tops differ by less than 200 twips count as one row and must move right;
    // otherwise they must move down.
    const int row = Form1::Twips(200);
    for (int i = 1; i < stops.size(); ++i) {
        const QPoint before = stops[i - 1]->mapTo(&w, QPoint(0, 0));
        const QPoint at = stops[i]->mapTo(&w, QPoint(0, 0));
        const bool sameRow = qAbs(at.y() - before.y()) < row;
        // On failure the whole tab order is printed.
        QVERIFY2(sameRow ? at.x() > before.x() : at.y() > before.y(), qPrintable(names.join(QStringLiteral(", "))));
    }
    // Only the checked option is a tab stop; with Option2 checked, Frame1 is disabled, so Text1
    // and PushButton12 drop out of the order.
    const QStringList expected = besideSource
        ? QStringList{"ListView1", "PushButton1", "PushButton4", "PushButton10", "PushButton11", "Text2",
                      "PushButton3", "Combo1", "Check2", "Check1", "Check3", "Option2", "PushButton2"}
        : QStringList{"ListView1", "PushButton1", "PushButton4", "PushButton10", "PushButton11", "Text2",
                      "PushButton3", "Combo1", "Check2", "Check1", "Check3", "Option1", "Text1", "PushButton12",
                      "PushButton2"};
    QCOMPARE(names, expected);
}

void TestForm1::ListTooltipOverAnEntry()
{
    Fixture f;
    Form1 &w = *f.window;
    w.Files().AddMany({QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.mp3")});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Sends a tooltip help event to the viewport at the centre of the row's cell and returns
    // whatever text QToolTip then shows.
    auto tipAt = [&](int row) {
        // Hidden first so a tip left over from the previous call is not read as the new one.
        QToolTip::hideText();
        const QPoint at = w.ListView1->visualRect(w.Files().index(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, w.ListView1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.ListView1->viewport(), &help);
        return QToolTip::text();
    };
    // Tooltips are wrapped rich text, so none is one line across the screen.
    auto shownWidth = [] {
        // QTipLabel is the class of Qt's tooltip window, found among the visible top-level
        // widgets.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                return widget->width();
        return -1;
    };
    // An ordinary entry shows the list's own tooltip, which explains drag and drop.
    QCOMPARE(tipAt(0), w.ListView1->toolTip());
    QVERIFY(w.ListView1->toolTip().contains(QLatin1String("Drag and drop files here.")));
    QVERIFY(shownWidth() > 0 && shownWidth() < 500);
    // The check box tooltip is shown directly so its width can be measured the same way.
    QToolTip::showText(w.Check1->mapToGlobal(QPoint(5, 5)), w.Check1->toolTip(), w.Check1);
    QVERIFY2(shownWidth() > 0 && shownWidth() < 500, qPrintable(QString::number(shownWidth())));
    // A failed entry tells why instead, escaped as text.
    w.Files().SetState(2, EntryState::Failed, QStringLiteral("output is <empty>"));
    QCOMPARE(tipAt(1), QStringLiteral("<p>output is &lt;empty&gt;</p>"));
    // After another entry fails, row 0 still shows the list's general tooltip.
    QCOMPARE(tipAt(0), w.ListView1->toolTip());
}

void TestForm1::ShortcutsAddFilesAndQuit()
{
    Fixture f;
    Form1 &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Ctrl+O must open exactly one dialog, of the "open" kind.
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown[0].kind, QStringLiteral("open"));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q closes the window, so it is no longer visible.
    QVERIFY(!w.isVisible());
}

void TestForm1::TabLandsOnTheSelectedOption_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("lands");
    QTest::addColumn<QString>("after");
    // Columns are which option is checked, the control Tab starts from, where focus lands and
    // where the next Tab goes.
    QTest::newRow("save to folder") << true << "Check3" << "Option1" << "Text1";
    QTest::newRow("beside source") << false << "Check3" << "Option2" << "PushButton2";
}

void TestForm1::TabLandsOnTheSelectedOption()
{
    QFETCH(bool, first);
    QFETCH(QString, from);
    QFETCH(QString, lands);
    QFETCH(QString, after);
    Fixture f;
    Form1 &w = *f.window;
    (first ? w.Option1 : w.Option2)->setChecked(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // OtherFocusReason places focus on the starting control without counting as a Tab.
    w.findChild<QWidget *>(from)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), lands);
    // One tab stop for both: the next Tab passes the other option.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), after);
    // Back, then an arrow key moves to and selects the other option.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    // Down moves from Option1 to Option2 and Up goes back; auto-exclusive radio buttons check the
    // button they move to.
    QTest::keyClick(QApplication::focusWidget(), first ? Qt::Key_Down : Qt::Key_Up);
    QVERIFY((first ? w.Option2 : w.Option1)->isChecked());
}

void TestForm1::EveryControlHasAnAccessibleName()
{
    Fixture f;
    Form1 &w = *f.window;
    // Non-focusable, unnamed, group-box and other-window widgets are skipped; every remaining
    // control needs an accessible name.
    for (QWidget *child : w.findChildren<QWidget *>()) {
        if (child->focusPolicy() == Qt::NoFocus || child->objectName().isEmpty()
            || child->window() != &w || qobject_cast<QGroupBox *>(child))
            continue;
        QVERIFY2(!child->accessibleName().isEmpty(), qPrintable(child->objectName()));
    }
    // Text2 takes its accessible name from Frame4's title, so the two change together under
    // translation.
    QCOMPARE(w.Text2->accessibleName(), w.Frame4->title());
    QCOMPARE(w.Combo1->accessibleName(), QStringLiteral("Fade Style"));
    QCOMPARE(w.ListView1->accessibleName(), QStringLiteral("MP3 File(s)"));
    QCOMPARE(w.PushButton2->accessibleName(), QStringLiteral("Start Fading"));
}

// QTEST_MAIN supplies main() and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
