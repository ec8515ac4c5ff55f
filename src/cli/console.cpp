#include "console.h"

#include "consoleplatform.h"

#include <QMutexLocker>

#include <cstdio>

namespace {

void Write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Core texts are composed with carriage returns, as the window's boxes take them.
QString PlainLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

Console::Console(bool terminal) : m_terminal(terminal) {}

void Console::Line(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    HideProgressLocked();
    Write(stderr, text + QLatin1Char('\n'));
    ShowProgressLocked();
}

void Console::Out(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    HideProgressLocked();
    Write(stdout, text + QLatin1Char('\n'));
    ShowProgressLocked();
}

void Console::Progress(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_progress = text;
    if (m_terminal)
        ShowProgressLocked();
    else
        Write(stderr, text + QLatin1Char('\n'));
}

void Console::EndProgress()
{
    QMutexLocker lock(&m_mutex);
    HideProgressLocked();
    m_progress.clear();
}

void Console::HideProgressLocked()
{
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
    if (columns > 4 && line.size() > columns - 1)
        line = line.left(columns - 4) + QStringLiteral("...");
    Write(stderr, QStringLiteral("\r") + line + QStringLiteral("\x1b[K"));
    m_progressShown = true;
}

QStringList ConsoleDialogs::OpenFiles(const QString &, const QString &)
{
    return {};
}

QString ConsoleDialogs::BrowseForFolder(const QString &, const QString &)
{
    return {};
}

void ConsoleDialogs::OpenFolder(const QString &) {}

IDialogs::Answer ConsoleDialogs::ShowMessage(const QString &text, const QString &title,
                                             Buttons buttons, Icon)
{
    const QString heading = title.isEmpty() ? QString() : title + QStringLiteral(": ");
    m_console.Line(QStringLiteral("brindlemark-cli: ") + heading + PlainLines(text));
    return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
}

QString ConsoleDialogs::ShowInputBox(const QString &, const QString &, const QString &)
{
    return {};
}
