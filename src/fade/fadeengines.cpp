#include "fade/fadeengines.h"

#include "fade/ffmpegkeep/ffmpegkeep.h"
#include "fade/framegain/framegain.h"
#include "fade/sox/soxengine.h"

#include <iterator>

namespace {

const FadeEngineInfo Engines[] = {
    {FadeEngineKind::Reencode, "reencode", {true, true},
     "any audio ffmpeg and SoX read; the copy is a stereo 48 kHz MP3",
     [](const ToolSet &tools) -> std::unique_ptr<IFadeEngine> { return std::make_unique<SoxEngine>(tools); }},
    {FadeEngineKind::FrameGain, "frame-gain", {false, false},
     "MPEG audio Layer III; the copy keeps the source's frames",
     [](const ToolSet &) -> std::unique_ptr<IFadeEngine> { return std::make_unique<FrameGainEngine>(); }},
    {FadeEngineKind::FfmpegKeep, "ffmpeg-keep", {false, true},
     "Opus, AAC and ALAC; the copy keeps the source's codec, container, rate and channels",
     [](const ToolSet &tools) -> std::unique_ptr<IFadeEngine> { return std::make_unique<FfmpegKeepEngine>(tools); }},
};

} // namespace

const FadeEngineInfo *FadeEngineTable(int *count)
{
    *count = int(std::size(Engines));
    return Engines;
}

const FadeEngineInfo &FadeEngineOf(FadeEngineKind kind)
{
    for (const FadeEngineInfo &engine : Engines) {
        if (engine.kind == kind)
            return engine;
    }
    return Engines[0];
}

const FadeEngineInfo *FadeEngineNamed(const QString &name)
{
    for (const FadeEngineInfo &engine : Engines) {
        if (name == QLatin1String(engine.name))
            return &engine;
    }
    return nullptr;
}

std::unique_ptr<IFadeEngine> MakeFadeEngine(FadeEngineKind kind, const ToolSet &tools)
{
    return FadeEngineOf(kind).make(tools);
}

ToolNeeds ToolsFor(FadeEngineKind kind)
{
    return FadeEngineOf(kind).tools;
}
