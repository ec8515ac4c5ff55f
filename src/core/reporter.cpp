/*
 * Turns carriage returns into line breaks for showing, and lets any thread show a message through
 * a reporter that lives on the thread which built the CrossThreadReporter: that thread runs the
 * call while the caller blocks until it answers.
 */
#include "reporter.h"

#include <QObject>
#include <QThread>

QString TextForDisplay(QString text)
{
    // "\r\n" is replaced first, so a Windows line break becomes one break and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

class CrossThreadReporter::Forwarder : public QObject
{
};

CrossThreadReporter::CrossThreadReporter(IReporter &target)
    : m_target(target), m_forwarder(new Forwarder)
{
    SetApplicationTitle(target.ApplicationTitle());
}

CrossThreadReporter::~CrossThreadReporter()
{
    delete m_forwarder;
}

IReporter::Answer CrossThreadReporter::ShowMessage(const QString &text, const QString &title,
                                                   Buttons buttons, Icon icon)
{
    // On the forwarder's own thread the target is called directly; a blocking queued call from
    // there would wait on itself.
    if (QThread::currentThread() == m_forwarder->thread())
        return m_target.Message(text, title, buttons, icon);
    Answer answer = Answer::Ok;
    QMetaObject::invokeMethod(
        m_forwarder, [&] { answer = m_target.Message(text, title, buttons, icon); },
        Qt::BlockingQueuedConnection);
    return answer;
}
