/*
 * Makes test audio by running sox, ffmpeg and lame through RunTool, which finds each tool on PATH
 * and gives up after a minute, and measures audio with ffprobe, ffmpeg and sox stat. Makers
 * succeed only when the tool exited with 0 and left a non-empty regular file. LAME and cover files
 * are built from intermediate files in a temporary folder. DecodePcm probes first, because the raw
 * float stream ffmpeg writes carries no rate or channel count.
 */
#include "testmedia.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace TestMedia {

namespace {

// The measurers return this for failures and unparsable values, so a caller can tell them apart
// from a real level with std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Fixed three decimals, so tool arguments never use exponent notation; 2.5 becomes "2.500".
QString Seconds(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

bool Written(const QString &path)
{
    return QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
}

} // namespace

ToolResult RunTool(const QString &tool, const QStringList &arguments)
{
    ToolResult result;
    // With no tool on PATH the default result comes back, ok false and empty output, and no
    // process is started.
    const QString program = ToolPath(tool);
    if (program.isEmpty())
        return result;
    QProcess process;
    // Standard input is the null device, so a tool that reads it sees end of input at once instead
    // of blocking.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // On the one-minute timeout the process is killed and reaped, and the result stays not ok with
    // no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A crash can leave an exit code of 0, so the exit status is checked as well.
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

QString ToolPath(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

bool MakeCbrMp3(const QString &path, double seconds, int kbps, int rate, int channels,
                Signal signal)
{
    QStringList synth = {QStringLiteral("synth"), Seconds(seconds)};
    if (signal == Signal::Tone)
        synth << QStringLiteral("sine") << QStringLiteral("440") << QStringLiteral("vol")
              << QStringLiteral("0.5");
    else
        synth << QStringLiteral("whitenoise") << QStringLiteral("vol") << QStringLiteral("0.5");
    // -r, -c and -C stand before path, so they set the output's rate, channels and MP3 bitrate in
    // kbps; -n is a null input, and the synth effect after path makes the signal.
    const QStringList arguments = QStringList{QStringLiteral("-n"), QStringLiteral("-r"),
                                              QString::number(rate), QStringLiteral("-c"),
                                              QString::number(channels), QStringLiteral("-C"),
                                              QString::number(kbps), path}
        + synth;
    return RunTool(QStringLiteral("sox"), arguments).ok && Written(path);
}

bool MakeVbrMp3(const QString &path, double seconds, int rate, int channels)
{
    // SoX reads a negative compression value as a LAME VBR quality.
    return RunTool(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                QStringLiteral("-c"), QString::number(channels), QStringLiteral("-C"),
                QStringLiteral("-4.2"), path, QStringLiteral("synth"), Seconds(seconds),
                QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.5")})
               .ok
        && Written(path);
}

bool MakeMp3WithCover(const QString &path, double seconds, int kbps, const QString &coverTitle)
{
    // The intermediate audio and cover live in a temporary folder that is deleted when work goes
    // out of scope; only path remains.
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    const QString audio = work.filePath(QStringLiteral("audio.mp3"));
    const QString cover = work.filePath(QStringLiteral("cover.png"));
    if (!MakeCbrMp3(audio, seconds, kbps))
        return false;
    // A single frame: the colour source never ends on its own.
    if (!RunTool(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("color=c=blue:s=16x16"), QStringLiteral("-frames:v"),
              QStringLiteral("1"), cover})
             .ok)
        return false;
    // Audio from the first input is copied unchanged, and the PNG from the second becomes an
    // attached front-cover picture in an ID3v2.3 tag.
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                             QStringLiteral("-i"), audio, QStringLiteral("-i"), cover,
                             QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
                             QStringLiteral("1:v"), QStringLiteral("-c:a"), QStringLiteral("copy"),
                             QStringLiteral("-c:v"), QStringLiteral("png"),
                             QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                             QStringLiteral("-metadata:s:v"), QStringLiteral("comment=Cover (front)"),
                             QStringLiteral("-id3v2_version"), QStringLiteral("3")};
    if (!coverTitle.isEmpty())
        arguments << QStringLiteral("-metadata:s:v") << QStringLiteral("title=") + coverTitle;
    arguments << path;
    return RunTool(QStringLiteral("ffmpeg"), arguments).ok && Written(path);
}

bool MakeWithFfmpeg(const QString &path, double seconds, const QStringList &outputOptions,
                    int rate, int channels, Signal signal)
{
    // The noise uses a fixed seed, so every call with the same length and rate gives the same
    // samples.
    const QString source = signal == Signal::Tone
        ? QStringLiteral("sine=f=440:sample_rate=%1:d=%2").arg(rate).arg(Seconds(seconds))
        : QStringLiteral("anoisesrc=c=white:a=0.5:seed=1:r=%1:d=%2").arg(rate).arg(Seconds(seconds));
    // The sine source plays at 1/8 scale; a tone at half scale matches MakeCbrMp3.
    const QString filter = signal == Signal::Tone ? QStringLiteral("volume=4") : QStringLiteral("anull");
    // Everything after the lavfi input applies to the output: -ac sets its channel count, and
    // outputOptions pick the codec and container.
    const QStringList arguments = QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                              QStringLiteral("-y"), QStringLiteral("-f"),
                                              QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                              QStringLiteral("-af"), filter, QStringLiteral("-ac"),
                                              QString::number(channels)}
        + outputOptions + QStringList{path};
    return RunTool(QStringLiteral("ffmpeg"), arguments).ok && Written(path);
}

bool MakeWithLame(const QString &path, double seconds, const QStringList &lameOptions, int rate,
                  int channels, Signal signal)
{
    // ffmpeg first renders the signal to 16-bit WAV for lame to read, so lame encodes the same
    // tone or noise that MakeWithFfmpeg produces.
    QTemporaryDir work;
    const QString wav = work.filePath(QStringLiteral("source.wav"));
    if (!work.isValid()
        || !MakeWithFfmpeg(wav, seconds, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                           rate, channels, signal))
        return false;
    return RunTool(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + lameOptions
                                            + QStringList{wav, path})
               .ok
        && Written(path);
}

Pcm DecodePcm(const QString &path, const QStringList &decodeOptions, QString *errors)
{
    Pcm pcm;
    // The raw f32le stream has no header, so rate and channels come from ffprobe; a file it cannot
    // read gives an empty Pcm without decoding.
    const AudioInfo info = Probe(path);
    if (!info.IsValid())
        return pcm;
    const ToolResult result = RunTool(QStringLiteral("ffmpeg"),
                              QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                          QStringLiteral("-nostdin")}
                                  + decodeOptions
                                  + QStringList{QStringLiteral("-i"), path, QStringLiteral("-f"),
                                                QStringLiteral("f32le"), QStringLiteral("-")});
    // errors is filled even when decoding fails, so a test can inspect what ffmpeg reported for a
    // broken file.
    if (errors)
        *errors = QString::fromUtf8(result.err);
    if (!result.ok)
        return pcm;
    pcm.rate = info.rate;
    pcm.channels = info.channels;
    // Four bytes per float; a trailing partial sample is dropped, so 10 bytes give 2 samples.
    pcm.samples.resize(result.out.size() / int(sizeof(float)));
    std::memcpy(pcm.samples.data(), result.out.constData(), pcm.samples.size() * sizeof(float));
    return pcm;
}

