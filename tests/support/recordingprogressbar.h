#pragma once

#include "tools/progress.h"

#include <QList>
#include <QStringList>

#include <functional>

// Progress bar for tests: keeps every caption and value it was given, in order.
class RecordingProgressBar : public IProgressBar
{
public:
    QStringList captions;
    QList<int> values;
    std::function<void(const QString &)> onCaption; // runs after each caption change

    int Value() const override { return m_value; }
    void SetValue(int value) override
    {
        m_value = value;
        values << value;
    }
    QString Caption() const override { return m_caption; }
    void SetCaption(const QString &caption) override
    {
        m_caption = caption;
        captions << caption;
        if (onCaption)
            onCaption(caption);
    }

private:
    int m_value = 0;
    QString m_caption = QStringLiteral("Progress Bar");
};
