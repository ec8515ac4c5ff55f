#pragma once

#include "core/reporter.h"
#include "tools/progress.h"
#include "tools/runandwait.h"
#include "tools/toolset.h"

#include <QByteArray>
#include <QString>

namespace GetBitrate {

inline constexpr char Location[] = "in Tolvane2021/08/31.GetBitrate.GetBitrateOfMP3 ";

// The bitrate in kbit/s as the probe tool prints it on the last input audio
// stream line of its report; empty when there is none.
QString ParseBitrate(const QByteArray &report);

// The last input audio stream of the probe tool's report: its codec as the
// tool names it ("mp3", "pcm_s16le", "flac", "vorbis") and the kbit/s figure
// on its line wherever it stands; each empty when there is none.
struct AudioStream
{
    QString codec;
    QString kbps;
};
AudioStream ParseAudioStream(const QByteArray &report);

// The rate SoX encodes a source that is not MP3 at, kbit/s: a lossy source's
// own rate up to highestKbps (the highest the copy's MP3 allows), otherwise 192.
QString BitrateForOtherCodec(const AudioStream &stream, int highestKbps);

// Probes the source with ffmpeg. Reports its own failures through an error box
// and never throws; empty when no bitrate was found (not audio, tool missing).
// stream, when given, receives the audio stream the same report shows.
// format, when given, names the container so ffmpeg does not guess it.
QString GetBitrateOfMP3(const QString &source, const ToolSet &tools, IReporter &dialogs,
                        IProgressBar *bar, int count, Canceller *canceller = nullptr,
                        AudioStream *stream = nullptr, const QString &format = QString());

} // namespace GetBitrate
