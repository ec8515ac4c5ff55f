/*
 * Implements IDialogs with Qt's modal boxes, parented to an owner that may be null or set later
 * with SetOwner. It keeps weak pointers to its open yes/no boxes, so CloseQuestion can answer one
 * while that box's own event loop is running.
 */
#pragma once

#include "app/idialogs.h"

#include <QList>
#include <QPointer>

class QMessageBox;
class QWidget;

// The dialog seam on Qt's own boxes, owned by the main window.
class QtDialogs : public IDialogs
{
public:
    explicit QtDialogs(QWidget *owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget *owner) { m_owner = owner; }

    QStringList OpenFiles(const QString &title, const QString &filter) override;
    QString BrowseForFolder(const QString &prompt, const QString &startFolder) override;
    void OpenFolder(const QString &folder) override;
    void CloseQuestion() override;

protected:
    Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                       Icon icon) override;
    QString ShowInputBox(const QString &prompt, const QString &title,
                         const QString &defaultText) override;

private:
    QWidget *m_owner;
    QList<QPointer<QMessageBox>> m_questions; // open yes/no boxes, innermost last
};
