#include "tagcopy.h"

#include "id3v2bytes.h"
#include "taglibname.h"

#include "mp3/mp3stream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <apetag.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <mpegfile.h>
#include <tfilestream.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

constexpr qint64 Id3v1Size = 128;

QString NotCopied(const QString &why)
{
    return QCoreApplication::translate("TagCopy", "tags not copied: ") + why;
}

// Frames about the source's encoding rather than the song; the new audio
// would carry them wrongly:
//   TLEN  length of the old audio; the encoder writes its own for the new one
//   TSSE  the old encoder and its settings; the new file names its own encoder
//   TSIZ  byte size of the old audio
//   MLLT, SEEK, ASPI  byte and frame positions inside the old file
//   iTunSMPB (comment or user text)  the old encoder's delay, padding and
//         sample count; gapless players would trim the wrong samples by it
//   iTunPGAP  says the old encode joins its neighbours without a gap; the
//         faded copy ends in its own fade and carries its own LAME delay
//   MP3GAIN_UNDO, MP3GAIN_MINMAX, MP3GAIN_ALBUM_MINMAX (user text, or APE
//         items)  gain steps MP3Gain applied to the old frames and their
//         range; undone on the new frames they would change its level
// ReplayGain (TXXX REPLAYGAIN_*, RVA2) stays: the track's loudness is measured
// over the whole song and the fade changes only its last seconds, making it a
// little quieter, so the kept gain errs on the quiet side; the album gain ties
// the copy to the rest of its album, which no value measured on this one file
// could do.
bool IsOldEncodingField(const QString &name)
{
    for (const char *field : {"iTunSMPB", "iTunPGAP", "MP3GAIN_UNDO", "MP3GAIN_MINMAX", "MP3GAIN_ALBUM_MINMAX"})
        if (name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool DescribesOldEncoding(const Id3v2Frame &frame)
{
    const QByteArray &id = frame.id;
    if (id == "TLEN" || id == "TSSE" || id == "TSIZ" || id == "MLLT" || id == "SEEK"
        || id == "ASPI")
        return true;
    return (id == "TXXX" || id == "COMM") && IsOldEncodingField(FrameDescription(frame));
}

// The source's ID3v1 tag byte for byte: re-rendering it would trim its
// fields and re-encode their text.
QByteArray ReadId3v1(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < Id3v1Size
        || !file.seek(file.size() - Id3v1Size))
        return QByteArray();
    const QByteArray tag = file.read(Id3v1Size);
    return tag.size() == Id3v1Size && tag.startsWith("TAG") ? tag : QByteArray();
}

// An ID3v1 tag that lost up to its last four bytes to a cut, made whole
// again: mutagen still reads such a tag, taking the year as shorter, while
// TagLib and ffmpeg would find none in the copy at all.
QByteArray RestoredId3v1(const QString &path)
{
    constexpr qint64 Fields = 3 + 3 * 30; // "TAG", title, artist, album
    constexpr qint64 AfterYear = 31;      // comment, track, genre
    // "APETAGEX" holds "TAG" too.
    constexpr qint64 Before = 3;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < Id3v1Size + Before
        || !file.seek(file.size() - Id3v1Size - Before))
        return QByteArray();
    const QByteArray tail = file.read(Id3v1Size + Before);
    for (int at = Before + 1; at <= Before + 4 && tail.size() == Id3v1Size + Before; ++at) {
        if (tail.mid(at, 3) != "TAG" || tail.mid(at - Before, Before) == "APE")
            continue;
        const QByteArray cut = tail.mid(at);
        const int year = int(cut.size() - Fields - AfterYear);
        return cut.left(Fields) + cut.mid(Fields, year) + QByteArray(4 - year, '\0') + cut.right(AfterYear);
    }
    return QByteArray();
}

// The APE and Lyrics3 tags that close the source, byte for byte, where a
// Lyrics3 tag is among them: TagLib finds no APE tag behind one and writes
// no Lyrics3 tag at all, while mutagen reads both.
QByteArray ClosingTagsWithLyrics(const QString &path)
{
    Mp3Source bytes(path);
    if (!bytes.IsOpen())
        return QByteArray();
    QVector<Mp3TagRegion> tags;
    Mp3AudioEnd(bytes, 0, bytes.Size(), &tags);
    if (!tags.isEmpty() && tags.front().kind == Mp3TagKind::Id3v1)
        tags.removeFirst();
    qint64 begin = -1;
    qint64 end = -1;
    bool lyrics = false;
    for (const Mp3TagRegion &tag : tags) {
        if (tag.kind != Mp3TagKind::Ape && tag.kind != Mp3TagKind::Lyrics3)
            break;
        lyrics = lyrics || tag.kind == Mp3TagKind::Lyrics3;
        if (end < 0)
            end = tag.offset + tag.bytes;
        begin = tag.offset;
    }
    if (!lyrics)
        return QByteArray();
    const uchar *data = bytes.At(begin, end - begin);
    return data ? QByteArray(reinterpret_cast<const char *>(data), int(end - begin)) : QByteArray();
}

