/*
 * Checks that ToolSet::Resolve finds sox and ffmpeg, taking a runnable file in the given program
 * folder over the one on the search path, and that MissingMessage names each absent tool with its
 * quoted package name. Both the rows and the checks use the tools installed on the test machine,
 * so sox and ffmpeg must be present for these tests to pass.
 */
#include "tools/toolset.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestToolSet : public QObject
{
    Q_OBJECT
private slots:
    void InstalledToolsAreFoundOnPath();
    void ToolBesideProgramComesFirst();
    void MissingToolsAreNamedWithTheirPackages_data();
    void MissingToolsAreNamedWithTheirPackages();
};

void TestToolSet::InstalledToolsAreFoundOnPath()
{
    QTemporaryDir empty;
    // An empty folder holds neither tool, so both paths must come from the installed tools; an
    // absolute path shows that each one was found.
    const ToolSet tools = ToolSet::Resolve(empty.path());
    QVERIFY(QFileInfo(tools.sox).isAbsolute());
    QVERIFY(QFileInfo(tools.ffmpeg).isAbsolute());
    QCOMPARE(tools.MissingMessage(), QString());
}

void TestToolSet::ToolBesideProgramComesFirst()
{
    QTemporaryDir program;
    const QString beside = program.filePath(QStringLiteral("ffmpeg"));
    // The test expects Resolve to take this copy of FAKETOOL_PATH, at exactly this path beside the
    // program, over the installed ffmpeg.
    QVERIFY(QFile::copy(QStringLiteral(FAKETOOL_PATH), beside));
    QCOMPARE(ToolSet::Resolve(program.path()).ffmpeg, beside);

    // A plain file of that name is not a program and does not shadow the installed one.
    QFile notProgram(program.filePath(QStringLiteral("sox")));
    QVERIFY(notProgram.open(QIODevice::WriteOnly));
    notProgram.close();
    QVERIFY(QFile::setPermissions(notProgram.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString sox = ToolSet::Resolve(program.path()).sox;
    // Resolve must still find a sox elsewhere rather than return nothing or the plain file.
    QVERIFY(!sox.isEmpty());
    QVERIFY(sox != notProgram.fileName());
}

void TestToolSet::MissingToolsAreNamedWithTheirPackages_data()
{
    QTest::addColumn<QString>("sox");
    QTest::addColumn<QString>("ffmpeg");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("notNamed");
    // With no folder, Resolve searches only the installed tools; each row keeps the real path of
    // the tool that is present, so only the emptied one counts as missing.
    const QString installed = ToolSet::Resolve(QString()).sox;
    const QString ffmpeg = ToolSet::Resolve(QString()).ffmpeg;
    QTest::newRow("sox missing") << "" << ffmpeg << QStringList{"\"sox\"", "\"libsox-fmt-mp3\""}
                                 << QStringList{"\"ffmpeg\""};
    QTest::newRow("ffmpeg missing") << installed << "" << QStringList{"\"ffmpeg\""}
                                    << QStringList{"\"sox\"", "libsox-fmt-mp3"};
    QTest::newRow("both missing") << "" << "" << QStringList{"\"sox\"", "\"libsox-fmt-mp3\"", "\"ffmpeg\""}
                                  << QStringList();
    // A sox whose help lists no mp3 format: the format module is missing.
    QTest::newRow("sox without mp3") << FAKETOOL_PATH << ffmpeg << QStringList{"\"libsox-fmt-mp3\""}
                                     << QStringList{"\"ffmpeg\""};
}

void TestToolSet::MissingToolsAreNamedWithTheirPackages()
{
    QFETCH(QString, sox);
    QFETCH(QString, ffmpeg);
    QFETCH(QStringList, named);
    QFETCH(QStringList, notNamed);
    // The ToolSet is built straight from the row's paths, so a row's empty path is what makes that
    // tool count as absent.
    const QString message = ToolSet{sox, ffmpeg}.MissingMessage();
    for (const QString &name : named)
        QVERIFY2(message.contains(name), qPrintable(message));
    for (const QString &name : notNamed)
        QVERIFY2(!message.contains(name), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestToolSet)
#include "tst_toolset.moc"
