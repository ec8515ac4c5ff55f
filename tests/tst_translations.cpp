/*
 * Tests the German translation of the programs from several sides: the committed and freshly
 * extracted catalogue must have every entry finished; the built GUI and CLI programs, run as child
 * processes, must pick their language from the locale variables and report usage errors even
 * without a display; every caption must fit its control in English and in German; and the main
 * window must show German texts and messages. UnfinishedGerman parses the catalogue's XML,
 * CutTexts measures captions against the room their style gives them, and GermanInstalled keeps
 * translators installed only while it lives. QtTest runs the slots in declaration order, which
 * keeps WindowSpeaksGerman after every English check.
 */
#include "form1.h"
#include "support/windowfixture.h"

#include "captionprogressbar.h"
#include "previewwindow.h"
#include "core/translations.h"
#include "support/testfiles.h"
#include "support/testmedia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTranslator>
#include <QTreeView>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// The built programs and their translations/ folder are both looked up under this build folder.
const QString ProgramFolder = QStringLiteral(BRINDLEMARK_RUNTIME_DIR);

using Result = TestFiles::CliResult;

// Runs a built program with the environment changed as given (an empty value
// removes the variable).
Result RunProgram(const QString &program, const QStringList &arguments,
                  const QMap<QString, QString> &environment)
{
    // The given map goes to the child's environment unchanged; TestFiles::RunProgram applies it,
    // removing the variables whose value is empty.
    TestFiles::CliCall call;
    call.environment = environment;
    return TestFiles::RunProgram(ProgramFolder + QLatin1Char('/') + program, arguments, call);
}

