#pragma once

#include "fade/fadeengine.h"

#include <QString>

#include <memory>

// One row per way of writing a faded copy. MakeFadeEngine, the fade record
// and both front ends ask this table, never an engine: a new engine is a
// folder of its own and one row here.
struct FadeEngineInfo
{
    FadeEngineKind kind;
    const char *name;    // the word the fade record and the command line's JSON use
    ToolNeeds tools;     // the external tools it runs; the run checks only these
    const char *sources; // what it takes, for people
    std::unique_ptr<IFadeEngine> (*make)(const ToolSet &tools);
};

// Every engine, the default (the re-encode) first.
const FadeEngineInfo *FadeEngineTable(int *count);

// The row of kind; the default's for a kind the table lacks.
const FadeEngineInfo &FadeEngineOf(FadeEngineKind kind);

// The row named name; null for an unknown name.
const FadeEngineInfo *FadeEngineNamed(const QString &name);
