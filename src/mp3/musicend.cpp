#include "mp3/musicend.h"

#include "core/canceller.h"
#include "mp3/sideinfo.h"

#include <QCoreApplication>
#include <mpg123.h>

#include <QVector>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Bytes before a block's first frame decoded and thrown away: a frame's
// main data may start up to 511 bytes back (the bit reservoir), and its
// first granule overlaps the frame before.
constexpr qint64 WarmUpBytes = 1024;
constexpr int WarmUpFrames = 2;
// Seconds of the tail decoded first; while all of it stays quiet, the
// search goes back as far again, decoding only what it has not yet.
constexpr double FirstBlock = 6.0;

struct Windows
{
    qint64 first = 0;           // index of sums[0] on the timeline, in windows
    QVector<double> sums;       // of squares, every channel's samples
    QVector<qint64> counts;
};

class Decoder
{
public:
    // freeFormat: a frame's size is known only once the next header is in.
    explicit Decoder(bool freeFormat)
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int error = MPG123_OK;
        m_handle = mpg123_new(nullptr, &error);
        if (!m_handle) {
            m_error = QString::fromUtf8(mpg123_plain_strerror(error));
            return;
        }
        // Frames are fed whole and one at a time, so each comes out as soon
        // as it is in; no gapless trimming, since the timeline is our own.
        // A free-format frame states no size: libmpg123 then finds its end
        // by the next header, and without reading ahead it fails with no
        // error set ("No error").
        mpg123_param(m_handle, MPG123_FLAGS,
                     MPG123_QUIET | MPG123_FORCE_FLOAT | (freeFormat ? 0 : MPG123_NO_READAHEAD)
                         | MPG123_IGNORE_INFOFRAME | MPG123_NO_FRANKENSTEIN,
                     0);
        if (mpg123_open_feed(m_handle) != MPG123_OK)
            m_error = QString::fromUtf8(mpg123_strerror(m_handle));
    }
    ~Decoder()
    {
        if (m_handle)
            mpg123_delete(m_handle);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    QString Error() const { return m_error; }
    mpg123_handle *Handle() const { return m_handle; }

private:
    mpg123_handle *m_handle = nullptr;
    QString m_error;
};

QString TimeText(double seconds)
{
    return QString::number(seconds, 'f', 2);
}

// Adds a frame's output (floats or doubles, channels interleaved; neither:
// silence) from blockStart to blockEnd to the windows.
void AddFrame(Windows &windows, double begin, int rate, int channels, qint64 samples, double blockStart,
              double blockEnd, const float *floats, const double *doubles)
{
    // Whole samples from here on: the frame's part of each window is
    // one run summed into a local, not a window looked up per sample.
    const qint64 first = std::max<qint64>(0, qint64(std::ceil((blockStart - begin) * rate)));
    const qint64 end = std::min<qint64>(samples, qint64(std::ceil((blockEnd - begin) * rate)));
    for (qint64 i = first; i < end;) {
        const qint64 window = qint64(std::floor((begin + double(i) / rate) / MusicEndWindow));
        const qint64 next = std::min(
            end, std::max(i + 1, qint64(std::ceil((double(window + 1) * MusicEndWindow - begin) * rate))));
        const qint64 w = window - windows.first;
        if (w >= 0 && w < windows.sums.size()) {
            const qint64 from = i * channels;
            const qint64 to = next * channels;
            double square = 0;
            if (doubles) {
                for (qint64 k = from; k < to; ++k)
                    square += doubles[k] * doubles[k];
            } else if (floats) {
                for (qint64 k = from; k < to; ++k)
                    square += double(floats[k]) * double(floats[k]);
            }
            windows.sums[w] += square;
            windows.counts[w] += to - from;
        }
        i = next;
    }
}

