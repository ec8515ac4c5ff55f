#pragma once

#include "core/reporter.h"
#include "progress.h"
#include "runandwait.h"
#include "toolset.h"

#include <QByteArray>
#include <QString>

namespace GetBitrate {

inline constexpr char Location[] = "in Tolvane2021/08/31.GetBitrate.GetBitrateOfMP3 ";

// The bitrate in kbit/s as the probe tool prints it on the last input audio
// stream line of its report; empty when there is none.
QString ParseBitrate(const QByteArray &report);

// Probes the source with ffmpeg. Reports its own failures through an error box
// and never throws; empty when no bitrate was found (not audio, tool missing).
QString GetBitrateOfMP3(const QString &source, const ToolSet &tools, IReporter &dialogs,
                        IProgressBar *bar, int count, Canceller *canceller = nullptr);

} // namespace GetBitrate