QVector<Packet> Packets(const QString &path)
{
    QVector<Packet> packets;
    const ToolResult result = RunTool(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"),
                               QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                               QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size"),
                               QStringLiteral("-of"), QStringLiteral("compact=p=0:nk=0"), path});
    if (!result.ok)
        return packets;
    // With compact=p=0:nk=0 each line reads like pos=4096|size=418, with keys kept and no section
    // name, so fields are matched by prefix in any order.
    for (const QByteArray &line : result.out.split('\n')) {
        Packet packet;
        for (const QByteArray &field : line.split('|')) {
            if (field.startsWith("pos="))
                packet.pos = field.mid(4).toLongLong();
            else if (field.startsWith("size="))
                packet.size = field.mid(5).toInt();
        }
        // Blank lines and entries without a positive size are skipped, so a trailing newline adds
        // no empty packet.
        if (packet.size > 0)
            packets.push_back(packet);
    }
    return packets;
}

bool MakeNonAudioFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "This is a shopping list, not a song.\nmilk\nbread\n";
    return file.write(text) == text.size();
}

AudioInfo Probe(const QString &path)
{
    AudioInfo info;
    const ToolResult result = RunTool(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("a:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=sample_rate,channels,bit_rate:format=duration"),
         QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    if (!result.ok)
        return info;
    // default=noprint_wrappers=1 prints one key=value per line; section keeps everything after the
    // first '=' as the value.
    for (const QString &line : QString::fromUtf8(result.out).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("sample_rate"))
            info.rate = value.toInt();
        else if (key == QLatin1String("channels"))
            info.channels = value.toInt();
        else if (key == QLatin1String("bit_rate")) {
            const double bits = value.toDouble(&ok);
            // bit_rate may be N/A, which fails to parse and gives 0; 127999 bits per second rounds
            // to 128.
            info.kbps = ok ? static_cast<int>(std::lround(bits / 1000.0)) : 0;
        } else if (key == QLatin1String("duration")) {
            const double seconds = value.toDouble(&ok);
            // A duration of N/A stays NaN rather than 0, so it cannot pass for an empty file.
            info.seconds = ok ? seconds : NaN;
        }
    }
    return info;
}

// The trim effect cuts start and length, in seconds with three decimals, before stat measures; the
// audio goes to the null output -n.
double RmsLevel(const QString &path, double start, double length)
{
    // stat prints its table on stderr; its exit code is 0 even for a silent window.
    const ToolResult result = RunTool(QStringLiteral("sox"),
                              {path, QStringLiteral("-n"), QStringLiteral("trim"), Seconds(start),
                               Seconds(length), QStringLiteral("stat")});
    if (!result.ok)
        return NaN;
    // MultilineOption lets ^ match at the start of each line of the stat table; the captured
    // number is the first run of non-space characters after the colon.
    static const QRegularExpression rms(QStringLiteral("^RMS\\s+amplitude:\\s+(\\S+)"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rms.match(QString::fromUtf8(result.err));
    bool ok = false;
    const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : NaN;
    return ok ? value : NaN;
}

} // namespace TestMedia
