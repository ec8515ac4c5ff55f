#pragma once

#include "failure.h"
#include "reporter.h"

#include <QString>

#include <exception>

inline constexpr char SupportAddress[] = "support@kestrelan.example";

// The exact text of the "Application Error" box.
QString ErrorReportPrompt(const QString &description, const QString &location, int step);

void ErrorReport(IReporter &dialogs, const QString &description, const QString &location,
                 int step);

// One trapped operation. Each numbered step runs through Step(); a failure in
// it, or in any untrapped procedure it calls, shows one report with this
// operation's location and the step's number, and the operation goes on with
// its next step.
class ErrorTrap
{
public:
    ErrorTrap(IReporter &dialogs, QString location)
        : m_dialogs(dialogs), m_location(std::move(location))
    {
    }

    // True when the step finished; false after a report.
    template<typename Body>
    bool Step(int number, Body &&body)
    {
        m_step = number;
        try {
            body();
            return true;
        } catch (const Failure &failure) {
            Report(failure.Description());
        } catch (const std::exception &error) {
            Report(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

    // The description of the last report; empty before any.
    const QString &LastError() const { return m_lastError; }

private:
    void Report(const QString &description)
    {
        m_lastError = description;
        ErrorReport(m_dialogs, description, m_location, m_step);
    }

    IReporter &m_dialogs;
    QString m_location;
    int m_step = 0;
    QString m_lastError;
};
