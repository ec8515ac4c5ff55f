// What waiting in RunAndWait costs over a bare blocking wait for the same tool.
// The old runner noticed a tool's end only at its next 100 ms poll; this one
// wakes on the process's own signal, so the ratio should stay near 1.
// Usage: bench_runandwait [runs]   (the tool is "true" from PATH)
#include "tools/runandwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

class QuietBar : public IProgressBar
{
public:
    int Value() const override { return m_value; }
    void SetValue(int value) override { m_value = value; }
    QString Caption() const override { return m_caption; }
    void SetCaption(const QString &caption) override { m_caption = caption; }

private:
    int m_value = 0;
    QString m_caption;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("true"));
    if (tool.isEmpty() || runs <= 0) {
        std::fprintf(stderr, "needs \"true\" on PATH and a positive run count\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.start(tool, {});
        process.waitForFinished(-1);
    }
    const double bare = timer.nsecsElapsed() / 1e6 / runs;

    QuietBar bar;
    RunRequest request;
    request.program = tool;
    request.progressBar = &bar;
    request.caption = QStringLiteral("Processing: a.mp3");
    request.value = 25;
    request.count = 4;
    timer.restart();
    for (int i = 0; i < runs; ++i)
        RunAndWait(request);
    const double waited = timer.nsecsElapsed() / 1e6 / runs;

    std::printf("%d runs of %s\n", runs, qPrintable(tool));
    std::printf("bare blocking wait: %.2f ms per run\n", bare);
    std::printf("RunAndWait:         %.2f ms per run (ratio %.2f; a 100 ms poll would add up to 100 ms)\n",
                waited, waited / bare);
    return 0;
}
