#pragma once

#include "core/canceller.h"
#include "fade/fadeengine.h"
#include "fade/fadeengines.h"
#include "fade/outputpath.h"
#include "tools/toolset.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IProgressBar;
class IReporter;

// What a file of a run is faded with, fixed when the file starts.
struct FadeSettings
{
    FadeStyle style = FadeStyle::Logarithmic;
    FadeLength fadeLength; // as the run's check passed it
    SaveOption save = SaveOption::None;
    QString outputFolder;
    // MP3 sources keep their frames; only the frames of the fade change.
    bool lossless = false;
    bool dryRun = false; // work everything out; write and delete nothing
    // Fade where the music ends (FindMusicEnd) and leave the tail after it out.
    bool musicEnd = false;
    double silenceFloorDb = DefaultSilenceFloorDb; // dBFS
    // Each copy keeps its source's format; off: every copy is a stereo 48 kHz MP3.
    bool keepFormat = false;
};

struct FileFadeResult
{
    enum class Status { Done, Failed, Stopped };
    Status status = Status::Failed;
    QString reason;      // why it failed
    QString warning;     // done, but something that does not spoil the audio went wrong
    QString commandLine; // what the engine ran, or would run in a dry run
    QStringList command; // the same as the tool's program and then its arguments; empty when it runs none
    QString output;      // the output path, once formed
    // Whatever stood at the output was replaced by this file's copy (dry run: would be).
    bool clearedOutput = false;
    double musicEnd = -1;     // seconds where the music ends; -1: not looked for, or none found
    bool tailLeftOut = false; // the copy leaves out what follows the music
    QString format = QStringLiteral("mp3"); // the copy's audio, as ffmpeg names its codec
    // What wrote the copy: keeping each file's format, the source's format chooses it.
    const FadeEngineInfo *engine = &FadeEngineFor(false);
};

// Runs one numbered step of a file's fade. Returns empty when the step went
// through, otherwise the failure's description after reporting it the front
// end's way (the window shows its error box).
using StepRunner = std::function<QString(int step, const std::function<void()> &body)>;

// What one file needs of its run besides its settings.
struct FadeRunContext
{
    ToolSet tools;
    IReporter *reporter = nullptr; // the probe's error reports; must suit the calling thread
    // FileKey of every listed file: an output never replaces one of them.
    std::shared_ptr<const QSet<QString>> listedKeys;
    IProgressBar *bar = nullptr; // kept alive while the tools run; may be null
    int count = 1;               // files in the run, for the bar's slow advance
    int tickMilliseconds = 100;
    Canceller *canceller = nullptr;
    StepRunner steps;            // empty: a step's exception becomes the file's reason
    // Called on the worker thread just before the engine writes (never in a dry run).
    std::function<void(const PreparedFade &prepared)> writeStarting;
    // The file's OutputFor and the FileKey of that output, when the caller has
    // them already: each path is resolved once a file, not at every step.
    bool outputKnown = false;
    QString output;
    QString outputKey;
};

// Where the faded copy of source goes under these settings; empty when nowhere safe.
QString OutputFor(const QString &source, const FadeSettings &settings);

// Everything that happens to one file, in this order: the probe (for engines
// that need a bitrate), the output name, the guards against listed files and
// the source itself, a working file beside the output, the engine's plan, the
// write, its judgement and the tags, and the working file renamed over the
// output. A failure or a stop leaves the output as it was. Window step
// numbers: 188 probe, 190 output, 204 working file, 206 plan, 210 write.
// Safe to call from worker threads.
FileFadeResult FadeOneFile(const QString &source, const FadeSettings &settings,
                           const FadeRunContext &context);

