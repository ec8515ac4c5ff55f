/*
 * Tests CopyFormatTags, which carries a source audio file's tags and cover onto a faded copy made
 * by an outside tool, for FLAC, Ogg Vorbis, Opus, M4A, WAV, AIFF and WavPack. Each data row gives
 * an encoder command that makes the source from a shared tone, and a fade command that makes the
 * copy, with {wav}, {source} and {copy} filled in by RunLine. initTestCase must run first, because
 * it checks the tools and makes the tone and cover that every test reads through the members.
 * Results are checked through mutagen's dump, ffprobe, ffmpeg and TagLib, so no single reader
 * decides a pass, and IsEncoderField removes encoder fields from each reader's output before
 * comparing.
 */
#include "support/testfiles.h"
#include "support/testmedia.h"

#include "fade/formattags.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

// Tags and dumps through mutagen, a reader apart from TagLib: "tag PATH
// COVER" gives a file title, artist, album, track, date, a custom field and
// the cover in its format's own way; "set PATH KEY VALUE" one custom field;
// "dump PATH" prints every field and the bytes of every picture as JSON.
const char *const MutagenScript = R"PY(
import base64, json, sys
import mutagen
from mutagen.flac import FLAC, Picture
from mutagen.oggvorbis import OggVorbis
from mutagen.oggopus import OggOpus
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.wave import WAVE
from mutagen.aiff import AIFF
from mutagen.mp3 import MP3
from mutagen.apev2 import APEv2File, APEValue, BINARY
from mutagen import id3

TITLE = 'Ünïcødé 日本'

def picture(data):
    p = Picture()
    p.type = 3
    p.mime = 'image/png'
    p.desc = 'Front'
    p.data = data
    return p

def tag(path, cover):
    data = open(cover, 'rb').read()
    f = mutagen.File(path)
    if isinstance(f, FLAC) or isinstance(f, (OggVorbis, OggOpus)):
        for k, v in [('TITLE', TITLE), ('ARTIST', 'The Artist'), ('ALBUM', 'Album Name'),
                     ('TRACKNUMBER', '3'), ('DATE', '2001'), ('MOOD', 'Calm')]:
            f[k] = [v]
        if isinstance(f, FLAC):
            f.add_picture(picture(data))
        else:
            f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(picture(data).write()).decode()]
    elif isinstance(f, MP4):
        if f.tags is None:
            f.add_tags()
        f['\xa9nam'] = [TITLE]; f['\xa9ART'] = ['The Artist']; f['\xa9alb'] = ['Album Name']
        f['trkn'] = [(3, 9)]; f['\xa9day'] = ['2001']
        f['----:com.apple.iTunes:MOOD'] = [MP4FreeForm(b'Calm')]
        f['covr'] = [MP4Cover(data, MP4Cover.FORMAT_PNG)]
    elif isinstance(f, (WAVE, AIFF, MP3)):
        if f.tags is None:
            f.add_tags()
        t = f.tags
        t.add(id3.TIT2(encoding=3, text=TITLE)); t.add(id3.TPE1(encoding=3, text='The Artist'))
        t.add(id3.TALB(encoding=3, text='Album Name')); t.add(id3.TRCK(encoding=3, text='3/9'))
        t.add(id3.TDRC(encoding=3, text='2001')); t.add(id3.TXXX(encoding=3, desc='MOOD', text='Calm'))
        t.add(id3.APIC(encoding=3, mime='image/png', type=3, desc='Front', data=data))
    elif isinstance(f, APEv2File):
        if f.tags is None:
            f.add_tags()
        for k, v in [('Title', TITLE), ('Artist', 'The Artist'), ('Album', 'Album Name'),
                     ('Track', '3/9'), ('Year', '2001'), ('Mood', 'Calm')]:
            f[k] = v
        f['Cover Art (Front)'] = APEValue(b'front.png\0' + data, BINARY)
    else:
        sys.exit('no tagger for ' + type(f).__name__)
    f.save()

def set_field(path, key, value):
    f = mutagen.File(path)
    if f.tags is None:
        f.add_tags()
    if isinstance(f, MP4) and key == 'covr':
        # A cover flagged with an image type that no reader knows.
        f[key] = [MP4Cover(value.encode(), 99)]
    elif isinstance(f, MP4):
        f[key] = [MP4FreeForm(value.encode())] if key.startswith('----') else [value]
    elif isinstance(f.tags, id3.ID3):
        f.tags.add(id3.TXXX(encoding=3, desc=key, text=value))
    else:
        f[key] = [value] if not isinstance(f, APEv2File) else value
    f.save()

