#pragma once

#include <QString>
#include <QtGlobal>

// Text-to-value conversions with the classic Basic rules. Numbers are read in
// the C locale whatever the user's locale: "." is the decimal point and ","
// the thousands separator. Conversion errors throw Failure("Type mismatch")
// or Failure("Overflow").
namespace Convert {

// Blanks around, an optional sign, thousands separators, a decimal fraction
// and an exponent are allowed; "", "." and "abc" are not numeric.
bool IsNumeric(const QString &text);

double ToDouble(const QString &text);

// Rounds half to even (2.5 -> 2, 3.5 -> 4, -0.5 -> 0); "Overflow" outside
// -32768..32767 after rounding.
qint16 ToInteger16(const QString &text);

// "True"/"False" in any letter case, or a number (0 is false).
bool ToBoolean(const QString &text);

QString FromBoolean(bool value);
QString FromInteger(int value);

// The fade length a batch run uses: "5" when the text is not numeric or rounds
// below 1, otherwise the text unchanged. Throws Failure("Overflow") when the
// number does not fit 16 bits; the batch reports that and then uses "5".
QString RunFadeLength(const QString &text);

enum class FadeLengthCheck {
    Ok,
    NotNumeric,
    NotGreaterThanZero,
    // Numeric and positive but beyond 32767.
    OutOfRange,
};

// The check made when the fade length box loses focus. Never throws.
FadeLengthCheck ValidateFadeLength(const QString &text);

} // namespace Convert
