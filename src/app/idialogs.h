#pragma once

#include "core/reporter.h"

#include <QString>
#include <QStringList>

// The window's modal interaction: the core reporter's boxes plus the pickers
// only a window has. Everything goes through here so that tests can script it.
class IDialogs : public IReporter
{
public:
    // The entered text; empty on Cancel.
    QString InputBox(const QString &prompt, const QString &defaultText,
                     const QString &title = QString())
    {
        return ShowInputBox(prompt, title.isEmpty() ? ApplicationTitle() : title, defaultText);
    }

    // Full paths of the chosen files in the dialog's order; empty on Cancel.
    virtual QStringList OpenFiles(const QString &title, const QString &filter) = 0;

    // The chosen folder without a trailing separator (except the root); empty on Cancel.
    virtual QString BrowseForFolder(const QString &prompt, const QString &startFolder) = 0;

    // Asks the desktop to show a folder in its file manager.
    virtual void OpenFolder(const QString &folder) = 0;

    // Closes the yes/no question now open, as if answered No; nothing when
    // none is. For a question that events have made moot while it waits.
    virtual void CloseQuestion() = 0;

protected:
    virtual QString ShowInputBox(const QString &prompt, const QString &title,
                                 const QString &defaultText) = 0;
};
