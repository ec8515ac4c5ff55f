// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fileidentity.h"
#include "fade/fadeengines.h"
#include "fade/filefader.h"
#include "fakes/scriptedreporter.h"
#include "mp3/truelength.h"
#include "support/realmedia.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cmath>
#include <cstring>

namespace {

// These are the five tags MakeSource and TagAiff write. KeepsFormat requires each to be present in
// the source and equal in the copy, under ffprobe's "TAG:" key with the name lowercased.
const QStringList TagKeys = {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
                             QStringLiteral("track"), QStringLiteral("date")};

// Tags an AIFF as taggers do, in an ID3 chunk (ffmpeg writes the title
// into a NAME chunk too, which no tag copy keeps), with a cover when one is
// given.
bool TagAiff(const QString &path, const QString &cover)
{
    // The script is passed to Python with -c. The AIFF path arrives as sys.argv[1] and the
    // optional cover as sys.argv[2], so the argument-count test is how the script knows a cover
    // was given.
    static const char script[] = R"py(
import sys
from mutagen.aiff import AIFF
from mutagen.id3 import APIC, TALB, TDRC, TIT2, TPE1, TRCK
f = AIFF(sys.argv[1])
f.add_tags()
for frame in (TIT2(encoding=3, text="Fl\u00fcgel (Live)"), TPE1(encoding=3, text="Kestrel Trio"),
              TALB(encoding=3, text="Night Shift"), TRCK(encoding=3, text="7"), TDRC(encoding=3, text="2019")):
    f.tags.add(frame)
if len(sys.argv) > 2:
    f.tags.add(APIC(encoding=3, mime="image/png", type=3, desc="", data=open(sys.argv[2], "rb").read()))
f.save()
)py";
    // After -c, the script text comes first and each later argument becomes the next sys.argv
    // entry. The order path, then cover, must match the script.
    QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(script), path};
    if (!cover.isEmpty())
        arguments << cover;
    // mutagen is Debian's python3-mutagen, for the system's own Python.
    return TestMedia::RunTool(QStringLiteral("/usr/bin/python3"), arguments).ok;
}

// Three seconds of pink noise (its level survives any rate and codec),
// encoded by ffmpeg with options and tagged as a player would show it; with
// a cover when one is given.
bool MakeSource(const QString &path, const QStringList &options, int rate, int channels,
                const QString &cover = QString())
{
    // An AIFF gets its tags and cover from TagAiff afterwards, so ffmpeg receives neither the
    // -metadata pairs nor the cover input for it.
    const bool aiff = path.endsWith(QLatin1String(".aiff"));
    const QStringList tags = aiff ? QStringList() : QStringList{QStringLiteral("-metadata"), QStringLiteral("title=Fl\u00fcgel (Live)"),
                           QStringLiteral("-metadata"), QStringLiteral("artist=Kestrel Trio"),
                           QStringLiteral("-metadata"), QStringLiteral("album=Night Shift"),
                           QStringLiteral("-metadata"), QStringLiteral("track=7"),
                           QStringLiteral("-metadata"), QStringLiteral("date=2019")};
    // anoisesrc generates three seconds of pink noise at the requested rate. A cover is added as a
    // second input, mapped as a copied video stream and marked attached_pic. The row's options
    // come last, just before the path, so they apply to the output. The && skips TagAiff when
    // ffmpeg failed.
    return TestMedia::RunTool(QStringLiteral("ffmpeg"),
                              QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("anoisesrc=c=pink:a=0.4:seed=5:r=%1:d=3").arg(rate)}
                                  + (cover.isEmpty() || aiff ? QStringList()
                                                     : QStringList{QStringLiteral("-i"), cover, QStringLiteral("-map"),
                                                                   QStringLiteral("0:a"), QStringLiteral("-map"),
                                                                   QStringLiteral("1:v"), QStringLiteral("-c:v"),
                                                                   QStringLiteral("copy"), QStringLiteral("-disposition:v"),
                                                                   QStringLiteral("attached_pic")})
                                  + QStringList{QStringLiteral("-ac"), QString::number(channels)} + tags + options
                                  + QStringList{path})
               .ok
        && (!aiff || TagAiff(path, cover));
}

