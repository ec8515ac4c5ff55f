#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <iterator>

// The five fade shapes, in the order of the window's fade-style list: the
// caption the list shows, the name the command line takes, SoX's letter.
struct FadeStyleInfo
{
    const char *caption;
    const char *name;
    const char *letter;
};

inline constexpr FadeStyleInfo FadeStyles[] = {
    {QT_TRANSLATE_NOOP("FadeStyles", "Quarter Sine Wave"), "quarter-sine", "q"},
    {QT_TRANSLATE_NOOP("FadeStyles", "Triangular"), "triangular", "t"},
    {QT_TRANSLATE_NOOP("FadeStyles", "Half Sine Wave"), "half-sine", "h"},
    {QT_TRANSLATE_NOOP("FadeStyles", "Inverted Parabola"), "inverted-parabola", "p"},
    {QT_TRANSLATE_NOOP("FadeStyles", "Logarithmic"), "logarithmic", "l"},
};
inline constexpr int FadeStyleCount = static_cast<int>(std::size(FadeStyles));

// The command-line names in list order.
inline QStringList FadeStyleNames()
{
    QStringList names;
    for (const FadeStyleInfo &style : FadeStyles)
        names << QLatin1String(style.name);
    return names;
}

// The command-line name for SoX's letter; empty for an unknown letter.
inline QString FadeStyleNameOfLetter(const QString &letter)
{
    for (const FadeStyleInfo &style : FadeStyles) {
        if (letter == QLatin1String(style.letter))
            return QLatin1String(style.name);
    }
    return QString();
}
