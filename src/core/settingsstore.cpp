/*
 * Keeps the program's options as text in a QSettings INI file, with every key placed under one
 * group. Each constructor stores a factory that opens its QSettings, so that Write can replace an
 * object stuck in an error status with a fresh one on the same file. Read answers from the current
 * object. Write syncs at once and throws Failure naming the key, the file and a translated status
 * when storing fails.
 */
#include "settingsstore.h"

#include "failure.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

const QString Group = QStringLiteral("Brindlemark");

QString KeyPath(const QString &key)
{
    return Group + QLatin1Char('/') + key;
}

QString StatusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError:
        return QCoreApplication::translate("SettingsStore", "Permission denied");
    case QSettings::FormatError:
        return QCoreApplication::translate("SettingsStore", "The settings file is damaged");
    case QSettings::NoError:
        break;
    }
    // NoError yields no text; Write asks for a text only when the status is an error.
    return QString();
}

} // namespace

// m_open is declared before m_settings, so it is initialized first and can be called to open the
// first object.
SettingsStore::SettingsStore()
    : m_open([] {
          return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Kestrelan"),
                                             QStringLiteral("Brindlemark"));
      }),
      m_settings(m_open())
{
}

SettingsStore::SettingsStore(const QString &iniPath)
    : m_open([iniPath] { return std::make_unique<QSettings>(iniPath, QSettings::IniFormat); }),
      m_settings(m_open())
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::Read(const QString &key, const QString &defaultValue) const
{
    const QVariant value = m_settings->value(KeyPath(key));
    // An invalid variant means the key is absent; a stored empty string is valid and comes back
    // empty.
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void SettingsStore::Write(const QString &key, const QString &value)
{
    // QSettings keeps an error status for good. A fresh object, made only now
    // so that its first sync happens after the cause (a full disk, say) may
    // have gone, lets this write succeed.
    if (m_settings->status() != QSettings::NoError)
        m_settings = m_open();
    m_settings->setValue(KeyPath(key), value);
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status != QSettings::NoError) {
        throw Failure(QCoreApplication::translate("SettingsStore", "Cannot save the setting \"%1\" to %2: %3")
                          .arg(key, m_settings->fileName(), StatusText(status)));
    }
}

QString SettingsStore::FileName() const
{
    return m_settings->fileName();
}