// What ffprobe says of the first audio stream and the file's tags, as
// "key=value" ("TAG:title" for a tag, wherever the container keeps it).
QMap<QString, QString> Facts(const QString &path)
{
    // Only the first audio stream is selected. noprint_wrappers leaves one "key=value" per line
    // with no section markers, so stream facts, container facts and tags all land in one map.
    QMap<QString, QString> facts;
    const TestMedia::ToolResult result = TestMedia::RunTool(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
         QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,sample_rate,channels,sample_fmt,bits_per_raw_sample,bits_per_sample,bit_rate:"
                        "stream_tags:format=format_name:format_tags"),
         QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    for (const QString &line : QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The key is the text before the first '='. The value is everything after it, so a tag
        // value that holds '=' stays whole.
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Containers spell tag keys in different cases, e.g. TAG:TITLE in a Vorbis comment against
        // TAG:title elsewhere. Lowercasing the key and restoring the prefix gives "TAG:title"
        // either way. When two lines give one key, the later value replaces the earlier.
        facts.insert(key.startsWith(QLatin1String("TAG:")) ? key.toLower().replace(QLatin1String("tag:"), QLatin1String("TAG:"))
                                                            : key,
                     line.section(QLatin1Char('='), 1));
    }
    return facts;
}

// The bytes of the file's first picture as ffmpeg finds it; empty for none.
QByteArray Picture(const QString &path)
{
    // The first video stream is copied without re-encoding and written as raw bytes to standard
    // output. Comparing the source's bytes with the copy's proves the cover was carried over
    // unchanged.
    return TestMedia::RunTool(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                               QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                               QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                               QStringLiteral("image2pipe"), QStringLiteral("-")})
        .out;
}

// The five fields as TagLib reads them; empty when it reads none.
QStringList TagLibFields(const QString &path)
{
    // encodeName turns the path into the local 8-bit form that TagLib's char-pointer constructor
    // expects.
    const QByteArray name = QFile::encodeName(path);
    const TagLib::FileRef ref(name.constData());
    // When TagLib cannot open or recognise the file, the list is empty, so two unreadable files
    // compare equal.
    if (ref.isNull() || !ref.tag())
        return {};
    const TagLib::Tag *tag = ref.tag();
    // Track and year come from TagLib as numbers, 0 when absent. Turning them into text lets all
    // five fields be compared as one list.
    return {QString::fromStdWString(tag->title().toWString()), QString::fromStdWString(tag->artist().toWString()),
            QString::fromStdWString(tag->album().toWString()), QString::number(tag->track()),
            QString::number(tag->year())};
}

// The samples as ffmpeg decodes them, 32-bit integers at the file's own rate.
QByteArray DecodeInt(const QString &path)
{
    // s32le output has no header and interleaves channels at four bytes a sample. The byte offset
    // of frame n is therefore n × channels × 4, which the kept-prefix checks rely on.
    return TestMedia::RunTool(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                               QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("s32le"),
                               QStringLiteral("-")})
        .out;
}

} // namespace

class TestKeepFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void EngineForFormat_data();
    void EngineForFormat();
    void KeepsFormat_data();
    void KeepsFormat();
    void MusicEnd_data();
    void MusicEnd();
    void Refused_data();
    void Refused();

private:
    // Fades one file into a folder with a one-second fade, so the tests can derive where the fade
    // begins.
    FileFadeResult Fade(const QString &source, const QString &out, bool keepFormat, bool lossless,
                        FadeStyle style = FadeStyle::QuarterSine, bool musicEnd = false);
    ToolSet m_tools;
    QTemporaryDir m_dir;
    // One PNG made in initTestCase and shared by every row that asks for a cover.
    QString m_cover;
};

void TestKeepFormat::initTestCase()
{
    m_tools = ToolSet::Resolve(QString());
    // The run stops here unless the missing-tools message is empty, and the message becomes the
    // failure text.
    QVERIFY2(m_tools.MissingMessage(true, true).isEmpty(), qPrintable(m_tools.MissingMessage(true, true)));
    m_cover = m_dir.filePath(QStringLiteral("cover.png"));
    // Writes one 96×96 frame of ffmpeg's test pattern; the .png name makes ffmpeg pick the image
    // format.
    QVERIFY(TestMedia::RunTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                QStringLiteral("-i"), QStringLiteral("testsrc=size=96x96:rate=1"), QStringLiteral("-frames:v"),
                                QStringLiteral("1"), m_cover})
                .ok);
}