// Where the first ID3v2 tag starts; -1 where there is none. TagLib also takes
// a tag after leading bytes that are no audio, so the copy does too.
qint64 Id3v2Offset(TagLib::MPEG::File &file)
{
    file.seek(0);
    if (file.readBlock(3) == TagLib::ID3v2::Header::fileIdentifier())
        return 0;
    if (!file.hasID3v2Tag())
        return -1;
    const long audio = file.firstFrameOffset();
    if (audio <= 0)
        return -1;
    file.seek(0);
    return file.readBlock(static_cast<unsigned long>(audio)).find(TagLib::ID3v2::Header::fileIdentifier());
}

bool HasAnyTag(TagLib::MPEG::File &file)
{
    return file.hasID3v2Tag() || file.hasAPETag() || file.hasID3v1Tag();
}

// The encoder's length and encoder frames, in the version the copy's tag takes.
QVector<Id3v2Frame> EncoderFrames(const QString &path, int version)
{
    QVector<Id3v2Frame> frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const Id3v2Tag &tag : ReadId3v2Tags(file, 0))
        for (const Id3v2Frame &frame : tag.frames)
            if (frame.id == "TSSE" || frame.id == "TLEN")
                frames.push_back(TextFrame(frame.id, FrameText(frame), version));
    return frames;
}

// Takes every tag off the working copy, then gives it the source's APE tag
// where the source has one. The ID3 tags go on as bytes afterwards.
QString RetagWorkingCopy(TagLib::MPEG::File &from, const QString &workPath, bool copyApe)
{
    QByteArray storage;
    TagLib::MPEG::File to(TagLibName(workPath, storage), false);
    if (!to.isValid() || to.readOnly())
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be opened"));
    if (!copyApe || !from.hasAPETag()) {
        if (!to.strip(TagLib::MPEG::File::AllTags))
            return NotCopied(QCoreApplication::translate("TagCopy", "they could not be written"));
        return QString();
    }
    TagLib::APE::Tag *ape = to.APETag(true);
    std::vector<TagLib::String> stale;
    for (const auto &item : ape->itemListMap())
        stale.push_back(item.first);
    for (const TagLib::String &key : stale)
        ape->removeItem(key);
    for (const auto &item : from.APETag()->itemListMap())
        if (!IsOldEncodingField(QString::fromStdWString(item.first.toWString())))
            ape->setItem(item.first, item.second);
    if (!to.save(TagLib::MPEG::File::APE, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                 TagLib::File::DoNotDuplicate))
        return NotCopied(QCoreApplication::translate("TagCopy", "they could not be written"));
    return QString();
}

QString NotAllCopied(const QStringList &lost)
{
    return lost.isEmpty() ? QString() : QCoreApplication::translate("TagCopy", "tags not copied in full: ") + lost.join(QStringLiteral("; "));
}

