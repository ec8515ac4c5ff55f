/*
 * Wraps Mp3Source reads so the file is truncated once, partway through reading.
 */
#include "support/shrinkingsource.h"

#include <QFile>

ShrinkingSource::ShrinkingSource(const QString &path, qint64 when, qint64 keep)
    : Mp3Source(path), m_path(path), m_when(when), m_keep(keep)
{
}

const uchar *ShrinkingSource::At(qint64 at, qint64 bytes)
{
    // A failed resize leaves m_shrunk false, so a later read past m_when tries again.
    if (!m_shrunk && at + bytes > m_when)
        m_shrunk = QFile::resize(m_path, m_keep);
    return Mp3Source::At(at, bytes);
}
