/*
 * Puts the dialog seam onto Qt's message, input, file and folder boxes, each parented to m_owner,
 * which may be null. ShowMessage moves a text too long for the box into the details pane, keeps
 * only each paragraph's first line above it, and shows that pane already open, unwrapped and sized
 * against the screen. While a yes/no box runs it is listed in m_questions, so CloseQuestion can
 * answer the innermost one still open with No. The seam's "|"-separated filters are turned into
 * Qt's form, and chosen paths come back with the platform's separators.
 */
#include "qtdialogs.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>

namespace {

// "MP3 Files (*.mp3)|*.mp3|" becomes Qt's "MP3 Files (*.mp3)".
QString QtFilter(const QString &filter)
{
    // Parts alternate between a description and its patterns, and the i + 1 bound drops any
    // unpaired last part. For example, "MP3 Files (*.mp3)|*.mp3|" splits into three parts, the
    // third one empty, so only the pair at 0 and 1 is read.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        // A description with no bracket gets its patterns appended, with each ";" between patterns
        // turned into a blank: "Audio|*.mp3;*.wav" becomes "Audio (*.mp3 *.wav)".
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
        entries << description;
    }
    // Qt separates one filter from the next with ";;".
    return entries.join(QStringLiteral(";;"));
}

// Lines a box shows before its text moves into the details, counting a long
// line as the rows it wraps into.
constexpr int MaxBoxRows = 20;
constexpr int CharactersPerRow = 80;

bool NeedsDetails(const QString &text)
{
    qsizetype rows = 0;
    // Each line counts as at least one row, even an empty one, and a long line counts as its
    // wrapped rows. A 170-character line is (170 + 79) / 80 = 3 rows, so 21 short lines already
    // exceed the limit.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        rows += qMax<qsizetype>(1, (line.size() + CharactersPerRow - 1) / CharactersPerRow);
    return rows > MaxBoxRows;
}

// The first line of each paragraph: "Done." and the counts over their lists.
QString ParagraphHeads(const QString &text)
{
    QStringList heads;
    bool starts = true;
    // A paragraph's first line is the text's first line or the first non-empty line after an empty
    // one. "Done.\n\n3 failed:\na\nb" gives "Done.\n\n3 failed:", and several empty lines in a row
    // still give one gap.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            starts = true;
            continue;
        }
        if (starts)
            heads << line;
        starts = false;
    }
    return heads.join(QStringLiteral("\n\n"));
}

} // namespace

IDialogs::Answer QtDialogs::ShowMessage(const QString &text, const QString &title,
                                        Buttons buttons, Icon icon)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(title);
    // The length check, the heads and the details all use the displayed form of the text, so the
    // details hold exactly what a short box would have shown.
    const QString shown = TextForDisplay(text);
    if (NeedsDetails(shown)) {
        // A long list (every failure of a big run) would push the box and its
        // OK button off the screen: the list scrolls in the details instead.
        box.setText(ParagraphHeads(shown));
        box.setDetailedText(shown);
    } else {
        box.setText(shown);
    }
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Details exist only when NeedsDetails was true. The standard buttons are added further down,
    // so the action-role button found here is the details toggle, and clicking it opens the pane
    // before exec shows the box.
    if (!box.detailedText().isEmpty()) {
        // The list is what the user needs to read: open, not behind a button,
        // one file a line and wide enough for a path and its reason.
        for (QAbstractButton *button : box.buttons())
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        // If no text edit is found, Qt's own sizes stay.
        if (auto *details = box.findChild<QTextEdit *>()) {
            const QFontMetrics metrics(details->font());
            // The owner's screen is used, else the primary screen, else an 800 by 600 room when no
            // screen is known.
            const QScreen *screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
            const QSize room = screen ? screen->availableGeometry().size() : QSize(800, 600);
            details->setLineWrapMode(QTextEdit::NoWrap);
            // The pane is about 90 average characters wide but never wider than two-thirds of the
            // screen: a 7-pixel average on a 1920-pixel screen gives min(630, 1280) = 630.
            details->setMinimumWidth(qMin(metrics.averageCharWidth() * 90, room.width() * 2 / 3));
            // The pane is 16 lines high, capped at half the screen's available height.
            details->setFixedHeight(qMin(metrics.lineSpacing() * 16, room.height() / 2));
        }
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Only a DefaultAnswer of No makes No the button that Enter takes; any other answer makes
        // it Yes.
        box.setDefaultButton(DefaultAnswer() == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        // The box is listed only while exec runs, and removed before it goes out of scope. Any
        // result but Yes, including CloseQuestion's No, answers No.
        m_questions.append(&box);
        const int answer = box.exec();
        m_questions.removeAll(&box);
        return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    // An OK box answers Ok however it was closed.
    return Answer::Ok;
}

void QtDialogs::CloseQuestion()
{
    // Entries whose box is already gone are dropped on the way. Only the innermost live box gets
    // done(No), and the loop stops there.
    while (!m_questions.isEmpty()) {
        const QPointer<QMessageBox> box = m_questions.takeLast();
        if (box) {
            box->done(QMessageBox::No);
            return;
        }
    }
}

QString QtDialogs::ShowInputBox(const QString &prompt, const QString &title,
                                const QString &defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, title, TextForDisplay(prompt), QLineEdit::Normal,
                                                 defaultText, &ok);
    // A cancelled box returns an empty string, which is the same result as an accepted empty
    // entry.
    return ok ? answer : QString();
}

QStringList QtDialogs::OpenFiles(const QString &title, const QString &filter)
{
    QStringList chosen = QFileDialog::getOpenFileNames(m_owner, title, QString(), QtFilter(filter));
    // Qt gives "/" separators, so each chosen path is rewritten in the platform's form.
    for (QString &path : chosen)
        path = QDir::toNativeSeparators(path);
    return chosen;
}

QString QtDialogs::BrowseForFolder(const QString &prompt, const QString &startFolder)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_owner, prompt, startFolder,
                                                             QFileDialog::ShowDirsOnly);
    // An empty result means the user cancelled the dialog.
    if (chosen.isEmpty())
        return QString();
    const QString native = QDir::toNativeSeparators(chosen);
    // A trailing separator is dropped unless it is the whole path: "/home/a/" becomes "/home/a",
    // while "/" stays as it is.
    if (native.size() > 1 && native.endsWith(QDir::separator()))
        return native.chopped(1);
    return native;
}

void QtDialogs::OpenFolder(const QString &folder)
{
    // The folder opens through a file URL, and openUrl's result is not checked.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
