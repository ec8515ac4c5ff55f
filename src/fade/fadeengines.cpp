/*
 * Holds the fixed table of fade engines and answers every question about it: which row a plain run
 * uses, which row writes a copy in a codec's own format, which external tools a run must find, and
 * why a format cannot be kept. Rows are searched in table order, so the first match wins. Each
 * row's codec lists are null-terminated arrays read through CodecListed, and a null list names no
 * codec.
 */
#include "fade/fadeengines.h"

#include "fade/ffmpegkeep/ffmpegkeep.h"
#include "fade/framegain/framegain.h"
#include "fade/sox/soxengine.h"
#include "fade/soxkeep/soxkeepengine.h"

#include <QCoreApplication>

#include <iterator>

namespace {

const char *const Mp3Codecs[] = {"mp3", nullptr};
const char *const FfmpegExactCodecs[] = {"alac", nullptr};
const char *const FfmpegLossyCodecs[] = {"opus", "aac", nullptr};

// Order matters: FadeEngineFor falls back to Engines[0] and FadeEngineTable promises the default
// first, so reencode must stay the first row. FadeEngineForFormat also returns the first row that
// takes a codec, so for a lossy MP3 run reencode wins over frame-gain.
const FadeEngineInfo Engines[] = {
    {"reencode", {true, true},
     "any audio ffmpeg and SoX read; the copy is a stereo 48 kHz MP3",
     [](const ToolSet &tools) -> std::unique_ptr<IFadeEngine> { return std::make_unique<SoxEngine>(tools); },
     nullptr, Mp3Codecs},
    {"frame-gain", {false, false},
     "MPEG audio Layer III; the copy keeps the source's frames",
     [](const ToolSet &) -> std::unique_ptr<IFadeEngine> { return std::make_unique<FrameGainEngine>(); },
     Mp3Codecs, nullptr},
    {"sox-keep", {true, false},
     "WAV, AIFF, FLAC, WavPack and Ogg Vorbis, keeping the format; every sample before the fade stays as it was "
     "in all but Vorbis",
     [](const ToolSet &tools) -> std::unique_ptr<IFadeEngine> { return std::make_unique<SoxKeepEngine>(tools); },
     SoxKeepEngine::LosslessCodecs, SoxKeepEngine::LossyCodecs},
    {"ffmpeg-keep", {false, true},
     "Opus, AAC and ALAC; the copy keeps the source's codec, container, rate and channels",
     [](const ToolSet &tools) -> std::unique_ptr<IFadeEngine> { return std::make_unique<FfmpegKeepEngine>(tools); },
     FfmpegExactCodecs, FfmpegLossyCodecs},
};

} // namespace

bool CodecListed(const char *const *codecs, const QString &codec)
{
    // A null list ends the loop at once, so it names nothing and the result is false.
    for (; codecs && *codecs; ++codecs) {
        if (codec == QLatin1String(*codecs))
            return true;
    }
    return false;
}

// count must point to an int; it receives the row count.
const FadeEngineInfo *FadeEngineTable(int *count)
{
    *count = int(std::size(Engines));
    return Engines;
}

