/*
 * Checks that a faded MP3 carries its source's tags: ID3v2 frames and pictures, ID3v1, APE and
 * Lyrics3. The fade runs through the window batch fixture, through CopyTags directly, or through
 * the command-line program. Sources are built with ffmpeg, lame and TagLib, or assembled byte by
 * byte by the helpers below (ID3v2.2 to 2.5 frames, unsynchronisation, footers, APE, Lyrics3v2,
 * ID3v1). Source and copy are then read back through TagLib, ffprobe and a mutagen script, and the
 * field maps are compared. Those readers disagree on odd layouts, so each comparison is made per
 * reader: what a reader finds in the source it must find in the copy, unless a data row says
 * otherwise.
 */
#include "support/testfiles.h"
#include "support/testmedia.h"
#include "support/windowfixture.h"

#include "core/settingsstore.h"
#include "fade/tagcopy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <memory>

namespace {

// Non-ASCII text, and a line break in the lyrics, so a copy that narrowed or re-encoded text to
// another charset fails the string comparisons.
const QString Title = QStringLiteral("Ünïcødé 日本");
const QString Comment = QStringLiteral("Recorded live — ça va");
const QString Lyrics = QStringLiteral("la la la\nlà là");

// Passes UTF-8 explicitly, since TagLib's const char* constructor reads Latin-1 by default; Q
// below is the inverse and asks toCString for UTF-8.
TagLib::String T(const QString &text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QString Q(const TagLib::String &text)
{
    return QString::fromUtf8(text.toCString(true));
}

// Returns the tool's standard output; its success reaches the caller only when ok is given, so
// callers that check nothing else pass no pointer.
QByteArray Run(const QString &tool, const QStringList &arguments, bool *ok = nullptr)
{
    const TestMedia::ToolResult result = TestMedia::RunTool(tool, arguments);
    if (ok)
        *ok = result.ok;
    return result.out;
}

// Seconds of audio ffmpeg decodes from path, counted in samples.
double DecodedSeconds(const QString &path)
{
    // Starts false so a run that never sets it still reads as a failure.
    bool ok = false;
    // Named, as ffmpeg's guess of the container fails on some of these files.
    const QByteArray pcm = Run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("mp3"),
                                QStringLiteral("-i"), path,
                                QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                                QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
                                QStringLiteral("-")},
                               &ok);
    // Signed 16-bit mono at 48000 Hz is 2 bytes per sample, so 192000 bytes decode to 2.0 s. A
    // failed run gives -1, which callers catch with played > 0.
    return ok ? double(pcm.size()) / 2 / 48000 : -1;
}

QByteArray Id3v1Bytes(const QString &path)
{
    // An ID3v1 tag is the last 128 bytes when they begin with "TAG".
    const QByteArray data = TestFiles::ReadAll(path);
    // A shorter or untagged file yields an empty array, so two files without ID3v1 compare equal.
    return data.size() >= 128 && data.right(128).startsWith("TAG") ? data.right(128) : QByteArray();
}

// Every ID3v2 frame as bytes, sorted, leaving out the two that describe an encoding.
QList<QByteArray> SongFrames(TagLib::MPEG::File &file)
{
    // Empty when the file has no ID3v2 tag, the same result as a tag holding only the skipped
    // frames.
    QList<QByteArray> frames;
    if (!file.hasID3v2Tag())
        return frames;
    for (const TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList()) {
        // TLEN and TSSE describe an encode, and the fade writes its own, so source and copy differ
        // there by design.
        if (frame->frameID() == "TLEN" || frame->frameID() == "TSSE")
            continue;
        // render() gives each frame's header and body as TagLib would write them, so the
        // comparison covers encoding and flags as well as text.
        const TagLib::ByteVector bytes = frame->render();
        frames << QByteArray(bytes.data(), int(bytes.size()));
    }
    // Sorting by raw bytes makes the comparison ignore frame order, which a rewritten tag need not
    // keep.
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Gives each frame of one ID as TagLib's toString renders it; for TXXX that is "[description]
// value". A missing tag and a missing frame both give an empty list.
QStringList Texts(TagLib::MPEG::File &file, const char *id)
{
    QStringList texts;
    if (file.hasID3v2Tag())
        for (const TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList(id))
            texts << Q(frame->toString());
    return texts;
}

// A tagged source as ffmpeg writes one, with what ffmpeg cannot write (a
// comment frame, lyrics, a stale length, an APE tag) added through TagLib.
bool MakeTaggedSource(const QString &path, const QString &cover, int id3v2Version, bool id3v1,
                      bool ape)
{
    // Intermediate plain MP3 beside the target, removed whichever way the ffmpeg steps end.
    const QString audio = path + QStringLiteral(".plain.mp3");
    // 2 s of mono noise at 128 kbps and 44.1 kHz; every later step runs only while ok is still
    // true.
    bool ok = TestMedia::MakeCbrMp3(audio, 2.0, 128, 44100, 1, TestMedia::Signal::Noise);
    // Draws one 32x32 test-pattern frame as the cover image.
    if (ok)
        Run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=32x32"),
             QStringLiteral("-frames:v"), QStringLiteral("1"), cover},
            &ok);
    // Muxes audio and cover without re-encoding, marks the image as an attached picture, and has
    // ffmpeg write the text fields, the ID3v2 version asked for, and an ID3v1 tag only when id3v1
    // is set.
    if (ok)
        Run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
             audio, QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0:a"),
             QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c"), QStringLiteral("copy"),
             QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
             QStringLiteral("-metadata:s:v"), QStringLiteral("comment=Cover (front)"),
             QStringLiteral("-metadata"), QStringLiteral("title=") + Title,
             QStringLiteral("-metadata"), QStringLiteral("artist=The Artist"),
             QStringLiteral("-metadata"), QStringLiteral("album=Album Name"),
             QStringLiteral("-metadata"), QStringLiteral("track=3/9"),
             QStringLiteral("-metadata"), QStringLiteral("date=2001"),
             QStringLiteral("-metadata"), QStringLiteral("genre=Jazz"),
             QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-6.50 dB"),
             QStringLiteral("-id3v2_version"), QString::number(id3v2Version),
             QStringLiteral("-write_id3v1"), id3v1 ? QStringLiteral("1") : QStringLiteral("0"), path},
            &ok);
    QFile::remove(audio);
    if (!ok)
        return false;

    // false skips reading audio properties; only the tags are wanted.
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    // true creates the ID3v2 tag if ffmpeg wrote none.
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    // UTF-16 frames sit beside ffmpeg's own, so the copy must keep more than one text encoding.
    auto *comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
    comment->setLanguage("eng");
    comment->setText(T(Comment));
    tag->addFrame(comment);
    auto *lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF16);
    lyrics->setLanguage("eng");
    lyrics->setText(T(Lyrics));
    tag->addFrame(lyrics);
    // "99999" ms is far from the 2 s of audio, so the fade test can tell whether the copy kept
    // this stale length or wrote its own.
    auto *length = new TagLib::ID3v2::TextIdentificationFrame("TLEN", TagLib::String::Latin1);
    length->setText("99999");
    tag->addFrame(length);
    // The APE values include a non-ASCII one, to check that UTF-8 items survive too.
    if (ape) {
        file.APETag(true)->addValue("REPLAYGAIN_ALBUM_GAIN", "-7.25 dB");
        file.APETag(true)->addValue("Catalog", T(QStringLiteral("BM-001 ü")));
    }
    // Any version other than 4 saves as ID3v2.3.
    const TagLib::ID3v2::Version version = id3v2Version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
    // AllTags with StripNone rewrites every tag and removes none; DoNotDuplicate keeps TagLib from
    // copying fields between tag types, so each tag holds only what was put in it.
    return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, version,
                     TagLib::File::DoNotDuplicate);
}

// Adds to the batch fixture a one-call fade of a single file.
struct Fixture : BatchFixture
{
    // Fades one file into out/ and returns the output's path.
    QString Fade(const QString &source)
    {
        // Queues the source in the window's file list; clicking the button then runs the batch,
        // and callers read the output as soon as click returns.
        window->Files().Add(source);
        window->PushButton2->click();
        // The output keeps the source's file name under out/.
        return Path(QStringLiteral("out/") + QFileInfo(source).fileName());
    }
};

