/*
 * Checks the SoX fade command that BuildFadeCommand produces: the exact quoted command-line text,
 * the argument vector handed to the program, the fade letter for each list position, relative
 * paths turned into absolute ones, and how a typed fade length is reread and written for SoX. Each
 * data function feeds rows to the test of the same name through QFETCH. One test runs the tool at
 * FAKETOOL_PATH, which echoes its arguments, to prove the vector reaches a process unaltered by
 * quoting or a shell.
 */
#include "fade/sox/fadecommand.h"
#include "core/convert.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

class TestFadeCommand : public QObject
{
    Q_OBJECT
private slots:
    void CommandLineIsExact_data();
    void CommandLineIsExact();
    void FadeTypeLetters_data();
    void FadeTypeLetters();
    void RelativePathsBecomeAbsolute();
    void ArgumentsReachToolIntact_data();
    void ArgumentsReachToolIntact();
    void SoxNumber_data();
    void SoxNumber();
};

void TestFadeCommand::CommandLineIsExact_data()
{
    // The bitrate is kept as text so that an empty value can be tested.
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<FadeStyle>("style");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("length"); // as typed
    QTest::addColumn<QString>("expected");
    // Program and source are double-quoted because the source holds a blank; the raw string keeps
    // the trailing blank that separates -C from the bitrate.
    const QString head = QStringLiteral(R"("/usr/bin/sox" "/music/My Song.mp3"  -c 2 -r 48000 -C )");
    const QString out = QStringLiteral(R"("/out dir/My Song_Faded.mp3")");
    // Each expected line is the head, the bitrate, " -t mp3 ", the quoted output, then "fade
    // <letter> 0 0 <length>", so this row ends "fade t 0 0 5".
    QTest::newRow("two blanks before -c, one elsewhere")
        << "192" << FadeStyle::Triangular << "t" << "5" << head + "192 -t mp3 " + out + " fade t 0 0 5";
    QTest::newRow("fractional length passes as typed")
        << "128" << FadeStyle::QuarterSine << "q" << "2.5" << head + "128 -t mp3 " + out + " fade q 0 0 2.5";
    // The length is expected exactly as typed, so "2.50" is not shortened to "2.5".
    QTest::newRow("trailing zero passes as typed")
        << "128" << FadeStyle::HalfSine << "h" << "2.50" << head + "128 -t mp3 " + out + " fade h 0 0 2.50";
    // The string keeps the gap the empty value leaves; the vector keeps an empty element.
    QTest::newRow("empty bitrate leaves two blanks after -C")
        << "" << FadeStyle::Logarithmic << "l" << "5" << head + " -t mp3 " + out + " fade l 0 0 5";
}

void TestFadeCommand::CommandLineIsExact()
{
    QFETCH(QString, bitrate);
    QFETCH(FadeStyle, style);
    QFETCH(QString, letter);
    QFETCH(QString, length);
    QFETCH(QString, expected);
    const QString source = QStringLiteral("/music/My Song.mp3");
    const QString output = QStringLiteral("/out dir/My Song_Faded.mp3");
    // RunFadeLength reads the typed length with the C locale, so "2.5" uses a point as the decimal
    // mark whatever the machine's locale.
    const ToolCommand command = BuildFadeCommand(QStringLiteral("/usr/bin/sox"), source, bitrate,
                                                 output, style, Convert::RunFadeLength(length, QLocale::c()));
    QCOMPARE(command.commandLine, expected);
    QCOMPARE(command.program, QStringLiteral("/usr/bin/sox"));
    // The vector holds each argument once and unquoted; the empty-bitrate row expects an empty
    // element at the bitrate's place, index 6.
    QCOMPARE(command.arguments,
             QStringList({source, "-c", "2", "-r", "48000", "-C", bitrate, "-t", "mp3", output,
                          "fade", letter, "0", "0", length}));
}

void TestFadeCommand::FadeTypeLetters_data()
{
    // An index into the fade list, -1 when nothing is chosen.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("letter");
    QTest::newRow("quarter sine") << 0 << "q";
    QTest::newRow("triangular") << 1 << "t";
    QTest::newRow("half sine") << 2 << "h";
    QTest::newRow("inverted parabola") << 3 << "p";
    QTest::newRow("logarithmic") << 4 << "l";
    // Positions outside 0 to 4 fall back to the logarithmic letter, the same as the last entry.
    QTest::newRow("nothing selected") << -1 << "l";
    QTest::newRow("unknown position") << 5 << "l";
}

void TestFadeCommand::FadeTypeLetters()
{
    QFETCH(int, position);
    QFETCH(QString, letter);
    // FadeStyleAt turns the position into a style and SoxFadeType gives its letter, so both
    // mappings are checked together.
    QCOMPARE(SoxFadeType(FadeStyleAt(position)), letter);
}

