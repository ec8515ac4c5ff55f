#pragma once

#include <QString>

// A tooltip that Qt wraps to a readable width: plain text shows on one line,
// however long, while rich text is wrapped. The text is shown as it is.
inline QString WrappedToolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
