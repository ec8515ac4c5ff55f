/*
 * Tests the error report. It checks the exact prompt text built from a description, a location and
 * a step number, and the title, button and icon of the box. It also checks ErrorTrap, which runs
 * numbered steps, reports a Failure from a step once and goes on with the later steps.
 * ScriptedReporter records each box shown so the tests can inspect it.
 */
#include "core/errorreport.h"
#include "fakes/scriptedreporter.h"

#include <QtTest>

class TestErrorReport : public QObject
{
    Q_OBJECT
private slots:
    void PromptIsExact_data();
    void PromptIsExact();
    void BoxTitleButtonAndIcon();
    void TrapResumesAfterFailedStep();
    void FailureInUntrappedHelperNamesCallingStep();
};

void TestErrorReport::PromptIsExact_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");
    // Every prompt ends with this fixed line after two carriage returns.
    const QString tail = QStringLiteral("Please email screenshot of this message to support@kestrelan.example");
    // The layout is the description, CRLF, the location with its trailing blank, "at line" and the
    // step, then two CRs before the tail.
    QTest::newRow("samples button first step")
        << "File not found" << "in Tolvane2021/08/31.Form1.PushButton11_Click " << 100
        << "File not found\r\nin Tolvane2021/08/31.Form1.PushButton11_Click at line 100\r\r" + tail;
    // An empty description still yields the line break, so the box opens with an empty line.
    QTest::newRow("empty description")
        << "" << "in Morvidan2021/08/31.AddFolder.GetSubDirectories2016 " << 104
        << "\r\nin Morvidan2021/08/31.AddFolder.GetSubDirectories2016 at line 104\r\r" + tail;
}

void TestErrorReport::PromptIsExact()
{
    QFETCH(QString, description);
    QFETCH(QString, location);
    QFETCH(int, step);
    QFETCH(QString, expected);
    QCOMPARE(ErrorReportPrompt(description, location, step), expected);
}

void TestErrorReport::BoxTitleButtonAndIcon()
{
    ScriptedReporter dialogs;
    dialogs.SetApplicationTitle(QStringLiteral("Brindlemark"));
    // The application title set on the reporter does not reach the box, whose title is always
    // "Application Error".
    ErrorReport(dialogs, QStringLiteral("x"), QStringLiteral("in A.B "), 102);
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("Application Error"));
    QCOMPARE(dialogs.shown[0].buttons, IReporter::Buttons::Ok);
    QCOMPARE(dialogs.shown[0].icon, IReporter::Icon::Warning);
}

void TestErrorReport::TrapResumesAfterFailedStep()
{
    ScriptedReporter dialogs;
    ErrorTrap trap(dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton2_Click "));
    QStringList done;
    for (int file = 1; file <= 5; ++file) {
        // File 3 throws. The trap reports it under step 182 and the loop goes on with files 4 and
        // 5, so only one box is shown.
        trap.Step(182, [&] {
            if (file == 3)
                throw Failure(QStringLiteral("Permission denied"));
            done << QString::number(file);
        });
    }
    trap.Step(234, [&] { done << QStringLiteral("end"); });
    QCOMPARE(done, QStringList({"1", "2", "4", "5", "end"}));
    QCOMPARE(dialogs.Messages().size(), 1);
    QVERIFY(dialogs.Messages()[0].startsWith(QStringLiteral("Permission denied\r\nin Tolvane2021/08/31.Form1.PushButton2_Click at line 182\r\r")));
}

namespace {
// This helper has no trap of its own, so its Failure rises into the calling step. The report names
// that step, and the rest of the step is skipped.
void UntrappedHelper(QStringList &log)
{
    log << QStringLiteral("before");
    throw Failure(QStringLiteral("Disk full"));
}
} // namespace

void TestErrorReport::FailureInUntrappedHelperNamesCallingStep()
{
    ScriptedReporter dialogs;
    ErrorTrap trap(dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.Form_Load "));
    QStringList log;
    trap.Step(100, [&] { log << QStringLiteral("skin"); });
    trap.Step(108, [&] {
        UntrappedHelper(log);
        log << QStringLiteral("never");
    });
    // A step after the failed one still runs, as "caption" in the log shows.
    trap.Step(130, [&] { log << QStringLiteral("caption"); });
    QCOMPARE(log, QStringList({"skin", "before", "caption"}));
    QVERIFY(dialogs.Messages()[0].contains(QStringLiteral("Form_Load at line 108\r\r")));
}

QTEST_GUILESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
