#pragma once

#include "core/fadelength.h"
#include "core/fadestyles.h"
#include "mp3/musicend.h"
#include "tools/runandwait.h"

#include <QString>

#include <functional>
#include <memory>

class Canceller;
class IProgressBar;
class IReporter;
struct ToolSet;

// The source's size and modification time: a copy is made from the source
// as it stood before its fade, and one that changed meanwhile is no copy of it.
struct SourceState
{
    qint64 size = -1;       // bytes; -1: the file could not be looked at
    qint64 modifiedMs = 0;  // ms since 1970 UTC
    bool IsKnown() const { return size >= 0; }
    bool operator==(const SourceState &other) const
    {
        return size == other.size && modifiedMs == other.modifiedMs;
    }
    bool operator!=(const SourceState &other) const { return !(*this == other); }
};

SourceState SourceStateOf(const QString &path);

// The reason a fade fails with when its source changed while it was faded.
QString SourceChangedReason();

// One file's fade as an engine receives it.
struct FadeJob
{
    QString source;     // absolute
    QString output;     // absolute; the file the engine writes
    QString bitrate;    // kbit/s as the probe found it; empty for engines that need none
    FadeStyle style = FadeStyle::Logarithmic;
    FadeLength fadeLength;
    QString codec;      // the probe's name for the audio ("mp3", "flac"); empty when unknown
    // The fade ends where the music ends, and the tail after it is left out.
    bool musicEnd = false;
    double silenceFloorDb = DefaultSilenceFloorDb; // dBFS: quieter is no music
    // The source before anything was read of it; unknown: engines take it themselves.
    SourceState sourceBefore;
    // A plan that reads the whole song (the music end) ends soon after this
    // is cancelled; may be null.
    const Canceller *canceller = nullptr;
    // The copy keeps the source's container, codec, rate and channels
    // instead of becoming a stereo 48 kHz MP3.
    bool keepFormat = false;
};

struct FadeOutcome
{
    bool ok = false;
    QString reason;  // short and human when not ok, e.g. "output is empty"
    QString warning; // ok, but something that does not spoil the audio went wrong
    // Samples per channel the copy's frames hold, as its walk would count
    // them; -1: the engine does not know, and the copy is walked for them.
    qint64 samples = -1;
};

// An engine's own working-out for one job, handed from its Prepare to its Write.
struct FadePlan
{
    virtual ~FadePlan() = default;
};

// The external tools an engine runs; the run checks only these.
struct ToolNeeds
{
    bool sox = false;
    bool ffmpeg = false;
};

// What an engine will do for one job, worked out before anything is written.
struct PreparedFade
{
    QString refusal;     // not empty: this engine cannot fade the file, and why
    QString commandLine; // the tool's command line, or what the engine will do
    ToolCommand command; // the tool to run; no program when the engine runs none
    QString warning;     // the file will be faded, but the user should know this (a damaged tail)
    std::shared_ptr<const FadePlan> plan; // the engine's own working-out, for Write
    double musicEnd = -1;  // seconds where the music ends; -1: not looked for, or none found
    bool tailLeftOut = false; // the copy ends there: what follows the music is not in it
    QString format = QStringLiteral("mp3"); // the copy's audio, as ffmpeg names its codec ("mp3", "flac")
};

// What the run lends an engine's look at the source.
struct ProbeContext
{
    IReporter *reporter = nullptr; // the probe's error reports; must suit the calling thread
    IProgressBar *bar = nullptr;   // kept alive while a tool runs; may be null
    int count = 1;                 // files in the run, for the bar's slow advance
    Canceller *canceller = nullptr;
};

// What an engine learned of the source before anything is written.
struct SourceProbe
{
    QString bitrate;  // kbit/s, for engines that encode
    QString codec;    // the source's audio as ffmpeg names it ("mp3", "flac"); empty when unknown
    QString failure;  // not empty: the file cannot be faded, and why
};

// What keeps any engine from reading the source; empty when nothing does.
QString SourceProblem(const QString &source);

// One way of writing a faded copy. Engines are used from worker threads, one
// job per call; they keep no state between jobs.
class IFadeEngine
{
public:
    virtual ~IFadeEngine() = default;
    // Looks at the source before an output is named (the re-encode asks
    // ffmpeg for its bitrate). Window step 188.
    virtual SourceProbe Probe(const QString &source, const ProbeContext &context) = 0;
    virtual PreparedFade Prepare(const FadeJob &job) = 0;
    // Writes job.output; a failure or a cancel leaves nothing there.
    virtual FadeOutcome Write(const PreparedFade &prepared, const FadeJob &job,
                              const RunRequest &request) = 0;
};

// An engine's row in the engine table (fade/fadeengines.h).
struct FadeEngineInfo;
