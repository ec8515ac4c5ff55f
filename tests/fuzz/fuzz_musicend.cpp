// The end-of-song plan and the music-end search over arbitrary input: the
// first byte picks the silence floor, the rest is the file. The search must
// end (libFuzzer's -timeout catches one that does not), decode nothing past
// the input, and put the music's end inside the song.
#include "mp3/musicend.h"
#include "mp3/mp3stream.h"
#include "mp3/songend.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t inputSize)
{
    if (inputSize < 1)
        return 0;
    // -20 to -120 dBFS: floors near the music's level as well as far below it.
    const double floorDb = -20.0 - 100.0 * double(input[0]) / 255.0;
    // Exactly the file's bytes on the heap, so that ASan sees any overrun.
    const std::vector<uchar> file(input + 1, input + inputSize);
    Mp3Memory bytes(file.empty() ? nullptr : file.data(), qint64(file.size()));
    const Mp3Stream stream = ReadMp3Stream(bytes);

    const SongEnd song = PlanSongEnd(stream);
    if (song.ok) {
        Check(std::isfinite(song.end) && song.end >= 0);
        Check(song.trimStart >= 0 && song.trimEnd >= 0);
        for (qint64 f = 1; f < song.Frames(); ++f)
            Check(song.frameStart[f] > song.frameStart[f - 1]);
        for (const double t : {0.0, song.end / 2, song.end}) {
            const qint64 frame = song.FrameAt(t);
            Check(frame >= -1 && frame < song.Frames());
        }
    }

    const MusicEnd found = FindMusicEnd(stream, bytes, song, floorDb);
    Check(!found.found || found.error.isEmpty());
    if (found.found) {
        Check(found.seconds >= 0 && found.seconds <= song.end);
        Check(found.LeftOut() >= 0 && found.LeftOut() <= song.end);
    }
    DescribeMusicEnd(found, floorDb);
    return 0;
}
