// Times the tag copy onto a faded three-minute song in each kept format,
// beside the plain SoX or ffmpeg command that wrote the faded copy. See
// bench/README.md. Arguments: [folder for the files] [one format's name].

#include "benchsupport.h"

#include "fade/formattags.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cstdio>

namespace {

// Describes one format measured: the source's encoder and which tool writes the faded copy. SoX
// rows leave codec empty, since only the ffmpeg command reads it.
struct Format
{
    const char *name;
    const char *extension;
    QStringList encode; // ffmpeg output options for the source
    bool sox;           // the faded copy comes from SoX, else from ffmpeg
    QStringList codec;  // ffmpeg's output options for the copy
};

// Writes five text tags onto the source with TagLib, so the tag copy has something to carry over.
// It does not read audio properties, and it fails when TagLib cannot open or save the file.
bool Tag(const QString &path)
{
    TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    if (file.isNull())
        return false;
    TagLib::PropertyMap properties;
    properties.insert("TITLE", TagLib::StringList("A Song"));
    properties.insert("ARTIST", TagLib::StringList("The Artist"));
    properties.insert("ALBUM", TagLib::StringList("Album Name"));
    properties.insert("TRACKNUMBER", TagLib::StringList("3"));
    properties.insert("DATE", TagLib::StringList("2001"));
    file.file()->setProperties(properties);
    return file.save();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (sox.isEmpty() || ffmpeg.isEmpty()) {
        std::fprintf(stderr, "sox and ffmpeg are needed\n");
        return 1;
    }
    // An optional first argument puts the files on another disk; QTemporaryDir fills in the
    // XXXXXX.
    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/formattags-XXXXXX") : QString());
    if (!dir.isValid())
        return 1;
    const QString a = QStringLiteral("-c:a");
    const QList<Format> formats = {
        {"FLAC", "flac", {a, QStringLiteral("flac")}, true, {}},
        {"Ogg Vorbis", "ogg", {a, QStringLiteral("libvorbis")}, true, {}},
        {"Opus", "opus", {a, QStringLiteral("libopus")}, false, {a, QStringLiteral("libopus")}},
        {"AAC (M4A)", "m4a", {a, QStringLiteral("aac")}, false, {a, QStringLiteral("aac")}},
        {"ALAC (M4A)", "m4a", {a, QStringLiteral("alac")}, false, {a, QStringLiteral("alac")}},
        {"WAV", "wav", {a, QStringLiteral("pcm_s16le")}, true, {}},
        {"AIFF", "aiff", {a, QStringLiteral("pcm_s16be")}, true, {}},
        {"WavPack", "wv", {a, QStringLiteral("wavpack")}, true, {}},
    };
    QTextStream out(stdout);
    out << "| Format | Faded copy written | Tag copy | Ratio |\n|---|---|---|---|\n";
    // An optional second argument runs one format, matched exactly against the table's name, for
    // example "AAC (M4A)". An unknown name prints only the header.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Format &format : formats) {
        if (!only.isEmpty() && QLatin1String(format.name) != only)
            continue;
        const QString source = dir.filePath(QStringLiteral("source.") + QLatin1String(format.extension));
        const QString copy = dir.filePath(QStringLiteral("copy.") + QLatin1String(format.extension));
        if (!Bench::Run(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("anoisesrc=c=pink:a=0.3:r=44100:d=180"),
                                            QStringLiteral("-ac"), QStringLiteral("2")}
                                    + format.encode + QStringList{source})
            || !Tag(source)) {
            std::fprintf(stderr, "%s: no source\n", format.name);
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        // SoX's fade t 0 180 5 is linear, with no fade-in, stopping at 180 s after a 5-second
        // fade-out. The ffmpeg filter fades the same last 5 s, and -map 0:a keeps only the audio
        // stream.
        const bool written = format.sox
            ? Bench::Run(sox, {source, copy, QStringLiteral("fade"), QStringLiteral("t"), QStringLiteral("0"),
                               QStringLiteral("180"), QStringLiteral("5")})
            : Bench::Run(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                             QStringLiteral("-i"), source, QStringLiteral("-map"), QStringLiteral("0:a"),
                                             QStringLiteral("-af"), QStringLiteral("afade=t=out:st=175:d=5")}
                                     + format.codec + QStringList{copy});
        // This is a single run, not a median like the tag copy.
        const double writeMs = double(timer.nsecsElapsed()) / 1e6;
        if (!written) {
            std::fprintf(stderr, "%s: no faded copy\n", format.name);
            return 1;
        }
        // Each run finds the copy tagged as the last left it and writes it all again.
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            timer.restart();
            // An empty warning means the tags were copied. Any other text stops the run.
            const QString warning = CopyFormatTags(source, copy);
            runs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!warning.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", format.name, qPrintable(warning));
                return 1;
            }
        }
        const double tagMs = Bench::Median(runs);
        out << "| " << format.name << " | " << qRound(writeMs) << " ms | " << qRound(tagMs) << " ms | "
            << QString::number(tagMs / writeMs, 'f', 3) << " |\n";
        out.flush();
        // Each format removes its own files. AAC and ALAC share the names source.m4a and copy.m4a.
        QFile::remove(source);
        QFile::remove(copy);
    }
    return 0;
}
