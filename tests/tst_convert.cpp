#include "core/convert.h"
#include "core/failure.h"

#include <QtTest>

using Convert::FadeLengthCheck;

// Registering the enum as a metatype lets addColumn<FadeLengthCheck> and QFETCH use it as a column
// type.
Q_DECLARE_METATYPE(Convert::FadeLengthCheck)

class TestConvert : public QObject
{
    Q_OBJECT
private slots:
    void IsNumericFollowsBasic_data();
    void IsNumericFollowsBasic();
    void ToDoubleReadsCLocale();
    void ToInteger16RoundsHalfToEven_data();
    void ToInteger16RoundsHalfToEven();
    void ToInteger16Errors_data();
    void ToInteger16Errors();
    void ToBoolean_data();
    void ToBoolean();
    void ToBooleanRefusesOtherWords();
    void StoredForms();
    void RunFadeLength_data();
    void RunFadeLength();
    void RunFadeLengthOverflowThrows();
    void ValidateFadeLength_data();
    void ValidateFadeLength();
    void FadeLengthInTheUsersLocale_data();
    void FadeLengthInTheUsersLocale();
};

namespace {

// The description of the Failure thrown by body, or a null string when none.
template<typename Body>
QString FailureOf(Body &&body)
{
    try {
        body();
    } catch (const Failure &failure) {
        // Only Failure is caught here, so any other exception leaves the slot and fails the test.
        return failure.Description();
    }
    // Every expected description is non-empty, so when nothing is thrown this null string fails
    // the comparison.
    return QString();
}

} // namespace

// The rows set out the accepted form. Blanks or tabs may surround the number. A sign is allowed,
// and the point may sit on either side of the digits. Commas may fall between digits but not first
// or after the point. An exponent needs digits.
void TestConvert::IsNumericFollowsBasic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("whole") << "10" << true;
    QTest::newRow("blanks around") << "  7 " << true;
    QTest::newRow("tab around") << "\t7\t" << true;
    QTest::newRow("plus sign") << "+3" << true;
    QTest::newRow("minus sign") << "-3" << true;
    QTest::newRow("fraction") << "2.5" << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("trailing point") << "5." << true;
    QTest::newRow("thousands") << "1,000" << true;
    // Commas are not held to groups of three here, unlike FadeLengthMessage in the C locale, where
    // "1,00" is refused.
    QTest::newRow("loose thousands") << "1,2,3.5" << true;
    QTest::newRow("exponent") << "1e3" << true;
    QTest::newRow("signed exponent") << "-2.5E-1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("point only") << "." << false;
    QTest::newRow("sign only") << "-" << false;
    QTest::newRow("word") << "abc" << false;
    QTest::newRow("trailing letters") << "5s" << false;
    QTest::newRow("leading comma") << ",5" << false;
    QTest::newRow("comma in fraction") << "1.2,3" << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("bare exponent") << "1e" << false;
    QTest::newRow("blank inside") << "1 000" << false;
    // A library parser would take these; Basic does not.
    QTest::newRow("infinity word") << "inf" << false;
    QTest::newRow("nan word") << "nan" << false;
    QTest::newRow("hexadecimal") << "0x10" << false;
    // The number is well formed, but it lies beyond the double range and is refused for that
    // reason.
    QTest::newRow("too large for a double") << "1e400" << false;
    // The decimal point is "." whatever the user's locale.
    QTest::newRow("comma as decimal point") << "2,5" << true;
}

void TestConvert::IsNumericFollowsBasic()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(Convert::IsNumeric(text), numeric);
}

void TestConvert::ToDoubleReadsCLocale()
{
    // Under a locale with "," as decimal point the values must not change.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(Convert::ToDouble(QStringLiteral("2.5")), 2.5);
    QCOMPARE(Convert::ToDouble(QStringLiteral(" -1,234.5 ")), -1234.5);
    // The comma is dropped as a thousands separator, so "2,5" reads as 25 and not 2.5.
    QCOMPARE(Convert::ToDouble(QStringLiteral("2,5")), 25.0);
    QCOMPARE(Convert::ToDouble(QStringLiteral("1.5e2")), 150.0);
    // This puts back the default locale captured in saved when the slot began.
    QLocale::setDefault(saved);
    QCOMPARE(FailureOf([] { Convert::ToDouble(QStringLiteral("abc")); }),
             QStringLiteral("Type mismatch"));
}