def dump(path):
    f = mutagen.File(path)
    fields, pictures = {}, []
    def add(k, v):
        fields.setdefault(k, []).append(v)
    if f is not None and isinstance(f, FLAC):
        pictures += [base64.b64encode(p.data).decode() for p in f.pictures]
    tags = f.tags if f is not None else None
    if tags is None:
        pass
    elif isinstance(f, (FLAC, OggVorbis, OggOpus)):
        for k, v in tags:
            try:
                if k.upper() != 'METADATA_BLOCK_PICTURE':
                    raise ValueError
                pictures.append(base64.b64encode(Picture(base64.b64decode(v)).data).decode())
            except Exception:
                add(k.upper(), v)
    elif isinstance(f, MP4):
        for k, v in tags.items():
            for x in v:
                if k == 'covr':
                    pictures.append(base64.b64encode(bytes(x)).decode())
                else:
                    add(k, x.decode('utf-8', 'replace') if isinstance(x, bytes) else str(x))
    elif isinstance(tags, id3.ID3):
        for frame in tags.values():
            if frame.FrameID == 'APIC':
                pictures.append(base64.b64encode(frame.data).decode())
            else:
                add(frame.HashKey, str(frame))
    else:
        for k, v in tags.items():
            if v.kind == BINARY:
                pictures.append(base64.b64encode(bytes(v).split(b'\0', 1)[1]).decode())
            else:
                add('APE:' + k, str(v))
    print(json.dumps({'fields': fields, 'pictures': sorted(pictures)}, ensure_ascii=False))

commands = {'tag': tag, 'set': set_field, 'dump': dump}
if len(sys.argv) < 3 or sys.argv[1] not in commands:
    sys.exit('usage: tag PATH COVER | set PATH KEY VALUE | dump PATH')
commands[sys.argv[1]](*sys.argv[2:])
)PY";

// Uses /usr/bin/python3 when that file exists; otherwise it uses the python3 that
// TestMedia::ToolPath finds.
QString Python()
{
    // Debian's python3-mutagen belongs to the system's Python.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : TestMedia::ToolPath(QStringLiteral("python3"));
}

// Runs the embedded script with python -c, so the arguments reach it as sys.argv[1:]. ok is set
// only when the process finishes within 60000 ms, exits normally and returns 0. Both output
// streams are kept either way, so a caller can read a usage or error message from a failed run.
TestMedia::ToolResult Mutagen(const QStringList &arguments)
{
    QProcess process;
    // With no input to read, the script can never sit waiting on stdin until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Python(), QStringList{QStringLiteral("-c"), QString::fromUtf8(MutagenScript)} + arguments);
    TestMedia::ToolResult result;
    result.ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Fields an encoder writes about itself; each file keeps its own. TagLib
// calls MP4's encoding tool ENCODEDBY and ID3's TSSE ENCODING.
bool IsEncoderField(const QString &key)
{
    static const QStringList fields = {QStringLiteral("encoder"), QStringLiteral("\u00a9too"),
                                       QStringLiteral("tsse"), QStringLiteral("isft"),
                                       QStringLiteral("encodedby"), QStringLiteral("encoding")};
    return fields.contains(key.toLower());
}

// One file as mutagen's dump sees it. fields keeps every value of a key in order. pictures holds
// raw bytes, already sorted by the script, so two files compare equal whatever order their
// pictures are stored in.
struct Tags
{
    QMap<QString, QStringList> fields;
    QList<QByteArray> pictures;
};

// Parses the dump's JSON into Tags and drops encoder fields, so that the copy's own encoder is not
// counted as a difference. A failed run yields the single field "mutagen failed" holding stderr,
// so any comparison with a good dump fails and shows the reason.
Tags MutagenTags(const QString &path)
{
    const TestMedia::ToolResult result = Mutagen({QStringLiteral("dump"), path});
    Tags tags;
    if (!result.ok) {
        tags.fields.insert(QStringLiteral("mutagen failed"), {QString::fromLocal8Bit(result.err)});
        return tags;
    }
    // Output that is not JSON parses to an empty object, which gives empty Tags rather than an
    // error.
    const QJsonObject object = QJsonDocument::fromJson(result.out).object();
    const QJsonObject fields = object.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (!IsEncoderField(it.key()))
            for (const QJsonValue &value : it.value().toArray())
                tags.fields[it.key()] << value.toString();
    // The script sends each picture base64-encoded; here it is decoded back to the bytes stored in
    // the file.
    for (const QJsonValue &picture : object.value(QStringLiteral("pictures")).toArray())
        tags.pictures << QByteArray::fromBase64(picture.toString().toLatin1());
    return tags;
}

// The container's and the audio stream's tags as ffprobe reads them, by
// lower-case key.
QMap<QString, QString> FfprobeTags(const QString &path)
{
    // With -select_streams a, only audio streams report stream tags, so a cover stored as a
    // picture stream adds no keys.
    const TestMedia::ToolResult result = TestMedia::RunTool(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format_tags:stream_tags"), QStringLiteral("-select_streams"),
                                    QStringLiteral("a"), QStringLiteral("-of"), QStringLiteral("json"), path});
    QMap<QString, QString> tags;
    // A failed run returns one key holding stderr, so it never equals a readable file's map.
    if (!result.ok)
        return {{QStringLiteral("ffprobe failed"), QString::fromLocal8Bit(result.err)}};
    const QJsonObject object = QJsonDocument::fromJson(result.out).object();
    // The container's tags are read first and each stream's after them. Because insert overwrites,
    // a stream's value wins when both hold the same lower-case key.
    QList<QJsonObject> sources = {object.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject()};
    for (const QJsonValue &stream : object.value(QStringLiteral("streams")).toArray())
        sources << stream.toObject().value(QStringLiteral("tags")).toObject();
    for (const QJsonObject &source : sources)
        for (auto it = source.begin(); it != source.end(); ++it)
            if (!IsEncoderField(it.key()) && it.key() != QLatin1String("vendor_id"))
                tags.insert(it.key().toLower(), it.value().toString());
    return tags;
}

