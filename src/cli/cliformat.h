#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// One word as a POSIX shell reads it back unchanged, byte for byte: bare when
// it holds only characters no shell treats specially, otherwise in single
// quotes, inside which nothing is special; a single quote becomes '\''. A
// control character other than a line break (C0, DEL, C1) is no character of
// the text: it becomes '"$(printf '\033')"', its bytes in octal, so that the
// line shows and copies as it runs.
QString ShellWord(const QString &word);

// The words joined by blanks, each as ShellWord makes it. A program listed in
// shortNames (absolute path -> name) is written by that name: the shell finds
// the same file on its PATH.
QString ShellLine(const QStringList &words, const QHash<QString, QString> &shortNames = {});

// The text as a JSON string, quotes included. Besides what JSON requires,
// DEL and the C1 controls are escaped too, so a line of it cannot drive a terminal.
QString JsonString(const QString &text);

// The text broken into lines of at most width characters, the first after
// firstIndent spaces and the rest after indent. Blank lines separate
// paragraphs; a single line break is a space. A number keeps its unit
// ("0.3 s") on its line. A word longer than the line stands alone.
QString WrapText(const QString &text, int width, int firstIndent = 0, int indent = 0);
