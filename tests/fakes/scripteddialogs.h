#pragma once

#include "app/idialogs.h"
#include "fakes/scriptedreporter.h"

#include <QQueue>
#include <QString>
#include <QStringList>

// Dialog seam for tests: the scripted boxes plus the window's pickers.
class ScriptedDialogs : public ScriptedBoxes<IDialogs>
{
public:
    QQueue<QString> inputs;           // input box answers; empty (Cancel) when none left
    QQueue<QStringList> openResults;  // open-file answers; Cancel when none left
    QQueue<QString> folderResults;    // folder picker answers; Cancel when none left
    QStringList openedFolders;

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
    QString ShowInputBox(const QString &prompt, const QString &title,
                         const QString &defaultText) override
    {
        Record({QStringLiteral("input"), prompt, title, Buttons::Ok, Icon::None, defaultText});
        return inputs.isEmpty() ? QString() : inputs.dequeue();
    }
};
