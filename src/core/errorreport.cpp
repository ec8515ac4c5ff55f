/*
 * Builds the text of the "Application Error" box from a description, a location and a step number,
 * and shows it through the given reporter as one box with an OK button and a warning icon.
 */
#include "errorreport.h"

#include <QCoreApplication>

// The location is joined to "at line N" with nothing between, so any blank or separator must
// already end the location.
QString ErrorReportPrompt(const QString &description, const QString &location, int step)
{
    // Bare carriage returns after the number: the box shows them as one empty line.
    return description + QStringLiteral("\r\n") + location
        + QCoreApplication::translate("ErrorReport", "at line %1").arg(step) + QStringLiteral("\r\r")
        + QCoreApplication::translate("ErrorReport", "Please email screenshot of this message to %1")
              .arg(QLatin1String(SupportAddress));
}

void ErrorReport(IReporter &dialogs, const QString &description, const QString &location,
                 int step)
{
    dialogs.Message(ErrorReportPrompt(description, location, step),
                    QCoreApplication::translate("ErrorReport", "Application Error"), IReporter::Buttons::Ok,
                    IReporter::Icon::Warning);
}