void TestConvert::ToInteger16RoundsHalfToEven_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 down to even") << "2.5" << 2;
    QTest::newRow("3.5 up to even") << "3.5" << 4;
    QTest::newRow("0.5 to zero") << "0.5" << 0;
    QTest::newRow("-0.5 to zero") << "-0.5" << 0;
    QTest::newRow("-1.5 to -2") << "-1.5" << -2;
    QTest::newRow("-2.5 to -2") << "-2.5" << -2;
    QTest::newRow("0.6 up") << "0.6" << 1;
    QTest::newRow("0.4 down") << "0.4" << 0;
    QTest::newRow("2.51 up") << "2.51" << 3;
    QTest::newRow("blanks and thousands") << " 1,234 " << 1234;
    QTest::newRow("top of range") << "32767" << 32767;
    QTest::newRow("bottom of range") << "-32768" << -32768;
    QTest::newRow("half below range rounds into it") << "-32768.5" << -32768;
    QTest::newRow("just under half above range") << "32767.4" << 32767;
}

void TestConvert::ToInteger16RoundsHalfToEven()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The result is converted to int to match the int column for QCOMPARE.
    QCOMPARE(int(Convert::ToInteger16(text)), expected);
}

// Text that is not a number gives "Type mismatch". A number whose rounded value falls outside
// -32768..32767 gives "Overflow": 32767.5 rounds to 32768, and 1e300 is far outside.
void TestConvert::ToInteger16Errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("word") << "abc" << "Type mismatch";
    QTest::newRow("empty") << "" << "Type mismatch";
    QTest::newRow("one above") << "32768" << "Overflow";
    QTest::newRow("half above rounds out") << "32767.5" << "Overflow";
    QTest::newRow("one below") << "-32769" << "Overflow";
    QTest::newRow("huge") << "1e300" << "Overflow";
}

void TestConvert::ToInteger16Errors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QCOMPARE(FailureOf([&] { Convert::ToInteger16(text); }), error);
}

// The words True and False match in any letter case. A number is false only when it is zero, so -1
// and 0.1 are both true.
void TestConvert::ToBoolean_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("minus one") << "-1" << true;
    QTest::newRow("fraction") << "0.1" << true;
}

void TestConvert::ToBoolean()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(Convert::ToBoolean(text), expected);
}

void TestConvert::ToBooleanRefusesOtherWords()
{
    // Empty text fails, and so does "Truth", even though it begins with "True".
    for (const QString &text : {QStringLiteral("yes"), QStringLiteral(""), QStringLiteral("Truth")})
        QCOMPARE(FailureOf([&] { Convert::ToBoolean(text); }), QStringLiteral("Type mismatch"));
}

void TestConvert::StoredForms()
{
    // Booleans are written as capitalised words, and integers as plain decimals.
    QCOMPARE(Convert::FromBoolean(true), QStringLiteral("True"));
    QCOMPARE(Convert::FromBoolean(false), QStringLiteral("False"));
    QCOMPARE(Convert::FromInteger(-1), QStringLiteral("-1"));
    QCOMPARE(Convert::FromInteger(4), QStringLiteral("4"));
    // What is written must read back.
    QCOMPARE(Convert::ToBoolean(Convert::FromBoolean(false)), false);
    QCOMPARE(int(Convert::ToInteger16(Convert::FromInteger(-1))), -1);
}

