#pragma once

#include "fakes/scripteddialogs.h"
#include "form1.h"

#include "core/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A main window on a settings file and a program folder of its own, with the
// dialogs scripted. The home page is never drawn unless a test asks for it.
struct WindowFixture
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Form1> window;
    QList<QUrl> opened; // what the home-page seam was asked to open
    QStringList notified; // desktop notifications, as "summary: body"

    // stored: settings present before start-up; programFolder: empty for a
    // fresh one; draw: the home-page draw (7 opens it).
    explicit WindowFixture(const QMap<QString, QString> &stored = {},
                           const QString &programFolder = QString(), int draw = 1)
    {
        settings = std::make_unique<SettingsStore>(Path(QStringLiteral("settings.ini")));
        for (auto it = stored.begin(); it != stored.end(); ++it)
            settings->Write(it.key(), it.value());
        const QString program =
            programFolder.isEmpty() ? Path(QStringLiteral("program")) : programFolder;
        QDir().mkpath(program);
        window = std::make_unique<Form1>(dialogs, *settings, program);
        window->homePageDraw = [draw] { return draw; };
        window->openUrl = [this](const QUrl &url) { opened << url; };
        window->notify = [this](const QString &summary, const QString &body) {
            notified << summary + QStringLiteral(": ") + body;
        };
        window->Form_Load();
    }

    QString Path(const QString &relative) const { return dir.filePath(relative); }
    QString Stored(const QString &key) const { return settings->Read(key, QStringLiteral("<absent>")); }
    QStringList Listed() const { return window->Files().Entries(); }

    // A small file at a path below the fixture's folder, folders made as needed.
    bool Touch(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    }
};

// Ready for a batch run: sources in src/, results into out/, a fade of one
// second and a fast progress tick.
struct BatchFixture : WindowFixture
{
    BatchFixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("src"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        window->Batch().SetTickMilliseconds(5);
        window->Text1->setText(Path(QStringLiteral("out/")));
        window->Text2->setText(QStringLiteral("1"));
    }

    void Run() { window->PushButton2->click(); }
};
