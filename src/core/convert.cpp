#include "convert.h"

#include "failure.h"

#include <QCoreApplication>

#include <cmath>
#include <optional>

namespace Convert {

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString TrimBlanks(const QString &text)
{
    int begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The number in text, or nothing when the text is not numeric. Reads the
// grammar itself rather than trusting a library parser, which would accept
// "inf", "nan" or hexadecimal and refuse thousands separators.
// The rest of a number once its digits are read into plain (in C-locale form):
// an optional exponent, then nothing more. Empty when that does not hold.
std::optional<double> ReadExponentAndValue(const QString &text, qsizetype i, qsizetype end,
                                           QString plain)
{
    if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        plain += text[i++];
        if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            plain += text[i++];
        int exponentDigits = 0;
        while (i < end && IsDigit(text[i])) {
            plain += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;

    // QString::toDouble always reads the C locale.
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // A number too large for a double is an overflow in Basic, never a value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> Parse(const QString &raw)
{
    const QString text = TrimBlanks(raw);
    const qsizetype end = text.size();

    QString plain;
    int i = 0;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        plain += text[i++];

    // Basic takes thousands separators anywhere in the whole part once a digit
    // has been seen, without checking that they come in threes.
    int digits = 0;
    while (i < end && (IsDigit(text[i]) || (digits > 0 && text[i] == QLatin1Char(',')))) {
        if (text[i] != QLatin1Char(',')) {
            plain += text[i];
            ++digits;
        }
        ++i;
    }
    if (i < end && text[i] == QLatin1Char('.')) {
        plain += text[i++];
        while (i < end && IsDigit(text[i])) {
            plain += text[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    return ReadExponentAndValue(text, i, end, plain);
}

// Digits with at most one point and digits after it: no blanks, sign, groups
// or exponent ("2." and "1e1" are numbers to the check, but not plain).
bool IsPlainDecimal(const QString &text)
{
    int i = 0;
    int whole = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++whole;
    }
    int fraction = 0;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++fraction;
        }
        if (fraction == 0)
            return false;
    }
    return i == text.size() && whole + fraction > 0;
}

// A number in the locale's own writing: group separators only in proper
// groups of three before the decimal separator, so that "2,5" never becomes 25.
std::optional<double> ParseLocal(const QString &raw, QChar decimal, QChar group)
{
    const QString text = TrimBlanks(raw);
    const qsizetype end = text.size();
    QString plain;
    int i = 0;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        plain += text[i++];

    int digits = 0;
    int run = 0;
    bool grouped = false;
    while (i < end && (IsDigit(text[i]) || text[i] == group)) {
        if (text[i] == group) {
            if (run == 0 || run > 3 || (grouped && run != 3))
                return std::nullopt;
            grouped = true;
            run = 0;
        } else {
            plain += text[i];
            ++digits;
            ++run;
        }
        ++i;
    }
    if (grouped && run != 3)
        return std::nullopt;
    if (i < end && text[i] == decimal) {
        plain += QLatin1Char('.');
        ++i;
        while (i < end && IsDigit(text[i])) {
            plain += text[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    return ReadExponentAndValue(text, i, end, plain);
}

QChar FirstOf(const QString &text, QChar fallback)
{
    return text.isEmpty() ? fallback : text.at(0);
}

Failure TypeMismatch()
{
    return Failure(QCoreApplication::translate("Convert", "Type mismatch"));
}

} // namespace

double RoundHalfToEven(double value)
{
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}


bool IsNumeric(const QString &text)
{
    return Parse(text).has_value();
}

double ToDouble(const QString &text)
{
    const std::optional<double> value = Parse(text);
    if (!value)
        throw TypeMismatch();
    return *value;
}

qint16 ToInteger16(const QString &text)
{
    const double rounded = RoundHalfToEven(ToDouble(text));
    if (rounded < -32768.0 || rounded > 32767.0)
        throw Failure(QCoreApplication::translate("Convert", "Overflow"));
    return static_cast<qint16>(rounded);
}

bool ToBoolean(const QString &text)
{
    const QString word = TrimBlanks(text);
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return ToDouble(text) != 0.0;
}

QString FromBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString FromInteger(int value)
{
    return QString::number(value);
}

std::optional<double> ReadFadeLength(const QString &text, const QLocale &locale)
{
    if (IsPlainDecimal(text))
        return text.toDouble();
    return ParseLocal(text, FirstOf(locale.decimalPoint(), QLatin1Char('.')),
                      FirstOf(locale.groupSeparator(), QLatin1Char(',')));
}

FadeLength RunFadeLength(const QString &text, const QLocale &locale)
{
    const FadeLength fallback{5};
    const std::optional<double> value = ReadFadeLength(text, locale);
    if (!value)
        return fallback;
    const double rounded = RoundHalfToEven(*value);
    if (rounded < -32768.0 || rounded > 32767.0)
        throw Failure(QCoreApplication::translate("Convert", "Overflow"));
    if (rounded < 1.0)
        return fallback;
    FadeLength length{*value};
    // A double holds 15 significant digits exactly; more would be written back
    // as other digits, so such a number is written as it needs instead.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype whole = point < 0 ? text.size() : point;
    const qsizetype fraction = point < 0 ? 0 : text.size() - point - 1;
    if (IsPlainDecimal(text) && whole + fraction <= 15) {
        length.wholeDigits = int(whole);
        length.fractionDigits = int(fraction);
    }
    return length;
}

FadeLengthCheck ValidateFadeLength(const QString &text, const QLocale &locale)
{
    const std::optional<double> value = ReadFadeLength(text, locale);
    if (!value)
        return FadeLengthCheck::NotNumeric;
    const double rounded = RoundHalfToEven(*value);
    if (rounded < 1.0)
        return FadeLengthCheck::NotGreaterThanZero;
    if (rounded > 32767.0)
        return FadeLengthCheck::OutOfRange;
    return FadeLengthCheck::Ok;
}

QString FadeLengthMessage(const QString &text, const QLocale &locale)
{
    switch (ValidateFadeLength(text, locale)) {
    case FadeLengthCheck::Ok:
        break;
    case FadeLengthCheck::NotNumeric:
        return QCoreApplication::translate("Convert", "Must be numeric.");
    case FadeLengthCheck::NotGreaterThanZero:
        return QCoreApplication::translate("Convert", "Must be greater than zero.");
    case FadeLengthCheck::OutOfRange:
        return QCoreApplication::translate("Convert", "Must be 32767 or less.");
    }
    return QString();
}

} // namespace Convert
