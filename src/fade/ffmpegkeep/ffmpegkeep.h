// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fade/fadeengine.h"
#include "fade/ffmpegkeep/ffmpegprobe.h"
#include "tools/toolset.h"

#include <QString>

// The curve name of ffmpeg's afade filter that draws the style: the same
// gain at every sample as SoX's fade of that letter.
QString FfmpegFadeCurve(FadeStyle style);

// The filter chain of the copy, counted in samples from the first one the
// decoder puts out: the song from start up to end, faded out over its last
// fadeSamples (0: not faded).
QString FfmpegFadeFilter(FadeStyle style, qint64 start, qint64 end, qint64 fadeSamples);

// ffmpeg re-encodes the source's first audio stream with its own codec into
// its own container, at its rate and channels (ALAC: and bit depth), lossy
// codecs at kbps, with the fade filter, its tags and cover pictures; with
// hashSamples above 0 it also prints the MD5 of the source's samples before
// that one (PrefixMd5Output). Empty program when ffmpeg cannot write that
// codec or container.
ToolCommand BuildKeepFormatCommand(const QString &ffmpeg, const QString &source, const QString &output,
                                   const FfmpegAudio &audio, const QString &kbps, const QString &filter,
                                   qint64 hashSamples, QString *refusal);

// Opus, AAC and ALAC copies that keep the source's codec, container, rate
// and channels: ffmpeg decodes the source, fades it with the curve of SoX's
// fade and encodes it again with the same codec. The copy is checked
// before it counts: its length, its faded end, and for ALAC every sample
// before the fade.
class FfmpegKeepEngine : public IFadeEngine
{
public:
    explicit FfmpegKeepEngine(ToolSet tools) : m_tools(std::move(tools)) {}

    // The codec and the audio packets' average bitrate.
    SourceProbe Probe(const QString &source, const ProbeContext &context) override;
    PreparedFade Prepare(const FadeJob &job) override;
    FadeOutcome Write(const PreparedFade &prepared, const FadeJob &job, const RunRequest &request) override;

    // The codecs it writes, as ffmpeg names them.
    static bool Writes(const QString &codec);

private:
    ToolSet m_tools;
};
