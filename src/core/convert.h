#pragma once

#include "core/fadelength.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

// Text-to-value conversions with the classic Basic rules. Numbers are read in
// the C locale whatever the user's locale: "." is the decimal point and ","
// the thousands separator. Conversion errors throw Failure("Type mismatch")
// or Failure("Overflow").
namespace Convert {

// Blanks around, an optional sign, thousands separators, a decimal fraction
// and an exponent are allowed; "", "." and "abc" are not numeric.
bool IsNumeric(const QString &text);

double ToDouble(const QString &text);

// The nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
double RoundHalfToEven(double value);

// Rounds half to even (2.5 -> 2, 3.5 -> 4, -0.5 -> 0); "Overflow" outside
// -32768..32767 after rounding.
qint16 ToInteger16(const QString &text);

// "True"/"False" in any letter case, or a number (0 is false).
bool ToBoolean(const QString &text);

QString FromBoolean(bool value);
QString FromInteger(int value);

// A fade length as a number. A plain decimal ("2.5", "10")
// is read as it is; anything else in the given locale: blanks around, a sign,
// that locale's decimal separator, its group separator only in proper groups
// of three ("1,000" but never "2,5" in the C locale), an exponent. Nothing when
// the text is not a number. The window passes QLocale::system(), the command
// line QLocale::c().
std::optional<double> ReadFadeLength(const QString &text, const QLocale &locale);

// The fade length a batch run uses ("2,5" in a comma locale is 2.5 seconds):
// 5 seconds when the text is not numeric or rounds below 1. A plain decimal
// keeps the digits it was typed with. Throws Failure("Overflow") when the
// number does not fit 16 bits; the batch reports that and then uses 5.
FadeLength RunFadeLength(const QString &text, const QLocale &locale = QLocale::system());

enum class FadeLengthCheck {
    Ok,
    NotNumeric,
    NotGreaterThanZero,
    // Numeric and positive but beyond 32767.
    OutOfRange,
};

// The check made when the fade length box loses focus. Never throws.
FadeLengthCheck ValidateFadeLength(const QString &text, const QLocale &locale = QLocale::system());

// The message the window shows for a fade length that fails the check
// ("Must be numeric.", "Must be greater than zero.", "Must be 32767 or less.");
// empty when it passes. Leaving the box and "Start Fading" both show it.
QString FadeLengthMessage(const QString &text, const QLocale &locale = QLocale::system());

} // namespace Convert