// Text that is not numeric, or whose half-to-even rounding is zero or less, falls back to 5
// seconds with -1 in both digit columns. -1 digit counts also mark text that is not kept in its
// typed form.
void TestConvert::RunFadeLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("wholeDigits");
    QTest::addColumn<int>("fractionDigits");
    QTest::newRow("not numeric") << "abc" << 5.0 << -1 << -1;
    QTest::newRow("empty") << "" << 5.0 << -1 << -1;
    QTest::newRow("zero") << "0" << 5.0 << -1 << -1;
    QTest::newRow("negative") << "-3" << 5.0 << -1 << -1;
    // 0.5 rounds to even 0 and falls back. 0.6 rounds to 1, is accepted and keeps 0.6: rounding
    // only decides acceptance, and seconds stays unrounded.
    QTest::newRow("rounds to zero") << "0.5" << 5.0 << -1 << -1;
    // A plain decimal keeps the digits it was typed with.
    QTest::newRow("whole") << "3" << 3.0 << 1 << 0;
    QTest::newRow("rounds up to one") << "0.6" << 0.6 << 1 << 1;
    QTest::newRow("fraction") << "2.5" << 2.5 << 1 << 1;
    QTest::newRow("trailing zero") << "2.50" << 2.5 << 1 << 2;
    // Leading zeros count as whole digits, so "007" has 3 whole digits, while ".75" has 0.
    QTest::newRow("leading zeros") << "007" << 7.0 << 3 << 0;
    QTest::newRow("leading point") << ".75" << 0.75 << 0 << 2;
    // More digits than a double holds: written as the number needs.
    QTest::newRow("sixteen digits") << "1.000000000000001" << 1.000000000000001 << -1 << -1;
    QTest::newRow("leading blank") << " 7" << 7.0 << -1 << -1;
    QTest::newRow("thousands group") << "1,000" << 1000.0 << -1 << -1;
    // 32767 is the largest length accepted. Above it, RunFadeLength throws instead of falling
    // back.
    QTest::newRow("top of range") << "32767" << 32767.0 << 5 << 0;
}

void TestConvert::RunFadeLength()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QFETCH(int, wholeDigits);
    QFETCH(int, fractionDigits);
    const FadeLength length = Convert::RunFadeLength(text);
    QCOMPARE(length.seconds, seconds);
    QCOMPARE(length.wholeDigits, wholeDigits);
    QCOMPARE(length.fractionDigits, fractionDigits);
}

void TestConvert::RunFadeLengthOverflowThrows()
{
    QCOMPARE(FailureOf([] { Convert::RunFadeLength(QStringLiteral("99999")); }),
             QStringLiteral("Overflow"));
}

// Only positive values beyond 32767 after rounding give OutOfRange. A negative number reports
// NotGreaterThanZero however large it is, as -1e20 shows.
void TestConvert::ValidateFadeLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FadeLengthCheck>("expected");
    QTest::newRow("whole") << "5" << FadeLengthCheck::Ok;
    QTest::newRow("2.5 rounds to 2") << "2.5" << FadeLengthCheck::Ok;
    QTest::newRow("0.6 rounds to 1") << "0.6" << FadeLengthCheck::Ok;
    QTest::newRow("top of range") << "32767" << FadeLengthCheck::Ok;
    QTest::newRow("0.5 rounds to 0") << "0.5" << FadeLengthCheck::NotGreaterThanZero;
    QTest::newRow("0.4") << "0.4" << FadeLengthCheck::NotGreaterThanZero;
    QTest::newRow("zero") << "0" << FadeLengthCheck::NotGreaterThanZero;
    QTest::newRow("negative") << "-3" << FadeLengthCheck::NotGreaterThanZero;
    QTest::newRow("huge negative") << "-1e20" << FadeLengthCheck::NotGreaterThanZero;
    QTest::newRow("word") << "abc" << FadeLengthCheck::NotNumeric;
    QTest::newRow("empty") << "" << FadeLengthCheck::NotNumeric;
    QTest::newRow("above 16 bits") << "99999" << FadeLengthCheck::OutOfRange;
    QTest::newRow("half above rounds out") << "32767.5" << FadeLengthCheck::OutOfRange;
    QTest::newRow("huge") << "1e300" << FadeLengthCheck::OutOfRange;
}