// The first attached picture's bytes as ffmpeg takes them out; empty when
// ffmpeg finds none.
QByteArray FfmpegCover(const QString &path)
{
    // -map 0:v:0 takes the first video stream, which is how ffmpeg presents an attached picture.
    // -c copy with image2pipe writes that stream's bytes unchanged to stdout.
    const TestMedia::ToolResult result = TestMedia::RunTool(
        QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), path,
                                   QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c"),
                                   QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("image2pipe"),
                                   QStringLiteral("-")});
    // When ffmpeg finds no picture stream it fails, and the result is empty, so two files without
    // a cover compare equal.
    return result.ok ? result.out : QByteArray();
}

// Every property TagLib reads, values joined.
QMap<QString, QString> TagLibTags(const QString &path)
{
    // The false argument skips reading audio properties, since only tags are compared.
    TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    QMap<QString, QString> tags;
    // An unreadable file maps to one key holding its path, so it matches neither real tags nor an
    // empty map. That also makes the isEmpty checks fail on a file TagLib could not open.
    if (file.isNull())
        return {{QStringLiteral("TagLib failed"), path}};
    const TagLib::PropertyMap properties = file.file()->properties();
    for (const auto &property : properties) {
        const QString key = QString::fromStdWString(property.first.toWString());
        if (!IsEncoderField(key))
            tags.insert(key, QString::fromStdWString(property.second.toString(" / ").toWString()));
    }
    return tags;
}

// The bytes of every picture TagLib reads, each format its own way.
QList<QByteArray> TagLibPictures(const QString &path)
{
    // Picks the way pictures are read from the concrete file type: FLAC picture blocks, pictures
    // in a Xiph comment tag, MP4's covr item, APIC frames in WAV's and AIFF's ID3v2 tag, and APE
    // binary items in WavPack. Any other type yields no pictures.
    TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
    QList<QByteArray> pictures;
    if (ref.isNull())
        return pictures;
    // Copies the TagLib bytes into a QByteArray so they can be compared with m_coverBytes.
    auto bytes = [](const TagLib::ByteVector &data) { return QByteArray(data.data(), int(data.size())); };
    auto id3v2 = [&](TagLib::ID3v2::Tag *tag) {
        for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC"))
            pictures << bytes(static_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame)->picture());
    };
    TagLib::File *file = ref.file();
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        for (TagLib::FLAC::Picture *picture : flac->pictureList())
            pictures << bytes(picture->data());
    } else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag())) {
        for (TagLib::FLAC::Picture *picture : xiph->pictureList())
            pictures << bytes(picture->data());
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        for (const TagLib::MP4::CoverArt &cover : mp4->tag()->item("covr").toCoverArtList())
            pictures << bytes(cover.data());
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        id3v2(wav->ID3v2Tag());
    } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        id3v2(aiff->tag());
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        // APE's binary item: a file name, a zero byte, the picture.
        for (const auto &item : wavPack->APETag(true)->itemListMap())
            if (item.second.type() == TagLib::APE::Item::Binary) {
                const QByteArray data = bytes(item.second.binaryData());
                // indexOf returns -1 when there is no zero byte, so mid(0) keeps the whole item.
                // With "front.png\0" in front, the picture starts at offset 10.
                pictures << data.mid(data.indexOf('\0') + 1);
            }
    }
    // Sorted the same way as mutagen's list, so both can be compared with a one-element list of
    // the cover bytes.
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// Replaces every placeholder key in each argument as plain text, so a placeholder may sit inside a
// larger argument. For example, "{copy}" mapped to "/t/copy.flac" becomes "/t/copy.flac", and
// arguments with no placeholder pass through unchanged.
QStringList Filled(const QStringList &arguments, const QMap<QString, QString> &values)
{
    QStringList filled;
    for (QString argument : arguments) {
        for (auto it = values.begin(); it != values.end(); ++it)
            argument.replace(it.key(), it.value());
        filled << argument;
    }
    return filled;
}