// A data row's expected fields as the readers give them: text.
QMap<QString, QString> FieldStrings(const QVariantMap &map)
{
    // QVariantMap rows are turned to text so they compare against the reader maps, which hold only
    // strings.
    QMap<QString, QString> fields;
    for (auto it = map.begin(); it != map.end(); ++it)
        fields.insert(it.key(), it.value().toString());
    return fields;
}

QByteArray SynchSafe(int size)
{
    // Packs 7 bits per byte, most significant first, so every byte stays below 0x80. For example,
    // 300 = 2 x 128 + 44 gives 00 00 02 2C. Sizes of 2^28 or more lose their top bits.
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, size >>= 7)
        bytes[i] = char(size & 0x7f);
    return bytes;
}

QByteArray Id3v24TextFrame(const QByteArray &id, const QString &text)
{
    // The leading 0x03 is the ID3v2.4 encoding byte for UTF-8.
    const QByteArray body = '\x03' + text.toUtf8();
    // The size counts the body only; two zero flag bytes follow it. "Band" gives a 5-byte body and
    // a 15-byte frame.
    return id + SynchSafe(body.size()) + QByteArray(2, '\0') + body;
}

// The file's tags as ffprobe reads them.
QJsonObject FfprobeTags(const QString &path, bool *ok)
{
    // -f mp3 forces the demuxer, as DecodedSeconds does, so files with odd tag layouts are still
    // read as MP3.
    const QByteArray json = Run(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-show_entries"), QStringLiteral("format_tags"),
                                 QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("-f"),
                                 QStringLiteral("mp3"), path},
                                ok);
    // Missing keys give empty objects, so a failed run yields no tags; only ok tells that apart
    // from an untagged file.
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("format")).toObject()
        .value(QStringLiteral("tags")).toObject();
}

// Whatever the source's rate and channels (44.1 kHz mono here), a faded file must come out at 48
// kHz stereo and within 0.15 s of the 2 s source.
void VerifyAudioStands(const QString &output)
{
    const TestMedia::AudioInfo info = TestMedia::Probe(output);
    QVERIFY2(info.IsValid(), qPrintable(output));
    QCOMPARE(info.rate, 48000);
    QCOMPARE(info.channels, 2);
    QVERIFY2(std::abs(info.seconds - 2.0) < 0.15, qPrintable(QString::number(info.seconds)));
}

// One ID3v2 frame as bytes: a header of the tag's version and the body as given.
QByteArray Frame(int version, const QByteArray &id, const QByteArray &body, quint16 flags = 0)
{
    // ID3v2.2 has three-letter IDs, a three-byte big-endian size and no flags. The top size byte
    // is written as zero, so bodies here stay under 65536 bytes.
    if (version == 2)
        return id + QByteArray(1, '\0') + char(body.size() >> 8) + char(body.size() & 0xff) + body;
    QByteArray size(4, '\0');
    // ID3v2.3 sizes are plain big-endian bytes and ID3v2.4 sizes are synchsafe. A 200-byte body
    // gives 00 00 00 C8 in 2.3 and 00 00 01 48 in 2.4.
    for (int i = 3, n = int(body.size()); i >= 0; --i, n >>= (version == 4 ? 7 : 8))
        size[i] = char(n & (version == 4 ? 0x7f : 0xff));
    // The two flag bytes follow the size, high byte first.
    return id + size + char(flags >> 8) + char(flags & 0xff) + body;
}

// A Latin-1 text frame.
QByteArray Text(int version, const QByteArray &id, const QByteArray &text)
{
    // Encoding byte 0 is Latin-1, so "Zero Artist" makes a 12-byte body.
    return Frame(version, id, '\0' + text);
}

QByteArray Tag(int version, const QByteArray &frames, char flags = 0, const QByteArray &extended = QByteArray())
{
    // The header is "ID3", the major version, revision 0, the flags, then a synchsafe size that
    // covers the extended header and the frames but not these 10 bytes. Tag(3, Text(3, "TPE1",
    // "Zero Artist")) holds one 22-byte frame, so its size is 00 00 00 16 and the whole tag is 32
    // bytes.
    return QByteArray("ID3", 3) + char(version) + '\0' + flags + SynchSafe(int(extended.size() + frames.size()))
        + extended + frames;
}

// Every field ffprobe reads, by its key.
QMap<QString, QString> FfprobeFields(const QString &path)
{
    // ok is not checked: a failed run gives an empty map, which still cannot meet a row that
    // expects fields.
    bool ok = false;
    const QJsonObject tags = FfprobeTags(path, &ok);
    QMap<QString, QString> fields;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        fields.insert(it.key(), it.value().toString());
    return fields;
}

// Every field TagLib reads, by its property name, values joined by " / ".
QMap<QString, QString> TagLibFields(const QString &path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    QMap<QString, QString> fields;
    // TagLib's unified property names, such as TITLE or DATE, taken from every tag TagLib reads in
    // the file.
    const TagLib::PropertyMap properties = file.properties();
    for (const auto &property : properties)
        fields.insert(Q(property.first), Q(property.second.toString(" / ")));
    return fields;
}

// What a reader found in the source, found the same in the copy; where the
// row expects a field (an ID3v2.2 date read whole), as expected.
void VerifyFieldsKept(const QMap<QString, QString> &source, const QMap<QString, QString> &copy,
                      const QMap<QString, QString> &expected, const char *reader)
{
    // Every source field must appear in the copy, with the source's value unless the row names an
    // expected one. If TagLib's source DATE differs from the row's "2010-04-03", the row's value
    // is what the copy must hold.
    for (auto it = source.begin(); it != source.end(); ++it) {
        const QString want = expected.value(it.key(), it.value());
        QVERIFY2(copy.value(it.key()) == want,
                 qPrintable(QStringLiteral("%1 %2: source \"%3\", copy \"%4\"")
                                .arg(QLatin1String(reader), it.key(), it.value(), copy.value(it.key()))));
    }
    // Expected fields must also be in the copy even when the reader found none in the source. Copy
    // fields absent from both maps are not checked.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(copy.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1 %2: copy \"%3\", expected \"%4\"")
                                .arg(QLatin1String(reader), it.key(), copy.value(it.key()), it.value())));
}


// Every field mutagen reads, ID3 frames by their key and APE items as
// "APE:key"; pictures by presence alone, since mutagen reads a picture's
// bytes as far as the stated size, wrong or not.
QMap<QString, QString> MutagenFields(const QString &path)
{
    // Each step is wrapped in try so a file mutagen cannot parse gives {} rather than a failed
    // exit. mutagen.File gives an MP3's ID3 frames, so APE items are read with a second, APEv2
    // reader.
    static const QString script = QStringLiteral(
        "import json, sys\n"
        "import mutagen, mutagen.apev2\n"
        "out = {}\n"
        "try:\n"
        "    f = mutagen.File(sys.argv[1])\n"
        "    for k, v in (f.tags.items() if f is not None and f.tags is not None else []):\n"
        "        out[k] = '' if k.startswith('APIC') else str(v)\n"
        "except Exception:\n"
        "    pass\n"
        "try:\n"
        "    for k, v in mutagen.apev2.APEv2(sys.argv[1]).items():\n"
        "        out['APE:' + k] = str(v)\n"
        "except Exception:\n"
        "    pass\n"
        "print(json.dumps(out))\n");
    // Debian's python3-mutagen belongs to the system's Python.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : TestMedia::ToolPath(QStringLiteral("python3"));
    // Standard input is the null device, so the script can never block waiting on it.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // The script is passed with -c, and the file path becomes sys.argv[1].
    process.start(python, {QStringLiteral("-c"), script, path});
    QMap<QString, QString> fields;
    // A timeout after 60 s or a nonzero exit gives a one-entry map holding stderr. Beside a
    // successful read of the other file, VerifyFieldsKept then reports the mismatch with that
    // message.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {{QStringLiteral("mutagen failed"), QString::fromLocal8Bit(process.readAllStandardError())}};
    const QJsonObject object = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // Prefix matching drops the encode-describing TLEN and TSSE, as SongFrames does, so they are
    // never compared.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.key().startsWith(QLatin1String("TLEN")) && !it.key().startsWith(QLatin1String("TSSE")))
            fields.insert(it.key(), it.value().toString());
    return fields;
}

