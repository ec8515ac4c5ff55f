#include "translations.h"

#include "core/appinfo.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString ProgramTranslationsFolder()
{
    // Installed, the catalogues sit with the other shared data.
    return DataFolderFor(QCoreApplication::applicationDirPath()) + QLatin1Char('/') + QLatin1String(TranslationsFolder);
}

bool LoadTranslations(const QString &folder, const QLocale &locale)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Qt's own texts (message box buttons, the file dialog) in the same language.
    auto *qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto *own = new QTranslator(app);
    if (!own->load(locale, QStringLiteral("brindlemark"), QStringLiteral("_"), folder)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    return true;
}
