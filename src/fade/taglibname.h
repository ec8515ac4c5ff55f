#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <tfile.h>

// The name as TagLib opens it; storage keeps the bytes alive.
inline TagLib::FileName TagLibName(const QString &path, QByteArray &storage)
{
#ifdef Q_OS_WIN
    Q_UNUSED(storage);
    return reinterpret_cast<const wchar_t *>(path.utf16());
#else
    storage = QFile::encodeName(path);
    return storage.constData();
#endif
}