FileFadeResult TestKeepFormat::Fade(const QString &source, const QString &out, bool keepFormat, bool lossless,
                                    FadeStyle style, bool musicEnd)
{
    FadeSettings settings;
    settings.style = style;
    // The one-second length is what KeepsFormat and MusicEnd subtract when they compute how many
    // samples before the fade must be unchanged.
    settings.fadeLength = FadeLength{1};
    settings.save = SaveOption::ToFolder;
    settings.outputFolder = out;
    settings.keepFormat = keepFormat;
    settings.musicEnd = musicEnd;
    settings.lossless = lossless;
    // The reporter lives only for this call, so the context's pointer to it is used only inside
    // FadeOneFile.
    ScriptedReporter dialogs;
    FadeRunContext context;
    context.tools = m_tools;
    context.reporter = &dialogs;
    // The listed set holds just this source's key, as for a batch listing this one file.
    context.listedKeys = std::make_shared<QSet<QString>>(QSet<QString>{FileKey(source)});
    return FadeOneFile(source, settings, context);
}

// Each row gives a codec name as ffprobe reports it and the lossless flag, and the engine name
// that FadeEngineForFormat must pick, or no engine.
void TestKeepFormat::EngineForFormat_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QString>("engine"); // empty: none

    // MP3 goes to a different engine depending on the flag, while FLAC and 24-bit AIFF go to
    // sox-keep either way. Vorbis has an engine only when re-encoding is allowed.
    QTest::newRow("mp3 re-encoded") << "mp3" << false << "reencode";
    QTest::newRow("mp3 lossless keeps its frames") << "mp3" << true << "frame-gain";
    QTest::newRow("flac") << "flac" << false << "sox-keep";
    QTest::newRow("flac lossless") << "flac" << true << "sox-keep";
    QTest::newRow("aiff 24-bit lossless") << "pcm_s24be" << true << "sox-keep";
    QTest::newRow("vorbis re-encoded") << "vorbis" << false << "sox-keep";
    QTest::newRow("vorbis cannot stay lossless") << "vorbis" << true << "";
    QTest::newRow("wma is written by no engine") << "wmav2" << false << "";
    QTest::newRow("float pcm would lose its small samples in SoX") << "pcm_f32le" << false << "";
    // An empty codec stands for a file in which nothing was decoded, and it must get no engine.
    QTest::newRow("nothing decoded") << "" << false << "";
}

void TestKeepFormat::EngineForFormat()
{
    QFETCH(QString, codec);
    QFETCH(bool, lossless);
    QFETCH(QString, engine);
    const FadeEngineInfo *row = FadeEngineForFormat(codec, lossless);
    // A null result is shown as an empty string so it can be compared against the empty engine
    // column.
    QCOMPARE(row ? QString::fromLatin1(row->name) : QString(), engine);
}

