#pragma once

#include <QString>

// What the core and the command line may tell or ask the user: a message and
// a yes/no question. Texts arrive exactly as composed; an implementation turns
// carriage returns into line breaks only when showing (TextForDisplay).
class IReporter
{
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Yes, No };

    virtual ~IReporter() = default;

    // The title of every box that names none of its own.
    void SetApplicationTitle(const QString &title) { m_applicationTitle = title; }
    QString ApplicationTitle() const { return m_applicationTitle; }

    // An empty title means ApplicationTitle(). defaultAnswer is the button
    // that Enter presses in a Yes/No box.
    Answer Message(const QString &text, const QString &title = QString(),
                   Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                   Answer defaultAnswer = Answer::Yes)
    {
        const Answer previous = m_defaultAnswer;
        m_defaultAnswer = defaultAnswer;
        const Answer answer = ShowMessage(text, title.isEmpty() ? m_applicationTitle : title, buttons, icon);
        m_defaultAnswer = previous;
        return answer;
    }

protected:
    // The default button of the box being shown.
    Answer DefaultAnswer() const { return m_defaultAnswer; }

    virtual Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                               Icon icon) = 0;

private:
    QString m_applicationTitle;
    Answer m_defaultAnswer = Answer::Yes;
};

// Carriage returns as line breaks, as a box or a terminal shows them.
QString TextForDisplay(QString text);

// Lets worker threads report through a reporter that belongs to the UI thread:
// each message is shown there, and the worker waits for the answer.
class CrossThreadReporter : public IReporter
{
public:
    // target must outlive this and live on the thread that constructs this.
    explicit CrossThreadReporter(IReporter &target);
    ~CrossThreadReporter() override;

protected:
    Answer ShowMessage(const QString &text, const QString &title, Buttons buttons,
                       Icon icon) override;

private:
    class Forwarder;
    IReporter &m_target;
    Forwarder *m_forwarder;
};