// A tool command line given as the tool followed by its arguments, with
// {wav}, {source} and {copy} standing for the row's files.
bool RunLine(const QStringList &line, const QMap<QString, QString> &files, QByteArray *errors = nullptr)
{
    // line must not be empty, because its first element names the tool and only the rest is filled
    // in.
    const TestMedia::ToolResult result = TestMedia::RunTool(line.first(), Filled(line.mid(1), files));
    // stderr is handed back even on success, so a caller can show it for either outcome.
    if (errors)
        *errors = result.err;
    return result.ok;
}

// Splits on single spaces and skips empty parts, so no argument in a row can contain a space. For
// example, "sox {source} {copy}" gives three parts.
QStringList Args(const char *line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Each test makes its own temporary folder with a source and a copy, runs CopyFormatTags on them,
// and checks the copy through several independent readers.
class TestFormatTags : public QObject
{
    Q_OBJECT

private:
    // Holds the tone and the cover for the whole run; the folder is removed when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    QString m_wav;
    QString m_cover;
    // The exact picture bytes that every tagged copy must carry as its only picture.
    QByteArray m_coverBytes;
    // A tagged source made from the row's encoder line, and its faded copy.
    bool MakeSource(const QString &folder, const QStringList &encode, const QString &extension, QString &source,
                    bool tag = true);

private slots:
    void initTestCase();
    void CopyCarriesSourceTags_data();
    void CopyCarriesSourceTags();
    void EncoderFieldsStayTheCopys_data();
    void EncoderFieldsStayTheCopys();
    void UntaggedSourceUntaggedCopy_data();
    void UntaggedSourceUntaggedCopy();
    void UnkeptNamed_data();
    void UnkeptNamed();
    void FailureLeavesCopyAsItWas_data();
    void FailureLeavesCopyAsItWas();
};

// A missing tool fails the run, but missing mutagen skips it. The script is called with the
// unknown command "none", and only a script that got past its imports reaches the usage message on
// stderr; a failed import exits with a traceback instead.
void TestFormatTags::initTestCase()
{
    for (const char *tool : {"sox", "ffmpeg", "ffprobe", "flac", "wavpack"})
        if (TestMedia::ToolPath(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is needed").arg(QLatin1String(tool))));
    if (!Mutagen({QStringLiteral("none")}).err.contains("usage"))
        QSKIP("python3-mutagen is missing");
    QVERIFY(m_dir.isValid());
    m_wav = m_dir.filePath(QStringLiteral("tone.wav"));
    m_cover = m_dir.filePath(QStringLiteral("cover.png"));
    // 2.5 s of a 440 Hz tone at half scale, 16-bit stereo.
    QVERIFY(RunLine(Args("sox -n -r 44100 -c 2 -b 16 {wav} synth 2.5 sine 440 vol 0.5"), {{QStringLiteral("{wav}"), m_wav}}));
    // One 32x32 frame of ffmpeg's test pattern is written as cover.png. The {copy} placeholder is
    // reused here only to name the output path.
    QVERIFY(RunLine(Args("ffmpeg -v error -y -f lavfi -i testsrc=size=32x32 -frames:v 1 {copy}"), {{QStringLiteral("{copy}"), m_cover}}));
    m_coverBytes = TestFiles::ReadAll(m_cover);
    // An empty cover would make every picture comparison pass without proving anything.
    QVERIFY(!m_coverBytes.isEmpty());
}

// Writes source.<extension> in folder by running encode with {wav} and {source} filled in. Unless
// tag is false, it then has the script write the six standard fields and m_cover in the format's
// own way. source is set even when it returns false, and each failure is logged with the tool's
// stderr.
bool TestFormatTags::MakeSource(const QString &folder, const QStringList &encode, const QString &extension, QString &source,
                                bool tag)
{
    source = folder + QStringLiteral("/source.") + extension;
    QByteArray errors;
    if (!RunLine(encode, {{QStringLiteral("{wav}"), m_wav}, {QStringLiteral("{source}"), source}}, &errors)) {
        qWarning() << "encode failed:" << errors;
        return false;
    }
    if (!tag)
        return true;
    const TestMedia::ToolResult tagged = Mutagen({QStringLiteral("tag"), source, m_cover});
    if (!tagged.ok)
        qWarning() << "tagging failed:" << tagged.err;
    return tagged.ok;
}

void TestFormatTags::CopyCarriesSourceTags_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("encode"); // makes {source} from {wav}
    QTest::addColumn<QStringList>("fade");   // makes {copy} from {source} as an engine does

    // SoX carries Vorbis comments over, so these copies start with doubles in waiting.
    QTest::newRow("FLAC, SoX's copy carries comments")
        << "flac" << Args("flac -s -f {wav} -o {source}") << Args("sox {source} {copy} fade t 0 2.5 1");
    QTest::newRow("Ogg Vorbis, SoX's copy carries comments")
        << "ogg" << Args("ffmpeg -v error -y -i {wav} -c:a libvorbis {source}") << Args("sox {source} {copy} fade t 0 2.5 1");
    // -map_metadata -1 leaves the copy with no tags at all, so every field and the cover must come
    // from CopyFormatTags.
    QTest::newRow("FLAC 24-bit mono, ffmpeg's copy without tags")
        << "flac" << Args("sox {wav} -b 24 -c 1 -r 96000 {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -map_metadata -1 -af afade=t=out:st=1.5:d=1 -c:a flac -sample_fmt s32 {copy}");
    // ffmpeg carries the fields but not the cover, and writes its own encoder.
    QTest::newRow("Opus, ffmpeg's copy carries fields")
        << "opus" << Args("ffmpeg -v error -y -i {wav} -c:a libopus -b:a 96k {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -af afade=t=out:st=1.5:d=1 -c:a libopus -b:a 96k {copy}");
    QTest::newRow("Opus, ffmpeg's copy without tags")
        << "opus" << Args("ffmpeg -v error -y -i {wav} -ac 1 -c:a libopus {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -map_metadata -1 -af afade=t=out:st=1.5:d=1 -c:a libopus {copy}");
    // ffmpeg carries the MP4 fields into the copy, so, as in the SoX rows, the copy already holds
    // fields that must not end up twice.
    QTest::newRow("AAC in M4A, ffmpeg's copy carries fields")
        << "m4a" << Args("ffmpeg -v error -y -i {wav} -c:a aac -b:a 128k {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -af afade=t=out:st=1.5:d=1 -c:a aac -b:a 128k {copy}");
    // The index in front of the audio grows with the tags, so TagLib moves the chunk offsets.
    QTest::newRow("ALAC in M4A, index first, ffmpeg's copy without tags")
        << "m4a" << Args("ffmpeg -v error -y -i {wav} -c:a alac {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -map_metadata -1 -af afade=t=out:st=1.5:d=1 -c:a alac -movflags +faststart {copy}");
    // RIFF INFO from ffmpeg beside mutagen's ID3 chunk; ffmpeg's copy carries the INFO fields.
    QTest::newRow("WAV with ID3 and INFO, ffmpeg's copy carries INFO")
        << "wav" << Args("ffmpeg -v error -y -i {wav} -metadata comment=Live -metadata copyright=Nobody {source}")
        << Args("ffmpeg -v error -y -i {source} -af afade=t=out:st=1.5:d=1 -c:a pcm_s16le {copy}");
    // The script tags AIFF with an ID3 chunk, which TagLibPictures reads through the AIFF tag.
    QTest::newRow("AIFF, SoX's copy")
        << "aiff" << Args("sox {wav} {source}") << Args("sox {source} {copy} fade t 0 2.5 1");
    QTest::newRow("WavPack, SoX's copy")
        << "wv" << Args("wavpack -q -y {wav} -o {source}") << Args("sox {source} {copy} fade t 0 2.5 1");
}

// Makes a tagged source and a faded copy, runs CopyFormatTags twice, and checks that the decoded
// audio, the file mode and the folder are unchanged. It then checks that mutagen, ffprobe, ffmpeg
// and TagLib each see the same tags and the one cover in both files.
void TestFormatTags::CopyCarriesSourceTags()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, encode);
    QFETCH(QStringList, fade);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source;
    QVERIFY(MakeSource(dir.path(), encode, extension, source));
    const QString copy = dir.filePath(QStringLiteral("copy.") + extension);
    QByteArray errors;
    QVERIFY2(RunLine(fade, {{QStringLiteral("{source}"), source}, {QStringLiteral("{copy}"), copy}}, &errors), errors.constData());
    const TestMedia::Pcm before = TestMedia::DecodePcm(copy);
    QVERIFY(before.Frames() > 0);
    // Captured before copying, to show that rewriting the copy keeps its mode bits.
    const QFile::Permissions permissions = QFileInfo(copy).permissions();

    // An empty string means everything was copied with nothing to warn about.
    QCOMPARE(CopyFormatTags(source, copy), QString());
    QCOMPARE(QFileInfo(copy).permissions(), permissions);
    // Again, as on a copy already tagged: nothing doubles.
    QCOMPARE(CopyFormatTags(source, copy), QString());
    // No working file left behind.
    QCOMPARE(TestFiles::FileNames(dir.path()),
             (QStringList{QStringLiteral("copy.") + extension, QStringLiteral("source.") + extension}));

    // The audio as it was, bit for bit as decoded.
    const TestMedia::Pcm after = TestMedia::DecodePcm(copy);
    // Rate, channel count and every decoded sample must match the copy as the fade tool left it.
    QCOMPARE(after.rate, before.rate);
    QCOMPARE(after.channels, before.channels);
    QVERIFY(after.samples == before.samples);

    const Tags want = MutagenTags(source);
    const Tags got = MutagenTags(copy);
    QCOMPARE(got.fields, want.fields);
    // The tag command writes six fields: title, artist, album, track, date and mood. Fewer means
    // tagging fell short, and the keys that were found are printed.
    QVERIFY2(want.fields.size() >= 6, qPrintable(QStringList(want.fields.keys()).join(QLatin1Char(' '))));
    // Exactly one picture, even in rows whose fade tool already carried one over, so nothing was
    // added twice.
    QCOMPARE(got.pictures, QList<QByteArray>{m_coverBytes});
    QCOMPARE(FfprobeTags(copy), FfprobeTags(source));
    QCOMPARE(FfmpegCover(copy), FfmpegCover(source));
    QCOMPARE(TagLibTags(copy), TagLibTags(source));
    QCOMPARE(TagLibPictures(copy), QList<QByteArray>{m_coverBytes});
}

