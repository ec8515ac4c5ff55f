#pragma once

#include "core/reporter.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

// Reporter seam for tests: answers come from a queue, every shown text is kept.
// Base is IReporter or an interface built on it (the window's dialogs).
template <class Base>
class ScriptedBoxes : public Base
{
public:
    using Buttons = IReporter::Buttons;
    using Icon = IReporter::Icon;
    using Answer = IReporter::Answer;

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
    std::function<void(const Shown &)> onShow; // runs while a box is "up"

    QStringList Messages() const
    {
        QStringList texts;
        for (const Shown &s : shown)
            if (s.kind == QLatin1String("message"))
                texts << s.text;
        return texts;
    }

protected:
    Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                       Icon icon) override
    {
        Record({QStringLiteral("message"), text, title, buttons, icon, QString(), this->DefaultAnswer()});
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        return answers.isEmpty() ? Answer::Yes : answers.dequeue();
    }

    void Record(const Shown &s)
    {
        shown << s;
        if (onShow)
            onShow(s);
    }
};

using ScriptedReporter = ScriptedBoxes<IReporter>;