// LANGUAGE is removed so that a list inherited from the calling shell cannot choose another
// language than LC_ALL and LANG.
const QMap<QString, QString> German = {{QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")},
                                       {QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")},
                                       {QStringLiteral("LANGUAGE"), QString()}};
// With all three removed the GUI program finds no window system, not even an offscreen one set for
// the tests.
const QMap<QString, QString> NoDisplay = {{QStringLiteral("DISPLAY"), QString()},
                                          {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                          {QStringLiteral("QT_QPA_PLATFORM"), QString()}};

// Texts that read the same in German: pure formats and names.
const QStringList SameInGerman = {QStringLiteral("--files-from %1: %2")};

// Every entry of a catalogue that a German reader would not get in German:
// unfinished, empty, the English text unchanged, or plural forms other than
// German's two. An unreadable catalogue is one problem.
QStringList UnfinishedGerman(const QString &path)
{
    // An unreadable file gives one problem, its path with the error string, and no further checks.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {path + QStringLiteral(": ") + file.errorString()};
    QStringList problems;
    QXmlStreamReader xml(&file);
    // Counts the message elements; the check at the end fails a catalogue with fewer than 50, so a
    // nearly empty or cut-short file cannot pass for lack of entries.
    int messages = 0;
    // Context and source carry over from the last name and source elements read, so each
    // translation is reported as "context: source".
    QString context;
    QString source;
    // <byte value="..."/> stands in for characters XML cannot hold; it is left out here.
    const auto text = QXmlStreamReader::IncludeChildElements;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText(text);
        } else if (xml.name() == QLatin1String("message")) {
            ++messages;
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText(text);
        } else if (xml.name() == QLatin1String("translation")) {
            const QString where = context + QStringLiteral(": ") + source;
            // Any type attribute marks an entry that is not a finished translation, such as
            // unfinished, vanished or obsolete, and is reported with that type.
            const QStringView type = xml.attributes().value(QLatin1String("type"));
            if (!type.isEmpty())
                problems << QStringLiteral("%1 (%2)").arg(where, type.toString());
            QStringList forms;
            QString single;
            // Reads up to the matching end of translation, gathering numerusform texts or, for a
            // plain entry, its character data; the atEnd check stops the loop on a cut-off file.
            while (xml.readNext() != QXmlStreamReader::EndElement || xml.name() != QLatin1String("translation")) {
                if (xml.atEnd())
                    break;
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    forms << xml.readElementText(text);
                else if (xml.isCharacters())
                    single += xml.text();
            }
            // A plain translation becomes a single form, so the empty and English checks below
            // treat both kinds alike.
            const bool numerus = !forms.isEmpty();
            if (!numerus)
                forms << single;
            // German needs two plural forms; an entry with three numerusforms is reported as "(3
            // plural forms)".
            if (numerus && forms.size() != 2)
                problems << QStringLiteral("%1 (%2 plural forms)").arg(where).arg(forms.size());
            for (const QString &form : forms) {
                // A form that is only whitespace counts as empty.
                if (form.trimmed().isEmpty())
                    problems << QStringLiteral("%1 (empty)").arg(where);
                else if (form == source && !SameInGerman.contains(source))
                    problems << QStringLiteral("%1 (English)").arg(where);
            }
        }
    }
    // A parse error is added to what was found before it, so a malformed file still fails.
    if (xml.hasError())
        problems << path + QStringLiteral(": ") + xml.errorString();
    if (messages < 50)
        problems << QStringLiteral("%1: only %2 texts").arg(path).arg(messages);
    return problems;
}

// Every caption in top that its control cuts off: the room the style gives a
// button's or box's text, a group's title against the group, a label's text
// against the label (its height, when it wraps).
QStringList CutTexts(QWidget *top)
{
    QStringList cut;
    // Adds "name "text": needs N px, has M" when the text needs more than its room; an exact fit
    // passes.
    const auto tooNarrow = [&](QWidget *w, const QString &text, int needed, int room) {
        if (needed > room)
            cut << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(w->objectName(), text).arg(needed).arg(room);
    };
    for (QWidget *w : top->findChildren<QWidget *>()) {
        // Skips controls that would stay hidden even with top shown.
        if (!w->isVisibleTo(top))
            continue;
        // Push buttons must be tested before QAbstractButton, since they would otherwise fall into
        // the check box branch.
        if (auto *button = qobject_cast<QPushButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // The contents rect is the room inside the button's frame and margins, and the text's
            // advance must fit its width.
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            tooNarrow(button, button->text(), button->fontMetrics().horizontalAdvance(button->text()), room.width());
        } else if (auto *box = qobject_cast<QAbstractButton *>(w)) {
            // Check boxes and radio buttons: the indicator, its gap and the text.
            tooNarrow(box, box->text(), box->sizeHint().width(), box->width());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            if (group->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            // Asking for the label sub-control only gives the title's rect within the group.
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, group);
            // right() + 1 is the width from the group's left edge to the end of its title, so a
            // title at x 8 and 100 px wide needs 108 px.
            tooNarrow(group, group->title(), title.right() + 1, group->width());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Every entry as it shows when chosen: its icon, a gap, its text.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // The edit field is where the chosen entry is drawn; every item is measured against
            // its width.
            const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i) {
                const QString text = combo->itemText(i);
                // An icon adds its width and a 4 px gap, so a 16 px icon adds 20 px to the text's
                // advance.
                const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
                tooNarrow(combo, text, icon + combo->fontMetrics().horizontalAdvance(text), room.width());
            }
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            // A wrapped label is cut off when the height its text needs at its current width
            // exceeds the height it has.
            if (label->wordWrap())
                tooNarrow(label, label->text(), label->heightForWidth(label->width()), label->height());
            else
                tooNarrow(label, label->text(), label->sizeHint().width(), label->width());
        }
    }
    return cut;
}

// The German catalogue (and Qt's) for as long as it lives.
class GermanInstalled
{
public:
    GermanInstalled()
    {
        const QLocale german(QLocale::German, QLocale::Germany);
        // Looks in the build's translations folder for a brindlemark_ catalogue matching the
        // German locale and installs it only when one loads.
        if (m_own.load(german, QStringLiteral("brindlemark"), QStringLiteral("_"),
                       ProgramFolder + QStringLiteral("/translations")))
            QCoreApplication::installTranslator(&m_own);
        // Qt's own qtbase catalogue covers Qt's built-in texts; if it cannot be found nothing is
        // installed and no check fails.
        if (m_qt.load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&m_qt);
    }
    // Removing both translators when the object dies lets later test rows run in English again.
    ~GermanInstalled()
    {
        QCoreApplication::removeTranslator(&m_own);
        QCoreApplication::removeTranslator(&m_qt);
    }
    // Only the program's own catalogue decides; a missing Qt catalogue is tolerated.
    bool Loaded() const { return !m_own.isEmpty(); }

private:
    QTranslator m_own;
    QTranslator m_qt;
};

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void GermanCatalogueIsComplete_data();
    void GermanCatalogueIsComplete();
    void UsageErrorsNeedNoDisplay_data();
    void UsageErrorsNeedNoDisplay();
    void GuiHelpSpeaksTheLocale();
    void CliSpeaksTheLocale_data();
    void CliSpeaksTheLocale();
    void CliRunSpeaksTheLocale_data();
    void CliRunSpeaksTheLocale();
    void TextsFitTheirControls_data();
    void TextsFitTheirControls();
    void WindowSpeaksGerman(); // last: it installs the German catalogue for good
};