void TestKeepFormat::KeepsFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // Each row's style is an int passed through FadeStyle(style), so the values 0 to 4 are spread
    // across the formats.
    QTest::addColumn<bool>("lossless");  // the fade without re-encoding is asked for
    QTest::addColumn<bool>("exact");     // every sample before the fade stays
    QTest::addColumn<int>("slack");      // samples the decoded length may differ by
    QTest::addColumn<bool>("cover");     // the source has a cover (FLAC and MP3 by ffmpeg, AIFF by mutagen)
    QTest::addColumn<int>("style");

    // Builds the "-c:a name" pair that picks ffmpeg's encoder for a row.
    const auto codec = [](const char *name) { return QStringList{QStringLiteral("-c:a"), QLatin1String(name)}; };
    QTest::newRow("wav 16-bit stereo 44.1k") << "a.wav" << codec("pcm_s16le") << 44100 << 2 << false << true << 0 << false << 0;
    QTest::newRow("wav 24-bit mono 48k, lossless asked") << "a.wav" << codec("pcm_s24le") << 48000 << 1 << true << true << 0 << false << 1;
    QTest::newRow("wav 8-bit unsigned mono 22.05k") << "a.wav" << codec("pcm_u8") << 22050 << 1 << false << true << 0 << false << 2;
    QTest::newRow("aiff 16-bit stereo 44.1k") << "a.aiff" << codec("pcm_s16be") << 44100 << 2 << false << true << 0 << true << 3;
    QTest::newRow("aiff 24-bit stereo 96k") << "a.aiff" << codec("pcm_s24be") << 96000 << 2 << false << true << 0 << false << 4;
    QTest::newRow("flac 16-bit stereo 44.1k") << "a.flac" << codec("flac") << 44100 << 2 << false << true << 0 << true << 0;
    QTest::newRow("flac 24-bit mono 48k, lossless asked")
        << "a.flac" << (codec("flac") + QStringList{QStringLiteral("-sample_fmt"), QStringLiteral("s32"),
                                                    QStringLiteral("-bits_per_raw_sample"), QStringLiteral("24")})
        << 48000 << 1 << true << true << 0 << true << 1;
    // FLAC data is forced with -f flac under a .wav name. The copy must still be FLAC, so the
    // format is taken from the content rather than the extension.
    QTest::newRow("flac data named .wav is faded as flac") << "lies.wav" << (codec("flac") + QStringList{QStringLiteral("-f"), QStringLiteral("flac")}) << 44100 << 2 << false << true
                                                            << 0 << true << 2;
    // Surround keeps every channel; the walk and the fade are per channel.
    QTest::newRow("flac 16-bit 5.1 48k") << "a.flac" << codec("flac") << 48000 << 6 << false << true << 0 << false << 1;
    QTest::newRow("wav 16-bit 4.0 44.1k, lossless asked") << "a.wav" << codec("pcm_s16le") << 44100 << 4 << true << true << 0 << false << 3;
    QTest::newRow("vorbis 5.1 48k")
        << "a.ogg" << (codec("libvorbis") + QStringList{QStringLiteral("-b:a"), QStringLiteral("256k")}) << 48000 << 6
        << false << false << 2048 << false << 2;
    QTest::newRow("wavpack 16-bit stereo 44.1k") << "a.wv" << (codec("wavpack") + QStringList{QStringLiteral("-sample_fmt"), QStringLiteral("s16p")}) << 44100 << 2 << false << true << 0 << false << 3;
    QTest::newRow("vorbis 128k stereo 44.1k")
        << "a.ogg" << (codec("libvorbis") + QStringList{QStringLiteral("-b:a"), QStringLiteral("128k")}) << 44100 << 2
        << false << false << 2048 << false << 4;
    QTest::newRow("vorbis 64k mono 32k")
        << "a.ogg" << (codec("libvorbis") + QStringList{QStringLiteral("-b:a"), QStringLiteral("64k")}) << 32000 << 1
        << false << false << 2048 << false << 0;
    // A slack of 1152 is one MPEG-1 Layer III frame. In the VBR row at 22.05 kHz, 576 is one
    // MPEG-2 Layer III frame.
    QTest::newRow("mp3 cbr 96k mono 44.1k")
        << "a.mp3" << (codec("libmp3lame") + QStringList{QStringLiteral("-b:a"), QStringLiteral("96k")}) << 44100 << 1
        << false << false << 1152 << true << 1;
    // The fade without re-encoding keeps every frame before the fade.
    QTest::newRow("mp3 cbr 128k stereo, lossless asked")
        << "a.mp3" << (codec("libmp3lame") + QStringList{QStringLiteral("-b:a"), QStringLiteral("128k")}) << 44100 << 2
        << true << true << 0 << true << 3;
    QTest::newRow("mp3 vbr stereo 22.05k")
        << "a.mp3" << (codec("libmp3lame") + QStringList{QStringLiteral("-q:a"), QStringLiteral("2")}) << 22050 << 2
        << false << false << 576 << true << 2;
}

