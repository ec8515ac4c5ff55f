/*
 * Tests SettingsStore, which reads and writes string values by key in an INI file, either at a
 * given path or, by default, in a per-user file under XDG_CONFIG_HOME. Each test uses its own
 * temporary file and often reads through a second store, so values must come from the file and not
 * from the writer's memory. The same executable also serves as a child process: main checks an
 * environment variable and, when it is set, writes one value and hangs, which lets
 * WriteSurvivesKill show that a write reaches the file before the process is killed.
 */
#include "core/failure.h"
#include "core/settingsstore.h"

#include <QtTest>

#include <cstdio>
#include <thread>

namespace {

// When set, this executable writes one value to the named file and then waits
// to be killed, instead of running the tests.
constexpr char ChildIniVariable[] = "BRINDLEMARK_TEST_WRITE_AND_HANG";

// Never returns. The parent waits for "written" on stdout, so the flush must come after Write and
// before the sleep, or the parent waits until it times out.
int WriteAndHang(const QString &iniPath)
{
    SettingsStore store(iniPath);
    store.Write(QStringLiteral("Text2"), QStringLiteral("survives a kill"));
    std::fputs("written\n", stdout);
    std::fflush(stdout);
    // Sleeps for good, so only the parent's kill ends the process; the value must already be in
    // the file by then.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void AbsentKeyGivesDefault();
    void EmptyValueIsNotTheDefault();
    void ValuesRoundTripUnchanged_data();
    void ValuesRoundTripUnchanged();
    void KeysLiveInTheProductSection();
    void WriteReplacesValue();
    void WriteSurvivesKill();
    void UnwritableStoreThrows();
    void DefaultStoreIsPerUser();
};

void TestSettingsStore::AbsentKeyGivesDefault()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    QCOMPARE(store.Read(QStringLiteral("Text2"), QStringLiteral("10")), QStringLiteral("10"));
    // An empty default comes back as empty when the key is missing.
    QCOMPARE(store.Read(QStringLiteral("LastFolder"), QString()), QString());
    // Reading writes nothing.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("settings.ini"))));
}

void TestSettingsStore::EmptyValueIsNotTheDefault()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore(path).Write(QStringLiteral("Text1"), QString());
    const SettingsStore store(path);
    // A stored empty value wins over a non-empty default, so Read must tell a missing key from an
    // empty one.
    const QString value = store.Read(QStringLiteral("Text1"), QStringLiteral("/home/u/Desktop/"));
    QVERIFY(value.isEmpty());
}

void TestSettingsStore::ValuesRoundTripUnchanged_data()
{
    QTest::addColumn<QString>("value");
    // Each of these means something to the INI reader or writer.
    QTest::newRow("backslashes") << "C:\\Music\\";
    QTest::newRow("path with blank") << "/home/a b/";
    QTest::newRow("semicolon") << "a;b";
    QTest::newRow("comma") << "a,b";
    QTest::newRow("comma and blank") << "x, y";
    QTest::newRow("equals") << "x=y";
    QTest::newRow("hash") << "#hash";
    QTest::newRow("quotes") << "say \"hi\"";
    QTest::newRow("at sign") << "@Variant(abc)";
    QTest::newRow("unicode") << QStringLiteral("Ünïcødé 日本");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks around") << "  spaced  ";
    // "True" and "-1" must come back as the same strings and not as converted values.
    QTest::newRow("truth word") << "True";
    QTest::newRow("number") << "-1";
    // Looks like a section header but must stay a value.
    QTest::newRow("brackets") << "[Brindlemark]";
    // Tab, 0x01 and 0x7f around '|', the separator the sample record uses.
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01|\x7f");
    QTest::newRow("line break") << "one\ntwo";
}

void TestSettingsStore::ValuesRoundTripUnchanged()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore(path).Write(QStringLiteral("Snapshot"), value);
    // A fresh store reads the file, not a cache of the writer.
    QCOMPARE(SettingsStore(path).Read(QStringLiteral("Snapshot"), QStringLiteral("default")), value);
}

