#include "errorreport.h"

QString ErrorReportPrompt(const QString &description, const QString &location, int step)
{
    // Bare carriage returns after the number: the box shows them as one empty line.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ")
        + QString::number(step) + QStringLiteral("\r\r")
        + QStringLiteral("Please email screenshot of this message to ")
        + QLatin1String(SupportAddress);
}

void ErrorReport(IReporter &dialogs, const QString &description, const QString &location,
                 int step)
{
    dialogs.Message(ErrorReportPrompt(description, location, step),
                    QStringLiteral("Application Error"), IReporter::Buttons::Ok,
                    IReporter::Icon::Warning);
}