void TestTranslations::initTestCase()
{
    // Test mode keeps standard paths such as settings away from the user's real folders while the
    // window is used.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTranslations::GermanCatalogueIsComplete_data()
{
    QTest::addColumn<bool>("fresh");
    QTest::newRow("as committed") << false;
    // Texts added to the sources since the last lupdate come out unfinished.
    QTest::newRow("extracted from the sources now") << true;
}

void TestTranslations::GermanCatalogueIsComplete()
{
    QFETCH(bool, fresh);
    // SOURCE_DIR and LUPDATE_PATH come from the build, so the committed catalogue and the lupdate
    // tool are found without searching.
    QString path = QStringLiteral(SOURCE_DIR "/translations/brindlemark_de.ts");
    QTemporaryDir folder;
    if (fresh) {
        QVERIFY(folder.isValid());
        // lupdate updates a copy, so the catalogue in the source tree is never changed by the
        // test.
        const QString copy = folder.filePath(QStringLiteral("brindlemark_de.ts"));
        QVERIFY(QFile::copy(path, copy));
        path = copy;
        QProcess lupdate;
        // -no-obsolete drops entries the sources no longer use, so they are not counted as
        // problems, and -locations none writes no source references.
        lupdate.start(QStringLiteral(LUPDATE_PATH),
                      {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                       QStringLiteral("none"), QStringLiteral(SOURCE_DIR "/src"), QStringLiteral("-ts"), copy});
        // Waits up to 120000 ms, two minutes, for lupdate.
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAllStandardError().constData());
    }
    const QStringList problems = UnfinishedGerman(path);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The compiled catalogue must also exist in the build output, since the programs load that one
    // and not the .ts file.
    QVERIFY(QFileInfo::exists(ProgramFolder + QStringLiteral("/translations/brindlemark_de.qm")));
}

void TestTranslations::UsageErrorsNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in standard output or error
    // Usage errors end with status 2; help and version end with 0.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "Usage: brindlemark";
    QTest::newRow("unknown option after Qt's own") << QStringList{"-style", "Fusion", "--bogus"} << 2
                                                   << "Try 'brindlemark --help'";
    // Qt's own option and its value come before --help, which must still be recognised.
    QTest::newRow("help after Qt's own") << QStringList{"-platform", "offscreen", "--help"} << 0
                                         << "[PATH...]";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "brindlemark ";
    // Qt would abort inside its platform plugin (status 134) instead.
    QTest::newRow("window without a display") << QStringList{} << 1 << "brindlemark: no display";
}

void TestTranslations::UsageErrorsNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QMap<QString, QString> environment = NoDisplay;
    // LC_ALL is set to C.UTF-8 so the expected English texts come out whatever the tester's
    // locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Result result = RunProgram(QStringLiteral("brindlemark"), arguments, environment);
    QCOMPARE(result.exitCode, exitCode);
    // Output and error are joined because the text may come out on either stream.
    QVERIFY2((result.out + result.err).contains(expected), qPrintable(result.out + result.err));
}

void TestTranslations::GuiHelpSpeaksTheLocale()
{
    QMap<QString, QString> environment = NoDisplay;
    // German is merged into NoDisplay, so help must come out translated even though no window can
    // be opened.
    environment.insert(German);
    const Result german = RunProgram(QStringLiteral("brindlemark"), {QStringLiteral("--help")}, environment);
    QCOMPARE(german.exitCode, 0);
    QVERIFY2(german.out.contains(QStringLiteral("Aufruf: brindlemark")), qPrintable(german.out));
    QVERIFY(german.out.contains(QStringLiteral("Diese Hilfe zeigen und beenden.")));
}