// Inserts 0x00 after each 0xFF that is followed by a byte of 0xE0 or more, by 0x00, or by nothing.
// FF D8 FF E0 becomes FF D8 FF 00 E0, while FF D8 and FF D9 stay as they are.
QByteArray Unsynchronised(const QByteArray &data)
{
    QByteArray out;
    for (int i = 0; i < data.size(); ++i) {
        out += data.at(i);
        const bool last = i + 1 == data.size();
        // A trailing 0xFF gets a zero too, so it cannot form a sync pattern with whatever byte
        // follows the data.
        if (quint8(data.at(i)) == 0xff && (last || quint8(data.at(i + 1)) >= 0xe0 || data.at(i + 1) == 0))
            out += '\0';
    }
    return out;
}

QByteArray ApeItem(const QByteArray &key, const QByteArray &value)
{
    // The value's size is 4 bytes little-endian, then 4 flag bytes left zero.
    QByteArray item(8, '\0');
    qToLittleEndian<quint32>(quint32(value.size()), item.data());
    // The key ends with a NUL and the value has none. ("Title", "Ape Title") gives 8 + 5 + 1 + 9 =
    // 23 bytes.
    return item + key + '\0' + value;
}

// An APEv2 tag with header and footer.
QByteArray ApeTag(const QByteArray &items, int count)
{
    // Builds the 32-byte header or footer, which differ only in their flags.
    const auto part = [&](quint32 flags) {
        QByteArray bytes("APETAGEX", 8);
        bytes.resize(32);
        // Version 2000 marks APEv2.
        qToLittleEndian<quint32>(2000, bytes.data() + 8);
        // The size counts the items plus the footer but not the header.
        qToLittleEndian<quint32>(quint32(items.size() + 32), bytes.data() + 12);
        qToLittleEndian<quint32>(quint32(count), bytes.data() + 16);
        qToLittleEndian<quint32>(flags, bytes.data() + 20);
        // The last 8 bytes are reserved and stay zero.
        std::fill(bytes.begin() + 24, bytes.end(), '\0');
        return bytes;
    };
    // Bit 31 says the tag has a header; bit 29, set only in the first block, marks that block as
    // the header.
    return part(0xA0000000u) + items + part(0x80000000u);
}

QByteArray Lyrics3v2(const QByteArray &lyrics)
{
    // The LYR field ID, its size as five digits, then the text. "[00:01]la la" is 12 bytes, giving
    // "LYR00012[00:01]la la", 20 bytes in all.
    const QByteArray field = "LYR" + QByteArray::number(lyrics.size()).rightJustified(5, '0') + lyrics;
    // An IND field of length 2 with value "11" follows the begin marker, before the lyrics field.
    const QByteArray body = "LYRICSBEGIN" + QByteArray("IND00002") + "11" + field;
    // A six-digit size of everything from LYRICSBEGIN, then the end marker. With those lyrics the
    // body is 11 + 8 + 2 + 20 = 41 bytes, so "000041" precedes "LYRICS200".
    return body + QByteArray::number(body.size()).rightJustified(6, '0') + "LYRICS200";
}

QByteArray Id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album)
{
    // Pads with NULs, or cuts to the field's width.
    const auto field = [](const QByteArray &text, int size) { return text.leftJustified(size, '\0', true); };
    // "TAG", three 30-byte fields, a 4-byte year and a 28-byte comment make 125 bytes. A zero
    // byte, the track number and a genre byte end the tag at 128 bytes.
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + "1999"
        + field("V1 Comment", 28) + QByteArray("\0\x07\x08", 3);
}

// Runs brindlemark-cli with options on source into out/; the JSON line it prints.
QJsonObject FadeWithCli(const QString &source, const QString &outDir, const QStringList &options)
{
    // Caller options come first. The fade length of 1 and JSON output are always set, and the
    // source goes last.
    const QStringList arguments = options
        + QStringList{QStringLiteral("--out"), outDir, QStringLiteral("--length"), QStringLiteral("1"),
                      QStringLiteral("--json"), source};
    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(TestFiles::CliProgram(), arguments);
    // A run still going after 120 s gives an empty object, whose status then fails the callers'
    // "done" comparison.
    if (!cli.waitForFinished(120000))
        return QJsonObject();
    // Stdout is trimmed and parsed as one JSON object; anything that is no single object parses to
    // an empty one.
    return QJsonDocument::fromJson(cli.readAllStandardOutput().trimmed()).object();
}
} // namespace

// QtTest runs each private slot in turn, and for a slot with a _data companion it runs the slot
// once per row that companion adds.
class TestTagCopy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void FadedCopyCarriesEveryTag_data();
    void FadedCopyCarriesEveryTag();
    void NoStrayTags_data();
    void NoStrayTags();
    void DamagedTagStillFades_data();
    void DamagedTagStillFades();
    void TagWithFooterCopiedWhole_data();
    void TagWithFooterCopiedWhole();
    void ReadersFindEverySourceField_data();
    void ReadersFindEverySourceField();
    void FailureLeavesOutputAsItWas_data();
    void FailureLeavesOutputAsItWas();
    void CommandLineFaderCopiesThemToo();
    void OldEncodingFieldsLeftOut();
    void OddTagsKeptByBothEngines_data();
    void OddTagsKeptByBothEngines();
    void AudioInsideTagNamed_data();
    void AudioInsideTagNamed();
};

void TestTagCopy::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so settings the window fixture stores
    // cannot touch the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Fails the whole run early rather than letting each test fail on a missing tool.
    for (const char *tool : {"sox", "ffmpeg", "ffprobe"})
        if (TestMedia::ToolPath(QLatin1String(tool)).isEmpty())
            QFAIL("sox, ffmpeg and ffprobe are needed");
}

void TestTagCopy::FadedCopyCarriesEveryTag_data()
{
    // version is the source's ID3v2 major version; id3v1 and ape say which other tags it carries.
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("id3v1");
    QTest::addColumn<bool>("ape");
    QTest::newRow("ID3v2.3 and ID3v1") << 3 << true << false;
    // 2.4 has frames and encodings 2.3 lacks, so the copy stays 2.4.
    QTest::newRow("ID3v2.4 and APE") << 4 << false << true;
}

