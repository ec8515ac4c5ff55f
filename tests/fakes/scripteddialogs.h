#pragma once

#include "app/idialogs.h"

#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

// Dialog seam for tests: answers come from queues, every shown text is kept.
class ScriptedDialogs : public IDialogs
{
public:
    struct Shown
    {
        QString kind; // "message", "input", "open", "folder", "openfolder", "closequestion"
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        QString extra; // default text, filter or start folder
        Answer defaultAnswer = Answer::Yes; // Yes/No boxes
    };

    QList<Shown> shown;
    QQueue<Answer> answers;           // for Yes/No boxes; Yes when empty
    QQueue<QString> inputs;           // input box answers; empty (Cancel) when none left
    QQueue<QStringList> openResults;  // open-file answers; Cancel when none left
    QQueue<QString> folderResults;    // folder picker answers; Cancel when none left
    QStringList openedFolders;
    std::function<void(const Shown &)> onShow; // runs while a box is "up"

    QStringList Messages() const
    {
        QStringList texts;
        for (const Shown &s : shown)
            if (s.kind == QLatin1String("message"))
                texts << s.text;
        return texts;
    }

    QStringList OpenFiles(const QString &title, const QString &filter) override
    {
        Record({QStringLiteral("open"), QString(), title, Buttons::Ok, Icon::None, filter});
        return openResults.isEmpty() ? QStringList() : openResults.dequeue();
    }

    QString BrowseForFolder(const QString &prompt, const QString &startFolder) override
    {
        Record({QStringLiteral("folder"), prompt, QString(), Buttons::Ok, Icon::None, startFolder});
        return folderResults.isEmpty() ? QString() : folderResults.dequeue();
    }

    void OpenFolder(const QString &folder) override
    {
        Record({QStringLiteral("openfolder"), folder, QString(), Buttons::Ok, Icon::None, QString()});
        openedFolders << folder;
    }

    // Scripted answers are given at once, so this only records the call: a
    // test answers from onShow to play a question that stays open.
    void CloseQuestion() override
    {
        Record({QStringLiteral("closequestion"), QString(), QString(), Buttons::Ok, Icon::None, QString()});
    }

protected:
    Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                       Icon icon) override
    {
        Record({QStringLiteral("message"), text, title, buttons, icon, QString(), DefaultAnswer()});
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        return answers.isEmpty() ? Answer::Yes : answers.dequeue();
    }

    QString ShowInputBox(const QString &prompt, const QString &title,
                         const QString &defaultText) override
    {
        Record({QStringLiteral("input"), prompt, title, Buttons::Ok, Icon::None, defaultText});
        return inputs.isEmpty() ? QString() : inputs.dequeue();
    }

private:
    void Record(const Shown &s)
    {
        shown << s;
        if (onShow)
            onShow(s);
    }
};