void TestTranslations::CliSpeaksTheLocale_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("usageError");
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "Ohne Neukodierung ausblenden: die Verstärkung der letzten MP3-Frames in "
                               "Schritten von 1,5 dB senken."
                            << "keine Dateien oder Ordner angegeben.";
    QTest::newRow("English stays as it was") << "C.UTF-8"
                                             << "Fade without re-encoding: lower the gain of the last MP3 "
                                                "frames in 1.5 dB steps."
                                             << "no files or folders given.";
}

void TestTranslations::CliSpeaksTheLocale()
{
    QFETCH(QString, language);
    QFETCH(QString, help);
    QFETCH(QString, usageError);
    // Only LC_ALL is set and LANGUAGE removed; the child still inherits LANG and the rest of the
    // environment.
    const QMap<QString, QString> environment = {{QStringLiteral("LC_ALL"), language},
                                                {QStringLiteral("LANGUAGE"), QString()}};
    const Result helped = RunProgram(QStringLiteral("brindlemark-cli"), {QStringLiteral("--help")}, environment);
    QCOMPARE(helped.exitCode, 0);
    // Wrapped by the program: a text is whole on its lines, and every line fits a terminal.
    QVERIFY2(helped.out.simplified().contains(help), qPrintable(helped.out));
    // Columns are counted in characters of the decoded output, and no line may be longer than 80.
    for (const QString &line : helped.out.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
    // A number stays with its unit.
    QVERIFY2(!helped.out.contains(QRegularExpression(QStringLiteral("[0-9] *\n *(s|ms|dB|kHz)\\b"))),
             qPrintable(helped.out));
    // --beside with no path given is a usage error, status 2, reported on standard error in the
    // row's language.
    const Result refused = RunProgram(QStringLiteral("brindlemark-cli"), {QStringLiteral("--beside")}, environment);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(usageError), qPrintable(refused.err));
}

void TestTranslations::CliRunSpeaksTheLocale_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // in standard output and error
    const QString german = QStringLiteral("de_DE.UTF-8");
    const QString english = QStringLiteral("C.UTF-8");
    // The same dry run is used for German and English, so only the language differs between those
    // rows.
    const QStringList dryRun{"--dry-run", "--lossless", "--length", "1", "song.mp3"};
    QTest::newRow("German plan and plural") << german << dryRun
                                            << QStringList{"# verlustfreie Ausblendung ", " s, quarter-sine, ",
                                                           " Granulen\n",
                                                           "Probelauf: 1 von 1 Datei würde ausgeblendet; nichts"};
    QTest::newRow("English plan") << english << dryRun
                                  << QStringList{"# lossless fade ", " s, quarter-sine, ", " granules\n",
                                                 "Dry run: 1 of 1 file would be faded; nothing"};
    QTest::newRow("German plural of several")
        << german << QStringList{"--dry-run", "song.mp3", "song.mp3", "--skip-existing"}
        << QStringList{"Probelauf: 1 von 2 Dateien würde ausgeblendet, 1 fehlgeschlagen;"};
    QTest::newRow("German reason") << german << QStringList{"junk.mp3"}
                                   << QStringList{"Fehlgeschlagen: ", "junk.mp3: kein Audio gefunden (keine MP3-Datei?)"};
    QTest::newRow("English reason") << english << QStringList{"junk.mp3"}
                                    << QStringList{"junk.mp3: no audio found (not an MP3 file?)"};
    QTest::newRow("German usage error") << german << QStringList{"--silence-floor", "-40", "song.mp3"}
                                        << QStringList{"--silence-floor hat nur mit --music-end eine Bedeutung."};
}