// ownField is the key the copy's encoder wrote about itself, and it must survive the copy.
void TestFormatTags::EncoderFieldsStayTheCopys_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QStringList>("fade");
    QTest::addColumn<QString>("field");    // set in the source to describe its encoding
    QTest::addColumn<QString>("ownField"); // what the copy's encoder wrote about itself

    // The source's delay and padding would make players trim the copy wrongly.
    QTest::newRow("M4A: the source's iTunSMPB stays behind")
        << "m4a" << Args("ffmpeg -v error -y -i {wav} -c:a aac {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -map_metadata -1 -c:a aac {copy}")
        << "----:com.apple.iTunes:iTunSMPB" << QString::fromUtf8("\u00a9too");
    // Here both columns are ENCODER, so the source's value must not replace the one the copy's
    // encoder wrote.
    QTest::newRow("Opus: the copy names its own encoder")
        << "opus" << Args("ffmpeg -v error -y -i {wav} -c:a libopus {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -map_metadata -1 -c:a libopus {copy}")
        << "ENCODER" << "ENCODER";
}

// Gives the source an encoding field, makes a copy without tags, and checks that CopyFormatTags
// keeps the copy's own encoder field, leaves the source's field behind and carries every other
// field.
void TestFormatTags::EncoderFieldsStayTheCopys()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, encode);
    QFETCH(QStringList, fade);
    QFETCH(QString, field);
    QFETCH(QString, ownField);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source;
    QVERIFY(MakeSource(dir.path(), encode, extension, source));
    // The set command overwrites this one field in the already tagged source.
    QVERIFY(Mutagen({QStringLiteral("set"), source, field, QStringLiteral("old encoder's words")}).ok);
    const QString copy = dir.filePath(QStringLiteral("copy.") + extension);
    QVERIFY(RunLine(fade, {{QStringLiteral("{source}"), source}, {QStringLiteral("{copy}"), copy}}));
    // Unlike MutagenTags, this keeps encoder fields, because the check is about them.
    auto raw = [](const QString &path) {
        return QJsonDocument::fromJson(Mutagen({QStringLiteral("dump"), path}).out).object()
            .value(QStringLiteral("fields")).toObject();
    };
    const QJsonValue own = raw(copy).value(ownField);
    QVERIFY2(own.isArray(), "the copy's encoder wrote nothing about itself");

    QCOMPARE(CopyFormatTags(source, copy), QString());

    const QJsonObject after = raw(copy);
    QCOMPARE(after.value(ownField), own);
    // When the keys differ, the source's field must be gone. When they are the same, the equality
    // above already shows that the source's value did not replace the copy's.
    if (field != ownField)
        QVERIFY(!after.contains(field));
    // For M4A, the removed key is ----:com.apple.iTunes:iTunSMPB, which IsEncoderField keeps. For
    // Opus, ENCODER was already filtered out, so remove changes nothing.
    QMap<QString, QStringList> songFields = MutagenTags(source).fields;
    songFields.remove(field);
    QCOMPARE(MutagenTags(copy).fields, songFields);
}