void TestTagCopy::FadedCopyCarriesEveryTag()
{
    // The source is built fresh under the fixture's directory, then faded once through the window.
    QFETCH(int, version);
    QFETCH(bool, id3v1);
    QFETCH(bool, ape);
    Fixture f;
    const QString source = f.Path(QStringLiteral("src/tagged.mp3"));
    const QString cover = f.Path(QStringLiteral("cover.png"));
    QVERIFY(MakeTaggedSource(source, cover, version, id3v1, ape));
    const QString output = f.Fade(source);

    // A single "Done." message means the batch reported neither a failure nor a warning.
    QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Done.")});
    VerifyAudioStands(output);
    // No working copy is left behind.
    QCOMPARE(QDir(f.Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tagged.mp3")});

    // Read without audio properties, since only the tags are compared.
    TagLib::MPEG::File in(QFile::encodeName(source).constData(), false);
    TagLib::MPEG::File out(QFile::encodeName(output).constData(), false);
    QVERIFY(out.hasID3v2Tag());
    // The copy keeps the source's ID3v2 version, 3 or 4.
    QCOMPARE(int(out.ID3v2Tag()->header()->majorVersion()), version);
    // Frame for frame what the source has, the encoding frames aside.
    QCOMPARE(SongFrames(out), SongFrames(in));
    // With SongFrames equal, matching totals leave the copy exactly as many TLEN and TSSE frames
    // as the source. The checks below pin one of each, with new values.
    QCOMPARE(out.ID3v2Tag()->frameList().size(), in.ID3v2Tag()->frameList().size());

    QCOMPARE(Texts(out, "TIT2"), QStringList{Title});
    QCOMPARE(Texts(out, "TPE1"), QStringList{QStringLiteral("The Artist")});
    QCOMPARE(Texts(out, "TALB"), QStringList{QStringLiteral("Album Name")});
    QCOMPARE(Texts(out, "TRCK"), QStringList{QStringLiteral("3/9")});
    QCOMPARE(Texts(out, "TDRC"), QStringList{QStringLiteral("2001")});
    QCOMPARE(Texts(out, "TCON"), QStringList{QStringLiteral("Jazz")});
    QCOMPARE(Texts(out, "COMM"), QStringList{Comment});
    QCOMPARE(Texts(out, "USLT"), QStringList{Lyrics});
    QCOMPARE(Texts(out, "TXXX"), QStringList{QStringLiteral("[REPLAYGAIN_TRACK_GAIN] -6.50 dB")});
    // The source's length and encoder frames gave way to the new encode's own.
    const QStringList lengths = Texts(out, "TLEN");
    QCOMPARE(lengths.size(), 1);
    // The source's deliberately wrong 99999 ms must not survive.
    QVERIFY(lengths.first() != QLatin1String("99999"));
    const QStringList encoders = Texts(out, "TSSE");
    QCOMPARE(encoders.size(), 1);
    // The source's encoder frame came from ffmpeg's muxer, whose text starts "Lavf", so a kept
    // source value would begin with it.
    QVERIFY2(!encoders.first().startsWith(QLatin1String("Lavf")), qPrintable(encoders.first()));

    const TagLib::ID3v2::FrameList pictures = out.ID3v2Tag()->frameList("APIC");
    // One picture, byte for byte the PNG that ffmpeg generated.
    QCOMPARE(pictures.size(), 1u);
    const TagLib::ByteVector picture =
        static_cast<TagLib::ID3v2::AttachedPictureFrame *>(pictures.front())->picture();
    QCOMPARE(QByteArray(picture.data(), int(picture.size())), TestFiles::ReadAll(cover));

    // Byte equality also covers the no-ID3v1 row, where both sides are empty.
    QCOMPARE(Id3v1Bytes(output), Id3v1Bytes(source));
    QCOMPARE(out.hasID3v1Tag(), id3v1);
    QCOMPARE(out.hasAPETag(), ape);
    if (ape) {
        // APE tags are compared through TagLib's render, so keys, values and item order must all
        // match.
        const TagLib::ByteVector apeIn = in.APETag()->render();
        const TagLib::ByteVector apeOut = out.APETag()->render();
        QCOMPARE(QByteArray(apeOut.data(), int(apeOut.size())), QByteArray(apeIn.data(), int(apeIn.size())));
    }

    // ffprobe reads the same tags and the same cover.
    bool ok = false;
    // A second reader: ffprobe must map the same frames onto its own field names.
    const QJsonObject tags = FfprobeTags(output, &ok);
    QVERIFY(ok);
    QCOMPARE(tags.value(QStringLiteral("title")).toString(), Title);
    QCOMPARE(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("The Artist"));
    QCOMPARE(tags.value(QStringLiteral("album")).toString(), QStringLiteral("Album Name"));
    QCOMPARE(tags.value(QStringLiteral("track")).toString(), QStringLiteral("3/9"));
    QCOMPARE(tags.value(QStringLiteral("date")).toString(), QStringLiteral("2001"));
    QCOMPARE(tags.value(QStringLiteral("genre")).toString(), QStringLiteral("Jazz"));
    QCOMPARE(tags.value(QStringLiteral("comment")).toString(), Comment);
    QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).toString(), QStringLiteral("-6.50 dB"));
    const QString extracted = f.Path(QStringLiteral("extracted.png"));
    // Copies out the first video stream, which is the attached picture, without re-encoding.
    Run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-i"), output, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                   QStringLiteral("image2"), extracted}, &ok);
    QVERIFY(ok);
    QCOMPARE(TestFiles::ReadAll(extracted), TestFiles::ReadAll(cover));
}

void TestTagCopy::NoStrayTags_data()
{
    // id3v1 says whether the plain source gets an ID3v1 tag before the fade.
    QTest::addColumn<bool>("id3v1");
    QTest::newRow("no tags at all") << false;
    // The encoder turns ID3v1 text into ID3v2 frames of its own; none may stay.
    QTest::newRow("ID3v1 only") << true;
}

void TestTagCopy::NoStrayTags()
{
    QFETCH(bool, id3v1);
    Fixture f;
    const QString source = f.Path(QStringLiteral("src/plain.mp3"));
    // A fresh 2 s mono source, with whatever tags TestMedia writes.
    QVERIFY(TestMedia::MakeCbrMp3(source, 2.0, 128, 44100, 1, TestMedia::Signal::Noise));
    if (id3v1) {
        TagLib::MPEG::File file(QFile::encodeName(source).constData(), false);
        // true creates the ID3v1 tag on the fresh file.
        TagLib::ID3v1::Tag *tag = file.ID3v1Tag(true);
        tag->setTitle(T(QStringLiteral("Café Noir")));
        tag->setArtist("Someone");
        tag->setYear(1999);
        // Saving ID3v1 with StripOthers leaves only that tag in the source.
        QVERIFY(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate));
    }
    const QString output = f.Fade(source);
    QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Done.")});
    VerifyAudioStands(output);

    TagLib::MPEG::File out(QFile::encodeName(output).constData(), false);
    // The copy may still hold an ID3v2 tag with the encoder's TLEN and TSSE, but no other frame.
    QVERIFY(SongFrames(out).isEmpty());
    QVERIFY(!out.hasAPETag());
    QCOMPARE(out.hasID3v1Tag(), id3v1);
    QCOMPARE(Id3v1Bytes(output), Id3v1Bytes(source));
    // With no source tags at all, the copy must carry no ID3v2 tag, not even one holding only
    // encode frames.
    if (!id3v1)
        QVERIFY(!out.hasID3v2Tag());
}

void TestTagCopy::DamagedTagStillFades_data()
{
    QTest::addColumn<QByteArray>("damagedFrame");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<bool>("titleSurvives");
    // Offset 4 is the ID3v2.3 frame size right after the ID, so 7f ff ff ff claims far more bytes
    // than the whole file holds.
    QTest::newRow("frame larger than its tag") << QByteArray("TIT2") << 4 << QByteArray("\x7f\xff\xff\xff") << false;
    // Sixteen 0xFF bytes overwrite the TALB frame's header and the start of its body.
    QTest::newRow("garbage in mid-tag") << QByteArray("TALB") << 0 << QByteArray(16, '\xff') << true;
}

void TestTagCopy::DamagedTagStillFades()
{
    QFETCH(QByteArray, damagedFrame);
    QFETCH(int, offset);
    QFETCH(QByteArray, garbage);
    QFETCH(bool, titleSurvives);
    Fixture f;
    const QString source = f.Path(QStringLiteral("src/damaged.mp3"));
    // An ID3v2.3 source without ID3v1 or APE, so the damage lies in the only tag.
    QVERIFY(MakeTaggedSource(source, f.Path(QStringLiteral("cover.png")), 3, false, false));
    QByteArray data = TestFiles::ReadAll(source);
    // The first occurrence of the frame ID; the check below rules out both "not found" (-1) and a
    // match at offset 0.
    const int at = data.indexOf(damagedFrame);
    QVERIFY(at > 0);
    // The garbage overwrites bytes in place, so the file keeps its length and the audio keeps its
    // offset.
    data.replace(at + offset, garbage.size(), garbage);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();

    const QString output = f.Fade(source);
    // Damage may cost tags but never the file: no failures, and warnings only of the "tags not
    // copied" kind.
    QVERIFY(f.window->Batch().LastFailures().isEmpty());
    for (const auto &warning : f.window->Batch().LastWarnings())
        QVERIFY2(warning.reason.startsWith(QLatin1String("tags not copied")), qPrintable(warning.reason));
    QCOMPARE(f.dialogs.Messages().size(), 1);
    // Done may carry text after it here, since warnings are allowed.
    QVERIFY(f.dialogs.Messages().first().startsWith(QLatin1String("Done.")));
    VerifyAudioStands(output);
    TagLib::MPEG::File out(QFile::encodeName(output).constData(), false);
    // Whatever TagLib could read before the damage came across, and nothing of the encoder's guesses.
    QCOMPARE(Texts(out, "TIT2"), titleSurvives ? QStringList{Title} : QStringList());
}

void TestTagCopy::TagWithFooterCopiedWhole_data()
{
    QTest::addColumn<QByteArray>("before");
    // The tag starts the file.
    QTest::newRow("tag first") << QByteArray();
    // TagLib looks past bytes that are no audio frame for the tag; so must the copy.
    QTest::newRow("after leading junk") << QByteArray(32, '\0');
}