void TestTranslations::CliRunSpeaksTheLocale()
{
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestMedia::MakeCbrMp3(dir.filePath(QStringLiteral("song.mp3")), 3));
    QVERIFY(TestMedia::MakeNonAudioFile(dir.filePath(QStringLiteral("junk.mp3"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // Bare .mp3 names become paths inside the temporary folder, while values like "1" and "-40"
    // stay as they are.
    for (QString &argument : arguments) {
        if (argument.endsWith(QLatin1String(".mp3")))
            argument = dir.filePath(argument);
    }
    // Every run writes to a fresh out folder inside the temporary folder.
    arguments << QStringLiteral("--out") << dir.filePath(QStringLiteral("out"));
    const QMap<QString, QString> environment = {{QStringLiteral("LC_ALL"), language},
                                                {QStringLiteral("LANGUAGE"), QString()}};
    const Result result = RunProgram(QStringLiteral("brindlemark-cli"), arguments, environment);
    // The rows end with different statuses, so only a non-negative exit code is required; the
    // texts decide the row.
    QVERIFY(result.exitCode >= 0);
    for (const QString &text : expected)
        QVERIFY2((result.out + result.err).contains(text), qPrintable(result.out + result.err));
}

void TestTranslations::TextsFitTheirControls_data()
{
    QTest::addColumn<bool>("german");
    QTest::newRow("English") << false;
    QTest::newRow("German") << true;
}

void TestTranslations::TextsFitTheirControls()
{
    QFETCH(bool, german);
    // The translators live only as long as this pointer, so they are removed when the row ends;
    // the English row installs none.
    std::unique_ptr<GermanInstalled> translation;
    if (german) {
        translation = std::make_unique<GermanInstalled>();
        QVERIFY(translation->Loaded());
    }
    // The window is made after the catalogue is installed, so the captions it sets up come out in
    // the row's language.
    WindowFixture f({}, ProgramFolder);
    f.window->show();
    // Measuring waits until the window is exposed, so layouts have given every control its final
    // size.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QStringList cut = CutTexts(f.window.get());

    // The preview's texts, with the longest status it shows while it reads a song.
    PreviewWindow preview;
    // The status is translated through PreviewWindow::tr, so the German row measures the German
    // status with a song name filled in.
    preview.Open(QString(), QStringLiteral("/music/song.mp3"),
                 PreviewWindow::tr("Reading the end of %1...").arg(QStringLiteral("song.mp3")));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    cut << CutTexts(&preview);
    // Cut captions from both windows are reported together in one failure message.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestTranslations::WindowSpeaksGerman()
{
    // The catalogue stays installed for the rest of the process once this load succeeds.
    QVERIFY(LoadTranslations(ProgramFolder + QStringLiteral("/translations"),
                             QLocale(QLocale::German, QLocale::Germany)));
    WindowFixture f({}, ProgramFolder);
    Form1 &w = *f.window;
    QCOMPARE(w.PushButton1->text(), QStringLiteral("MP3-Datei(en) hinzufügen"));
    QCOMPARE(w.PushButton2->text(), QStringLiteral("Ausblenden starten"));
    QCOMPARE(w.Frame2->title(), QStringLiteral("Ausblendkurve"));
    QCOMPARE(w.Combo1->itemText(0), QStringLiteral("Viertel-Sinuswelle"));
    QCOMPARE(w.ListView1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("MP3-Datei(en)"));
    QCOMPARE(w.ProgressBar1->Caption(), QStringLiteral("Fortschritt"));
    // The longer words still fit the window's fixed places.
    for (QPushButton *button : {w.PushButton1, w.PushButton4, w.PushButton10, w.PushButton11, w.PushButton2}) {
        // Each caption may take its advance plus 8 px, or less, of its button's fixed width.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        QVERIFY2(needed <= button->width(), qPrintable(button->text()));
    }
    QVERIFY(w.Check1->sizeHint().width() <= w.Check1->width());
    QCOMPARE(w.Check3->text(), QStringLiteral("Format jeder Datei beibehalten"));
    QVERIFY(w.Check3->sizeHint().width() <= w.Check3->width());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The screenshot is saved into the build folder for a look by eye; whether saving succeeds is
    // not checked.
    w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window-german.png"));
    // A refused run speaks German too.
    w.PushButton2->click();
    QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Keine Dateien hinzugefügt.")});
    // So does an engine's reason inside the closing message.
    const QString bad = f.Path(QStringLiteral("notes.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(bad));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("out")));
    w.Text1->setText(f.Path(QStringLiteral("out/")));
    // Sets a 1 in Text2, then adds a file that holds no audio, so the run fails with an engine's
    // reason.
    w.Text2->setText(QStringLiteral("1"));
    w.Files().Add(bad);
    w.PushButton2->click();
    // The refusal from before and the closing message make two messages in all.
    QCOMPARE(f.dialogs.Messages().size(), 2);
    // The closing message uses \r\n line breaks and embeds the engine's reason, which must be
    // translated as well.
    QCOMPARE(f.dialogs.Messages().last(), QStringLiteral("Fertig.\r\n\r\n1 Datei fehlgeschlagen:\r\n") + bad
                                              + QStringLiteral(": kein Audio gefunden (keine MP3-Datei?)"));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
