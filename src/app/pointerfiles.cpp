#include "pointerfiles.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

QCursor LoadCursorFile(const QString &path, bool *ok)
{
    if (ok)
        *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QCursor();
    const QByteArray bytes = file.readAll();
    QImage image;
    // The ICO reader takes both .ico and .cur data.
    if (!image.loadFromData(bytes, "ICO") && !image.loadFromData(bytes))
        return QCursor();

    int hotX = -1;
    int hotY = -1;
    // Header: reserved, type (2 = cursor), count; then 16-byte entries whose
    // bytes 4..7 hold the hotspot for cursors.
    if (bytes.size() >= 22) {
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        if (qFromLittleEndian<quint16>(data + 2) == 2) {
            hotX = qFromLittleEndian<quint16>(data + 10);
            hotY = qFromLittleEndian<quint16>(data + 12);
        }
    }
    if (ok)
        *ok = true;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
