#include "qtdialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

// "MP3 Files (*.mp3)|*.mp3|" becomes Qt's "MP3 Files (*.mp3)".
QString QtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
        entries << description;
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace

IDialogs::Answer QtDialogs::ShowMessage(const QString &text, const QString &title,
                                        Buttons buttons, Icon icon)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(title);
    box.setText(TextForDisplay(text));
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(DefaultAnswer() == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

QString QtDialogs::ShowInputBox(const QString &prompt, const QString &title,
                                const QString &defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, title, TextForDisplay(prompt), QLineEdit::Normal,
                                                 defaultText, &ok);
    return ok ? answer : QString();
}

QStringList QtDialogs::OpenFiles(const QString &title, const QString &filter)
{
    QStringList chosen = QFileDialog::getOpenFileNames(m_owner, title, QString(), QtFilter(filter));
    for (QString &path : chosen)
        path = QDir::toNativeSeparators(path);
    return chosen;
}

QString QtDialogs::BrowseForFolder(const QString &prompt, const QString &startFolder)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_owner, prompt, startFolder,
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return QString();
    const QString native = QDir::toNativeSeparators(chosen);
    if (native.size() > 1 && native.endsWith(QDir::separator()))
        return native.chopped(1);
    return native;
}

void QtDialogs::OpenFolder(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