void TestSettingsStore::KeysLiveInTheProductSection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore store(path);
    store.Write(QStringLiteral("Option1"), QStringLiteral("True"));
    store.Write(QStringLiteral("Option2"), QStringLiteral("False"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Truth values are stored as the words, not as an INI boolean or number.
    QVERIFY2(text.contains("[Brindlemark]\nOption1=True\nOption2=False\n"), text.constData());
}

void TestSettingsStore::WriteReplacesValue()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    store.Write(QStringLiteral("Text2"), QStringLiteral("1"));
    store.Write(QStringLiteral("Text2"), QStringLiteral("12"));
    // Writing another key must not disturb the replaced one.
    store.Write(QStringLiteral("Combo1"), QStringLiteral("3"));
    // Read back through the same store that wrote.
    QCOMPARE(store.Read(QStringLiteral("Text2"), QStringLiteral("10")), QStringLiteral("12"));
    QCOMPARE(store.Read(QStringLiteral("Combo1"), QStringLiteral("0")), QStringLiteral("3"));
}

void TestSettingsStore::WriteSurvivesKill()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits this environment plus the variable naming the file it writes.
    environment.insert(QString::fromLatin1(ChildIniVariable), path);
    child.setProcessEnvironment(environment);
    // Starts this same executable; its main sees the variable and runs WriteAndHang instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Allows the child up to 30 seconds to print its line.
    QVERIFY(child.waitForReadyRead(30000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("written"));
    child.kill(); // SIGKILL: no destructor, no exit handler runs.
    QVERIFY(child.waitForFinished());
    // CrashExit confirms the child was killed and did not exit on its own.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // A new store reads the file, so only what reached the disk counts.
    QCOMPARE(SettingsStore(path).Read(QStringLiteral("Text2"), QStringLiteral("10")),
             QStringLiteral("survives a kill"));
}

void TestSettingsStore::UnwritableStoreThrows()
{
    QTemporaryDir dir;
    // The tests may run as root, who may write anywhere: a folder that is a
    // regular file stops even root.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent path is a regular file, so settings.ini cannot be created under it.
    SettingsStore store(blocker + QStringLiteral("/settings.ini"));
    QString description;
    // If Write does not throw, description stays empty and the checks below fail.
    try {
        store.Write(QStringLiteral("Text1"), QStringLiteral("/music/"));
    } catch (const Failure &failure) {
        description = failure.Description();
    }
    // The error text must name both the key and the blocking path.
    QVERIFY2(description.contains(QStringLiteral("Text1")), qPrintable(description));
    QVERIFY2(description.contains(blocker), qPrintable(description));

    // Once the folder can be made, the same store writes again.
    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("blocker")));
    // The earlier failure must not leave the store unable to write.
    store.Write(QStringLiteral("Text1"), QStringLiteral("/music/"));
    QCOMPARE(SettingsStore(blocker + QStringLiteral("/settings.ini")).Read(QStringLiteral("Text1"), QString()),
             QStringLiteral("/music/"));
}

void TestSettingsStore::DefaultStoreIsPerUser()
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Saved apart from the value, so an unset variable is unset again rather than set to empty.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // The default store builds its path under this folder, so the user's real file is left
    // untouched.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    {
        SettingsStore store;
        QCOMPARE(store.FileName(), dir.filePath(QStringLiteral("Kestrelan/Brindlemark.ini")));
        store.Write(QStringLiteral("Extension"), QStringLiteral("mp3"));
    }
    // A store opened by explicit path reads what the default store wrote, so both use the same
    // file.
    QCOMPARE(SettingsStore(dir.filePath(QStringLiteral("Kestrelan/Brindlemark.ini")))
                 .Read(QStringLiteral("Extension"), QString()),
             QStringLiteral("mp3"));
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

int main(int argc, char *argv[])
{
    // A QCoreApplication must exist before applicationFilePath and QProcess are used.
    QCoreApplication app(argc, argv);
    // The child check must come before any test runs, so main is written by hand rather than with
    // QTEST_MAIN.
    if (qEnvironmentVariableIsSet(ChildIniVariable))
        return WriteAndHang(qEnvironmentVariable(ChildIniVariable));
    TestSettingsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsstore.moc"