QString CopyTagsOrFail(const QString &source, const QString &output)
{
    QByteArray sourceStorage;
    TagLib::FileStream sourceStream(TagLibName(source, sourceStorage), true);
    if (!sourceStream.isOpen())
        return NotCopied(QCoreApplication::translate("TagCopy", "the source could not be opened"));
    TagLib::MPEG::File from(&sourceStream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!from.isValid())
        return NotCopied(QCoreApplication::translate("TagCopy", "the source's tags could not be read"));
    QByteArray id3v1;
    if (from.hasID3v1Tag()) {
        id3v1 = ReadId3v1(source);
        if (id3v1.isEmpty())
            return NotCopied(QCoreApplication::translate("TagCopy", "the source's ID3v1 tag could not be read"));
    } else {
        id3v1 = RestoredId3v1(source);
    }
    const QByteArray closing = ClosingTagsWithLyrics(source);

    // The ID3v2 tags go as bytes: TagLib 1.13 reads no second tag, stops at
    // an empty frame, misses the last frame behind an extended header or
    // before a footer, and drops frames it cannot parse when it writes.
    QVector<Id3v2Tag> sourceTags;
    {
        const qint64 offset = Id3v2Offset(from);
        QFile file(source);
        if (offset >= 0) {
            if (!file.open(QIODevice::ReadOnly))
                return NotCopied(QCoreApplication::translate("TagCopy", "the source could not be opened"));
            sourceTags = ReadId3v2Tags(file, offset);
        }
    }
    QStringList lost;
    int version = 3;
    QVector<Id3v2Frame> frames = MergeId3v2Tags(sourceTags, version, lost);
    frames.erase(std::remove_if(frames.begin(), frames.end(), DescribesOldEncoding), frames.end());

    {
        // Untagged in, untagged out: nothing to rewrite.
        QByteArray outputStorage;
        TagLib::FileStream outputStream(TagLibName(output, outputStorage), true);
        if (!outputStream.isOpen())
            return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be opened"));
        TagLib::MPEG::File faded(&outputStream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (faded.isValid() && frames.isEmpty() && !from.hasAPETag() && closing.isEmpty() && id3v1.isEmpty()
            && !HasAnyTag(faded))
            return NotAllCopied(lost);
    }

    QString error;
    QTemporaryFile work(QFileInfo(output).absoluteFilePath() + QStringLiteral(".tags-XXXXXX"));
    {
        QFile faded(output);
        if (!faded.open(QIODevice::ReadOnly))
            return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be read (%1)").arg(faded.errorString()));
        if (!work.open())
            return NotCopied(QCoreApplication::translate("TagCopy", "no working copy beside the faded file (%1)").arg(work.errorString()));
        if (!CopyFileContents(faded, work, error))
            return NotCopied(QCoreApplication::translate("TagCopy", "no working copy beside the faded file (%1)").arg(error));
        // Closed, the temporary file stays until `work` goes.
        work.close();
    }

    // Only a source with ID3v2 fields gets an ID3v2 tag: ffmpeg reads the
    // ID3v1 tag only where it finds no ID3v2 field, and the encoder's own
    // frames alone would hide every field of a source tagged in ID3v1 or APE.
    QByteArray id3v2;
    if (!frames.isEmpty()) {
        id3v2 = RenderId3v2Tag(version, frames + EncoderFrames(work.fileName(), version));
        if (id3v2.isEmpty())
            return NotCopied(QCoreApplication::translate("TagCopy", "the source's ID3v2 tags are too large for one tag"));
    }
    const QString retagged = RetagWorkingCopy(from, work.fileName(), closing.isEmpty());
    if (!retagged.isEmpty())
        return retagged;

    QFile tagged(work.fileName());
    if (!tagged.open(QIODevice::ReadOnly))
        return NotCopied(QCoreApplication::translate("TagCopy", "the retagged copy could not be read (%1)").arg(tagged.errorString()));
    // QSaveFile replaces the output in one step and keeps its permissions.
    // Nothing follows the ID3v1 tag, so it goes on last, after any APE tag.
    QSaveFile replacement(output);
    if (!replacement.open(QIODevice::WriteOnly))
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be replaced (%1)").arg(replacement.errorString()));
    if (replacement.write(id3v2) != id3v2.size() || !CopyFileContents(tagged, replacement, error)
        || replacement.write(closing) != closing.size() || replacement.write(id3v1) != id3v1.size())
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be replaced (%1)")
                             .arg(error.isEmpty() ? replacement.errorString() : error));
    if (!replacement.commit())
        return NotCopied(QCoreApplication::translate("TagCopy", "the faded file could not be replaced (%1)").arg(replacement.errorString()));
    return NotAllCopied(lost);
}

} // namespace

bool CopyFileContents(QFileDevice &from, QFileDevice &to, QString &error)
{
    for (;;) {
        const QByteArray chunk = from.read(1 << 20);
        if (chunk.isEmpty())
            break;
        // A short write sets no error: writing the rest again tells why (a full disk).
        for (qint64 done = 0; done < chunk.size();) {
            const qint64 written = to.write(chunk.constData() + done, chunk.size() - done);
            if (written <= 0) {
                error = to.errorString();
                return false;
            }
            done += written;
        }
    }
    // What is still buffered can fail too.
    if (!to.flush()) {
        error = to.errorString();
        return false;
    }
    if (from.error() != QFileDevice::NoError) {
        error = from.errorString();
        return false;
    }
    return true;
}

QString CopyTags(const QString &source, const QString &output)
{
    // TagLib reports through results, but a damaged tag can still ask for
    // more memory than there is; the audio is never at stake here.
    try {
        return CopyTagsOrFail(source, output);
    } catch (const std::exception &error) {
        return NotCopied(QString::fromLocal8Bit(error.what()));
    }
}
