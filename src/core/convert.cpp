#include "convert.h"

#include "failure.h"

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
    int end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The number in text, or nothing when the text is not numeric. Reads the
// grammar itself rather than trusting a library parser, which would accept
// "inf", "nan" or hexadecimal and refuse thousands separators.
std::optional<double> Parse(const QString &raw)
{
    const QString text = TrimBlanks(raw);
    const int end = text.size();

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

double RoundHalfToEven(double value)
{
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

Failure TypeMismatch()
{
    return Failure(QStringLiteral("Type mismatch"));
}

} // namespace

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
        throw Failure(QStringLiteral("Overflow"));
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

QString RunFadeLength(const QString &text)
{
    const QString fallback = QStringLiteral("5");
    if (!IsNumeric(text))
        return fallback;
    if (ToInteger16(text) < 1)
        return fallback;
    return text;
}

FadeLengthCheck ValidateFadeLength(const QString &text)
{
    const std::optional<double> value = Parse(text);
    if (!value)
        return FadeLengthCheck::NotNumeric;
    const double rounded = RoundHalfToEven(*value);
    if (rounded < 1.0)
        return FadeLengthCheck::NotGreaterThanZero;
    if (rounded > 32767.0)
        return FadeLengthCheck::OutOfRange;
    return FadeLengthCheck::Ok;
}

} // namespace Convert