// Each fade tool writes a field of its own although the source has no tags, and CopyFormatTags
// must clear it.
void TestFormatTags::UntaggedSourceUntaggedCopy_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QStringList>("fade");

    // What the tool wrote of its own accord goes: the copy is the source's.
    QTest::newRow("FLAC, SoX's comment")
        << "flac" << Args("flac -s -f {wav} -o {source}") << Args("sox {source} --comment Stale {copy}");
    QTest::newRow("M4A, ffmpeg's title")
        << "m4a" << Args("ffmpeg -v error -y -i {wav} -c:a alac {source}")
        << Args("ffmpeg -v error -y -i {source} -c:a alac -metadata title=Stale {copy}");
    QTest::newRow("WAV, ffmpeg's INFO title")
        << "wav" << Args("sox {wav} {source}") << Args("ffmpeg -v error -y -i {source} -metadata title=Stale {copy}");
}

// Makes an untagged source and a copy whose fade tool added a field. It checks that CopyFormatTags
// leaves the copy with no tags, and that a second call changes no byte.
void TestFormatTags::UntaggedSourceUntaggedCopy()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, encode);
    QFETCH(QStringList, fade);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source;
    // The false argument skips the tag step, so the source keeps only what the encoder wrote.
    QVERIFY(MakeSource(dir.path(), encode, extension, source, false));
    const QString copy = dir.filePath(QStringLiteral("copy.") + extension);
    QVERIFY(RunLine(fade, {{QStringLiteral("{source}"), source}, {QStringLiteral("{copy}"), copy}}));
    // This checks that the tool really wrote something; otherwise the emptiness checks below would
    // prove nothing.
    QVERIFY(!TagLibTags(copy).isEmpty());

    QCOMPARE(CopyFormatTags(source, copy), QString());
    QVERIFY(TagLibTags(copy).isEmpty());
    QVERIFY(MutagenTags(copy).fields.isEmpty());
    // Brands and handler names are the container's, not tags.
    QCOMPARE(FfprobeTags(copy), FfprobeTags(source));
    // Nothing left to change: the file stays as it is.
    const QByteArray bytes = TestFiles::Digest(copy);
    QCOMPARE(CopyFormatTags(source, copy), QString());
    // The digest matches only when the second call wrote nothing to the copy.
    QCOMPARE(TestFiles::Digest(copy), bytes);
}

