#pragma once

#include "fade/fadeengine.h"

#include <QString>

#include <memory>

// One row per way of writing a faded copy. MakeFadeEngine, the fade record
// and both front ends ask this table, never an engine: a new engine is a
// folder of its own and one row here.
struct FadeEngineInfo
{
    const char *name;    // the word the fade record and the command line's JSON use
    ToolNeeds tools;     // the external tools it runs; the run checks only these
    const char *sources; // what it takes, for people
    std::unique_ptr<IFadeEngine> (*make)(const ToolSet &tools);
    // The sources whose format the copy keeps, as ffmpeg names their codecs,
    // each list ending in null; null: none. keepsExactly: every sample before
    // the fade stays as it was, so a fade without re-encoding may use it;
    // reencodes: the copy is encoded anew with the source's codec.
    const char *const *keepsExactly;
    const char *const *reencodes;
};

// True when codecs (a list ending in null, or null) names codec.
bool CodecListed(const char *const *codecs, const QString &codec);

// Every engine, the default (the re-encode) first.
const FadeEngineInfo *FadeEngineTable(int *count);

// The engine of a run that does not keep each file's format: the default,
// or with lossless the one that keeps an MP3's frames.
const FadeEngineInfo &FadeEngineFor(bool lossless);

std::unique_ptr<IFadeEngine> MakeFadeEngine(const FadeEngineInfo &engine, const ToolSet &tools);

// The row named name; null for an unknown name.
const FadeEngineInfo *FadeEngineNamed(const QString &name);

// The row that writes a copy in the format of a source whose audio ffmpeg
// calls codec; lossless: only one that keeps every sample before the fade.
// Null when no engine writes that format (that way).
const FadeEngineInfo *FadeEngineForFormat(const QString &codec, bool lossless);

// Why a copy cannot keep the format of a source whose audio is codec, for
// a codec FadeEngineForFormat has no row for; lossless as asked there.
// keepingFormat: the user already asked for the copy to keep it.
QString KeepFormatRefusal(const QString &codec, bool lossless, bool keepingFormat = true);

// The format of a source whose audio ffmpeg calls codec, for people ("FLAC",
// "Ogg Vorbis", "WMA"); the codec's own name for one without a better name.
QString FormatNameOf(const QString &codec);

// The tools a run needs before its first file: those of FadeEngineFor, or
// keeping each file's format, those ToolsForKeepingFormats names.
ToolNeeds ToolsForRun(bool lossless, bool keepFormat);

// The tools a run that keeps each file's format may need: what the engines
// chosen by the sources run (the probe that chooses needs ffmpeg).
ToolNeeds ToolsForKeepingFormats(bool lossless);