void TestFadeCommand::RelativePathsBecomeAbsolute()
{
    // A file literally named "-n" would otherwise be SoX's null file option.
    const ToolCommand command = BuildFadeCommand(QStringLiteral("/usr/bin/sox"), QStringLiteral("-n"),
                                                 QStringLiteral("128"), QStringLiteral("-"),
                                                 FadeStyle::Logarithmic, FadeLength{5});
    // Index 0 is the source and index 9 the output, after "-c 2 -r 48000 -C 128 -t mp3"; both must
    // be absolute against the current folder, so "-" cannot be taken for standard output either.
    QCOMPARE(command.arguments.at(0), QDir::current().absoluteFilePath(QStringLiteral("-n")));
    QCOMPARE(command.arguments.at(9), QDir::current().absoluteFilePath(QStringLiteral("-")));
    // The command line must also show the absolute source in double quotes.
    QVERIFY(command.commandLine.contains(QLatin1Char('"') + command.arguments.at(0) + QLatin1Char('"')));
}

void TestFadeCommand::ArgumentsReachToolIntact_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    // Each row puts characters that a shell or a joined string would mangle into both paths:
    // doubled and trailing blanks, quotes, $, backquotes, ; | & >, leading dashes, non-Latin
    // letters and a newline.
    QTest::newRow("blanks") << "/m/My  Song .mp3" << "/o/My  Song .mp3";
    QTest::newRow("quotes") << R"(/m/Say "hi" 'x'.mp3)" << R"(/o/Say "hi".mp3)";
    QTest::newRow("shell characters") << "/m/$HOME `id` ; rm *.mp3" << "/o/a|b&c>d.mp3";
    QTest::newRow("leading dash") << "/m/-n" << "/o/--help";
    QTest::newRow("non-Latin") << "/m/Müßig Ωμέγα 音楽.mp3" << "/o/Пісня.mp3";
    QTest::newRow("newline") << "/m/two\nlines.mp3" << "/o/two\nlines.mp3";
}

void TestFadeCommand::ArgumentsReachToolIntact()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    const ToolCommand command = BuildFadeCommand(QStringLiteral(FAKETOOL_PATH), source,
                                                 QStringLiteral("128"), output,
                                                 FadeStyle::HalfSine, FadeLength{3});
    QProcess tool;
    // QProcess::start with a program and a list passes each element as one argument, with no shell
    // in between.
    tool.start(command.program, command.arguments);
    // Waits at most 10 seconds, so a hung tool fails the test.
    QVERIFY(tool.waitForFinished(10000));
    // The stand-in prints one argument per line; a shell or a joined string
    // would have split, expanded or unquoted something here.
    const QString printed = QString::fromUtf8(tool.readAllStandardOutput());
    // One line per argument, each ending in a newline; the newline row still matches because its
    // argument spans two lines in both strings.
    QCOMPARE(printed, command.arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Absolute paths stay as given, so source and output must come through exactly at positions 0
    // and 9.
    QCOMPARE(command.arguments.at(0), source);
    QCOMPARE(command.arguments.at(9), output);
}

void TestFadeCommand::SoxNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole number unchanged") << "5" << "5";
    QTest::newRow("decimal unchanged") << "2.5" << "2.5";
    QTest::newRow("leading point unchanged") << ".75" << ".75";
    QTest::newRow("trailing zero unchanged") << "0.60" << "0.60";
    QTest::newRow("leading zeros unchanged") << "007" << "007";
    QTest::newRow("blank removed") << " 7" << "7";
    QTest::newRow("plus removed") << "+3" << "3";
    QTest::newRow("thousands separator removed") << "1,000" << "1000";
    QTest::newRow("everything at once") << " +1,200.5 " << "1200.5";
    // Numbers to the length check that SoX itself refuses.
    QTest::newRow("trailing point") << "2." << "2";
    QTest::newRow("exponent") << "1e1" << "10";
    QTest::newRow("exponent with fraction") << "1.5E0" << "1.5";
    // At most six places after the point, rounded: 1.1234567 becomes 1.123457.
    QTest::newRow("more places than SoX needs") << "1.1234567e0" << "1.123457";
    // Text that is no number gives the default length of five seconds.
    QTest::newRow("not a length: five seconds") << "abc" << "5";
}

void TestFadeCommand::SoxNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // What the user typed, read where they typed it, then written for SoX.
    QCOMPARE(::SoxNumber(Convert::RunFadeLength(typed, QLocale::c())), expected);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since no widget is created.
QTEST_GUILESS_MAIN(TestFadeCommand)
#include "tst_fadecommand.moc"