// The first of the audio frames from..to whose output is digital silence,
// as is that of every frame after it up to to: the frame and the one before
// it carry no spectrum (the granule's overlap and the filter bank's history
// reach back no further), and every frame up to to is decoded as usual.
// Such a tail, often seconds long, need not be decoded at all. to when none.
qint64 SilentFrom(const Mp3Stream &stream, Mp3Bytes &data, const SongEnd &song, qint64 from, qint64 to)
{
    qint64 first = to;
    while (first > from) {
        const Mp3Frame &frame = stream.frames[song.firstFrame + first - 1];
        const Mp3Header header = stream.HeaderOf(song.firstFrame + first - 1);
        if (frame.cutShort || frame.reservoirLost || header.layer != 3 || frame.bytes < header.FixedBytes()
            || frame.offset + frame.bytes > data.Size())
            break;
        const uchar *bytes = data.At(frame.offset, header.FixedBytes());
        if (!bytes || !SideInfo::NoSpectrum(bytes, header))
            break;
        --first;
    }
    // The first empty frame may still put out the end of the sound before it,
    // unless it begins the song.
    if (first < to && first > 0)
        ++first;
    return first;
}

// Decodes the audio frames from `from` (counted from the song's first) to the
// end, and adds their output at or after blockStart to the windows.
QString DecodeBlock(const Mp3Stream &stream, Mp3Bytes &data, const SongEnd &song,
                    qint64 from, double blockStart, double blockEnd, Windows &windows,
                    const Canceller *stop, bool freeFormat)
{
    Decoder decoder(freeFormat);
    if (!decoder.Error().isEmpty())
        return decoder.Error();
    qint64 start = from;
    qint64 warmBytes = 0;
    while (start > 0 && (from - start < WarmUpFrames || warmBytes < WarmUpBytes)) {
        --start;
        warmBytes += stream.frames[song.firstFrame + start].bytes;
    }
    QVector<qint64> fed; // audio frame index of each frame handed to the decoder
    int rate = 0;
    int channels = 0;
    int encoding = 0;
    bool decodedAny = false;
    // A frame's output comes a decoder's lag after its start.
    qint64 blockFrames = start;
    while (blockFrames < song.Frames() && song.frameStart[blockFrames] - song.trimStart <= blockEnd)
        ++blockFrames;
    const qint64 silentFrom = freeFormat ? blockFrames : SilentFrom(stream, data, song, start, blockFrames);
    for (qint64 f = start; f < silentFrom; ++f) {
        if (stop && stop->IsCancelled())
            return MusicEndStopped();
        const Mp3Frame &frame = stream.frames[song.firstFrame + f];
        // A cut-short frame is not decoded by anyone.
        if (frame.cutShort || frame.offset + frame.bytes > data.Size())
            continue;
        const uchar *frameData = data.At(frame.offset, frame.bytes);
        if (!frameData)
            return data.Error();
        fed.append(f);
        if (mpg123_feed(decoder.Handle(), frameData, size_t(frame.bytes)) != MPG123_OK)
            return QString::fromUtf8(mpg123_strerror(decoder.Handle()));
        // The last free-format frame ends where a header follows; its own
        // header, fed again, is one that never becomes a frame.
        if (freeFormat
            && (f + 1 >= blockFrames
                || stream.frames[song.firstFrame + f + 1].cutShort)) {
            const uchar next[4] = {uchar(frame.word >> 24), uchar(frame.word >> 16), uchar(frame.word >> 8),
                                   uchar(frame.word)};
            if (mpg123_feed(decoder.Handle(), next, sizeof next) != MPG123_OK)
                return QString::fromUtf8(mpg123_strerror(decoder.Handle()));
        }
        for (;;) {
            off_t number = 0;
            unsigned char *audio = nullptr;
            size_t bytes = 0;
            const int result = mpg123_decode_frame(decoder.Handle(), &number, &audio, &bytes);
            if (result == MPG123_NEED_MORE)
                break;
            if (result == MPG123_NEW_FORMAT) {
                long r = 0;
                mpg123_getformat(decoder.Handle(), &r, &channels, &encoding);
                rate = int(r);
                continue;
            }
            if (result != MPG123_OK)
                return QCoreApplication::translate("MusicEnd", "%1 at %2 s")
                    .arg(QString::fromUtf8(mpg123_strerror(decoder.Handle())),
                         TimeText(song.frameStart[f] - song.trimStart));
            if (number < 0 || number >= fed.size() || rate <= 0 || channels <= 0 || !audio)
                continue;
            const qint64 audioFrame = fed[number];
            if (audioFrame < from)
                continue;
            decodedAny = true;
            const bool doubles = encoding == MPG123_ENC_FLOAT_64;
            const size_t sampleBytes = doubles ? sizeof(double) : sizeof(float);
            AddFrame(windows, song.frameStart[audioFrame] - song.trimStart, rate, channels,
                     qint64(bytes / sampleBytes) / channels, blockStart, blockEnd,
                     doubles ? nullptr : reinterpret_cast<const float *>(audio),
                     doubles ? reinterpret_cast<const double *>(audio) : nullptr);
        }
    }
    // What the decoder would put out for the silent tail, without decoding it.
    for (qint64 f = std::max(from, silentFrom); f < blockFrames; ++f) {
        const Mp3Header header = stream.HeaderOf(song.firstFrame + f);
        AddFrame(windows, song.frameStart[f] - song.trimStart, header.rate, header.Channels(),
                 header.samplesPerFrame, blockStart, blockEnd, nullptr, nullptr);
        decodedAny = true;
    }
    if (!decodedAny)
        return QCoreApplication::translate("MusicEnd", "nothing could be decoded from %1 s").arg(TimeText(blockStart));
    return QString();
}

