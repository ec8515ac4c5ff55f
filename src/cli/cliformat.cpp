/*
 * Formats text for terminals and scripts: shell words and command lines that a POSIX shell reads
 * back unchanged, JSON strings, and wrapped paragraphs for the help. Each function walks its input
 * once, one UTF-16 unit or word at a time, and builds a new string from it.
 */
#include "cliformat.h"

#include <QRegularExpression>

#include <algorithm>

QString ShellWord(const QString &word)
{
    // Only ASCII letters, digits and _@%+=:,./- count as plain, so any other character, a
    // non-ASCII letter included, leads to quoting.
    const auto plain = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || QStringView(u"_@%+=:,./-").contains(c);
    };
    // An empty word is quoted as '' so that it still stands as a word.
    if (!word.isEmpty() && std::all_of(word.cbegin(), word.cend(), plain))
        return word;
    // A control character stays out of the text itself, so that the line can
    // neither drive a terminal nor be changed by one when it is copied: printf
    // makes its bytes when the shell reads the word. A line break needs no
    // printf (command substitution would drop it) and drives nothing.
    QString quoted;
    quoted.reserve(word.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : word) {
        const char16_t code = c.unicode();
        if (code == u'\'') {
            // A quote inside the word closes the quoted part, adds an escaped quote, then reopens
            // it: it's becomes 'it'\''s'.
            quoted += QStringLiteral("'\\''");
        } else if ((code < 0x20 && code != u'\n') || (code >= 0x7f && code <= 0x9f)) {
            // This handles C0 controls except the line break, DEL, and the C1 range 0x80 to 0x9f.
            QString octal;
            // Each UTF-8 byte becomes three octal digits: ESC gives \033, and U+0085 gives
            // \302\205.
            for (const char byte : QString(c).toUtf8())
                octal += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
            // The quote closes, a double-quoted command substitution supplies the bytes, and a new
            // quote opens, so the shell still reads the result as one word.
            quoted += QStringLiteral("'\"$(printf '%1')\"'").arg(octal);
        } else {
            quoted += c;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString ShellLine(const QStringList &words, const QHash<QString, QString> &shortNames)
{
    QStringList quoted;
    quoted.reserve(words.size());
    for (const QString &word : words) {
        // Only the first word, the program, is shortened, and an argument equal to a listed path
        // stays in full.
        if (quoted.isEmpty() && shortNames.contains(word))
            quoted << ShellWord(shortNames.value(word));
        else
            quoted << ShellWord(word);
    }
    return quoted.join(QLatin1Char(' '));
}

QString JsonString(const QString &text)
{
    QString json;
    json.reserve(text.size() + 2);
    json += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        switch (code) {
        case u'"': json += QStringLiteral("\\\""); break;
        case u'\\': json += QStringLiteral("\\\\"); break;
        case u'\n': json += QStringLiteral("\\n"); break;
        case u'\r': json += QStringLiteral("\\r"); break;
        case u'\t': json += QStringLiteral("\\t"); break;
        default:
            if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
                json += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
            else
                json += c;
        }
    }
    json += QLatin1Char('"');
    return json;
}

QString WrapText(const QString &text, int width, int firstIndent, int indent)
{
    // A line holding only blanks or tabs separates paragraphs.
    static const QRegularExpression blankLine(QStringLiteral("\n[ \t]*\n"));
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9.,]*$"));
    static const QRegularExpression unit(QStringLiteral("^[A-Za-z]{1,4}[).,;:]*$"));
    QStringList lines;
    const QStringList paragraphs = text.split(blankLine);
    for (int p = 0; p < paragraphs.size(); ++p) {
        // A number and its unit are one word for the line break.
        QStringList words;
        for (const QString &word : paragraphs.at(p).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A number such as "0.3" or "-1,5" takes a following word of one to four letters, with
            // optional closing punctuation, such as "s" or "dB.". The merged "5 dB" no longer
            // matches the number pattern, so at most one unit joins a number.
            if (!words.isEmpty() && number.match(words.last()).hasMatch() && unit.match(word).hasMatch())
                words.last() += QLatin1Char(' ') + word;
            else
                words << word;
        }
        // The empty string between paragraphs becomes the blank line in the join.
        if (p > 0)
            lines << QString();
        QString line;
        for (const QString &word : std::as_const(words)) {
            if (line.isEmpty()) {
                // Only the text's very first line gets firstIndent, because after it lines is
                // never empty. The first line of a later paragraph gets indent.
                line = QString(lines.isEmpty() ? firstIndent : indent, QLatin1Char(' ')) + word;
            } else if (line.size() + 1 + word.size() <= width) {
                line += QLatin1Char(' ') + word;
            } else {
                // With width 10 and indent 2, "aaa bbb ccc" gives "aaa bbb" (7 characters; adding
                // " ccc" would make 11), then "  ccc".
                lines << line;
                line = QString(indent, QLatin1Char(' ')) + word;
            }
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}
