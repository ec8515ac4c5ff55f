#include "filefader.h"

#include "core/failure.h"
#include "core/fileidentity.h"
#include "core/pathhelpers.h"
#include "core/platform.h"
#include "fade/fadeengines.h"
#include "fade/faderecord.h"
#include "mp3/truelength.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <exception>

namespace {

QString NoOutputReason(SaveOption option)
{
    return option == SaveOption::None
        ? QCoreApplication::translate("FileFader", "no save option selected")
        : QCoreApplication::translate("FileFader", "no output name that leaves the source untouched");
}

QString ExceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.Description();
    } catch (const std::exception &exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
    }
    return QCoreApplication::translate("FileFader", "unknown error");
}

// A working file whose process is gone was left by a crash or a kill; one of
// a live process (another run writing here) is never touched. Process ids
// say nothing about other machines writing to a shared folder, so only this
// machine's files are judged; a name without a machine (an older version's)
// may be another machine's live work and stays. Each folder is looked at once
// per run of the program.
void RemoveStaleWorkingFiles(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> seen;
    {
        const QMutexLocker lock(&mutex);
        if (seen.contains(folder))
            return;
        seen.insert(folder);
    }
    const QString host = Platform::WorkingFileHost();
    if (host.isEmpty())
        return;
    const QStringList names = QDir(folder).entryList({Platform::WorkingFilePrefix() + QLatin1Char('*')},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const Platform::WorkingFileOwner owner = Platform::WorkingFileOwnerOf(name);
        if (owner.pid > 0 && owner.host == host && owner.pid != Platform::ProcessId()
            && !Platform::IsProcessAlive(owner.pid))
            QFile::remove(QDir(folder).filePath(name));
    }
}

// A copy of a lossless non-MP3 source made without re-encoding keeps its
// format, which the output's name follows only when the choice is on.
QString LosslessNeedsKeepFormat(const QString &codec)
{
    return QCoreApplication::translate("FileFader", "%1 is faded without re-encoding only while it keeps its format "
                                                    "(--keep-format)")
        .arg(FormatNameOf(codec));
}

QString RunStep(const FadeRunContext &context, int step, const std::function<void()> &body)
{
    if (context.steps)
        return context.steps(step, body);
    try {
        body();
    } catch (...) {
        return ExceptionText(std::current_exception());
    }
    return QString();
}

} // namespace

QString SourceProblem(const QString &source)
{
    const QFileInfo info(source);
    // A name on disk that is not UTF-8 arrives with U+FFFD in place of its
    // odd bytes and names no file.
    if (!info.exists() && source.contains(QChar::ReplacementCharacter))
        return QCoreApplication::translate("FileFader", "name is not valid UTF-8; rename it");
    const QString unopenable = CannotOpenReason(QFile(source));
    if (!unopenable.isEmpty())
        return unopenable;
    if (info.size() == 0)
        return QCoreApplication::translate("FileFader", "the file is empty");
    return QString();
}

SourceState SourceStateOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString SourceChangedReason()
{
    return QCoreApplication::translate("FileFader", "the file changed while it was faded");
}

QString OutputFor(const QString &source, const FadeSettings &settings)
{
    return OutputPathFor(source, settings.save, settings.outputFolder, settings.keepFormat);
}

