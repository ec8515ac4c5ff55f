#pragma once

#include "fade/fadebatch.h"
#include "fade/outputpath.h"
#include "filelist/filelist.h"

#include <QList>
#include <QString>
#include <QStringList>

class IReporter;
class IProgressBar;

// What a batch run reads from the window and shows on it. The options are
// read through here when the run needs them, not copied up front: the save
// option and the output folder are read afresh for every file.
class IBatchWindow
{
public:
    virtual ~IBatchWindow() = default;
    virtual FileList &Files() = 0;
    virtual QString OutputFolderText() const = 0;
    virtual QString FadeLengthText() const = 0;
    virtual int FadeStyle() const = 0; // -1 when nothing is selected
    virtual bool Lossless() const = 0; // fade by the frames' gain, without re-encoding
    virtual bool MusicEnd() const { return false; } // fade where the music ends
    virtual SaveOption SaveChoice() const = 0;
    virtual IProgressBar &ProgressBar() = 0;
    virtual void SetBusyPointer(bool busy) = 0;
    // Puts the focus back in the fade length box after its check failed.
    virtual void FocusFadeLength() = 0;
    // Shows how entry row (0-based) fares; reason says why for Warned and Failed.
    virtual void SetEntryState(int row, EntryState state, const QString &reason) = 0;
};

// "Start Fading": every entry of the list, started in list order and faded
// several at once, with one error report per failed step and a closing
// "Done." that names every file that did not come out right.
class BatchRun
{
public:
    inline static const QString Location =
        QStringLiteral("in Tolvane2021/08/31.Form1.PushButton2_Click ");

    struct Failed
    {
        QString name;
        QString reason;
    };

    BatchRun(IBatchWindow &window, IReporter &reporter, QString programFolder);

    // Returns when the run is over; at once when one is already going.
    void Run();
    bool IsBusy() const { return m_busy; }

    // Stops the running tools, removes their partial outputs and ends the run
    // without its closing steps (the window is closing).
    void Abort();

    // The user's stop: as Abort, but the run closes with "Stopped." and what
    // was done so far.
    void Stop();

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

private:
    IBatchWindow &m_window;
    IReporter &m_reporter;
    QString m_programFolder;
    bool m_busy = false; // RunBusy
    bool m_aborted = false;
    bool m_stopped = false;
    int m_tickMilliseconds = 100;
    int m_jobs = FadeBatch::DefaultJobs();
    FadeBatch m_batch;
    QList<Failed> m_failures;
    QList<Failed> m_warnings;
    QStringList m_commands;
};