// field holds the key and value for the script's set command, and it is empty when the row sets
// nothing. warning is the exact text CopyFormatTags must return.
void TestFormatTags::UnkeptNamed_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QStringList>("fade");
    QTest::addColumn<QStringList>("field"); // key and value set in the source, if any
    QTest::addColumn<QString>("warning");

    // TagLib drops a picture it cannot decode as it reads the comments.
    QTest::newRow("Ogg picture that is no picture")
        << "ogg" << Args("ffmpeg -v error -y -i {wav} -c:a libvorbis {source}") << Args("sox {source} {copy}")
        << QStringList{QStringLiteral("METADATA_BLOCK_PICTURE"), QStringLiteral("bm90IGEgcGljdHVyZQ==")}
        << "tags not copied in full: a picture in the comments (unreadable)";
    // The script's covr branch stores this value with an image type flag, so the cover is present
    // but not readable as an image.
    QTest::newRow("M4A cover of an unknown image type")
        << "m4a" << Args("ffmpeg -v error -y -i {wav} -c:a aac {source}")
        << Args("ffmpeg -v error -y -i {source} -map 0:a -map_metadata -1 -c:a aac {copy}")
        << QStringList{QStringLiteral("covr"), QStringLiteral("not an image")}
        << "tags not copied in full: covr (unreadable)";
    // ffmpeg's -write_bext writes the chunk. No field is set, so every mutagen field must still go
    // over.
    QTest::newRow("WAV broadcast extension")
        << "wav" << Args("ffmpeg -v error -y -i {wav} -write_bext 1 -metadata description=Broadcast {source}")
        << Args("sox {source} {copy} fade t 0 2.5 1") << QStringList()
        << "tags not copied in full: the \"bext\" chunk";
}