void TestKeepFormat::KeepsFormat()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, lossless);
    QFETCH(bool, exact);
    QFETCH(int, slack);
    QFETCH(bool, cover);
    QFETCH(int, style);

    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    QVERIFY(MakeSource(source, options, rate, channels, cover ? m_cover : QString()));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The format is kept in every row; only the lossless flag and the style vary.
    const FileFadeResult result = Fade(source, dir.filePath(QStringLiteral("out")), true, lossless, FadeStyle(style));
    // On failure the result's reason becomes the message, and any warning fails the row as well.
    QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
    QVERIFY2(result.warning.isEmpty(), qPrintable(result.warning));

    const QMap<QString, QString> was = Facts(source);
    const QMap<QString, QString> copy = Facts(result.output);
    // The reported format must be the source's codec name exactly as ffprobe gives it.
    QCOMPARE(result.format, was.value(QStringLiteral("codec_name")));
    // Every listed fact must match, so a copy in the right codec but at another sample format or
    // bit depth fails. A fact ffprobe omits is empty on both sides and passes.
    for (const char *key : {"codec_name", "sample_rate", "channels", "sample_fmt", "bits_per_raw_sample",
                            "bits_per_sample", "format_name"})
        QCOMPARE(copy.value(QLatin1String(key)), was.value(QLatin1String(key)));
    // These also hold the copy to the row's own rate and channel count, not just to whatever the
    // source turned out to be.
    QCOMPARE(copy.value(QStringLiteral("sample_rate")).toInt(), rate);
    QCOMPARE(copy.value(QStringLiteral("channels")).toInt(), channels);
    // A VBR MP3 stays VBR, at a quality its average suggests, which depends
    // on the music; other lossy copies come near the source's bitrate.
    const Mp3Frames sourceFrames = ScanMp3Frames(source);
    if (sourceFrames.ok && sourceFrames.vbr)
        QVERIFY(ScanMp3Frames(result.output).vbr);
    else if (!exact && was.value(QStringLiteral("bit_rate")).toInt() > 0) {
        const double ratio = copy.value(QStringLiteral("bit_rate")).toDouble() / was.value(QStringLiteral("bit_rate")).toDouble();
        QVERIFY2(ratio > 0.7 && ratio < 1.3, qPrintable(QStringLiteral("bitrate %1 of the source's").arg(ratio)));
    }
    // Each tag must first exist in the source, so an empty value cannot equal an empty value and
    // pass unnoticed.
    for (const QString &key : TagKeys) {
        QVERIFY2(!was.value(QStringLiteral("TAG:") + key).isEmpty(), qPrintable(key));
        QCOMPARE(copy.value(QStringLiteral("TAG:") + key), was.value(QStringLiteral("TAG:") + key));
    }
    const QStringList fields = TagLibFields(source);
    // TagLib goes by the name, and reads no title from ffmpeg's RIFF INFO.
    if (!name.endsWith(QLatin1String(".wav")))
        QCOMPARE(fields.value(0), QStringLiteral("Fl\u00fcgel (Live)"));
    // The copy must read exactly as the source does, including both reading nothing.
    QCOMPARE(TagLibFields(result.output), fields);
    // The picture must exist in the source, and the copy's picture bytes must equal it.
    if (cover) {
        const QByteArray picture = Picture(source);
        QVERIFY(!picture.isEmpty());
        QCOMPARE(Picture(result.output), picture);
    }

    // Both files are decoded to PCM; the frame counts may differ by at most the row's slack.
    const TestMedia::Pcm before = TestMedia::DecodePcm(source);
    const TestMedia::Pcm after = TestMedia::DecodePcm(result.output);
    QVERIFY(before.Frames() > 0);
    QVERIFY2(std::llabs(after.Frames() - before.Frames()) <= slack,
             qPrintable(QStringLiteral("copy %1 samples, source %2").arg(after.Frames()).arg(before.Frames())));
    // The window from 1.6 to 1.1 s before the end lies before the one-second fade. For a 3 s
    // source that is 1.4–1.9 s, while the fade starts at 2.0 s. The level there must stay within 1
    // dB.
    const double seconds = RealMedia::Seconds(before);
    const double body = RealMedia::RmsDb(before, seconds - 1.6, seconds - 1.1);
    QVERIFY2(std::abs(RealMedia::RmsDb(after, seconds - 1.6, seconds - 1.1) - body) < 1.0,
             qPrintable(QStringLiteral("%1 dB before the fade, source %2 dB")
                            .arg(RealMedia::RmsDb(after, seconds - 1.6, seconds - 1.1)).arg(body)));
    // The last 5 ms of the copy must be at least 30 dB below the body, showing the fade reaches
    // near silence.
    const double copyEnd = RealMedia::Seconds(after);
    QVERIFY2(RealMedia::RmsDb(after, copyEnd - 0.005, copyEnd) < body - 30,
             qPrintable(QStringLiteral("the end at %1 dB, the song at %2 dB").arg(RealMedia::RmsDb(after, copyEnd - 0.005, copyEnd)).arg(body)));

    // Exact rows compare raw samples: the unfaded part must be identical, and the rest must
    // differ.
    if (exact) {
        const QByteArray original = DecodeInt(source);
        const QByteArray faded = DecodeInt(result.output);
        // For 44.1 kHz stereo and 3 s: floor(2.0 × 44100) = 88200 frames × 2 channels × 4 bytes =
        // 705600 bytes that must not change.
        const qsizetype kept = qsizetype(std::floor((seconds - 1.0) * rate)) * channels * 4;
        // Equal decoded sizes are required as well, so an exact copy neither gains nor loses
        // samples.
        QVERIFY(kept > 0 && original.size() > kept && faded.size() == original.size());
        QVERIFY2(std::memcmp(original.constData(), faded.constData(), size_t(kept)) == 0,
                 "a sample before the fade changed");
        // The bytes after the kept part must differ, which proves a fade was actually applied.
        QVERIFY(std::memcmp(original.constData() + kept, faded.constData() + kept, size_t(original.size() - kept)) != 0);
    }
}

