#include "form1.h"
#include "qtdialogs.h"

#include "core/settingsstore.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Form1::ProductName);
    QApplication::setOrganizationName(QStringLiteral("Kestrelan"));

    SettingsStore settings;
    QtDialogs dialogs;
    Form1 window(dialogs, settings, QCoreApplication::applicationDirPath());
    dialogs.SetOwner(&window);
    window.Form_Load();

    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
