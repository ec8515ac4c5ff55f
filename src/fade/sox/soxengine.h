#pragma once

#include "fade/fadeengine.h"
#include "tools/toolset.h"

// The re-encode: SoX writes a stereo 48 kHz MP3 at the source's bitrate with
// the fade applied, ending where the frames say the song ends; the source's
// tags are then copied over the encoder's.
class SoxEngine : public IFadeEngine
{
public:
    explicit SoxEngine(ToolSet tools) : m_tools(std::move(tools)) {}

    // ffmpeg's bitrate for the source, which the copy is encoded at.
    SourceProbe Probe(const QString &source, const ProbeContext &context) override;
    PreparedFade Prepare(const FadeJob &job) override;
    FadeOutcome Write(const PreparedFade &prepared, const FadeJob &job,
                      const RunRequest &request) override;

private:
    ToolSet m_tools;
};