FileFadeResult FadeOneFile(const QString &source, const FadeSettings &settings,
                           const FadeRunContext &context)
{
    FileFadeResult result;
    const auto stopped = [&] { return context.canceller && context.canceller->IsCancelled(); };
    const auto fail = [&](const QString &reason) {
        result.status = FileFadeResult::Status::Failed;
        result.reason = reason;
        return result;
    };
    const auto stop = [&] {
        result.status = FileFadeResult::Status::Stopped;
        return result;
    };
    const auto makeEngine = [&](const FadeEngineInfo &row) { return MakeFadeEngine(row, context.tools); };
    const bool lossless = settings.lossless;
    // Keeping the format, the re-encode's probe names it first: ffmpeg looks
    // at what the file holds, not at its name.
    const FadeEngineInfo *chosen = &FadeEngineFor(lossless && !settings.keepFormat);
    std::unique_ptr<IFadeEngine> engine = makeEngine(*chosen);
    result.engine = &FadeEngineFor(lossless);
    const auto probeWith = [&](IFadeEngine &prober, SourceProbe &found) {
        return RunStep(context, 188, [&] {
            found = prober.Probe(source, {context.reporter, context.bar, context.count, context.canceller});
        });
    };

    // Taken before anything is read: a source rewritten during its fade (a
    // copy over it truncates it first) would otherwise give a copy of neither
    // version, and a record of the new one.
    const SourceState before = SourceStateOf(source);

    SourceProbe probe;
    QString error = probeWith(*engine, probe);
    if (stopped())
        return stop();
    if (settings.keepFormat && error.isEmpty() && probe.codec.isEmpty()) {
        const QString problem = SourceProblem(source);
        return fail(problem.isEmpty() ? KeepFormatRefusal(QString(), lossless) : problem);
    }
    if (!probe.failure.isEmpty() || (!error.isEmpty() && probe.bitrate.isEmpty()))
        return fail(error.isEmpty() ? probe.failure : error);
    if (settings.keepFormat) {
        const FadeEngineInfo *row = FadeEngineForFormat(probe.codec, lossless);
        // Never another format in the file's place.
        if (!row)
            return fail(KeepFormatRefusal(probe.codec, lossless));
        if (row != chosen) {
            chosen = row;
            engine = makeEngine(*chosen);
            SourceProbe own;
            error = probeWith(*engine, own);
            if (stopped())
                return stop();
            if (!own.failure.isEmpty() || !error.isEmpty())
                return fail(error.isEmpty() ? own.failure : error);
            if (!own.bitrate.isEmpty())
                probe.bitrate = own.bitrate;
        }
    }
    result.engine = chosen;

    error = RunStep(context, 190, [&] {
        result.output = context.outputKnown ? context.output : OutputFor(source, settings);
    });
    if (!error.isEmpty())
        return fail(error);
    if (result.output.isEmpty())
        return fail(NoOutputReason(settings.save));
    // Removing the old output would remove a file the user still wants faded.
    if (context.listedKeys
        && context.listedKeys->contains(context.outputKnown ? context.outputKey : FileKey(result.output)))
        return fail(QCoreApplication::translate("FileFader", "its output %1 would replace another file of the list")
                        .arg(QDir::toNativeSeparators(result.output)));

    // The engine writes a working file beside the output, renamed over it only
    // when complete, judged and tagged: a stop, a crash or a second run never
    // leaves a half-written file under the output's name, and whatever stands
    // there (a link to another file included) is replaced, never written through.
    QString working;
    if (!settings.dryRun) {
        QString reason;
        error = RunStep(context, 204, [&] {
            const QString folder = QFileInfo(result.output).absolutePath();
            RemoveStaleWorkingFiles(folder);
            // A copy that keeps its format keeps its extension while it is
            // worked on too: taggers tell formats by it.
            const QString suffix = QFileInfo(result.output).suffix();
            working = Platform::CreateWorkingFile(
                folder, settings.keepFormat && !suffix.isEmpty() ? QLatin1Char('.') + suffix : QStringLiteral(".mp3"),
                &reason);
        });
        if (!error.isEmpty())
            return fail(error);
        if (working.isEmpty())
            return fail(QCoreApplication::translate("FileFader", "cannot write into %1 (%2)")
                            .arg(QDir::toNativeSeparators(QFileInfo(result.output).absolutePath()), reason));
    }
    // A failure says so when its working file stays behind.
    const auto discard = [&](const QString &reason) {
        if (working.isEmpty())
            return fail(reason);
        RemoveFile(working);
        if (!QFileInfo::exists(working))
            return fail(reason);
        const QString left = QDir::toNativeSeparators(working);
        if (!QFileInfo(QFileInfo(working).absolutePath()).isWritable())
            return fail(QCoreApplication::translate("FileFader", "the output folder became read-only; the working file %1 could not be removed")
                            .arg(left));
        return fail(QCoreApplication::translate("FileFader", "%1; the working file %2 could not be removed").arg(reason, left));
    };

    const FadeJob job{AbsoluteForTool(source),
                      settings.dryRun ? AbsoluteForTool(result.output) : working, probe.bitrate,
                      settings.style, settings.fadeLength, probe.codec,
                      settings.musicEnd, settings.silenceFloorDb, before, context.canceller,
                      settings.keepFormat};
    PreparedFade prepared;
    error = RunStep(context, 206, [&] { prepared = engine->Prepare(job); });
    // The fade without re-encoding takes MPEG audio alone; for another format
    // ffmpeg says which, so that the reason can name the way that fades it.
    if (lossless && !settings.keepFormat && !prepared.refusal.isEmpty() && error.isEmpty() && !stopped()
        && !context.tools.ffmpeg.isEmpty()) {
        const std::unique_ptr<IFadeEngine> prober = makeEngine(FadeEngineFor(false));
        SourceProbe other;
        const bool probed = probeWith(*prober, other).isEmpty();
        const FadeEngineInfo *exact = other.codec.isEmpty() ? nullptr : FadeEngineForFormat(other.codec, true);
        if (probed && !other.codec.isEmpty() && !exact && FadeEngineForFormat(other.codec, false))
            prepared.refusal = KeepFormatRefusal(other.codec, true, false);
        else if (exact && exact != chosen)
            prepared.refusal = LosslessNeedsKeepFormat(other.codec);
    }
    result.commandLine = prepared.commandLine;
    result.musicEnd = prepared.musicEnd;
    result.tailLeftOut = prepared.tailLeftOut;
    result.format = prepared.format;
    if (!prepared.command.program.isEmpty())
        result.command = QStringList{prepared.command.program} + prepared.command.arguments;
    // A plan cut short by the stop is no refusal of the file.
    if (stopped()) {
        discard(QString());
        return stop();
    }
    if (!error.isEmpty() || !prepared.refusal.isEmpty())
        return discard(!error.isEmpty() ? error : prepared.refusal);
    if (settings.dryRun) {
        if (settings.musicEnd)
            result.warning = prepared.warning;
        result.clearedOutput = true;
        result.status = FileFadeResult::Status::Done;
        return result;
    }
    if (stopped()) {
        discard(QString());
        return stop();
    }
    if (context.writeStarting)
        context.writeStarting(prepared);

    FadeOutcome outcome;
    error = RunStep(context, 210, [&] {
        RunRequest request;
        request.windowStyle = 0;
        request.progressBar = context.bar;
        if (context.bar) {
            request.caption = context.bar->Caption();
            request.value = context.bar->Value();
        }
        request.count = context.count;
        request.tickMilliseconds = context.tickMilliseconds;
        request.canceller = context.canceller;
        outcome = engine->Write(prepared, job, request);
    });
    if (stopped()) {
        // A terminal's Ctrl-C reaches SoX too, and SoX then ends early but
        // cleanly: its output would look complete while being cut short.
        discard(QString());
        return stop();
    }
    if (!outcome.ok)
        return discard(!error.isEmpty() ? error : outcome.reason);
    // Whatever the engine checked, the copy stands for the source as it was
    // before; one that changed since has no finished copy.
    if (SourceStateOf(source) != before)
        return discard(SourceChangedReason());
    // Without its record the copy is only faded again by a later run that
    // skips finished files; a record that could not be written is no failure.
    // A write that went wrong in part (tags not copied) is not finished, and
    // gets none.
    if (outcome.warning.isEmpty())
        WriteFadeRecord(working, before, settings, outcome.samples, prepared.format);
    const QString replaced = Platform::ReplaceFile(working, result.output);
    if (!replaced.isEmpty())
        return discard(QCoreApplication::translate("FileFader", "the faded file could not be put in place of %1 (%2)")
                           .arg(QDir::toNativeSeparators(result.output), replaced));
    result.clearedOutput = true;
    result.status = FileFadeResult::Status::Done;
    QStringList warnings;
    for (const QString &warning : {prepared.warning, outcome.warning, error}) {
        if (!warning.isEmpty())
            warnings << warning;
    }
    result.warning = warnings.join(QStringLiteral("; "));
    return result;
}