// Tags a source, optionally adds one field that cannot be kept, and checks that CopyFormatTags
// names what it left out while carrying everything else.
void TestFormatTags::UnkeptNamed()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, encode);
    QFETCH(QStringList, fade);
    QFETCH(QStringList, field);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source;
    QVERIFY(MakeSource(dir.path(), encode, extension, source));
    if (!field.isEmpty())
        QVERIFY(Mutagen(QStringList{QStringLiteral("set"), source} + field).ok);
    const QString copy = dir.filePath(QStringLiteral("copy.") + extension);
    QVERIFY(RunLine(fade, {{QStringLiteral("{source}"), source}, {QStringLiteral("{copy}"), copy}}));

    // The whole warning text is compared, so its wording is part of what the test fixes.
    QCOMPARE(CopyFormatTags(source, copy), warning);
    // The rest went over.
    QMap<QString, QStringList> rest = MutagenTags(source).fields;
    // mutagen's dump fails to parse the bad Ogg picture and lists it under METADATA_BLOCK_PICTURE,
    // so that key must be removed. The M4A covr item goes to pictures rather than fields, so
    // removing it changes nothing.
    if (!field.isEmpty())
        rest.remove(field.first());
    QCOMPARE(MutagenTags(copy).fields, rest);
    // TagLib drops the unreadable item while reading, so its view of the source equals its view of
    // the copy.
    QCOMPARE(TagLibTags(copy), TagLibTags(source));
}

void TestFormatTags::FailureLeavesCopyAsItWas_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QStringList>("fade");
    // Only the start of the warning is compared, so text after it, such as system wording, may
    // vary.
    QTest::addColumn<QString>("reason"); // how the warning begins after "tags not copied: "

    QTest::newRow("copy in another format")
        << "flac" << Args("flac -s -f {wav} -o {source}") << Args("sox {source} -t wav {copy}")
        << "the faded file is not FLAC like its source";
    QTest::newRow("MP3 source, whose tags go another way")
        << "mp3" << Args("ffmpeg -v error -y -i {wav} -c:a libmp3lame {source}") << Args("sox {source} {copy}")
        << "the source is of no format whose tags can be kept";
    // The metadata blocks run past the end: where the audio starts is unknown.
    QTest::newRow("FLAC copy cut inside its metadata")
        << "flac" << Args("flac -s -f {wav} -o {source}") << Args("sox {source} {copy}")
        << "the faded file's audio could not be read";
    // An Ogg page cut short: TagLib would still rewrite the pages before it.
    QTest::newRow("Ogg copy cut inside a page")
        << "ogg" << Args("ffmpeg -v error -y -i {wav} -c:a libvorbis {source}") << Args("sox {source} {copy}")
        << "the faded file's audio could not be read";
    // With no fade command, the copy is never made.
    QTest::newRow("no copy")
        << "wv" << Args("wavpack -q -y {wav} -o {source}") << QStringList()
        << "the faded file could not be read (";
}

// Runs each failure case and checks that CopyFormatTags returns "tags not copied: " plus the row's
// reason, and leaves both the copy's bytes and the folder's file list as they were.
void TestFormatTags::FailureLeavesCopyAsItWas()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, encode);
    QFETCH(QStringList, fade);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source;
    QVERIFY(MakeSource(dir.path(), encode, extension, source));
    const QString copy = dir.filePath(QStringLiteral("copy.") + extension);
    // A row with an empty fade list would make RunLine take the first element of an empty list, so
    // it is skipped.
    if (!fade.isEmpty())
        QVERIFY(RunLine(fade, {{QStringLiteral("{source}"), source}, {QStringLiteral("{copy}"), copy}}));
    // The row's name chooses the damage: a name containing "metadata" cuts the copy to 60 bytes,
    // and one containing "page" removes the last 100 bytes. Renaming a row changes which damage it
    // gets.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag.contains(QLatin1String("metadata")))
        QVERIFY(QFile::resize(copy, 60));
    else if (tag.contains(QLatin1String("page")))
        QVERIFY(QFile::resize(copy, QFileInfo(copy).size() - 100));
    const QByteArray before = TestFiles::Digest(copy);
    const QStringList filesBefore = TestFiles::FileNames(dir.path());

    // The system's words for why a file cannot be read vary with the locale.
    const QString warning = CopyFormatTags(source, copy);
    QVERIFY2(warning.startsWith(QStringLiteral("tags not copied: ") + reason), qPrintable(warning));

    QCOMPARE(TestFiles::Digest(copy), before);
    QCOMPARE(TestFiles::FileNames(dir.path()), filesBefore);
}

// Builds main around a QCoreApplication rather than a GUI application. The moc include below is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFormatTags)
#include "tst_formattags.moc"
