#pragma once

#include <QString>

// The window's progress bar as the fade run and the process runner see it.
class IProgressBar
{
public:
    virtual ~IProgressBar() = default;
    virtual int Value() const = 0;
    virtual void SetValue(int value) = 0;
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString &caption) = 0;
};
