// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fade/fadeengine.h"
#include "tools/toolset.h"

// Keeping the format of what SoX writes: WAV, AIFF, FLAC, WavPack and Ogg
// Vorbis stay what they are, at their rate, channels and sample size. The
// lossless ones keep every sample before the fade; Vorbis is encoded anew
// at about the source's nominal bitrate. The source's tags and pictures
// replace whatever SoX wrote.
class SoxKeepEngine : public IFadeEngine
{
public:
    explicit SoxKeepEngine(ToolSet tools) : m_tools(std::move(tools)) {}

    SourceProbe Probe(const QString &source, const ProbeContext &context) override;
    PreparedFade Prepare(const FadeJob &job) override;
    FadeOutcome Write(const PreparedFade &prepared, const FadeJob &job,
                      const RunRequest &request) override;

    // ffmpeg's names for the audio it keeps sample for sample, and for the
    // audio it encodes anew; each list ends in null.
    static const char *const LosslessCodecs[];
    static const char *const LossyCodecs[];

private:
    ToolSet m_tools;
};
