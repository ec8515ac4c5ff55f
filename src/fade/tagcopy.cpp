#include "tagcopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <apetag.h>
#include <commentsframe.h>
#include <id3v2frame.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tbytevectorstream.h>
#include <textidentificationframe.h>
#include <tfilestream.h>

#include <exception>
#include <memory>
#include <vector>

namespace {

using TagLib::ID3v2::Frame;

constexpr qint64 Id3v1Size = 128;

QString NotCopied(const QString &why)
{
    return QStringLiteral("tags not copied: ") + why;
}

// The name as TagLib opens it; storage keeps the bytes alive.
TagLib::FileName NativeName(const QString &path, QByteArray &storage)
{
#ifdef Q_OS_WIN
    Q_UNUSED(storage);
    return reinterpret_cast<const wchar_t *>(path.utf16());
#else
    storage = QFile::encodeName(path);
    return storage.constData();
#endif
}

// Plain pointers: a copy of TagLib's own list would share, and after the tag
// changes own, the frames the tag deletes or hands over.
std::vector<Frame *> FramesOf(const TagLib::ID3v2::FrameList &list)
{
    return std::vector<Frame *>(list.begin(), list.end());
}

QString DescriptionOf(const Frame *frame)
{
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame))
        return QString::fromStdWString(text->description().toWString());
    if (const auto *comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame *>(frame))
        return QString::fromStdWString(comment->description().toWString());
    return QString();
}

// Frames about the source's encoding rather than the song; the new audio
// would carry them wrongly:
//   TLEN  length of the old audio; the encoder writes its own for the new one
//   TSSE  the old encoder and its settings; the new file names its own encoder
//   TSIZ  byte size of the old audio
//   MLLT, SEEK, ASPI  byte and frame positions inside the old file
//   iTunSMPB (comment or user text)  the old encoder's delay, padding and
//         sample count; gapless players would trim the wrong samples by it
// ReplayGain (TXXX REPLAYGAIN_*, RVA2) stays: the track's loudness is measured
// over the whole song and the fade changes only its last seconds, making it a
// little quieter, so the kept gain errs on the quiet side; the album gain ties
// the copy to the rest of its album, which no value measured on this one file
// could do.
bool DescribesOldEncoding(const Frame *frame)
{
    const TagLib::ByteVector id = frame->frameID();
    if (id == "TLEN" || id == "TSSE" || id == "TSIZ" || id == "MLLT" || id == "SEEK"
        || id == "ASPI")
        return true;
    return (id == "TXXX" || id == "COMM")
        && DescriptionOf(frame).compare(QLatin1String("iTunSMPB"), Qt::CaseInsensitive) == 0;
}

bool CopyContents(QFileDevice &from, QFileDevice &to, QString &error)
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

// An ID3v2 tag alone, read by TagLib from bytes in memory.
struct DetachedTag
{
    explicit DetachedTag(const TagLib::ByteVector &bytes)
        : stream(bytes), file(&stream, TagLib::ID3v2::FrameFactory::instance(), false)
    {
    }
    TagLib::ByteVectorStream stream;
    TagLib::MPEG::File file;
};

// TagLib 1.13 reads the tag size's worth of bytes after the header and then
// takes a footer's 10 bytes off them, but that size never counts the footer:
// a last frame of 20 bytes or less goes unread. The same header and frames
// with the footer flag cleared read whole. Null if the source's bytes do not
// show the footered tag TagLib found.
std::unique_ptr<DetachedTag> ReadWithoutFooter(TagLib::MPEG::File &file)
{
    // TagLib takes the first "ID3" before the first audio frame as the tag.
    const long audio = file.firstFrameOffset();
    if (audio <= 0)
        return nullptr;
    file.seek(0);
    const TagLib::ByteVector head = file.readBlock(static_cast<unsigned long>(audio));
    const int at = head.find(TagLib::ID3v2::Header::fileIdentifier());
    if (at < 0)
        return nullptr;
    const TagLib::ID3v2::Header header(head.mid(static_cast<unsigned int>(at), TagLib::ID3v2::Header::size()));
    if (!header.footerPresent() || at + header.completeTagSize() > head.size())
        return nullptr;
    TagLib::ByteVector tag = head.mid(static_cast<unsigned int>(at), TagLib::ID3v2::Header::size() + header.tagSize());
    constexpr char FooterPresentFlag = 0x10;
    tag[5] = static_cast<char>(tag[5] & ~FooterPresentFlag);
    auto detached = std::make_unique<DetachedTag>(tag);
    return detached->file.hasID3v2Tag() ? std::move(detached) : nullptr;
}

bool HasAnyTag(TagLib::MPEG::File &file)
{
    return file.hasID3v2Tag() || file.hasAPETag() || file.hasID3v1Tag();
}

