#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// An MP3 file as libmpg123 plays it: gapless, trimmed by the file's own LAME
// tag as the players built on it trim. Opening walks every frame header once
// and decodes nothing; Rms decodes only the stretch it is asked for.
class PlayedMp3
{
public:
    explicit PlayedMp3(const QString &path);
    ~PlayedMp3();
    PlayedMp3(const PlayedMp3 &) = delete;
    PlayedMp3 &operator=(const PlayedMp3 &) = delete;

    // Empty when the file opened and its frames were counted, else why not.
    QString Error() const;
    qint64 Samples() const;  // per channel, the whole file as played
    int Rate() const;        // Hz
    int Channels() const;

    // The RMS of every channel's samples from `from` for `count` samples per
    // channel (full scale 1); fewer where the audio ends sooner. -1 when
    // none could be decoded, and Error() then says why.
    double Rms(qint64 from, qint64 count);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
