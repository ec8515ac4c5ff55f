#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <iterator>

// The five fade shapes, in the order of the window's fade-style list.
enum class FadeStyle { QuarterSine, Triangular, HalfSine, InvertedParabola, Logarithmic };

// The caption the list shows and the name the command line takes.
struct FadeStyleInfo
{
    FadeStyle style;
    const char *caption;
    const char *name;
};

inline constexpr FadeStyleInfo FadeStyles[] = {
    {FadeStyle::QuarterSine, QT_TRANSLATE_NOOP("FadeStyles", "Quarter Sine Wave"), "quarter-sine"},
    {FadeStyle::Triangular, QT_TRANSLATE_NOOP("FadeStyles", "Triangular"), "triangular"},
    {FadeStyle::HalfSine, QT_TRANSLATE_NOOP("FadeStyles", "Half Sine Wave"), "half-sine"},
    {FadeStyle::InvertedParabola, QT_TRANSLATE_NOOP("FadeStyles", "Inverted Parabola"), "inverted-parabola"},
    {FadeStyle::Logarithmic, QT_TRANSLATE_NOOP("FadeStyles", "Logarithmic"), "logarithmic"},
};
inline constexpr int FadeStyleCount = static_cast<int>(std::size(FadeStyles));

// The style at a position of the list; logarithmic, SoX's own default, when
// nothing or something unknown is selected.
inline constexpr FadeStyle FadeStyleAt(int position)
{
    return position < 0 || position >= FadeStyleCount ? FadeStyle::Logarithmic
                                                       : FadeStyles[position].style;
}

// The command-line names in list order.
inline QStringList FadeStyleNames()
{
    QStringList names;
    for (const FadeStyleInfo &style : FadeStyles)
        names << QLatin1String(style.name);
    return names;
}

inline QString FadeStyleName(FadeStyle style)
{
    return QLatin1String(FadeStyles[static_cast<int>(style)].name);
}
