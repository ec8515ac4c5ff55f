/*
 * Routes all command-line output through one mutex: a stable line on standard error or output
 * first erases the terminal's progress line, is written, then redraws it, so the progress line
 * stays last. Given texts are escaped, and each write is flushed at once.
 */
#include "console.h"

#include "consoleplatform.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

namespace {

void Write(FILE *stream, const QString &text)
{
    // Encodes in the locale's 8-bit form and flushes at once, so a line is out before the next
    // write to either stream.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString Escaped(const QString &text, bool keepLineBreaks)
{
    // True for C0, DEL and C1 codes; with keepLineBreaks a newline passes through as a real break.
    const auto control = [keepLineBreaks](QChar c) {
        const char16_t code = c.unicode();
        return (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            && !(keepLineBreaks && code == u'\n');
    };
    if (std::none_of(text.cbegin(), text.cend(), control))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!control(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        case 0x1b: escaped += QStringLiteral("\\e"); break;
        default:
            // Every code reaching here is at most 0x9f, so two hex digits suffice: U+0007 becomes
            // \x07.
            escaped += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

} // namespace

QString Printable(const QString &text)
{
    return Escaped(text, false);
}

Console::Console(bool terminal) : m_terminal(terminal) {}

void Console::Line(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    HideProgressLocked();
    Write(stderr, Escaped(text, true) + QLatin1Char('\n'));
    ShowProgressLocked();
}

void Console::Out(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    HideProgressLocked();
    Write(stdout, Escaped(text, true) + QLatin1Char('\n'));
    ShowProgressLocked();
}

void Console::Progress(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    // Kept for redraws after Line or Out; off a terminal each update is a plain line instead.
    m_progress = Printable(text);
    if (m_terminal)
        ShowProgressLocked();
    else
        Write(stderr, m_progress + QLatin1Char('\n'));
}

void Console::EndProgress()
{
    QMutexLocker lock(&m_mutex);
    HideProgressLocked();
    m_progress.clear();
}

void Console::HideProgressLocked()
{
    // \r returns to the column start and \x1b[K erases to the line's end.
    if (m_progressShown)
        Write(stderr, QStringLiteral("\r\x1b[K"));
    m_progressShown = false;
}

void Console::ShowProgressLocked()
{
    if (!m_terminal || m_progress.isEmpty())
        return;
    QString line = m_progress;
    // A line longer than the terminal would wrap, and "\r" would then only
    // rewrite its last part.
    const int columns = ConsolePlatform::TerminalColumns();
    // With 80 columns a 100-character line becomes its first 76 plus "...", 79 in all; unknown
    // width (0) leaves it whole.
    if (columns > 4 && line.size() > columns - 1)
        line = line.left(columns - 4) + QStringLiteral("...");
    Write(stderr, QStringLiteral("\r") + line + QStringLiteral("\x1b[K"));
    m_progressShown = true;
}

IReporter::Answer ConsoleReporter::ShowMessage(const QString &text, const QString &title,
                                             Buttons buttons, Icon)
{
    const QString heading = title.isEmpty() ? QString() : title + QStringLiteral(": ");
    m_console.Line(QStringLiteral("brindlemark-cli: ") + heading + TextForDisplay(text));
    return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
}
