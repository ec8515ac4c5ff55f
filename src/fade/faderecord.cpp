#include "faderecord.h"

#include "core/fadestyles.h"
#include "core/platform.h"
#include "fade/fadeengines.h"
#include "mp3/mp3tags.h"
#include "mp3/truelength.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>


namespace {

const QString Samples = QStringLiteral("samples");
const QString StreamBytes = QStringLiteral("stream-bytes");
const QString KeepFormat = QStringLiteral("keep-format");
const QString Format = QStringLiteral("format");
const QString Mp3 = QStringLiteral("mp3");
const QString AttributeName = QStringLiteral("brindlemark.fade");

// Bytes of the file behind its ID3v2 tag (frames, and an APE or ID3v1 tag at
// the end); -1 when it cannot be read. One open and one short read: a re-run
// asks this of every copy in a library.
qint64 BytesBehindTag(const QString &path)
{
    QFile file(path);
    // Unbuffered: a buffered read would fetch 16 KB for these 10 bytes.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const qint64 size = file.size();
    const QByteArray head = file.read(Id3v2Header::Bytes);
    if (head.size() < Id3v2Header::Bytes || !head.startsWith("ID3"))
        return size;
    Id3v2Header header;
    if (!ReadId3v2Header(reinterpret_cast<const uchar *>(head.constData()), header))
        return -1;
    const qint64 tag = header.TagBytes();
    return tag > size ? -1 : size - tag;
}

} // namespace

FadeRecord FadeRecordFor(const QString &source, const FadeSettings &settings)
{
    return FadeRecordFor(SourceStateOf(source), settings);
}

FadeRecord FadeRecordFor(const SourceState &source, const FadeSettings &settings)
{
    if (!source.IsKnown())
        return {};
    FadeRecord record;
    record.insert(QStringLiteral("engine"), QLatin1String(FadeEngineFor(settings.lossless).name));
    record.insert(QStringLiteral("length"), QString::number(settings.fadeLength.seconds, 'g', 15));
    record.insert(QStringLiteral("style"), FadeStyleName(settings.style));
    record.insert(QStringLiteral("music-end"),
                  settings.musicEnd ? QStringLiteral("floor %1 dB").arg(settings.silenceFloorDb)
                                    : QStringLiteral("off"));
    record.insert(KeepFormat, settings.keepFormat ? QStringLiteral("on") : QStringLiteral("off"));
    record.insert(QStringLiteral("source-size"), QString::number(source.size));
    record.insert(QStringLiteral("source-time"), QString::number(source.modifiedMs));
    return record;
}

QString FadeRecordText(const FadeRecord &record)
{
    QStringList pairs;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    return pairs.join(QStringLiteral("; "));
}

FadeRecord ParseFadeRecord(const QString &text)
{
    FadeRecord record;
    for (const QString &pair : text.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return {};
        record.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return record;
}

QString WriteFadeRecord(const QString &output, const SourceState &source,
                        const FadeSettings &settings, qint64 samples, const QString &format)
{
    FadeRecord record = FadeRecordFor(source, settings);
    // Only MP3 frames can be walked here; another format's count is its engine's to give.
    const bool mp3 = format == Mp3;
    if (samples < 0 && mp3) {
        const Mp3Frames frames = ScanMp3Frames(output);
        samples = frames.ok ? frames.decodedSamples : -1;
    }
    if (record.isEmpty() || (samples < 0 && mp3))
        return QCoreApplication::translate("FadeRecord", "the copy's frames could not be counted");
    if (samples >= 0)
        record.insert(Samples, QString::number(samples));
    record.insert(Format, format);
    record.insert(StreamBytes, QString::number(BytesBehindTag(output)));
    const QString text = FadeRecordText(record);
    // Beside the contents, never in the tags: the copy's tags are the
    // source's, exactly, and the frame-gain copy stays the source's bytes.
    return Platform::SetFileNote(output, AttributeName, text.toUtf8());
}

bool IsFinishedOutput(const QString &source, const QString &output, const FadeSettings &settings,
                      QString *format)
{
    const qint64 streamBytes = BytesBehindTag(output);
    if (streamBytes < 0)
        return false;
    FadeRecord recorded = ParseFadeRecord(QString::fromUtf8(Platform::FileNote(output, AttributeName)));
    // Walking the frames again would read every byte of every copy: far too
    // slow for a library. The bytes behind the front tag are what the frames
    // were counted in; a copy cut short or grown since has other ones.
    const QString bytes = recorded.take(StreamBytes);
    recorded.remove(Samples);
    // Records from before the choice: made with it off, and every copy an MP3.
    const QString recordedFormat = recorded.take(Format);
    if (!recorded.isEmpty() && !recorded.contains(KeepFormat))
        recorded.insert(KeepFormat, QStringLiteral("off"));
    const FadeRecord wanted = FadeRecordFor(source, settings);
    const bool finished = !wanted.isEmpty() && recorded == wanted && bytes == QString::number(streamBytes);
    if (finished && format)
        *format = recordedFormat.isEmpty() ? Mp3 : recordedFormat;
    return finished;
}
