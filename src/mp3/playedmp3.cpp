#include "mp3/playedmp3.h"

#include <QCoreApplication>
#include <QFile>

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// libmpg123 reads a frame's header and body in two small reads and seeks
// over what it does not need: through a buffer of our own these are
// copies, not system calls (a 60-minute song has some 140,000 frames).
constexpr qint64 BufferBytes = 256 << 10;

struct Reader
{
    QFile *file = nullptr;
    QByteArray buffer;
    qint64 bufferAt = 0;    // file offset of buffer[0]
    qint64 buffered = 0;    // bytes of buffer that hold the file
    qint64 position = 0;
    bool failed = false;

    static mpg123_ssize_t Read(void *handle, void *out, size_t bytes)
    {
        auto *reader = static_cast<Reader *>(handle);
        size_t done = 0;
        while (done < bytes) {
            if (reader->position < reader->bufferAt || reader->position >= reader->bufferAt + reader->buffered) {
                if (!reader->file->seek(reader->position)) {
                    reader->failed = true;
                    return -1;
                }
                const qint64 got = reader->file->read(reader->buffer.data(), reader->buffer.size());
                if (got < 0) {
                    reader->failed = true;
                    return -1;
                }
                if (got == 0)
                    break;
                reader->bufferAt = reader->position;
                reader->buffered = got;
            }
            const auto take = size_t(std::min<qint64>(qint64(bytes - done),
                                                      reader->bufferAt + reader->buffered - reader->position));
            std::memcpy(static_cast<char *>(out) + done,
                        reader->buffer.constData() + (reader->position - reader->bufferAt), take);
            reader->position += qint64(take);
            done += take;
        }
        return mpg123_ssize_t(done);
    }

    // Only moves the position: a seek over a frame body reads nothing.
    static off_t Seek(void *handle, off_t offset, int whence)
    {
        auto *reader = static_cast<Reader *>(handle);
        qint64 target = offset;
        if (whence == SEEK_CUR)
            target += reader->position;
        else if (whence == SEEK_END)
            target += reader->file->size();
        if (target < 0)
            return -1;
        reader->position = target;
        return off_t(target);
    }
};

} // namespace

struct PlayedMp3::Private
{
    Reader reader;
    mpg123_handle *handle = nullptr;
    QString error;
    qint64 samples = 0;
    qint64 frames = 0;
    int rate = 0;
    int channels = 0;
    int encoding = 0;

    QString DecoderError() const
    {
        return reader.failed ? reader.file->errorString() : QString::fromUtf8(mpg123_strerror(handle));
    }

    void Open(QFile &file, Private *framesAsIn = nullptr)
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        reader.file = &file;
        reader.buffer.resize(BufferBytes);
        int code = MPG123_OK;
        handle = mpg123_new(nullptr, &code);
        if (!handle) {
            error = QString::fromUtf8(mpg123_plain_strerror(code));
            return;
        }
        // Float output, so that a level needs no scaling; gapless, as players play.
        mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0);
        // Players look past junk of any length for the next frame; libmpg123
        // gives up after 1 KB of it and would count the song as ending there.
        mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0);
        if (mpg123_replace_reader_handle(handle, &Reader::Read, &Reader::Seek, nullptr) != MPG123_OK
            || mpg123_open_handle(handle, &reader) != MPG123_OK) {
            error = DecoderError();
            return;
        }
        // The scan counts every frame by its header; without it the length is
        // an estimate from the first frames. Another file's frame offsets
        // serve seeks as well as a scan of this one's.
        long firstRate = 0;
        if ((!framesAsIn && mpg123_scan(handle) != MPG123_OK)
            || mpg123_getformat(handle, &firstRate, &channels, &encoding) != MPG123_OK) {
            error = DecoderError();
            return;
        }
        rate = int(firstRate);
        if (framesAsIn) {
            off_t *offsets = nullptr;
            off_t step = 0;
            size_t fill = 0;
            if (!framesAsIn->handle || mpg123_index(framesAsIn->handle, &offsets, &step, &fill) != MPG123_OK
                || mpg123_set_index(handle, offsets, step, fill) != MPG123_OK) {
                error = DecoderError();
                return;
            }
            samples = frames = -1;
        } else {
            const off_t length = mpg123_length(handle);
            if (length < 0 || rate <= 0 || channels <= 0) {
                error = QCoreApplication::translate("PlayedMp3", "no MPEG audio found");
                return;
            }
            samples = qint64(length);
            frames = qint64(std::max<off_t>(0, mpg123_framelength(handle)));
        }
        // After a seek, frames whose main data lies in frames not yet read
        // decode to silence. The reservoir reaches back 511 bytes, which is
        // 6 frames of 32 kbit/s at 48 kHz; in MPEG-2 and 2.5 255 bytes, which
        // is 11 frames of 8 kbit/s at 24 kHz. The overlap needs one more.
        mpg123_frameinfo info{};
        mpg123_info(handle, &info);
        mpg123_param(handle, MPG123_PREFRAMES, info.version == MPG123_1_0 ? 7 : 12, 0);
    }
};

PlayedMp3::PlayedMp3(QFile &open, const PlayedMp3 *framesAsIn)
    : d(std::make_unique<Private>())
{
    d->Open(open, framesAsIn ? framesAsIn->d.get() : nullptr);
}

PlayedMp3::~PlayedMp3()
{
    if (d->handle) {
        mpg123_close(d->handle);
        mpg123_delete(d->handle);
    }
}

QString PlayedMp3::Error() const
{
    return d->error;
}

qint64 PlayedMp3::Samples() const
{
    return d->samples;
}

int PlayedMp3::Rate() const
{
    return d->rate;
}

qint64 PlayedMp3::Frames() const
{
    return d->frames;
}

PlayedMp3::Stretch PlayedMp3::Decode(qint64 from, qint64 to)
{
    Stretch stretch;
    if (!d->error.isEmpty())
        return stretch;
    if (mpg123_seek_frame(d->handle, off_t(std::max<qint64>(0, from)), SEEK_SET) < 0) {
        d->error = d->DecoderError();
        return stretch;
    }
    int channels = d->channels;
    int encoding = d->encoding;
    stretch.rate = d->rate;
    for (;;) {
        off_t number = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(d->handle, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            mpg123_getformat(d->handle, &rate, &channels, &encoding);
            stretch.rate = int(rate);
            continue;
        }
        if (result == MPG123_DONE)
            break;
        if (result != MPG123_OK) {
            d->error = d->DecoderError();
            stretch.power.clear();
            return stretch;
        }
        if (to >= 0 && number >= to)
            break;
        if (!audio || channels <= 0)
            continue;
        const bool doubles = encoding == MPG123_ENC_FLOAT_64;
        const qint64 values = qint64(bytes / (doubles ? sizeof(double) : sizeof(float)));
        const auto *floats = reinterpret_cast<const float *>(audio);
        const auto *wide = reinterpret_cast<const double *>(audio);
        const qsizetype first = stretch.power.size();
        stretch.power.resize(first + qsizetype(values / channels));
        double *power = stretch.power.data() + first;
        for (qint64 at = 0; at + channels <= values; at += channels) {
            double sum = 0;
            for (int c = 0; c < channels; ++c) {
                const double value = doubles ? wide[at + c] : double(floats[at + c]);
                sum += value * value;
            }
            *power++ = sum / channels;
        }
    }
    if (stretch.power.isEmpty())
        d->error = QCoreApplication::translate("PlayedMp3", "nothing could be decoded from frame %1").arg(from);
    return stretch;
}