// Moves the source's tags into the working copy and saves it there; sourceTag,
// null where there is none, is the source's ID3v2 tag.
QString RetagWorkingCopy(TagLib::MPEG::File &from, TagLib::ID3v2::Tag *sourceTag,
                         const QString &workPath)
{
    QByteArray storage;
    TagLib::MPEG::File to(NativeName(workPath, storage), false);
    if (!to.isValid() || to.readOnly())
        return NotCopied(QStringLiteral("the faded file could not be opened"));

    TagLib::ID3v2::Tag *target = to.ID3v2Tag(true);
    std::vector<Frame *> encoderFrames;
    for (const char *id : {"TSSE", "TLEN"}) {
        for (Frame *frame : FramesOf(target->frameList(id))) {
            target->removeFrame(frame, false);
            encoderFrames.push_back(frame);
        }
    }
    // The rest is the encoder's copy of a few text frames, with UTF-8 stored as Latin-1.
    for (Frame *frame : FramesOf(target->frameList()))
        target->removeFrame(frame, true);
    // The source file is opened read-only and never saved, so its frames can
    // simply change owner.
    if (sourceTag) {
        for (Frame *frame : FramesOf(sourceTag->frameList())) {
            if (DescribesOldEncoding(frame))
                continue;
            sourceTag->removeFrame(frame, false);
            target->addFrame(frame);
        }
    }
    for (Frame *frame : encoderFrames)
        target->addFrame(frame);

    int tags = TagLib::MPEG::File::ID3v2;
    if (from.hasAPETag()) {
        tags |= TagLib::MPEG::File::APE;
        TagLib::APE::Tag *ape = to.APETag(true);
        std::vector<TagLib::String> stale;
        for (const auto &item : ape->itemListMap())
            stale.push_back(item.first);
        for (const TagLib::String &key : stale)
            ape->removeItem(key);
        for (const auto &item : from.APETag()->itemListMap())
            ape->setItem(item.first, item.second);
    }
    // Written in the source's version: players that read only 2.3 keep reading
    // it, and frames that 2.3 lacks survive from a 2.4 source.
    const TagLib::ID3v2::Version version =
        sourceTag && sourceTag->header()->majorVersion() >= 4 ? TagLib::ID3v2::v4
                                                               : TagLib::ID3v2::v3;
    // An empty tag is stripped rather than written; so are the encoder's ID3v1 and any tag
    // type the source does not have.
    if (!to.save(tags, TagLib::File::StripOthers, version, TagLib::File::DoNotDuplicate))
        return NotCopied(QStringLiteral("they could not be written"));
    return QString();
}

QString CopyTagsOrFail(const QString &source, const QString &output)
{
    QByteArray sourceStorage;
    TagLib::FileStream sourceStream(NativeName(source, sourceStorage), true);
    if (!sourceStream.isOpen())
        return NotCopied(QStringLiteral("the source could not be opened"));
    TagLib::MPEG::File from(&sourceStream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!from.isValid())
        return NotCopied(QStringLiteral("the source's tags could not be read"));
    QByteArray id3v1;
    if (from.hasID3v1Tag()) {
        id3v1 = ReadId3v1(source);
        if (id3v1.isEmpty())
            return NotCopied(QStringLiteral("the source's ID3v1 tag could not be read"));
    }
    TagLib::ID3v2::Tag *sourceTag = from.hasID3v2Tag() ? from.ID3v2Tag() : nullptr;
    std::unique_ptr<DetachedTag> withoutFooter;
    if (sourceTag && sourceTag->header()->footerPresent()) {
        withoutFooter = ReadWithoutFooter(from);
        if (!withoutFooter)
            return NotCopied(QStringLiteral("the source's ID3v2 tag with a footer could not be read whole"));
        sourceTag = withoutFooter->file.ID3v2Tag();
    }

    {
        // Untagged in, untagged out: nothing to rewrite.
        QByteArray outputStorage;
        TagLib::FileStream outputStream(NativeName(output, outputStorage), true);
        if (!outputStream.isOpen())
            return NotCopied(QStringLiteral("the faded file could not be opened"));
        TagLib::MPEG::File faded(&outputStream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (faded.isValid() && !HasAnyTag(from) && !HasAnyTag(faded))
            return QString();
    }

    QString error;
    QTemporaryFile work(QFileInfo(output).absoluteFilePath() + QStringLiteral(".tags-XXXXXX"));
    {
        QFile faded(output);
        if (!faded.open(QIODevice::ReadOnly))
            return NotCopied(QStringLiteral("the faded file could not be read (%1)").arg(faded.errorString()));
        if (!work.open())
            return NotCopied(QStringLiteral("no working copy beside the faded file (%1)").arg(work.errorString()));
        if (!CopyContents(faded, work, error))
            return NotCopied(QStringLiteral("no working copy beside the faded file (%1)").arg(error));
        // Closed, the temporary file stays until `work` goes.
        work.close();
    }

    const QString retagged = RetagWorkingCopy(from, sourceTag, work.fileName());
    if (!retagged.isEmpty())
        return retagged;

    QFile tagged(work.fileName());
    if (!id3v1.isEmpty()) {
        // Nothing follows the ID3v1 tag, so it goes on last, after any APE tag.
        if (!tagged.open(QIODevice::Append) || tagged.write(id3v1) != id3v1.size())
            return NotCopied(QStringLiteral("the ID3v1 tag could not be written (%1)").arg(tagged.errorString()));
        tagged.close();
    }

    if (!tagged.open(QIODevice::ReadOnly))
        return NotCopied(QStringLiteral("the retagged copy could not be read (%1)").arg(tagged.errorString()));
    // QSaveFile replaces the output in one step and keeps its permissions.
    QSaveFile replacement(output);
    if (!replacement.open(QIODevice::WriteOnly))
        return NotCopied(QStringLiteral("the faded file could not be replaced (%1)").arg(replacement.errorString()));
    if (!CopyContents(tagged, replacement, error))
        return NotCopied(QStringLiteral("the faded file could not be replaced (%1)").arg(error));
    if (!replacement.commit())
        return NotCopied(QStringLiteral("the faded file could not be replaced (%1)").arg(replacement.errorString()));
    return QString();
}

} // namespace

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