enum class Verdict { Found, Silent, NeedMore };

// Walks the windows back from the end: loud windows less than the shortest
// sound apart are one sound, and the first sound long enough ends the music.
Verdict Judge(const Windows &windows, double floorDb, bool fromSongStart, double songEnd,
              double &musicEnd)
{
    const double floorSquare = std::pow(10.0, floorDb / 10.0);
    const auto gapWindows = qint64(std::lround(MusicEndShortestSound / MusicEndWindow));
    qint64 soundEnd = -1;   // one past the sound's last loud window
    qint64 soundStart = -1;
    for (qint64 w = windows.sums.size() - 1; w >= 0; --w) {
        const bool loud = windows.counts[w] > 0 && windows.sums[w] / double(windows.counts[w]) >= floorSquare;
        if (!loud)
            continue;
        if (soundEnd >= 0 && soundStart - (w + 1) < gapWindows) {
            soundStart = w;
            continue;
        }
        if (soundEnd >= 0 && soundEnd - soundStart >= gapWindows)
            break;
        soundEnd = w + 1;
        soundStart = w;
    }
    // Sounds before the block are unknown: a short one here may be the end
    // of a longer one, and an all-quiet block may follow music.
    if (soundEnd < 0 || soundEnd - soundStart < gapWindows)
        return fromSongStart ? Verdict::Silent : Verdict::NeedMore;
    musicEnd = std::min(songEnd, double(windows.first + soundEnd) * MusicEndWindow);
    return Verdict::Found;
}

// Judge's verdict put into result; false while only more of the song can tell.
bool Settled(const Windows &windows, double floorDb, bool fromSongStart, double songEnd, MusicEnd &result)
{
    double end = 0;
    switch (Judge(windows, floorDb, fromSongStart, songEnd, end)) {
    case Verdict::Found:
        result.found = true;
        result.seconds = end;
        return true;
    case Verdict::Silent:
        return true;
    case Verdict::NeedMore:
        break;
    }
    return false;
}

} // namespace

QString MusicEndStopped()
{
    return QStringLiteral("stopped");
}