const FadeEngineInfo &FadeEngineFor(bool lossless)
{
    // With lossless this finds frame-gain, the first row whose exact list names mp3; otherwise, or
    // if no row matched, the default.
    if (lossless) {
        for (const FadeEngineInfo &engine : Engines) {
            if (CodecListed(engine.keepsExactly, QStringLiteral("mp3")))
                return engine;
        }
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

std::unique_ptr<IFadeEngine> MakeFadeEngine(const FadeEngineInfo &engine, const ToolSet &tools)
{
    return engine.make(tools);
}

ToolNeeds ToolsForRun(bool lossless, bool keepFormat)
{
    // Example: lossless off and keepFormat off gives reencode's needs, SoX and ffmpeg; lossless on
    // gives frame-gain's, neither.
    return keepFormat ? ToolsForKeepingFormats(lossless) : FadeEngineFor(lossless).tools;
}

const FadeEngineInfo *FadeEngineForFormat(const QString &codec, bool lossless)
{
    if (codec.isEmpty())
        return nullptr;
    // The first row that takes it: the default re-encodes MP3, and the fade
    // without re-encoding takes it only when asked for.
    for (const FadeEngineInfo &engine : Engines) {
        // Example: mp3 with lossless false matches reencode through its re-encode list; with
        // lossless true only exact lists count, so frame-gain is returned.
        if (CodecListed(engine.keepsExactly, codec) || (!lossless && CodecListed(engine.reencodes, codec)))
            return &engine;
    }
    return nullptr;
}

QString KeepFormatRefusal(const QString &codec, bool lossless, bool keepingFormat)
{
    if (codec.isEmpty())
        return QCoreApplication::translate("FadeEngines", "no audio found that SoX or ffmpeg can decode");
    const QString name = FormatNameOf(codec);
    // The lossless=false lookup asks whether any row could re-encode the codec. Example: opus with
    // lossless and keepingFormat finds ffmpeg-keep that way, so the refusal is only about fading
    // without re-encoding.
    if (lossless && keepingFormat && FadeEngineForFormat(codec, false))
        return QCoreApplication::translate("FadeEngines", "%1 is a lossy format and cannot be faded without re-encoding; "
                                                          "turn \"Fade without re-encoding\" off (no --lossless) to "
                                                          "re-encode it in its own format")
            .arg(name);
    if (lossless && FadeEngineForFormat(codec, false))
        return QCoreApplication::translate("FadeEngines", "%1 is a lossy format and cannot be faded without re-encoding; "
                                                          "re-encode it keeping its format (--keep-format)")
            .arg(name);
    // Never another format in its place: the user asked for this one.
    return QCoreApplication::translate("FadeEngines", "neither SoX nor ffmpeg can write %1 here; fade it with "
                                                      "\"Keep each file's format\" off (no --keep-format) for an MP3 copy")
        .arg(name);
}

QString FormatNameOf(const QString &codec)
{
    static const struct
    {
        const char *codec;
        const char *name;
    } names[] = {
        {"mp3", "MP3"},          {"mp2", "MPEG audio Layer II"}, {"mp1", "MPEG audio Layer I"},
        {"flac", "FLAC"},        {"vorbis", "Ogg Vorbis"},       {"opus", "Opus"},
        {"aac", "AAC"},          {"alac", "ALAC"},               {"wavpack", "WavPack"},
        {"wmav1", "WMA"},        {"wmav2", "WMA"},               {"wmapro", "WMA Pro"},
        {"wmalossless", "WMA Lossless"}, {"ac3", "AC-3"},        {"eac3", "E-AC-3"},
        {"ape", "Monkey's Audio"}, {"tta", "True Audio"},        {"dts", "DTS"},
        {"speex", "Speex"},      {"amr_nb", "AMR"},              {"amr_wb", "AMR-WB"},
    };
    for (const auto &entry : names) {
        if (codec == QLatin1String(entry.codec))
            return QLatin1String(entry.name);
    }
    // pcm_s16le becomes PCM audio (s16le); any other unlisted codec comes back as its raw name.
    if (codec.startsWith(QLatin1String("pcm_")))
        return QCoreApplication::translate("FadeEngines", "PCM audio (%1)").arg(codec.mid(4));
    return codec;
}

ToolNeeds ToolsForKeepingFormats(bool lossless)
{
    // ffmpeg names the format before an engine is chosen.
    ToolNeeds needs{false, true};
    for (const FadeEngineInfo &engine : Engines) {
        // Only whether a list pointer is non-null is checked, not its codecs; without lossless the
        // re-encoding rows add their tools too.
        if (engine.keepsExactly || (!lossless && engine.reencodes)) {
            needs.sox = needs.sox || engine.tools.sox;
            needs.ffmpeg = needs.ffmpeg || engine.tools.ffmpeg;
        }
    }
    return needs;
}
