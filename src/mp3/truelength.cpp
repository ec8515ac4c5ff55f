/*
 * Sums up a walked MP3 stream into the counts that predict what SoX's libmad reader delivers and
 * how much of the file is not audio, then turns that into a warning. ScanMp3Frames opens and reads
 * a file, hands the stream to SummariseMp3Stream and can list the complete frames' spans.
 * DamageWarning reads the summary through Damaged and JunkSeconds, both of which rest on
 * AverageKbps.
 */
#include "mp3/truelength.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

int Mp3Frames::AverageKbps() const
{
    // audioBytes leaves out the VBR header frame, so its playing time is left out too.
    const qint64 audioFrames = frames - (vbrHeader ? 1 : 0);
    if (!ok || audioFrames <= 0 || rate <= 0 || samplesPerFrame <= 0)
        return 0;
    const double seconds = static_cast<double>(audioFrames) * samplesPerFrame / rate;
    // Example: 1000 frames of 1152 samples at 44100 Hz last 26.12 s. 418000 bytes is 3344000 bits,
    // which gives 128 kbit/s.
    return static_cast<int>(std::lround(double(audioBytes) * 8.0 / seconds / 1000.0));
}

bool Mp3Frames::Damaged() const
{
    // More junk than the largest audio frame counts as damage, so a shorter tail is tolerated.
    return ok && junkBytes > largestFrameBytes;
}

double Mp3Frames::JunkSeconds() const
{
    const int kbps = AverageKbps();
    // At 128 kbit/s, 16000 junk bytes are 128000 bits, which is 1.0 s. An unknown bitrate gives 0.
    return kbps > 0 ? double(junkBytes) * 8.0 / (kbps * 1000.0) : 0.0;
}

Mp3Frames SummariseMp3Stream(const Mp3Stream &stream)
{
    Mp3Frames scan;
    if (!stream.ok)
        return scan;
    scan.rate = stream.first.rate;
    scan.samplesPerFrame = stream.first.samplesPerFrame;
    scan.channels = stream.first.Channels();
    scan.vbr = stream.bitrateChanges;
    scan.vbrHeader = stream.vbrHeaderFrame;
    scan.freeFormat = stream.freeFormat;
    scan.audioBytes = stream.audioBytes;
    scan.junkBytes = stream.junkBytes;
    scan.largestFrameBytes = stream.largestFrameBytes;
    scan.uncertainFrames = stream.uncertainFrames;
    scan.formatChange = stream.changes.isEmpty() ? stream.LeadingHeaderText() : stream.ChangeText();
    scan.audioInTag = stream.AudioInTagText();
    // Starts true and stays true only while each frame's two layer bits read 1, the MPEG header's
    // code for Layer III.
    scan.layer3 = true;
    for (const Mp3Frame &frame : stream.frames) {
        scan.layer3 = scan.layer3 && ((frame.word >> 17) & 3) == 1;
        if (frame.cutShort) {
            scan.cutShort = true;
            // Its bytes count as audio for the average, not as damage.
            scan.audioBytes -= frame.bytes;
            // A cut-short frame is left out of frames and audioEnd, so audioEnd stays just past
            // the last whole frame.
            continue;
        }
        ++scan.frames;
        scan.audioEnd = frame.offset + frame.bytes;
    }
    // Frames lost to the bit reservoir, and one more when the last frame's guard is lost, give no
    // samples. The result is clamped at zero.
    const qint64 played = scan.frames - stream.reservoirLost - (stream.lastFrameGuardLost ? 1 : 0);
    scan.decodedSamples = std::max<qint64>(0, played) * scan.samplesPerFrame;
    // ok only when at least one complete frame was counted.
    scan.ok = scan.frames > 0;
    return scan;
}

Mp3Frames ScanMp3Frames(const QString &path, QList<Mp3FrameSpan> *spans)
{
    if (spans)
        spans->clear();
    Mp3Source source(path);
    if (!source.IsOpen())
        return Mp3Frames();
    const Mp3Stream stream = source.Read();
    const Mp3Frames scan = SummariseMp3Stream(stream);
    // spans was cleared on entry, so a failed scan leaves it empty. Cut-short frames are never
    // listed.
    if (scan.ok && spans) {
        for (const Mp3Frame &frame : stream.frames) {
            if (!frame.cutShort)
                spans->append({frame.offset, frame.bytes});
        }
    }
    return scan;
}

QString DamageWarning(const Mp3Frames &frames)
{
    if (!frames.Damaged())
        return QString();
    // At least 0.1: a damage worth more than a frame is never "0.0 s".
    const double seconds = std::max(0.1, std::round(frames.JunkSeconds() * 10.0) / 10.0);
    return QCoreApplication::translate("Mp3Stream", "%1 s of the file is not audio (cut short or damaged); faded at the end of the audio")
        .arg(QString::number(seconds, 'f', 1));
}
