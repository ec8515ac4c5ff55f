#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <memory>

class QFile;

// An MP3 file as libmpg123 plays it: gapless, trimmed by the file's own LAME
// tag as the players built on it trim. Opening walks every frame header once
// and decodes nothing; Decode decodes only the frames it is asked for.
class PlayedMp3
{
public:
    // Reads a file already open for reading, which it does not close; its
    // position moves. framesAsIn: a file whose frames lie where this one's
    // do, as far as they are decoded; its walk stands in for this one's,
    // and Samples() and Frames() are then -1.
    explicit PlayedMp3(QFile &open, const PlayedMp3 *framesAsIn = nullptr);
    ~PlayedMp3();
    PlayedMp3(const PlayedMp3 &) = delete;
    PlayedMp3 &operator=(const PlayedMp3 &) = delete;

    // Empty when the file opened and its frames were counted, else why not.
    QString Error() const;
    qint64 Samples() const;  // per channel, the whole file as played
    qint64 Frames() const;   // audio frames, a VBR header frame not among them
    int Rate() const;        // Hz of the first frame

    struct Stretch
    {
        // Per sample: the mean square of its channels (full scale 1).
        QVector<double> power;
        int rate = 0;        // Hz of the last frame decoded
    };
    // The output of audio frames from..to-1 (to -1: to the end), counted as
    // Frames() counts them. Empty, with Error() saying why, when nothing
    // could be decoded.
    Stretch Decode(qint64 from, qint64 to);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
