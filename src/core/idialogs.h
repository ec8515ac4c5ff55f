#pragma once

#include <QString>
#include <QStringList>

// Every modal interaction of the program goes through this seam, so that the
// window can be driven by a script in tests. Texts arrive exactly as composed;
// an implementation turns carriage returns into line breaks only when showing.
class IDialogs
{
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Yes, No };

    virtual ~IDialogs() = default;

    // The title of every box that names none of its own.
    void SetApplicationTitle(const QString &title) { m_applicationTitle = title; }
    QString ApplicationTitle() const { return m_applicationTitle; }

    // An empty title means ApplicationTitle().
    Answer Message(const QString &text, const QString &title = QString(),
                   Buttons buttons = Buttons::Ok, Icon icon = Icon::None)
    {
        return ShowMessage(text, title.isEmpty() ? m_applicationTitle : title, buttons, icon);
    }

    // The entered text; empty on Cancel.
    QString InputBox(const QString &prompt, const QString &defaultText,
                     const QString &title = QString())
    {
        return ShowInputBox(prompt, title.isEmpty() ? m_applicationTitle : title, defaultText);
    }

    // Full paths of the chosen files in the dialog's order; empty on Cancel.
    virtual QStringList OpenFiles(const QString &title, const QString &filter) = 0;

    // The chosen folder without a trailing separator (except the root); empty on Cancel.
    virtual QString BrowseForFolder(const QString &prompt, const QString &startFolder) = 0;

    // Asks the desktop to show a folder in its file manager.
    virtual void OpenFolder(const QString &folder) = 0;

protected:
    virtual Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                               Icon icon) = 0;
    virtual QString ShowInputBox(const QString &prompt, const QString &title,
                                 const QString &defaultText) = 0;

private:
    QString m_applicationTitle;
};
