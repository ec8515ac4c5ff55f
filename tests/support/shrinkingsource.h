#pragma once

#include "mp3/mp3stream.h"

#include <QString>

// An Mp3Source whose file another program cuts short while it is read: the
// first time a read reaches past byte 'when', the file is truncated to 'keep'
// bytes (as `cp new.mp3 old.mp3` does before it writes).
class ShrinkingSource : public Mp3Source
{
public:
    ShrinkingSource(const QString &path, qint64 when, qint64 keep);
    const uchar *At(qint64 at, qint64 bytes) override;
    bool Shrunk() const { return m_shrunk; }

private:
    QString m_path;
    qint64 m_when;
    qint64 m_keep;
    bool m_shrunk = false;
};