// An ID3v2.4 tag may end in a 10-byte footer that its size leaves out. A short
// last frame is what went missing: TagLib took the footer off the frame data.
void TestTagCopy::TagWithFooterCopiedWhole()
{
    QFETCH(QByteArray, before);
    Fixture f;
    const QString source = f.Path(QStringLiteral("src/footer.mp3"));
    // A fresh 2 s mono source; its tags are stripped below.
    QVERIFY(TestMedia::MakeCbrMp3(source, 2.0, 128, 44100, 1, TestMedia::Signal::Noise));
    {
        TagLib::MPEG::File plain(QFile::encodeName(source).constData(), false);
        // Strips whatever tags the generated file had, so the bytes read below are bare audio.
        QVERIFY(plain.strip());
    }
    const QByteArray frames = Id3v24TextFrame("TIT2", Title) + Id3v24TextFrame("TPE1", QStringLiteral("Band"));
    // Flag 0x10 says a footer follows; the size covers only the frames, not the header or the
    // footer.
    const QByteArray header = QByteArray("ID3\x04\x00\x10", 6) + SynchSafe(frames.size());
    // The footer mirrors the header with "3DI" in front.
    const QByteArray footer = QByteArray("3DI\x04\x00\x10", 6) + SynchSafe(frames.size());
    const QByteArray audio = TestFiles::ReadAll(source);
    QVERIFY(!audio.startsWith("ID3"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // More bytes than the audio shows the tag and footer were written.
    QVERIFY(file.write(before + header + frames + footer + audio) > audio.size());
    file.close();

    const QString output = f.Fade(source);
    QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Done.")});
    VerifyAudioStands(output);
    TagLib::MPEG::File out(QFile::encodeName(output).constData(), false);
    // Both frames must come through, the last one in full; SongFrames then rules out any extra
    // frames.
    QCOMPARE(Texts(out, "TIT2"), QStringList{Title});
    QCOMPARE(Texts(out, "TPE1"), QStringList{QStringLiteral("Band")});
    QCOMPARE(SongFrames(out).size(), 2);

    bool ok = false;
    // ffprobe must read the copy's tag too.
    const QJsonObject tags = FfprobeTags(output, &ok);
    QVERIFY(ok);
    QCOMPARE(tags.value(QStringLiteral("title")).toString(), Title);
    QCOMPARE(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Band"));
}

void TestTagCopy::ReadersFindEverySourceField_data()
{
    QTest::addColumn<QStringList>("lameTags");    // lame's tag options, or none for untagged audio
    QTest::addColumn<bool>("ape");                // an APE tag added through TagLib
    QTest::addColumn<QByteArray>("id3v2");        // tag bytes put before the audio
    QTest::addColumn<QVariantMap>("ffprobe");     // fields ffprobe must read in the copy
    QTest::addColumn<QVariantMap>("taglib");      // fields TagLib must read in the copy
    QTest::addColumn<QByteArrayList>("kept");     // frame bytes the copy must hold as they were
    QTest::addColumn<QString>("warning");

    // lame options for an ID3v1-only tag holding title, artist, album and year.
    const QStringList id3v1 = {QStringLiteral("--id3v1-only"), QStringLiteral("--tt"), QStringLiteral("My Title"),
                               QStringLiteral("--ta"), QStringLiteral("An Artist"), QStringLiteral("--tl"),
                               QStringLiteral("An Album"), QStringLiteral("--ty"), QStringLiteral("1999")};
    const QVariantMap id3v1Fields = {{"title", "My Title"}, {"artist", "An Artist"}, {"album", "An Album"}, {"date", "1999"}};
    const QVariantMap id3v1Properties = {{"TITLE", "My Title"}, {"ARTIST", "An Artist"}, {"ALBUM", "An Album"}, {"DATE", "1999"}};
    // The encoder's ID3v2 tag, holding only its own frames, hid these from ffmpeg.
    QTest::newRow("ID3v1 only") << id3v1 << false << QByteArray() << id3v1Fields << id3v1Properties
                                << QByteArrayList() << QString();
    QTest::newRow("APE and ID3v1") << id3v1 << true << QByteArray() << id3v1Fields << QVariantMap()
                                   << QByteArrayList() << QString();

    // TagLib stops at the empty frame and reads nothing; ffmpeg steps over it.
    QTest::newRow("ID3v2.3 whose first frame is empty")
        << QStringList() << false
        << Tag(3, Frame(3, "TIT2", QByteArray()) + Text(3, "TPE1", "Zero Artist") + Text(3, "TALB", "Zero Album"))
        << QVariantMap{{"artist", "Zero Artist"}, {"album", "Zero Album"}}
        << QVariantMap{{"ARTIST", "Zero Artist"}, {"ALBUM", "Zero Album"}} << QByteArrayList() << QString();

    // TagLib counts the extended header twice and misses a last frame that ends at the tag's end.
    QTest::newRow("ID3v2.4 extended header, last frame at the tag's end")
        << QStringList() << false
        << Tag(4, Text(4, "TIT2", "Ext Title") + Text(4, "TCON", "Jazz"), 0x40, SynchSafe(6) + QByteArray("\x01\x00", 2))
        << QVariantMap{{"title", "Ext Title"}, {"genre", "Jazz"}}
        << QVariantMap{{"TITLE", "Ext Title"}, {"GENRE", "Jazz"}} << QByteArrayList() << QString();

    // TagLib reads the first tag alone; ffmpeg reads both, the first winning.
    const QByteArray stacked =
        Tag(3, Text(3, "TIT2", "First Title") + Text(3, "TPE1", "First Artist") + Text(3, "TALB", "An Album"))
        + Tag(4, Text(4, "TIT2", "Second Title") + Text(4, "TRCK", "4/7") + Text(4, "TPOS", "1/2")
                     + Text(4, "TDRC", "2005-06-07") + Text(4, "TCON", "Rock")
                     + Frame(4, "TXXX", QByteArray("\0MusicBrainz Album Id\0a1b2", 27)));
    QTest::newRow("two stacked ID3v2 tags")
        << QStringList() << false << stacked
        << QVariantMap{{"title", "First Title"}, {"artist", "First Artist"}, {"album", "An Album"},
                       {"track", "4/7"}, {"disc", "1/2"}, {"date", "2005-06-07"}, {"genre", "Rock"},
                       {"MusicBrainz Album Id", "a1b2"}}
        << QVariantMap{{"TITLE", "First Title"}, {"TRACKNUMBER", "4/7"}, {"DISCNUMBER", "1/2"},
                       {"DATE", "2005-06-07"}, {"GENRE", "Rock"}, {"MUSICBRAINZ_ALBUMID", "a1b2"}}
        << QByteArrayList() << QString();

    // TagLib kept the year alone; ffmpeg joins year and day-month (DDMM).
    QTest::newRow("ID3v2.2 year and day")
        << QStringList() << false
        << Tag(2, Text(2, "TT2", "Old Title") + Text(2, "TYE", "2010") + Text(2, "TDA", "0304") + Text(2, "TP1", "Old Artist"))
        << QVariantMap{{"title", "Old Title"}, {"artist", "Old Artist"}, {"date", "2010-04-03"}}
        << QVariantMap{{"TITLE", "Old Title"}, {"DATE", "2010-04-03"}} << QByteArrayList() << QString();

    // A two-digit year TagLib drops when it writes, and a frame whose name it
    // stops at (ffmpeg reads on past it): both stay byte for byte.
    const QByteArray shortYear = Text(3, "TYER", "99");
    // A lower-case ID that is no valid frame ID.
    const QByteArray oddName = Text(3, "Tyer", "2011");
    QTest::newRow("frames TagLib cannot parse")
        << QStringList() << false
        << Tag(3, Text(3, "TIT2", "Odd Title") + shortYear + oddName + Text(3, "TPE1", "After Odd"))
        << QVariantMap{{"title", "Odd Title"}, {"artist", "After Odd"}, {"TYER", "99"}}
        << QVariantMap{{"TITLE", "Odd Title"}, {"ARTIST", "After Odd"}} << QByteArrayList{shortYear, oddName}
        << QString();

    // ID3v2.4 has no encrypted-meta frame to hold it: said, never dropped in silence.
    QTest::newRow("ID3v2.2 frame without an ID3v2.4 form")
        << QStringList() << false
        << Tag(2, Text(2, "TT2", "Kept Title") + Frame(2, "CRM", QByteArray("owner\0ex\0\x01\x02", 12)))
        << QVariantMap{{"title", "Kept Title"}} << QVariantMap{{"TITLE", "Kept Title"}} << QByteArrayList()
        << QStringLiteral("tags not copied in full: ID3v2.2 CRM (no ID3v2.4 frame holds it)");
}

void TestTagCopy::ReadersFindEverySourceField()
{
    QFETCH(QStringList, lameTags);
    QFETCH(bool, ape);
    QFETCH(QByteArray, id3v2);
    QFETCH(QVariantMap, ffprobe);
    QFETCH(QVariantMap, taglib);
    QFETCH(QByteArrayList, kept);
    QFETCH(QString, warning);
    Fixture f;
    const QString source = f.Path(QStringLiteral("src/song.mp3"));
    // Sources with lameTags are encoded with lame's tags; the rest get the row's ID3v2 bytes put
    // before bare audio.
    if (!lameTags.isEmpty()) {
        QVERIFY(TestMedia::MakeWithLame(source, 2.0, lameTags, 44100, 1, TestMedia::Signal::Noise));
    } else {
        QVERIFY(TestMedia::MakeCbrMp3(source, 2.0, 128, 44100, 1, TestMedia::Signal::Noise));
        const QByteArray audio = TestFiles::ReadAll(source);
        // The prepended tag must be the file's only ID3v2 tag.
        QVERIFY(!audio.startsWith("ID3"));
        QFile file(source);
        // Rewrites the source with the tag in front; the file closes when the block ends, before
        // TagLib opens it.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(id3v2 + audio) == id3v2.size() + audio.size());
    }
    if (ape) {
        TagLib::MPEG::File file(QFile::encodeName(source).constData(), false);
        file.APETag(true)->addValue("Catalog", "BM-002");
        file.APETag(true)->addValue("REPLAYGAIN_ALBUM_GAIN", "-7.25 dB");
        // Adds only the APE tag and strips nothing, so the ID3v1 tag lame wrote stays.
        QVERIFY(file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone));
    }

    const QString output = f.Fade(source);
    QVERIFY(f.window->Batch().LastFailures().isEmpty());
    QStringList warnings;
    for (const auto &failed : f.window->Batch().LastWarnings())
        warnings << failed.reason;
    // Warnings must match exactly, so an unexpected one fails as surely as a missing one.
    QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    VerifyAudioStands(output);

    // Each reader compares the source with the copy on its own terms, with the row's fields
    // overriding.
    VerifyFieldsKept(FfprobeFields(source), FfprobeFields(output), FieldStrings(ffprobe), "ffprobe");
    VerifyFieldsKept(TagLibFields(source), TagLibFields(output), FieldStrings(taglib), "TagLib");
    const QByteArray copy = TestFiles::ReadAll(output);
    // Frames no reader reports must still be in the copy unchanged.
    for (const QByteArray &frame : kept)
        QVERIFY2(copy.contains(frame), frame.constData());
}

void TestTagCopy::FailureLeavesOutputAsItWas_data()
{
    // sourceGone picks which file is removed before copying; reason is CopyTags' expected return.
    QTest::addColumn<bool>("sourceGone");
    QTest::addColumn<QString>("reason");
    QTest::newRow("source gone") << true << "tags not copied: the source could not be opened";
    // Nothing may be created where the output was.
    QTest::newRow("output gone") << false << "tags not copied: the faded file could not be opened";
}

void TestTagCopy::FailureLeavesOutputAsItWas()
{
    QFETCH(bool, sourceGone);
    QFETCH(QString, reason);
    // A directory of its own, not the window fixture, since CopyTags is called directly.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mp3"));
    const QString output = dir.filePath(QStringLiteral("out/faded.mp3"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    QVERIFY(MakeTaggedSource(source, dir.filePath(QStringLiteral("cover.png")), 3, true, false));
    // Stands in as the faded file: 1 s of 48 kHz stereo, already finished before any tags.
    QVERIFY(TestMedia::MakeCbrMp3(output, 1.0, 128, 48000, 2));
    // Removes one of the two files to make CopyTags fail on opening it.
    QFile::remove(sourceGone ? source : output);
    // Read after the removal, so with the output gone this is what ReadAll gives for a missing
    // file.
    const QByteArray before = TestFiles::ReadAll(output);

    // A nonempty string is the reason tags were not copied; an empty one means success.
    QCOMPARE(CopyTags(source, output), reason);
    QCOMPARE(TestFiles::ReadAll(output), before);
    // A missing output stays missing: no empty file may appear in its place.
    QCOMPARE(QFileInfo::exists(output), sourceGone);
    // No working file may be left in out/ in either case.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             sourceGone ? QStringList{QStringLiteral("faded.mp3")} : QStringList());
}

// The headless fader finishes each file the same way.
void TestTagCopy::CommandLineFaderCopiesThemToo()
{
    const QString program = TestFiles::CliProgram();
    // Fails with a clear message when the command-line program was not built.
    QVERIFY2(QFileInfo(program).isExecutable(), "brindlemark-cli must be built first");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("tagged.mp3"));
    QVERIFY(MakeTaggedSource(source, dir.filePath(QStringLiteral("cover.png")), 3, true, false));

    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    // --out and --length 1 only, so it runs the same default fade as the window.
    cli.start(program, {QStringLiteral("--out"), dir.filePath(QStringLiteral("out")),
                        QStringLiteral("--length"), QStringLiteral("1"), source});
    // Waits up to 120 s for the program.
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);
    // Any "tags not copied" warning on stderr means the program did less than the window.
    QVERIFY2(!cli.readAllStandardError().contains("tags not copied"), "unexpected warning");

    const QString output = dir.filePath(QStringLiteral("out/tagged.mp3"));
    VerifyAudioStands(output);
    TagLib::MPEG::File in(QFile::encodeName(source).constData(), false);
    TagLib::MPEG::File out(QFile::encodeName(output).constData(), false);
    // The same frame-for-frame comparison as the window test, TLEN and TSSE aside.
    QCOMPARE(SongFrames(out), SongFrames(in));
    QCOMPARE(Texts(out, "TIT2"), QStringList{Title});
    // The stale TLEN is replaced by exactly one new frame.
    QCOMPARE(Texts(out, "TLEN").size(), 1);
    QCOMPARE(Id3v1Bytes(output), Id3v1Bytes(source));
}

void TestTagCopy::OldEncodingFieldsLeftOut()
{
    // The gapless and MP3Gain fields describe the old encode's samples and
    // frames; the song's own fields and its ReplayGain stay.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mp3"));
    const QString output = dir.filePath(QStringLiteral("output.mp3"));
    // The source is 1 s at 44.1 kHz and the target 1 s at 48 kHz; CopyTags runs directly with no
    // fade.
    QVERIFY(TestMedia::MakeCbrMp3(source, 1.0, 128, 44100, 2, TestMedia::Signal::Noise));
    QVERIFY(TestMedia::MakeCbrMp3(output, 1.0, 128, 48000, 2, TestMedia::Signal::Noise));
    {
        TagLib::MPEG::File file(QFile::encodeName(source).constData(), false);
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        // The title is the song field expected to survive.
        tag->setTitle("Kept");
        // Adds a TXXX frame with the given description and value.
        const auto userText = [&](const char *description, const char *text) {
            auto *frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            frame->setDescription(description);
            frame->setText(text);
            tag->addFrame(frame);
        };
        // The "iTunSMPB" and "iTunPGAP" values are left as written; the test checks only that
        // these entries are gone from the copy.
        userText("iTunSMPB", " 00000000 00000210 000007A4 000000000000AC44");
        userText("iTunPGAP", "1");
        userText("MP3GAIN_MINMAX", "120,190");
        userText("REPLAYGAIN_TRACK_GAIN", "-6.50 dB");
        // A comment frame whose description matches one of the dropped keys; the copy must have no
        // COMM at all.
        auto *comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
        comment->setDescription("iTunPGAP");
        comment->setText("1");
        tag->addFrame(comment);
        TagLib::APE::Tag *ape = file.APETag(true);
        ape->addValue("MP3GAIN_UNDO", "+002,+002,N");
        ape->addValue("MP3GAIN_MINMAX", "120,190");
        ape->addValue("MP3GAIN_ALBUM_MINMAX", "110,200");
        ape->addValue("REPLAYGAIN_ALBUM_GAIN", "-7.25 dB");
        // Writes ID3v2.4 and APE together and strips nothing.
        QVERIFY(file.save(TagLib::MPEG::File::ID3v2 | TagLib::MPEG::File::APE, TagLib::File::StripNone,
                          TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate));
    }
    // An empty return: leaving these fields out is not reported as a warning.
    QCOMPARE(CopyTags(source, output), QString());

    TagLib::MPEG::File out(QFile::encodeName(output).constData(), false);
    QCOMPARE(Texts(out, "TIT2"), QStringList{QStringLiteral("Kept")});
    QCOMPARE(Texts(out, "TXXX"), QStringList{QStringLiteral("[REPLAYGAIN_TRACK_GAIN] -6.50 dB")});
    QVERIFY(Texts(out, "COMM").isEmpty());
    QVERIFY(out.hasAPETag());
    // Of the four APE items, only the ReplayGain one remains.
    QCOMPARE(out.APETag()->itemListMap().size(), 1u);
    QVERIFY(out.APETag()->itemListMap().contains("REPLAYGAIN_ALBUM_GAIN"));

    // mutagen, as Debian ships it, reads both tags on its own.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    bool ok = false;
    // Prints sorted ID3 keys, then sorted APE keys, one Python list per line.
    const QByteArray keys = Run(python, {QStringLiteral("-c"),
                                         QStringLiteral("import sys, mutagen.id3, mutagen.apev2\n"
                                                        "print(sorted(mutagen.id3.ID3(sys.argv[1]).keys()))\n"
                                                        "print(sorted(mutagen.apev2.APEv2(sys.argv[1]).keys()))"),
                                         output}, &ok);
    // A failed run is taken as mutagen missing, and the rest of the test is skipped, not failed.
    if (!ok)
        QSKIP("python3-mutagen is missing");
    const QList<QByteArray> lines = keys.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // ID3 keys must include the title and the ReplayGain TXXX and nothing from the dropped keys.
    QVERIFY2(!lines.at(0).contains("iTun") && !lines.at(0).contains("MP3GAIN") && lines.at(0).contains("TIT2")
                 && lines.at(0).contains("TXXX:REPLAYGAIN_TRACK_GAIN"),
             lines.at(0).constData());
    // Compared with Python's printed list form, so the APE tag must hold exactly that one key.
    QCOMPARE(lines.at(1), QByteArray("['REPLAYGAIN_ALBUM_GAIN']"));
}

// Tags that one reader or another finds in the source, laid out as real
// files have them, survive either engine: every field each reader finds in
// the source it finds in the copy.
void TestTagCopy::OddTagsKeptByBothEngines_data()
{
    QTest::addColumn<bool>("lossless");
    // front, back and cut shape the file as front + audio + back, less cut bytes at the end.
    QTest::addColumn<QByteArray>("front");     // bytes put before the audio
    QTest::addColumn<QByteArray>("back");      // bytes put after it
    QTest::addColumn<int>("cut");              // bytes cut off the end at last
    QTest::addColumn<QVariantMap>("ffprobe");  // fields ffprobe must read in the copy
    QTest::addColumn<QVariantMap>("taglib");   // fields TagLib must read in the copy
    QTest::addColumn<QVariantMap>("mutagen");  // fields mutagen must read in the copy
    QTest::addColumn<QByteArray>("kept");      // bytes the copy must hold as they were

    // The picture's size counts the bytes as stored, unsynchronised, as
    // ffmpeg reads it; read the other way it swallowed the frames after it.
    QByteArray picture("\xff\xd8\xff\xe0", 4);
    // Bytes 0 to 255 repeated four times, so 0xFF is followed by 0x00 three times and, at the end,
    // by the 0xFF of the last two bytes.
    for (int i = 0; i < 1024; ++i)
        picture += char(i & 0xff);
    picture += "\xff\xd9";
    // The APIC body: Latin-1 encoding, the MIME type, picture type 3 and an empty description, 14
    // bytes, then the 1030-byte picture.
    const QByteArray apic = QByteArray("\0image/jpeg\0\x03\0", 14) + picture;
    QByteArray apicFrame = Frame(3, "APIC", apic);
    // Swaps in the size the body has once unsynchronised: 1044 bytes plus five inserted zeros (one
    // in FF E0 and four after the repeated 0xFF) make 1049.
    apicFrame.replace(4, 4, QByteArray(Frame(3, "APIC", Unsynchronised(apic)).mid(4, 4)));
    const QByteArray unsyncFrames = Text(3, "TIT2", "U Title") + apicFrame
        + Frame(3, "COMM", QByteArray("\0eng\0A comment", 14)) + Text(3, "TCON", "Jazz")
        + Text(3, "TRCK", "5/9") + Text(3, "TPE2", "Album Artist");
    // A 2.3 header with flag 0x80 for unsynchronisation and a size counting the stored,
    // unsynchronised frames.
    const QByteArray unsyncTag = Tag(3, QByteArray(), char(0x80)).left(6) + SynchSafe(int(Unsynchronised(unsyncFrames).size()))
        + Unsynchronised(unsyncFrames);

    // TagLib reads the first tag alone, ffmpeg all of them.
    const QByteArray several = Tag(4, Id3v24TextFrame("TIT2", QStringLiteral("First")))
        + Tag(3, Text(3, "TYER", "2004") + Text(3, "TDAT", "0506") + Text(3, "TOPE", "Orig Artist"));

    QByteArray pictureStarts("maker", 6);
    // Eight 5-byte groups after the owner "maker" and its NUL, differing only in their fourth
    // byte, from 0x06 at i = 1 to 0x22 at i = 8.
    for (int i = 1; i <= 8; ++i)
        pictureStarts += QByteArray("\0\0\x80", 3) + char(0x02 | (4 * i)) + '\x04';
    const QByteArray videoLike = Tag(4, Id3v24TextFrame("TIT2", QStringLiteral("First")))
        + Tag(3, Text(3, "TOPE", "Orig Artist") + Frame(3, "PRIV", pictureStarts));

    // TagLib reads a tag of a version after 2.4 as 2.4; ffmpeg and mutagen step over it.
    QByteArray five = Tag(4, Id3v24TextFrame("TIT2", QStringLiteral("Five Title"))
                                 + Id3v24TextFrame("TPE1", QStringLiteral("Five Artist"))
                                 + Id3v24TextFrame("TALB", QStringLiteral("Five Album")));
    // Byte 3 is the major version, so this 2.4 tag now claims version 5.
    five[3] = 5;

    const QByteArray v1 = Id3v1("V1 Title", "V1 Artist", "V1 Album");
    const QByteArray lyrics = Lyrics3v2("[00:01]la la");
    const QByteArray ape = ApeTag(ApeItem("Title", "Ape Title") + ApeItem("Artist", "Ape Artist"), 2);

    // A 2.4 tag unsynchronised whole, the 2.3 way, its frame sizes counted
    // before: read by the stored sizes, the picture swallowed the frame after it.
    QByteArray syncs = apic;
    for (int i = 0; i < 40; ++i)
        syncs += QByteArray("\xff\xfb\x10\x00", 4) + QByteArray(60, '\x11');
    // Frame sizes here are synchsafe and counted before unsynchronisation.
    const QByteArray plain24 = Id3v24TextFrame("TIT2", QStringLiteral("U24 Title")) + Frame(4, "APIC", syncs)
        + Id3v24TextFrame("TPE1", QStringLiteral("U24 Artist"));
    // Only the tag header's size counts the stored bytes.
    const QByteArray unsync24 = QByteArray("ID3\x04\x00\x80", 6) + SynchSafe(int(Unsynchronised(plain24).size()))
        + Unsynchronised(plain24);
    // Re-encode only; ffprobe has no expected fields, but whatever it finds in the source must
    // still be in the copy.
    QTest::addRow("re-encode: ID3v2.4 unsynchronised whole, sizes counted before")
        << false << unsync24 << QByteArray() << 0 << QVariantMap() << QVariantMap{{"TITLE", "U24 Title"}, {"ARTIST", "U24 Artist"}}
        << QVariantMap{{"TIT2", "U24 Title"}, {"TPE1", "U24 Artist"}} << QByteArray();

    // Each layout below is run once per engine; --lossless selects the frame-gain engine.
    for (const bool lossless : {false, true}) {
        const char *engine = lossless ? "frame-gain" : "re-encode";
        QTest::addRow("%s: ID3v2.3 unsynchronised, picture size as stored", engine)
            << lossless << unsyncTag << QByteArray() << 0
            << QVariantMap{{"title", "U Title"}, {"comment", "A comment"}, {"genre", "Jazz"}, {"track", "5/9"},
                           {"album_artist", "Album Artist"}}
            << QVariantMap{{"TITLE", "U Title"}} << QVariantMap{{"TIT2", "U Title"}} << QByteArray();
        QTest::addRow("%s: several ID3v2 tags", engine)
            << lossless << several << QByteArray() << 0
            << QVariantMap{{"title", "First"}, {"date", "2004-06-05"}, {"TOPE", "Orig Artist"}}
            << QVariantMap{{"TITLE", "First"}} << QVariantMap{{"TIT2", "First"}} << QByteArray();
        // ffmpeg guesses the container past the first tag only, and here takes
        // the file for H.263 video; the re-encode still finds its bitrate.
        QTest::addRow("%s: several ID3v2 tags, binary data ffmpeg takes for video", engine)
            << lossless << videoLike << QByteArray() << 0
            << QVariantMap{{"title", "First"}, {"TOPE", "Orig Artist"}}
            << QVariantMap{{"TITLE", "First"}} << QVariantMap{{"TIT2", "First"}} << QByteArray();
        // ffmpeg steps over the first tag and reads on; a reader that stopped there lost the rest.
        QTest::addRow("%s: several ID3v2 tags, the first after 2.4", engine)
            << lossless << five + Tag(3, Text(3, "TYER", "2004") + Text(3, "TOPE", "Orig Artist")) << QByteArray() << 0
            << QVariantMap{{"date", "2004"}, {"TOPE", "Orig Artist"}} << QVariantMap{{"TITLE", "Five Title"}}
            << QVariantMap() << QByteArray();
        // mutagen still reads an ID3v1 tag that lost its last bytes; the others find none.
        QTest::addRow("%s: ID3v1 alone, cut short", engine)
            << lossless << QByteArray() << v1 << 3 << QVariantMap() << QVariantMap()
            << QVariantMap{{"TIT2", "V1 Title"}, {"TPE1", "V1 Artist"}, {"TALB", "V1 Album"}} << QByteArray();
        QTest::addRow("%s: ID3v2.5", engine)
            << lossless << five << QByteArray() << 0 << QVariantMap()
            << QVariantMap{{"TITLE", "Five Title"}, {"ARTIST", "Five Artist"}, {"ALBUM", "Five Album"}}
            << QVariantMap() << QByteArray();
        // ffprobe and TagLib read no APE tag behind a Lyrics3 tag; mutagen does.
        QTest::addRow("%s: APE, Lyrics3v2 and ID3v1", engine)
            << lossless << QByteArray() << ape + lyrics + v1 << 0 << QVariantMap{{"title", "V1 Title"}}
            << QVariantMap{{"TITLE", "V1 Title"}}
            << QVariantMap{{"APE:Title", "Ape Title"}, {"APE:Artist", "Ape Artist"}, {"TIT2", "V1 Title"}}
            << ape + lyrics + v1;
    }
}

void TestTagCopy::OddTagsKeptByBothEngines()
{
    QFETCH(bool, lossless);
    QFETCH(QByteArray, front);
    QFETCH(QByteArray, back);
    QFETCH(int, cut);
    QFETCH(QVariantMap, ffprobe);
    QFETCH(QVariantMap, taglib);
    QFETCH(QVariantMap, mutagen);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(source, 2.0, 128, 44100, 1, TestMedia::Signal::Noise));
    const QByteArray audio = TestFiles::ReadAll(source);
    // The generated audio's own tags, if any, stay between the row's front and back bytes.
    QByteArray bytes = front + audio + back;
    // Chopping after joining cuts from the back bytes when there are any.
    bytes.chop(cut);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    // Passes --lossless only for the frame-gain rows.
    const QJsonObject result = FadeWithCli(source, dir.filePath(QStringLiteral("out")), lossless ? QStringList{QStringLiteral("--lossless")} : QStringList());
    QCOMPARE(result.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    // An empty warnings array: none of these layouts may cost a tag.
    QCOMPARE(result.value(QStringLiteral("warnings")).toArray().size(), 0);
    const QString output = dir.filePath(QStringLiteral("out/song.mp3"));

    VerifyFieldsKept(FfprobeFields(source), FfprobeFields(output), FieldStrings(ffprobe), "ffprobe");
    VerifyFieldsKept(TagLibFields(source), TagLibFields(output), FieldStrings(taglib), "TagLib");
    // The third reader; its map already leaves out TLEN and TSSE.
    VerifyFieldsKept(MutagenFields(source), MutagenFields(output), FieldStrings(mutagen), "mutagen");
    // Tags behind the audio must still close the file, in the order they came.
    if (!kept.isEmpty())
        QVERIFY(TestFiles::ReadAll(output).endsWith(kept));
}

// A tag whose stated size runs on into the audio hides that audio from
// every decoder; both engines and the music-end search say what the copy
// leaves out. A size that is no ID3 size at all hides nothing.
void TestTagCopy::AudioInsideTagNamed_data()
{
    // Options select the engine: none for re-encode, --lossless, or --music-end.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("sizeTooLarge"); // else not synchsafe
    // Each engine is run with both kinds of bad size.
    for (const bool tooLarge : {true, false}) {
        const char *size = tooLarge ? "size too large" : "size not synchsafe";
        QTest::addRow("re-encode, %s", size) << QStringList() << tooLarge;
        QTest::addRow("frame-gain, %s", size) << QStringList{QStringLiteral("--lossless")} << tooLarge;
        QTest::addRow("music end, %s", size) << QStringList{QStringLiteral("--music-end")} << tooLarge;
    }
}

void TestTagCopy::AudioInsideTagNamed()
{
    QFETCH(QStringList, options);
    QFETCH(bool, sizeTooLarge);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("song.mp3"));
    // 4 s of stereo noise, long enough for a share of it to fall inside the tag.
    QVERIFY(TestMedia::MakeCbrMp3(source, 4.0, 128, 44100, 2, TestMedia::Signal::Noise));
    const QByteArray audio = TestFiles::ReadAll(source);
    // Twenty zero bytes of padding follow the one frame.
    const QByteArray frames = Text(3, "TIT2", "Hidden") + QByteArray(20, '\0');
    QByteArray tag = Tag(3, frames);
    if (sizeTooLarge)
        tag.replace(6, 4, SynchSafe(int(frames.size() + audio.size() * 6 / 10)));
    else
        tag.replace(6, 4, QByteArray("\x00\x00\x81\x10", 4));
    {
        QFile file(source);
        // The tag is written straight before the audio, with no other tag.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(tag + audio) == tag.size() + audio.size());
    }
    // Measured on the source as ffmpeg plays it, with the tag taking in what its size claims.
    const double played = DecodedSeconds(source);
    QVERIFY(played > 0);

    const QJsonObject result = FadeWithCli(source, dir.filePath(QStringLiteral("out")), options);
    QCOMPARE(result.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    QStringList warnings;
    // Warnings come as JSON strings and are joined so the named warning can be found anywhere in
    // them.
    for (const QJsonValue &warning : result.value(QStringLiteral("warnings")).toArray())
        warnings << warning.toString();
    const QString named = QStringLiteral("the ID3v2 tag's stated size takes in 2.4 s of audio");
    // The warning appears only for the size that is too large; the size that is no synchsafe
    // number hides nothing.
    QCOMPARE(warnings.join(QLatin1Char('\n')).contains(named), sizeTooLarge);
    // The copy holds what players play of the source, less what the re-encode adds or trims.
    const double copy = DecodedSeconds(dir.filePath(QStringLiteral("out/song.mp3")));
    // Within 0.12 s of what was played from the source, so the copy neither regains the hidden
    // audio nor loses more.
    QVERIFY2(std::abs(copy - played) < 0.12, qPrintable(QStringLiteral("%1 s of %2 s").arg(copy).arg(played)));
}

// Supplies main(), with a QApplication when the Widgets module is linked, as the window fixture's
// buttons need.
QTEST_MAIN(TestTagCopy)
#include "tst_tagcopy.moc"
