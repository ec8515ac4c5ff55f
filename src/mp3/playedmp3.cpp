#include "mp3/playedmp3.h"

#include "core/pathhelpers.h"

#include <QCoreApplication>
#include <QFile>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// libmpg123 reads a frame's header and body in two small reads and seeks
// over what it does not need: through a buffer of our own these are
// copies, not system calls (a 60-minute song has some 140,000 frames).
constexpr qint64 BufferBytes = 256 << 10;

struct Reader
{
    QFile file;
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
                if (!reader->file.seek(reader->position)) {
                    reader->failed = true;
                    return -1;
                }
                const qint64 got = reader->file.read(reader->buffer.data(), reader->buffer.size());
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
            target += reader->file.size();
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
    int rate = 0;
    int channels = 0;
    int encoding = 0;

    QString DecoderError() const
    {
        return reader.failed ? reader.file.errorString() : QString::fromUtf8(mpg123_strerror(handle));
    }
};

PlayedMp3::PlayedMp3(const QString &path)
    : d(std::make_unique<Private>())
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    d->reader.file.setFileName(path);
    if (!d->reader.file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        d->error = CannotOpenReason(d->reader.file);
        return;
    }
    d->reader.buffer.resize(BufferBytes);
    int error = MPG123_OK;
    d->handle = mpg123_new(nullptr, &error);
    if (!d->handle) {
        d->error = QString::fromUtf8(mpg123_plain_strerror(error));
        return;
    }
    // Float output, so that a level needs no scaling; gapless, as players play.
    mpg123_param(d->handle, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0);
    // Players look past junk of any length for the next frame; libmpg123
    // gives up after 1 KB of it and would count the song as ending there.
    mpg123_param(d->handle, MPG123_RESYNC_LIMIT, -1, 0);
    // After a seek, frames whose main data lies in frames not yet read
    // decode to silence. The reservoir reaches 511 bytes back (MPEG-2: 255),
    // up to 11 frames of 8 kbit/s at 24 kHz, and the overlap one more.
    mpg123_param(d->handle, MPG123_PREFRAMES, 16, 0);
    if (mpg123_replace_reader_handle(d->handle, &Reader::Read, &Reader::Seek, nullptr) != MPG123_OK
        || mpg123_open_handle(d->handle, &d->reader) != MPG123_OK) {
        d->error = d->DecoderError();
        return;
    }
    // The scan counts every frame by its header; without it the length is
    // an estimate from the first frames.
    long rate = 0;
    if (mpg123_scan(d->handle) != MPG123_OK
        || mpg123_getformat(d->handle, &rate, &d->channels, &d->encoding) != MPG123_OK) {
        d->error = d->DecoderError();
        return;
    }
    d->rate = int(rate);
    const off_t length = mpg123_length(d->handle);
    if (length < 0 || d->rate <= 0 || d->channels <= 0) {
        d->error = QCoreApplication::translate("PlayedMp3", "no MPEG audio found");
        return;
    }
    d->samples = qint64(length);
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

int PlayedMp3::Channels() const
{
    return d->channels;
}

double PlayedMp3::Rms(qint64 from, qint64 count)
{
    if (!d->error.isEmpty() || count <= 0)
        return -1;
    if (mpg123_seek(d->handle, off_t(std::max<qint64>(0, from)), SEEK_SET) < 0) {
        d->error = d->DecoderError();
        return -1;
    }
    double sum = 0;
    qint64 values = 0;
    qint64 wanted = count * d->channels;
    QByteArray buffer(64 << 10, '\0');
    while (wanted > 0) {
        size_t bytes = 0;
        const int result = mpg123_read(d->handle, buffer.data(), size_t(buffer.size()), &bytes);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            mpg123_getformat(d->handle, &rate, &d->channels, &d->encoding);
        } else if (result != MPG123_OK && result != MPG123_DONE) {
            d->error = d->DecoderError();
            return -1;
        }
        const bool doubles = d->encoding == MPG123_ENC_FLOAT_64;
        const qint64 take = std::min(qint64(bytes / (doubles ? sizeof(double) : sizeof(float))), wanted);
        if (doubles) {
            const auto *samples = reinterpret_cast<const double *>(buffer.constData());
            for (qint64 i = 0; i < take; ++i)
                sum += samples[i] * samples[i];
        } else {
            const auto *samples = reinterpret_cast<const float *>(buffer.constData());
            for (qint64 i = 0; i < take; ++i)
                sum += double(samples[i]) * double(samples[i]);
        }
        values += take;
        wanted -= take;
        if (result == MPG123_DONE)
            break;
    }
    if (values == 0) {
        d->error = QCoreApplication::translate("PlayedMp3", "nothing could be decoded from sample %1").arg(from);
        return -1;
    }
    return std::sqrt(sum / double(values));
}