void TestKeepFormat::MusicEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    // When exact, the copy's length must equal the music's end exactly and the unfaded samples
    // must be unchanged; Vorbis gets neither.
    QTest::addColumn<bool>("exact");

    QTest::newRow("wav 24-bit") << "a.wav" << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")} << true;
    QTest::newRow("flac") << "a.flac" << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")} << true;
    QTest::newRow("vorbis") << "a.ogg" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")} << false;
}

// Music for 2.5 s, then 3 s of a recorded room at -70 dBFS: the copy ends
// where the music does, faded there, and leaves the room out.
void TestKeepFormat::MusicEnd()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(bool, exact);

    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    // Two generated inputs are joined end to end: 2.5 s of loud pink noise, then 3 s of very quiet
    // white noise. Both are at 44100 Hz and mixed to two channels.
    QVERIFY(TestMedia::RunTool(QStringLiteral("ffmpeg"),
                               QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("anoisesrc=c=pink:a=0.4:seed=2:r=44100:d=2.5"),
                                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("anoisesrc=c=white:a=0.0003:seed=4:r=44100:d=3"),
                                           QStringLiteral("-filter_complex"), QStringLiteral("[0][1]concat=n=2:v=0:a=1"),
                                           QStringLiteral("-ac"), QStringLiteral("2")}
                                   + options + QStringList{source})
                .ok);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The format is kept with re-encoding allowed, in half-sine style, with the music-end search
    // turned on.
    const FileFadeResult result = Fade(source, dir.filePath(QStringLiteral("out")), true, false,
                                       FadeStyle::HalfSine, true);
    QVERIFY2(result.status == FileFadeResult::Status::Done, qPrintable(result.reason));
    // The music end must be found within 0.06 s of the 2.5 s join, and the quiet tail must be
    // reported as left out.
    QVERIFY2(std::abs(result.musicEnd - 2.5) < 0.06, qPrintable(QString::number(result.musicEnd)));
    QVERIFY(result.tailLeftOut);

    const TestMedia::Pcm before = TestMedia::DecodePcm(source);
    const TestMedia::Pcm after = TestMedia::DecodePcm(result.output);
    // The music end in frames, e.g. 2.5 × 44100 = 110250.
    const qint64 end = std::llround(result.musicEnd * 44100);
    // An exact row must end on that frame; Vorbis may be off by up to 2048.
    QVERIFY2(std::llabs(after.Frames() - end) <= (exact ? 0 : 2048),
             qPrintable(QStringLiteral("copy %1 samples, music %2").arg(after.Frames()).arg(end)));
    // 0.5–1.0 s is well before the fade, which starts one second before the music end, so the
    // level there must stay within 1 dB.
    const double body = RealMedia::RmsDb(before, 0.5, 1.0);
    QVERIFY(std::abs(RealMedia::RmsDb(after, 0.5, 1.0) - body) < 1.0);
    const double copyEnd = RealMedia::Seconds(after);
    QVERIFY2(RealMedia::RmsDb(after, copyEnd - 0.005, copyEnd) < body - 30,
             qPrintable(QString::number(RealMedia::RmsDb(after, copyEnd - 0.005, copyEnd))));
    if (exact) {
        const QByteArray original = DecodeInt(source);
        const QByteArray faded = DecodeInt(result.output);
        // Frames before the one-second fade times two channels times four bytes. With the end at
        // 110250 that is 66150 frames, or 529200 bytes. The copy is shorter than the source, so
        // only this prefix is compared.
        const qsizetype kept = qsizetype(end - 44100) * 2 * 4;
        QVERIFY(kept > 0 && faded.size() > kept);
        QVERIFY(std::memcmp(original.constData(), faded.constData(), size_t(kept)) == 0);
    }
}

