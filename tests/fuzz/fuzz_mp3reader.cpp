// Every reader of MP3 bytes over arbitrary input. The input sits at the very
// end of its mapping, right before a page that cannot be read, so a read one
// byte past it faults even where ASan's redzones would not reach (a mapped file
// ends the same way).
#include "mp3/mp3stream.h"
#include "mp3/mp3tags.h"
#include "mp3/sideinfo.h"
#include "mp3/songend.h"
#include "mp3/truelength.h"
#include "mp3/vbrheader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds the input in a private anonymous mapping, flush against a trailing PROT_NONE page, and
// makes it read-only once copied. Copying is deleted because the destructor unmaps the region.
class GuardedCopy
{
public:
    GuardedCopy(const uint8_t *data, size_t size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // The input is rounded up to whole pages, plus one guard page. With 4096-byte pages, 5000
        // input bytes map 12288. An empty input maps the guard page alone, and Data then points at
        // its start.
        m_length = (size + page - 1) / page * page + page;
        void *map = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            abort();
        m_map = static_cast<uchar *>(map);
        uchar *guard = m_map + m_length - page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            abort();
        // The last input byte sits right before the guard page.
        m_data = guard - size;
        // With zero bytes there is nothing to copy, and a null input pointer is never passed to
        // memcpy.
        if (size > 0)
            std::memcpy(m_data, data, size);
        // The readers never write to their input.
        if (mprotect(m_map, m_length - page, PROT_READ) != 0)
            abort();
    }
    ~GuardedCopy() { munmap(m_map, m_length); }
    GuardedCopy(const GuardedCopy &) = delete;
    GuardedCopy &operator=(const GuardedCopy &) = delete;

    const uchar *Data() const { return m_data; }

private:
    uchar *m_map = nullptr;
    uchar *m_data = nullptr;
    size_t m_length = 0;
};

void Check(bool condition)
{
    if (!condition)
        abort();
}

// The frame's CRC matches its header and side information.
bool CrcHolds(const uchar *frame, const Mp3Header &header)
{
    // The CRC covers header bytes 2 and 3 and then the side information, starting from 0xFFFF. The
    // stored value is the big-endian pair right after the four-byte header.
    const quint16 crc = MpegCrc(frame + header.SideInfoStart(), header.SideInfoBytes(),
                                MpegCrc(frame + 2, 2, 0xFFFF));
    return crc == quint16((frame[4] << 8) | frame[5]);
}

// Checks that frames come in order, do not overlap, lie inside the input and stay clear of tags.
// It then drives the VBR header reader and the side-information accessors over each complete Layer
// III frame.
void ReadFrames(const Mp3Stream &stream, const uchar *data, qint64 size)
{
    qint64 previousEnd = 0;
    for (const Mp3Frame &frame : stream.frames) {
        Check(frame.offset >= previousEnd && frame.bytes > 0 && frame.offset + frame.bytes <= size);
        previousEnd = frame.offset + frame.bytes;
        // Nothing is both a tag and a frame.
        for (const Mp3TagRegion &tag : stream.tags)
            Check(tag.offset >= previousEnd || tag.offset + tag.bytes <= frame.offset);
        Mp3Header header;
        Check(ParseMp3Header(frame.word, header));
        const uchar *at = data + frame.offset;
        Mp3VbrHeader vbr;
        ReadVbrHeader(at, frame.bytes, header, vbr);
        if (vbr.lame)
            Check(vbr.TagCrcCovers() + 2 <= frame.bytes);
        // Only whole Layer III frames with their full fixed part reach the side-information code.
        if (header.layer != 3 || frame.cutShort || frame.bytes < header.FixedBytes())
            continue;
        // Exactly the frame's bytes on the heap, so that ASan sees any overrun.
        std::vector<uchar> copy(at, at + frame.bytes);
        SideInfo::MainDataBegin(copy.data(), header);
        for (int g = 0; g < header.Granules(); ++g) {
            for (int ch = 0; ch < header.Channels(); ++ch)
                Check(SideInfo::GlobalGain(copy.data(), header, g, ch) <= 255);
        }
        const bool crcHeld = header.crc && CrcHolds(copy.data(), header);
        // There is one step per granule. The first comes from the low byte of frame.word, so it
        // varies with the input. The second is ZeroGain, which the check below expects to bring
        // every granule-1 gain to 0.
        const quint8 steps[2] = {quint8(frame.word), SideInfo::ZeroGain};
        SideInfo::LowerGlobalGains(copy.data(), header, steps);
        Check(std::memcmp(copy.data(), at, 4) == 0);
        // Lowering the gains must leave a valid CRC valid and an invalid one invalid.
        if (header.crc)
            Check(CrcHolds(copy.data(), header) == crcHeld);
        // Only two-granule frames have a granule 1.
        if (header.Granules() == 2) {
            for (int ch = 0; ch < header.Channels(); ++ch)
                Check(SideInfo::GlobalGain(copy.data(), header, 1, ch) == 0);
        }
    }
}

} // namespace

// Runs every MP3 reader over the guarded input. Check aborts on any broken invariant, and
// libFuzzer reports that as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t inputSize)
{
    const GuardedCopy copy(input, inputSize);
    const uchar *data = copy.Data();
    const auto size = qint64(inputSize);

    qint64 lastPassed = 0;
    // Progress reports must strictly increase and never pass the input's end.
    const Mp3Stream stream = ReadMp3Stream(data, size, [&](qint64 upTo) {
        Check(upTo > lastPassed && upTo <= size);
        lastPassed = upTo;
    });
    Check(!stream.ok || (stream.audioBegin >= 0 && stream.audioBegin <= stream.audioEnd));
    Check(stream.audioEnd <= size);
    ReadFrames(stream, data, size);
    // These results are discarded; the calls exist so that an overrun or crash inside them shows
    // up.
    stream.ChangeText();

    const Mp3Frames frames = SummariseMp3Stream(stream);
    DamageWarning(frames);
    frames.JunkSeconds();

    const SongEnd song = PlanSongEnd(stream);
    // Both granules are asked of every frame, including frames that have only one granule.
    for (qint64 f = 0; f < song.Frames(); ++f) {
        for (int g = 0; g < 2; ++g)
            song.GranuleMiddle(stream, f, g);
    }
    song.FrameAt(song.end);
    song.FrameAt(0);

    // Every byte offset is tried as a tag start, so a tag read near the guard page is always
    // exercised.
    for (qint64 at = 0; at < size; ++at) {
        const qint64 bytes = Mp3TagBytesAt(data, size, at);
        Check(bytes >= 0 && at + bytes <= size);
    }
    for (const qint64 begin : {qint64(0), stream.audioBegin}) {
        QVector<Mp3TagRegion> tags;
        const qint64 end = Mp3AudioEnd(data, begin, size, &tags);
        Check(end >= begin && end <= size);
        for (const Mp3TagRegion &tag : tags)
            Check(tag.offset >= begin && tag.bytes > 0 && tag.offset + tag.bytes <= size);
    }
    return 0;
}
