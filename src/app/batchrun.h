#pragma once

#include "fade/fadebatch.h"
#include "fade/outputpath.h"
#include "filelist/filelist.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IReporter;
class IProgressBar;
class RunProgress;

// The window's options as a run reads them. They are read afresh whenever the
// run needs them, not copied up front: the save option and the output folder
// are read for every file.
struct BatchOptions
{
    QString outputFolder;
    QString fadeLength;
    int fadeStyle = -1;    // -1 when nothing is selected
    bool lossless = false; // fade by the frames' gain, without re-encoding
    bool musicEnd = false; // fade where the music ends
    bool keepFormat = false; // each copy keeps its source's format
    SaveOption save = SaveOption::None;
};

// "Start Fading": every entry of the list, started in list order and faded
// several at once, with one error report per failed step and a closing
// "Done." that names every file that did not come out right. It shows
// progress on the bar and each entry's state in the list, and tells the
// window the rest through its signals; it knows nothing of the window.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    inline static const QString Location =
        QStringLiteral("in Tolvane2021/08/31.Form1.PushButton2_Click ");

    struct Failed
    {
        QString name;
        QString reason;
    };

    using OptionsReader = std::function<BatchOptions()>;

    BatchRun(FileList &files, IProgressBar &bar, IReporter &reporter, QString programFolder,
             OptionsReader options, QObject *parent = nullptr);
    ~BatchRun() override;

    // Returns when the run is over; at once when one is already going.
    void Run();
    bool IsBusy() const { return m_busy; }

    // Stops the running tools, removes their partial outputs and ends the run
    // without its closing steps (the window is closing).
    void Abort();

    // The user's stop: as Abort, but the run closes with "Stopped." and what
    // was done so far. The bar says so until the running tools are gone.
    // Once every file is over there is nothing left to stop: the run closes
    // with its own result.
    void Stop();
    bool IsStopping() const { return m_stopped; }

    // Outcome of the last run, in list order, for tests.
    const QList<Failed> &LastFailures() const { return m_failures; }
    // Files that faded but lost something on the way (e.g. their tags).
    const QList<Failed> &LastWarnings() const { return m_warnings; }
    const QStringList &LastCommands() const { return m_commands; }

    // Tests speed up the runner's progress tick and choose how many files run at once.
    void SetTickMilliseconds(int milliseconds) { m_tickMilliseconds = milliseconds; }
    void SetJobs(int jobs) { m_jobs = jobs; }

    // The closing message: "Done." and, when files failed, which and why.
    static QString DoneMessage(const QList<Failed> &failures, const QList<Failed> &warnings = {});
    // The closing message of a stopped run: "Stopped.", the files that were
    // faded, then the failures and warnings as DoneMessage gives them.
    static QString StoppedMessage(const QStringList &faded, const QList<Failed> &failures,
                                  const QList<Failed> &warnings);

signals:
    // The run was accepted (true) and is over (false); refusals send nothing.
    void BusyChanged(bool busy);
    // The fade length was refused; the user should correct it.
    void FadeLengthRefused();
    // The run is over, just before its closing message: how many files came
    // out (with or without warnings) and how many failed. Not sent when aborted.
    void RunEnded(int faded, int failed, bool stopped);
    // Every file of the run is over. The closing steps follow as soon as
    // whatever box is open in front of the run is gone.
    void FilesOver();

private:
    FileList &m_files;
    IProgressBar &m_bar;
    IReporter &m_reporter;
    OptionsReader m_options;
    std::shared_ptr<RunProgress> m_progress; // while a run goes
    QString m_programFolder;
    bool m_busy = false; // RunBusy
    bool m_aborted = false;
    bool m_stopped = false;
    bool m_filesOver = false;
    int m_tickMilliseconds = 100;
    int m_jobs = FadeBatch::DefaultJobs();
    FadeBatch m_batch;
    QList<Failed> m_failures;
    QList<Failed> m_warnings;
    QStringList m_commands;
};
