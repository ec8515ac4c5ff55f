#include "form1.h"
#include "support/windowfixture.h"

#include "captionprogressbar.h"
#include "core/translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest>

namespace {

const QString ProgramFolder = QStringLiteral(BRINDLEMARK_RUNTIME_DIR);

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a built program with the environment changed as given (an empty value
// removes the variable).
Result RunProgram(const QString &program, const QStringList &arguments,
                  const QMap<QString, QString> &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(ProgramFolder + QLatin1Char('/') + program, arguments);
    Result result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

const QMap<QString, QString> German = {{QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")},
                                       {QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")},
                                       {QStringLiteral("LANGUAGE"), QString()}};
const QMap<QString, QString> NoDisplay = {{QStringLiteral("DISPLAY"), QString()},
                                          {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                          {QStringLiteral("QT_QPA_PLATFORM"), QString()}};

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void GermanCatalogueIsComplete();
    void UsageErrorsNeedNoDisplay_data();
    void UsageErrorsNeedNoDisplay();
    void GuiHelpSpeaksTheLocale();
    void CliSpeaksTheLocale_data();
    void CliSpeaksTheLocale();
    void WindowSpeaksGerman(); // last: it installs the German catalogue for good
};

void TestTranslations::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestTranslations::GermanCatalogueIsComplete()
{
    QFile ts(QStringLiteral(SOURCE_DIR "/translations/brindlemark_de.ts"));
    QVERIFY(ts.open(QIODevice::ReadOnly));
    const QByteArray text = ts.readAll();
    QVERIFY(text.count("<message>") > 50);
    QCOMPARE(text.count("type=\"unfinished\""), 0);
    QCOMPARE(text.count("<translation></translation>"), 0);
    QVERIFY(QFileInfo::exists(ProgramFolder + QStringLiteral("/translations/brindlemark_de.qm")));
}

void TestTranslations::UsageErrorsNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in standard output or error
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "Usage: brindlemark";
    QTest::newRow("unknown option after Qt's own") << QStringList{"-style", "Fusion", "--bogus"} << 2
                                                   << "Try 'brindlemark --help'";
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
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Result result = RunProgram(QStringLiteral("brindlemark"), arguments, environment);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2((result.out + result.err).contains(expected), qPrintable(result.out + result.err));
}

void TestTranslations::GuiHelpSpeaksTheLocale()
{
    QMap<QString, QString> environment = NoDisplay;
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
    const QMap<QString, QString> environment = {{QStringLiteral("LC_ALL"), language},
                                                {QStringLiteral("LANGUAGE"), QString()}};
    const Result helped = RunProgram(QStringLiteral("brindlemark-cli"), {QStringLiteral("--help")}, environment);
    QCOMPARE(helped.exitCode, 0);
    // Wrapped by the program: a text is whole on its lines, and every line fits a terminal.
    QVERIFY2(helped.out.simplified().contains(help), qPrintable(helped.out));
    for (const QString &line : helped.out.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
    // A number stays with its unit.
    QVERIFY2(!helped.out.contains(QRegularExpression(QStringLiteral("[0-9] *\n *(s|ms|dB|kHz)\\b"))),
             qPrintable(helped.out));
    const Result refused = RunProgram(QStringLiteral("brindlemark-cli"), {QStringLiteral("--beside")}, environment);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(usageError), qPrintable(refused.err));
}

void TestTranslations::WindowSpeaksGerman()
{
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
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        QVERIFY2(needed <= button->width(), qPrintable(button->text()));
    }
    QVERIFY(w.Check1->sizeHint().width() <= w.Check1->width());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window-german.png"));
    // A refused run speaks German too.
    w.PushButton2->click();
    QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Keine Dateien hinzugefügt.")});
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
