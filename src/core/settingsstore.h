#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSettings;

// The program's persistent options. Every key lives in the group
// "Brindlemark" and every value is stored as text.
class SettingsStore
{
public:
    // The user's own store (QSettings INI, user scope, "Kestrelan", "Brindlemark").
    SettingsStore();
    // A store in the given INI file; tests use this with a temporary folder.
    explicit SettingsStore(const QString &iniPath);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // defaultValue when the key was never written; a stored empty value
    // reads as empty.
    QString Read(const QString &key, const QString &defaultValue) const;

    // Written through to disk at once, so a killed program loses nothing.
    // Throws Failure when the value could not be stored.
    void Write(const QString &key, const QString &value);

    QString FileName() const;

private:
    std::function<std::unique_ptr<QSettings>()> m_open;
    std::unique_ptr<QSettings> m_settings;
};
