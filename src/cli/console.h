#pragma once

#include "core/reporter.h"

#include <QMutex>
#include <QString>

// The text with each control character (C0, DEL and C1) written as a visible
// escape, so that a file name can neither drive the terminal nor break a line:
// \t \n \r \e by name, any other as \x and two lowercase hex digits (U+009B
// as \x9b). Everything else, backslashes and non-ASCII letters included, is
// left as it is. Every file name the command line prints goes through this.
QString Printable(const QString &text);

// Standard error and output of the command line, shared by every thread.
// On a terminal the progress line is one line redrawn in place and other
// lines are written above it; otherwise every progress update is a plain line.
// Texts are written as Printable makes them, except that Line and Out keep
// the line breaks of a text composed of several lines.
class Console
{
public:
    explicit Console(bool terminal);

    bool IsTerminal() const { return m_terminal; }

    // A line on standard error that stays.
    void Line(const QString &text);
    // A line on standard output (results a script may read).
    void Out(const QString &text);
    void Progress(const QString &text);
    // Takes the progress line off the terminal for good.
    void EndProgress();

private:
    void HideProgressLocked();
    void ShowProgressLocked();

    QMutex m_mutex;
    const bool m_terminal;
    QString m_progress;
    bool m_progressShown = false;
};

// Messages of the core (error reports of the probe and the folder walk) go to
// standard error; nothing here can ask the user, so questions get "No".
class ConsoleReporter : public IReporter
{
public:
    explicit ConsoleReporter(Console &console) : m_console(console) {}

protected:
    Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                       Icon icon) override;

private:
    Console &m_console;
};
