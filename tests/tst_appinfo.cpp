/*
 * Tests the AppInfo helpers: the window title cut from a product name, the default output folder
 * taken from the user's desktop or music folder, and the data folder found from the program's
 * path. TempHome points HOME and XDG_CONFIG_HOME at a throwaway folder and restores both when
 * destroyed, so each test reads only the user-dirs file it writes.
 */
#include "core/appinfo.h"
#include "core/failure.h"

#include <QTemporaryDir>
#include <QtTest>

class TestAppInfo : public QObject
{
    Q_OBJECT
private slots:
    void TitleDropsWordsFromTheEnd_data();
    void TitleDropsWordsFromTheEnd();
    void DesktopFolderEndsWithSeparator();
    void DesktopFolderFollowsUserDirs();
    void DataFolderOfAnInstalledProgram_data();
    void DataFolderOfAnInstalledProgram();
};

void TestAppInfo::TitleDropsWordsFromTheEnd_data()
{
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one word stays whole") << "Brindlemark" << "Brindlemark";
    // The cut is made once even when the name is already short.
    QTest::newRow("two words lose the last") << "Brindlemark Pro" << "Brindlemark";
    // Only " Tool" goes; "Fade Out" is already short, so no further word is cut.
    QTest::newRow("three short words lose only the last") << "Fade Out Tool" << "Fade Out";
    const QString fortyOne = QStringLiteral("Brindlemark Batch Fader For Music Files X");
    // Guards the arithmetic of the next row: dropping " 2021", " Edition", " Deluxe" and " X"
    // leaves 39 characters, the first length of 40 or less.
    QVERIFY(fortyOne.size() == 41);
    QTest::newRow("cut until at most 40")
        << fortyOne + QStringLiteral(" Deluxe Edition 2021") << "Brindlemark Batch Fader For Music Files";
    // Dropping " Extra" leaves exactly 40 characters, which is within the limit, so the cutting
    // stops.
    QTest::newRow("exactly 40 after one cut")
        << QStringLiteral("Brindlemark Batch Fader For Music Filesx Extra")
        << "Brindlemark Batch Fader For Music Filesx";
    // No blank left: nothing more to cut at, the rest is kept.
    QTest::newRow("long single word")
        << QString(50, QLatin1Char('w')) << QString(50, QLatin1Char('w'));
    // " b" and " a" are cut; then no blank is left, so all 45 characters remain.
    QTest::newRow("long first word after cuts")
        << QString(45, QLatin1Char('w')) + QStringLiteral(" a b") << QString(45, QLatin1Char('w'));
    // Cutting at the last blank removes only the blank itself.
    QTest::newRow("trailing blank only") << "Brindlemark " << "Brindlemark";
}

void TestAppInfo::TitleDropsWordsFromTheEnd()
{
    QFETCH(QString, productName);
    QFETCH(QString, expected);
    QCOMPARE(ApplicationTitleFrom(productName), expected);
}

namespace {

// Points HOME and XDG_CONFIG_HOME at a fresh folder for one test.
class TempHome
{
public:
    // The old values are saved before anything is overwritten; m_hadConfig tells an unset
    // XDG_CONFIG_HOME apart from an empty one.
    TempHome()
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toLocal8Bit());
    }
    ~TempHome()
    {
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString Path() const { return m_dir.path(); }

private:
    // Declared first, so it exists before the constructor body reads its path.
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};

} // namespace

void TestAppInfo::DesktopFolderEndsWithSeparator()
{
    TempHome home;
    QVERIFY(QDir(home.Path()).mkpath(QStringLiteral("Desktop")));
    // The Desktop folder exists, and the result must end with a separator.
    QCOMPARE(DefaultOutputFolderSlash(), home.Path() + QStringLiteral("/Desktop/"));
}

void TestAppInfo::DesktopFolderFollowsUserDirs()
{
    TempHome home;
    QVERIFY(QDir(home.Path()).mkpath(QStringLiteral(".config")));
    QFile dirs(home.Path() + QStringLiteral("/.config/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // "$HOME" is written literally; the reader must expand it to the temporary home.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    dirs.close();
    // No desktop folder made yet: the music folder, under its own name.
    QVERIFY(QDir(home.Path()).mkpath(QStringLiteral("Musik")));
    // The desktop folder named in the file does not exist yet, so the music folder named there is
    // used instead.
    QCOMPARE(DefaultOutputFolderSlash(), home.Path() + QStringLiteral("/Musik/"));
    QVERIFY(QDir(home.Path()).mkpath(QStringLiteral("Schreibtisch")));
    // Once the desktop folder exists, it takes precedence over the music folder.
    QCOMPARE(DefaultOutputFolderSlash(), home.Path() + QStringLiteral("/Schreibtisch/"));
}

void TestAppInfo::DataFolderOfAnInstalledProgram_data()
{
    QTest::addColumn<QStringList>("folders"); // made below a temporary prefix
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");

    // The shared data folder is used only when the program sits in lib/brindlemark and that shared
    // folder exists.
    QTest::newRow("installed") << QStringList{"lib/brindlemark", "share/brindlemark"}
                               << "lib/brindlemark" << "share/brindlemark";
    // An install that predates the shared folder keeps its data beside the program.
    QTest::newRow("installed without share") << QStringList{"lib/brindlemark"} << "lib/brindlemark"
                                             << "lib/brindlemark";
    // Programs elsewhere keep their own folder even when the shared folder exists.
    QTest::newRow("build tree") << QStringList{"build/bin", "share/brindlemark"} << "build/bin"
                                << "build/bin";
    QTest::newRow("other folder called brindlemark")
        << QStringList{"opt/brindlemark", "share/brindlemark"} << "opt/brindlemark" << "opt/brindlemark";
}

void TestAppInfo::DataFolderOfAnInstalledProgram()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    for (const QString &folder : folders)
        QVERIFY(QDir(prefix.path()).mkpath(folder));
    // cleanPath drops any trailing separator before the comparison.
    QCOMPARE(QDir::cleanPath(DataFolderFor(prefix.filePath(program))), prefix.filePath(expected));
}

QTEST_GUILESS_MAIN(TestAppInfo)
#include "tst_appinfo.moc"