MusicEnd FindMusicEnd(const Mp3Stream &stream, Mp3Bytes &data, const SongEnd &song, double floorDb,
                      const Canceller *stop)
{
    MusicEnd result;
    result.songEnd = song.end;
    if (!stream.ok || !song.ok || song.Frames() == 0 || song.end <= 0) {
        result.error = stream.error.isEmpty() ? QCoreApplication::translate("MusicEnd", "no MPEG audio found") : stream.error;
        return result;
    }
    const bool freeFormat = std::any_of(stream.frames.cbegin(), stream.frames.cend(), [](const Mp3Frame &frame) {
        Mp3Header header;
        return ParseMp3Header(frame.word, header) && header.FreeFormat();
    });
    const qint64 lastWindow = qint64(std::ceil(song.end / MusicEndWindow));
    Windows windows;
    windows.first = lastWindow;
    double decodedFrom = song.end; // the windows hold everything from here on
    for (double length = FirstBlock;; length *= 2) {
        if (stop && stop->IsCancelled()) {
            result.error = MusicEndStopped();
            return result;
        }
        const double wanted = std::max(0.0, song.end - length);
        // Blocks start on a frame and a window: every window in them is whole.
        // A block that reaches the song's first sample starts with the
        // stream's first frame: the start trim (a LAME tag's delay) may be
        // longer than a 576-sample frame, and the frame at 0 s is then not
        // the first, so the search would never learn it had all of the song.
        qint64 from = wanted > 0 ? std::max<qint64>(0, song.FrameAt(wanted)) : 0;
        if (song.frameStart[from] - song.trimStart <= 0)
            from = 0;
        const bool fromSongStart = from == 0;
        const qint64 firstWindow = fromSongStart
            ? 0
            : qint64(std::ceil(std::max(0.0, song.frameStart[from] - song.trimStart) / MusicEndWindow - 1e-9));
        if (firstWindow < windows.first) {
            const auto added = int(windows.first - firstWindow);
            windows.sums.insert(0, added, 0.0);
            windows.counts.insert(0, added, 0);
            windows.first = firstWindow;
            const double blockStart = double(firstWindow) * MusicEndWindow;
            const QString error = DecodeBlock(stream, data, song, from, blockStart, decodedFrom, windows, stop,
                                              freeFormat);
            if (error == MusicEndStopped()) {
                result.error = error;
                return result;
            }
            if (!error.isEmpty()) {
                result.error = QCoreApplication::translate("MusicEnd", "cannot decode the audio (%1)").arg(error);
                return result;
            }
            decodedFrom = blockStart;
        }
        if (Settled(windows, floorDb, fromSongStart, song.end, result))
            return result;
    }
}

MusicEnd FindMusicEnd(const QString &path, double floorDb, const Canceller *stop)
{
    Mp3Source source(path);
    source.SetStop(stop);
    if (!source.IsOpen()) {
        MusicEnd result;
        result.error = source.Error();
        return result;
    }
    const Mp3Stream stream = source.Read();
    return FindMusicEnd(stream, source, PlanSongEnd(stream), floorDb, stop);
}

QString DescribeMusicEnd(const MusicEnd &end, double floorDb)
{
    if (!end.error.isEmpty())
        return end.error;
    if (!end.found)
        return QCoreApplication::translate("MusicEnd", "no music above %1 dBFS").arg(floorDb);
    return QCoreApplication::translate("MusicEnd", "the music ends at %1 s").arg(TimeText(end.seconds));
}

MusicEnd FindMusicEndInPcm(double songEnd, const std::function<PcmTail(double from)> &read, double floorDb,
                           const Canceller *stop)
{
    MusicEnd result;
    result.songEnd = songEnd;
    if (!(songEnd > 0)) {
        result.error = QCoreApplication::translate("MusicEnd", "no audio found");
        return result;
    }
    const qint64 lastWindow = qint64(std::ceil(songEnd / MusicEndWindow));
    for (double length = FirstBlock;; length *= 2) {
        if (stop && stop->IsCancelled()) {
            result.error = MusicEndStopped();
            return result;
        }
        const double wanted = std::max(0.0, songEnd - length);
        const PcmTail tail = read(wanted);
        if (!tail.error.isEmpty()) {
            result.error = tail.error == MusicEndStopped()
                ? tail.error
                : QCoreApplication::translate("MusicEnd", "cannot decode the audio (%1)").arg(tail.error);
            return result;
        }
        if (tail.rate <= 0 || tail.channels <= 0 || tail.samples.size() < tail.channels) {
            result.error = QCoreApplication::translate("MusicEnd", "nothing could be decoded from %1 s")
                               .arg(TimeText(wanted));
            return result;
        }
        const qint64 frames = tail.samples.size() / tail.channels;
        const double begin = songEnd - double(frames) / tail.rate;
        const bool fromSongStart = tail.wholeSong || wanted <= 0;
        // A decoder's seek lands near the time asked for, not on a window:
        // only windows the samples cover whole are judged.
        Windows windows;
        windows.first = fromSongStart ? 0 : qint64(std::ceil(std::max(0.0, begin) / MusicEndWindow - 1e-9));
        const auto count = int(std::max<qint64>(0, lastWindow - windows.first));
        windows.sums.fill(0.0, count);
        windows.counts.fill(0, count);
        AddFrame(windows, begin, tail.rate, tail.channels, frames, double(windows.first) * MusicEndWindow, songEnd,
                 tail.samples.constData(), nullptr);
        if (Settled(windows, floorDb, fromSongStart, songEnd, result))
            return result;
    }
}
