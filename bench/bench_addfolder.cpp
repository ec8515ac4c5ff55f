// Adding a big folder tree: the scan against `find DIR -type f` on the same
// tree in the same run, and the cost of filling a list that a view shows.
// Pass a folder to measure another disk (the default is the temporary folder).
#include "core/reporter.h"
#include "filelist/addfolder.h"
#include "filelist/filelist.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// The scan shows a box only when something fails; here nothing may.
class SilentDialogs : public IReporter
{
public:
    int shown = 0;

protected:
    Answer ShowMessage(const QString &text, const QString &, Buttons, Icon) override
    {
        ++shown;
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

bool MakeFiles(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray base = QFile::encodeName(folder) + "/track ";
    for (int i = 0; i < count; ++i) {
        const QByteArray path = base + QByteArray::number(i) + ".mp3";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// `folders` folders in two levels, files spread evenly over them.
bool MakeTree(const QString &root, int folders, int files)
{
    const int top = std::max(1, folders / 50);
    int made = 0;
    for (int t = 0; t < top && made < folders; ++t) {
        const QString parent = root + QStringLiteral("/Artist %1").arg(t);
        const int below = std::min(folders - made, folders / top) - 1;
        if (!MakeFiles(parent, files / folders))
            return false;
        ++made;
        for (int b = 0; b < below; ++b, ++made)
            if (!MakeFiles(parent + QStringLiteral("/Album %1").arg(b), files / folders))
                return false;
    }
    return true;
}

qsizetype RunFind(const QString &root)
{
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return find.readAllStandardOutput().count('\n');
}

// Runs alternate and the best of each counts, so that other work on the
// machine weighs on both sides alike.
void Compare(const char *what, const QString &root, SilentDialogs &dialogs)
{
    qsizetype found = 0;
    RunFind(root); // the same warm cache for both
    FileList list;
    double findMs = 1e300, scanMs = 1e300;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        timer.start();
        found = RunFind(root);
        findMs = std::min(findMs, timer.nsecsElapsed() / 1e6);
        // Emptied outside the timing: freeing 100 000 texts is no part of a scan.
        list.Clear();
        timer.start();
        AddFolder::AddFilesOfFolderTree(root, QStringLiteral("*"), list, dialogs);
        scanMs = std::min(scanMs, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%s: scan %.1f ms (%d files), find %.1f ms (%lld files), ratio %.2f (goal <= 1.5)\n",
                what, scanMs, list.Count(), findMs, static_cast<long long>(found), scanMs / findMs);
}

// The window's list: a one-column tree view over the model, shown and laid out.
void ShowList(QTreeView &view, FileList &list)
{
    view.setModel(&list);
    view.setRootIsDecorated(false);
    view.resize(600, 400);
    view.show();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    const QString big = dir.filePath(QStringLiteral("big"));
    const QString flat = dir.filePath(QStringLiteral("flat"));
    if (!dir.isValid() || !MakeTree(big, 2000, 100000) || !MakeFiles(flat, 10000)) {
        std::fprintf(stderr, "cannot make the trees to measure\n");
        return 1;
    }

    SilentDialogs dialogs;
    Compare("100 000 files in 2 000 folders", big, dialogs);
    Compare("10 000 files in one folder", flat, dialogs);

    QStringList entries;
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        entries << QStringLiteral("/home/user/Music/Artist %1/Album/track %2.mp3").arg(i / 50).arg(i);
    {
        FileList list;
        QTreeView view;
        ShowList(view, list);
        QElapsedTimer timer;
        timer.start();
        list.AddMany(entries);
        QApplication::processEvents(); // the view lays out and paints what was added
        std::printf("100 000 entries added at once to a shown list: %.1f ms (goal <= 1000)\n",
                    timer.nsecsElapsed() / 1e6);
    }
    {
        FileList list;
        QTreeView view;
        ShowList(view, list);
        QElapsedTimer timer;
        timer.start();
        AddFolder::AddFilesOfFolderTree(big, QStringLiteral("*"), list, dialogs);
        QApplication::processEvents();
        std::printf("scan of 100 000 files into a shown list: %.1f ms, %d entries\n",
                    timer.nsecsElapsed() / 1e6, list.Count());
    }
    return dialogs.shown == 0 ? 0 : 1;
}
