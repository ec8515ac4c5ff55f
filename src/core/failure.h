#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failed step of a trapped operation. The description is what the error
// report shows, so it should read like a platform message ("Permission denied").
class Failure : public std::exception
{
public:
    explicit Failure(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toUtf8())
    {
    }

    const QString &Description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
