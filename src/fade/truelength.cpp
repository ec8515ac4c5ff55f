#include "truelength.h"

#include <QFile>
#include <QFileInfo>

#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct HandleDeleter
{
    void operator()(mpg123_handle *handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

bool HasTag(const unsigned char *body, size_t size, size_t at, const char *tag)
{
    return at + 4 <= size && std::memcmp(body + at, tag, 4) == 0;
}

// A Xing or Info tag sits right after the side information; a VBRI tag 32
// bytes into the body whatever the stream.
bool IsVbrHeaderFrame(const mpg123_frameinfo &info, const unsigned char *body, size_t size)
{
    if (info.layer != 3)
        return false;
    const bool mono = info.mode == MPG123_M_MONO;
    size_t sideInfo = info.version == MPG123_1_0 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (info.flags & MPG123_CRC)
        sideInfo += 2;
    return HasTag(body, size, sideInfo, "Xing") || HasTag(body, size, sideInfo, "Info")
        || HasTag(body, size, 32, "VBRI");
}

} // namespace

int Mp3Frames::AverageKbps() const
{
    const qint64 audioFrames = frames - (vbrHeader ? 1 : 0);
    if (!ok || audioFrames <= 0 || rate <= 0 || samplesPerFrame <= 0)
        return 0;
    const double seconds = static_cast<double>(audioFrames) * samplesPerFrame / rate;
    return static_cast<int>(std::lround(audioBytes * 8.0 / seconds / 1000.0));
}

Mp3Frames ScanMp3Frames(const QString &path)
{
    Mp3Frames scan;
    const QFileInfo file(path);
    if (!file.isFile())
        return scan;
    // Needed before libmpg123 1.27, a no-op since.
    static const int initialised = mpg123_init();
    if (initialised != MPG123_OK)
        return scan;

    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        return scan;
    // Count the frames as SoX's reader meets them: a VBR header frame is one
    // more frame of (silent) audio to it, and nothing is trimmed for gapless play.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS,
                 MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_SKIP_ID3V2, 0);
    mpg123_param(handle.get(), MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    if (mpg123_open(handle.get(), QFile::encodeName(file.absoluteFilePath()).constData())
        != MPG123_OK)
        return scan;

    int firstBitrate = 0;
    qint64 lastFrameEnd = 0;
    int result = MPG123_OK;
    // Only headers and frame bodies are read; nothing is decoded.
    while ((result = mpg123_framebyframe_next(handle.get())) == MPG123_OK
           || result == MPG123_NEW_FORMAT) {
        mpg123_frameinfo info;
        unsigned long header = 0;
        unsigned char *body = nullptr;
        size_t bodySize = 0;
        if (mpg123_info(handle.get(), &info) != MPG123_OK
            || mpg123_framedata(handle.get(), &header, &body, &bodySize) != MPG123_OK)
            return scan;
        const int samplesPerFrame = mpg123_spf(handle.get());
        if (scan.frames == 0) {
            scan.rate = static_cast<int>(info.rate);
            scan.samplesPerFrame = samplesPerFrame;
            scan.vbrHeader = IsVbrHeaderFrame(info, body, bodySize);
        } else if (info.rate != scan.rate || samplesPerFrame != scan.samplesPerFrame) {
            // One stop position in samples cannot describe a stream that changes its rate.
            return scan;
        }
        const bool headerFrame = scan.frames == 0 && scan.vbrHeader;
        if (!headerFrame) {
            if (firstBitrate == 0)
                firstBitrate = info.bitrate;
            else if (info.bitrate != firstBitrate)
                scan.vbr = true;
            scan.audioBytes += static_cast<qint64>(bodySize) + 4;
        }
        lastFrameEnd = static_cast<qint64>(mpg123_framepos(handle.get())) + 4
            + static_cast<qint64>(bodySize);
        ++scan.frames;
    }
    // Anything but the end of the stream means the count is short.
    if (result != MPG123_DONE || scan.frames == 0 || scan.rate <= 0 || scan.samplesPerFrame <= 0)
        return scan;

    // SoX decodes with libmad, which decodes a frame only when at least 8 bytes
    // (MAD_BUFFER_GUARD) follow it: a file that ends right after its last frame
    // loses that frame. Measured with SoX 14.4.2 on files with and without tags.
    const bool lastFrameLost = file.size() - lastFrameEnd < 8;
    scan.decodedSamples = (scan.frames - (lastFrameLost ? 1 : 0)) * scan.samplesPerFrame;
    scan.ok = true;
    return scan;
}
