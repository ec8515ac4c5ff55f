#pragma once

#include <QLocale>
#include <QString>

// The folder, below the program's own, that holds its .qm catalogues.
inline constexpr char TranslationsFolder[] = "translations";

// That folder beside the running program; both programs look only here.
QString ProgramTranslationsFolder();

// Installs the program's catalogue for the locale (brindlemark_<language>.qm
// in folder) and Qt's own, on the running QCoreApplication. English needs
// none; a missing catalogue leaves the English texts. Returns whether the
// program's catalogue was found.
bool LoadTranslations(const QString &folder, const QLocale &locale = QLocale::system());