void TestConvert::ValidateFadeLength()
{
    QFETCH(QString, text);
    QFETCH(FadeLengthCheck, expected);
    QCOMPARE(Convert::ValidateFadeLength(text), expected);
}

// An empty message means the text is accepted. Rejected text runs the 5-second fallback.
void TestConvert::FadeLengthInTheUsersLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // what leaving the box or "Start Fading" shows
    QTest::addColumn<double>("run");      // seconds a run fades; 0: the number overflows

    // The C locale: "," groups thousands, and only in threes.
    QTest::newRow("C: point") << "C" << "2.5" << "" << 2.5;
    // IsNumeric accepts "2,5", but in the C locale the message refuses it. Here the comma may only
    // group thousands: 1 to 3 leading digits, then groups of exactly three.
    QTest::newRow("C: comma is no decimal") << "C" << "2,5" << "Must be numeric." << 5.0;
    QTest::newRow("C: comma is no decimal (1,5)") << "C" << "1,5" << "Must be numeric." << 5.0;
    QTest::newRow("C: group of three") << "C" << "1,000" << "" << 1000.0;
    QTest::newRow("C: groups and fraction") << "C" << " 1,234.5 " << "" << 1234.5;
    QTest::newRow("C: short group") << "C" << "1,00" << "Must be numeric." << 5.0;
    QTest::newRow("C: long group") << "C" << "1,0000" << "Must be numeric." << 5.0;
    QTest::newRow("C: first group too long") << "C" << "1234,567" << "Must be numeric." << 5.0;
    QTest::newRow("C: trailing comma") << "C" << "5," << "Must be numeric." << 5.0;
    QTest::newRow("C: exponent") << "C" << "1e1" << "" << 10.0;
    // 1e308 is numeric but above range, so the message asks for 32767 or less and the run throws
    // "Overflow".
    QTest::newRow("C: overflow") << "C" << "1e308" << "Must be 32767 or less." << 0.0;
    QTest::newRow("C: word") << "C" << "abc" << "Must be numeric." << 5.0;
    QTest::newRow("C: zero") << "C" << "0" << "Must be greater than zero." << 5.0;
    // German writes 2,5 and 1.000; a plain "2.5" is still what SoX would read.
    QTest::newRow("de: decimal comma") << "de_DE" << "2,5" << "" << 2.5;
    QTest::newRow("de: decimal comma 1,5") << "de_DE" << "1,5" << "" << 1.5;
    QTest::newRow("de: plain point stays") << "de_DE" << "2.5" << "" << 2.5;
    QTest::newRow("de: group and comma") << "de_DE" << "1.234,5" << "" << 1234.5;
    QTest::newRow("de: two commas") << "de_DE" << "1,2,3" << "Must be numeric." << 5.0;
    // 0,4 is 0.4, which rounds to 0 and so is not greater than zero.
    QTest::newRow("de: rounds below one") << "de_DE" << "0,4" << "Must be greater than zero." << 5.0;
    QTest::newRow("de: blanks and sign") << "de_DE" << " +3,25 " << "" << 3.25;
}

void TestConvert::FadeLengthInTheUsersLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(double, run);
    // The name "C" selects QLocale::c(). Other names, such as "de_DE", go to QLocale's name
    // constructor.
    const QLocale where = locale == QLatin1String("C") ? QLocale::c() : QLocale(locale);
    QCOMPARE(Convert::FadeLengthMessage(text, where), message);
    // Overflow rows throw instead of returning a length, so they are checked through FailureOf and
    // end before the seconds comparison.
    if (run == 0) {
        QCOMPARE(FailureOf([&] { Convert::RunFadeLength(text, where); }), QStringLiteral("Overflow"));
        return;
    }
    QCOMPARE(Convert::RunFadeLength(text, where).seconds, run);
}

// QTEST_GUILESS_MAIN supplies a main that runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