void TestKeepFormat::Refused_data()
{
    QTest::addColumn<QString>("name");
    // Each row gives a file that must fail, and the text the failure reason must begin with.
    QTest::addColumn<QStringList>("options"); // empty: a text file
    QTest::addColumn<bool>("keepFormat");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QString>("reason"); // how it begins

    const QStringList wma{QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QStringLiteral("128k")};
    const QStringList vorbis{QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
    // The format is kept here. The expected reason points to making an MP3 copy instead.
    QTest::newRow("wma is never turned into another format")
        << "a.wma" << wma << true << false
        << "neither SoX nor ffmpeg can write WMA here; fade it with \"Keep each file's format\" off (no --keep-format) "
           "for an MP3 copy";
    // A text file named .txt is decoded by neither tool.
    QTest::newRow("nothing any tool decodes") << "a.txt" << QStringList() << true << false
                                              << "no audio found that SoX or ffmpeg can decode";
    // ffmpeg names the codec by the extension alone.
    QTest::newRow("text named .flac") << "a.flac" << QStringList() << true << false
                                      << "SoX cannot read this FLAC file (";
    // Unlike the earlier WavPack row, no -sample_fmt is given, and the expected reason is the one
    // about floating-point samples.
    QTest::newRow("floating-point wavpack")
        << "a.wv" << QStringList{QStringLiteral("-c:a"), QStringLiteral("wavpack")} << true << false
        << "SoX cannot keep the floating-point samples of this WavPack file";
    // With re-encoding turned off and the format not kept, the reason suggests keeping the format;
    // the next row, which already keeps it, gets a different way out.
    QTest::newRow("lossy vorbis cannot be faded without re-encoding")
        << "a.ogg" << vorbis << false << true
        << "Ogg Vorbis is a lossy format and cannot be faded without re-encoding; re-encode it keeping its format "
           "(--keep-format)";
    // Keeping its format already, the way out is to re-encode.
    QTest::newRow("nor while keeping its format")
        << "a.ogg" << vorbis << true << true
        << "Ogg Vorbis is a lossy format and cannot be faded without re-encoding; turn \"Fade without re-encoding\" "
           "off (no --lossless) to re-encode it in its own format";
    // Its copy would otherwise get an MP3's name.
    QTest::newRow("lossless flac keeps its format only when asked")
        << "a.flac" << flac << false << true
        << "FLAC is faded without re-encoding only while it keeps its format (--keep-format)";
}

// Every refusal must give Failed status with the expected reason prefix.
void TestKeepFormat::Refused()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(bool, keepFormat);
    QFETCH(bool, lossless);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    // Empty options mean the source is a non-audio file rather than encoded audio.
    if (options.isEmpty())
        QVERIFY(TestMedia::MakeNonAudioFile(source));
    else
        QVERIFY(MakeSource(source, options, 44100, 2));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const FileFadeResult result = Fade(source, dir.filePath(QStringLiteral("out")), keepFormat, lossless);
    QCOMPARE(result.status, FileFadeResult::Status::Failed);
    QVERIFY2(result.reason.startsWith(reason), qPrintable(result.reason));
    // The output folder must hold no files, hidden ones included, so a refused file leaves no
    // partial or working file behind.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestKeepFormat)
#include "tst_keepformat.moc"
