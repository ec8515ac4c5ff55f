/*
 * Builds a timeline from a walked MP3 stream: where each audio frame's samples start, and where
 * the decoded song ends once a LAME tag's delay and padding are dropped. PlanSongEnd fills
 * SongEnd. GranuleMiddle and FrameAt then read its frameStart table and trims. SoxTimelineOf moves
 * the same SongEnd onto libmad's timeline.
 */
#include "mp3/songend.h"

#include <algorithm>

SongEnd PlanSongEnd(const Mp3Stream &stream)
{
    SongEnd song;
    // An unreadable stream, or one with no audio frames, returns ok false and an empty frameStart,
    // so FrameAt then answers -1.
    if (!stream.ok || stream.AudioFrameCount() <= 0)
        return song;
    song.firstFrame = stream.FirstAudioFrame();
    song.frameStart.resize(int(stream.AudioFrameCount()));
    double *start = song.frameStart.data();
    double seconds = 0;
    // Every walked frame's header is valid, and a song's frames share one
    // kind or a few: each frame's length comes from the header table, worked
    // out again only when the kind changes.
    quint32 kindOf = ~0u;
    double frameSeconds = 0;
    for (qint64 f = song.firstFrame; f < stream.frames.size(); ++f) {
        *start++ = seconds;
        const quint32 kind = (stream.frames[f].word >> 10) & 0x7FF;
        if (kind != kindOf) {
            kindOf = kind;
            const Mp3HeaderKind &k = Mp3HeaderTable.kinds[kind];
            frameSeconds = double(k.samplesPerFrame) / k.rate;
        }
        seconds += frameSeconds;
    }
    const Mp3Header first = stream.HeaderOf(song.firstFrame);
    const Mp3Header last = stream.HeaderOf(stream.frames.size() - 1);
    double rawEnd = seconds;
    if (stream.vbr.lame) {
        // Example: a delay of 576 at 44100 Hz gives (576 + 529) / 44100 ≈ 0.02506 s.
        song.trimStart = double(stream.vbr.encoderDelay + DecoderDelay) / first.rate;
        // The padding only while the tag's frame count still describes the file.
        if (stream.vbr.frames == stream.AudioFrameCount() && stream.vbr.encoderPadding > DecoderDelay)
            song.trimEnd = double(stream.vbr.encoderPadding - DecoderDelay) / last.rate;
    }
    rawEnd -= song.trimEnd;
    // Clamped, so trims longer than the audio give an end of 0, never a negative length.
    song.end = std::max(0.0, rawEnd - song.trimStart);
    song.ok = true;
    return song;
}

double SongEnd::GranuleMiddle(const Mp3Stream &stream, qint64 frame, int granule) const
{
    const Mp3Header header = stream.HeaderOf(firstFrame + frame);
    // Only Layer III splits a frame into granules. The max(1, …) keeps a zero granule count from
    // dividing by zero.
    const int granuleSamples = header.samplesPerFrame / std::max(1, header.layer == 3 ? header.Granules() : 1);
    // Samples from the frame's start to the granule's middle, plus the decoder lag. Granule 1 of a
    // 1152-sample, two-granule frame gives 576 + 288 + 529 = 1393.
    const double offset = granule * granuleSamples + granuleSamples / 2.0 + DecoderDelay;
    return frameStart[frame] + offset / header.rate - trimStart;
}

qint64 SongEnd::FrameAt(double seconds) const
{
    const double raw = seconds + trimStart;
    if (frameStart.isEmpty() || raw < 0)
        return -1;
    // frameStart is untrimmed, hence raw. upper_bound finds the first start past raw, and the
    // entry before it holds raw. Any time past the last start answers the last frame.
    const auto found = std::upper_bound(frameStart.cbegin(), frameStart.cend(), raw);
    return qint64(found - frameStart.cbegin()) - 1;
}

SoxTimeline SoxTimelineOf(const Mp3Stream &stream, const SongEnd &song)
{
    SoxTimeline timeline;
    if (!song.ok)
        return timeline;
    timeline.headerFrame = stream.vbrHeaderFrame
        ? double(stream.HeaderOf(0).samplesPerFrame) / stream.HeaderOf(0).rate
        : 0.0;
    timeline.offset = timeline.headerFrame + song.trimStart;
    const int rate = stream.HeaderOf(song.firstFrame).rate;
    // With a LAME tag the first sample sits at the trimmed start. Without one, only the decoder
    // lag at the first audio frame's rate is known.
    timeline.start = timeline.headerFrame + (stream.vbr.lame ? song.trimStart : double(DecoderDelay) / rate);
    return timeline;
}
