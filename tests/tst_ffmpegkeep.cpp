// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fadecurve.h"
#include "fade/fadeengines.h"
#include "fade/ffmpegkeep/ffmpegkeep.h"
#include "fade/sox/fadecommand.h"
#include "mp3/musicend.h"
#include "support/realmedia.h"
#include "support/testfiles.h"
#include "support/testmedia.h"
#include "tools/toolset.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <cstring>

namespace {

using TestMedia::RunTool;

// The three source formats the test files are made in: Opus in Ogg, and AAC or ALAC in an MP4
// file.
enum class Kind { Opus, Aac, Alac };

// What every fixture is tagged with; the title is not ASCII, so a tag that
// goes through the wrong text encoding shows.
const QStringList TagNames = {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
                              QStringLiteral("track"), QStringLiteral("date")};
// In the same order as TagNames: title, artist, album, track number and year.
const QStringList TagValues = {QStringLiteral("Ballade für Ödön ♪"), QStringLiteral("Somebody"),
                               QStringLiteral("Some Album"), QStringLiteral("3"), QStringLiteral("2001")};

// Every test tone lasts 2.5 seconds and fades last 1 second, so unless a test says otherwise the
// fade starts 1.5 seconds in.
constexpr double SongSeconds = 2.5;
constexpr double FadeSeconds = 1.0;

QString ExtensionOf(Kind kind)
{
    // AAC and ALAC both go in .m4a files.
    return kind == Kind::Opus ? QStringLiteral("opus") : QStringLiteral("m4a");
}

// A tone at -12 dBFS peak, then `silence` seconds of digital silence.
bool MakeWav(const QString &path, int rate, int channels, int bits, double silence = 0)
{
    // "-n" makes SoX read no input, and synth generates a 440 Hz sine at the given rate, channel
    // count and bit depth; vol 0.25 scales it to a quarter of full scale.
    QStringList arguments = {QStringLiteral("-n"),  QStringLiteral("-r"), QString::number(rate),
                             QStringLiteral("-c"),  QString::number(channels), QStringLiteral("-b"),
                             QString::number(bits), path, QStringLiteral("synth"),
                             QString::number(SongSeconds), QStringLiteral("sine"), QStringLiteral("440"),
                             QStringLiteral("vol"), QStringLiteral("0.25")};
    // pad 0 N adds nothing at the start and N seconds of silence at the end.
    if (silence > 0)
        arguments << QStringLiteral("pad") << QStringLiteral("0") << QString::number(silence);
    // Only whether the tool succeeded is returned; its output is dropped.
    return RunTool(QStringLiteral("sox"), arguments).ok;
}

bool MakeCover(const QString &path)
{
    // A single frame of ffmpeg's lavfi test pattern at 48 by 48 pixels, saved as the image the
    // sources use for their cover.
    return RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("testsrc=size=48x48"), QStringLiteral("-frames:v"),
                                              QStringLiteral("1"), QStringLiteral("-y"), path})
        .ok;
}

// A real encode of the wav, tagged and with a cover, as people's files are:
// opusenc for Opus, ffmpeg for the MP4 codecs.
bool MakeSource(const QString &path, Kind kind, const QString &wav, const QString &cover, int bits)
{
    if (kind == Kind::Opus) {
        // opusenc at 64 kbit/s, with the tags from TagValues and the cover as an embedded picture.
        return RunTool(QStringLiteral("opusenc"),
                       {QStringLiteral("--quiet"), QStringLiteral("--bitrate"), QStringLiteral("64"),
                        QStringLiteral("--title"), TagValues[0], QStringLiteral("--artist"), TagValues[1],
                        QStringLiteral("--album"), TagValues[2], QStringLiteral("--tracknumber"), TagValues[3],
                        QStringLiteral("--date"), TagValues[4], QStringLiteral("--picture"), cover, wav, path})
            .ok;
    }
    // Input 0 is the wav and input 1 the cover; both are mapped, and the cover is copied unchanged
    // and marked as an attached picture so that it becomes cover art.
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                             QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0"),
                             QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:v"),
                             QStringLiteral("copy"), QStringLiteral("-disposition:v"),
                             QStringLiteral("attached_pic")};
    // AAC at 128 kbit/s; ALAC gets 32-bit planar samples for a source deeper than 16 bits, so that
    // 24-bit input keeps its depth, and 16-bit planar otherwise.
    if (kind == Kind::Aac)
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    else
        arguments << QStringLiteral("-c:a") << QStringLiteral("alac") << QStringLiteral("-sample_fmt")
                  << (bits > 16 ? QStringLiteral("s32p") : QStringLiteral("s16p"));
    // Each tag as name=value, for instance "track=3".
    for (int i = 0; i < TagNames.size(); ++i)
        arguments << QStringLiteral("-metadata") << TagNames[i] + QLatin1Char('=') + TagValues[i];
    // The ipod muxer writes the MP4 variant used for .m4a files.
    arguments << QStringLiteral("-f") << QStringLiteral("ipod") << QStringLiteral("-y") << path;
    return RunTool(QStringLiteral("ffmpeg"), arguments).ok;
}

// ffprobe's fields of the first audio stream.
QMap<QString, QString> StreamFields(const QString &path)
{
    QMap<QString, QString> fields;
    // Only the first audio stream's codec name, rate, channel count, bits per raw sample and bit
    // rate; default=nw=1 prints them as bare name=value lines.
    const TestMedia::ToolResult result = RunTool(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_name,sample_rate,channels,bits_per_raw_sample,bit_rate"),
                                    QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    for (const QString &line : QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        fields.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    return fields;
}

// ffprobe's tags of the file and its audio stream, names in lower case.
QMap<QString, QString> FfprobeTags(const QString &path)
{
    QMap<QString, QString> tags;
    // format_tags and stream_tags print both the file's and the stream's tags as "TAG:name=value"
    // lines.
    const TestMedia::ToolResult result = RunTool(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format_tags:stream_tags"), QStringLiteral("-of"),
                                    QStringLiteral("default=nw=1"), path});
    for (const QString &line : QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("TAG:")))
            tags.insert(line.mid(4).section(QLatin1Char('='), 0, 0).toLower(), line.section(QLatin1Char('='), 1));
    }
    return tags;
}

// The five fields as TagLib reads them, and the cover's bytes.
struct TagLibView
{
    // Title, artist and album as text, then track and year as numbers turned into text, in
    // TagValues' order.
    QStringList fields;
    // The raw bytes of each picture, compared as they are between source and copy.
    QList<QByteArray> covers;
};

TagLibView ReadWithTagLib(const QString &path, Kind kind)
{
    TagLibView view;
    // encodeName gives the path in the file system's encoding, the form TagLib's file name takes.
    const QByteArray name = QFile::encodeName(path);
    const TagLib::FileRef ref(name.constData());
    // An unreadable file or one without tags gives an empty view, and the comparisons against the
    // expected fields then fail.
    if (ref.isNull() || !ref.tag())
        return view;
    const TagLib::Tag *tag = ref.tag();
    // Going through toWString and fromStdWString carries the non-ASCII title across without a
    // narrow encoding on the way.
    view.fields << QString::fromStdWString(tag->title().toWString())
                << QString::fromStdWString(tag->artist().toWString())
                << QString::fromStdWString(tag->album().toWString()) << QString::number(tag->track())
                << QString::number(tag->year());
    // Covers need the format's own classes: the Opus file's picture list, or the MP4 "covr" item.
    if (kind == Kind::Opus) {
        TagLib::Ogg::Opus::File file(name.constData());
        // With no tag an empty list is used, which yields no covers.
        const TagLib::List<TagLib::FLAC::Picture *> pictures = file.tag() ? file.tag()->pictureList()
                                                                          : TagLib::List<TagLib::FLAC::Picture *>();
        for (const TagLib::FLAC::Picture *picture : pictures)
            view.covers << QByteArray(picture->data().data(), int(picture->data().size()));
    } else {
        TagLib::MP4::File file(name.constData());
        if (file.tag() && file.tag()->contains("covr")) {
            for (const TagLib::MP4::CoverArt &cover : file.tag()->item("covr").toCoverArtList())
                view.covers << QByteArray(cover.data().data(), int(cover.data().size()));
        }
    }
    return view;
}

// Samples per channel a decoder puts out for the file; -1 when it cannot.
qint64 DecodedSamples(const TestMedia::Pcm &pcm)
{
    // A decode without channels counts as failed; otherwise Frames gives the samples per channel.
    return pcm.channels > 0 ? pcm.Frames() : -1;
}

// kbit/s of the audio packets alone (a cover would count in the file's).
double AudioKbps(const QString &path, const TestMedia::Pcm &pcm)
{
    // Summing the packet sizes leaves the cover and the container's overhead out.
    qint64 bytes = 0;
    for (const TestMedia::Packet &packet : TestMedia::Packets(path))
        bytes += packet.size;
    // Bits over seconds: 40,000 bytes over 2.5 s is 320,000 bits, or 128 kbit/s.
    return double(bytes) * 8 / 1000 / RealMedia::Seconds(pcm);
}

// opusdec is a decoder of its own: it honours the pre-skip and the last
// page's granule position without ffmpeg.
qint64 OpusdecSamples(const QString &path, const QString &dir)
{
    // Each call overwrites the same opusdec.wav in dir.
    const QString wav = dir + QStringLiteral("/opusdec.wav");
    // Decodes at 48000 Hz, Opus's own rate, so the count is in the same samples as ffmpeg's decode
    // at that rate.
    if (!RunTool(QStringLiteral("opusdec"), {QStringLiteral("--quiet"), QStringLiteral("--rate"),
                                             QStringLiteral("48000"), path, wav})
             .ok)
        return -1;
    const TestMedia::Pcm pcm = TestMedia::DecodePcm(wav);
    return DecodedSamples(pcm);
}

struct Written
{
    // One result per stage; a stage that fails leaves the later ones default-constructed.
    SourceProbe probe;
    PreparedFade prepared;
    FadeOutcome outcome;
};

Written FadeWith(const ToolSet &tools, const QString &source, const QString &output, FadeStyle style,
                 double fadeSeconds = FadeSeconds, bool musicEnd = false)
{
    Written written;
    // The engine registered as "ffmpeg-keep", built with the tools passed in, so a test can swap
    // in another ffmpeg.
    const std::unique_ptr<IFadeEngine> engine = MakeFadeEngine(*FadeEngineNamed(QStringLiteral("ffmpeg-keep")), tools);
    // Probe reads the source's bitrate and codec; a failure text ends the run here, before
    // anything is written.
    written.probe = engine->Probe(source, ProbeContext());
    if (!written.probe.failure.isEmpty())
        return written;
    // The job carries the probe's bitrate and codec; musicEnd is set only by the tests of fading
    // where the music ends, and keepFormat asks for a copy in the source's format.
    FadeJob job{source, output, written.probe.bitrate, style, FadeLength{fadeSeconds}, written.probe.codec};
    job.musicEnd = musicEnd;
    job.keepFormat = true;
    // Prepare may refuse the job with a reason, and then Write is not called.
    written.prepared = engine->Prepare(job);
    if (!written.prepared.refusal.isEmpty())
        return written;
    // Write runs with a default RunRequest, with no progress bar or canceller.
    written.outcome = engine->Write(written.prepared, job, RunRequest());
    return written;
}

} // namespace

class TestFfmpegKeep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void FadeCurveIsSoxs_data();
    void FadeCurveIsSoxs();
    void KeepsFormatTagsAndLength_data();
    void KeepsFormatTagsAndLength();
    void LeavesOutADelayOnlyTheGaplessFieldNames();
    void FadesWhereTheMusicEnds_data();
    void FadesWhereTheMusicEnds();
    void MusicEndSearchOnSamples();
    void RefusesWhatItCannotWrite_data();
    void RefusesWhatItCannotWrite();
    void CheckCatchesABadCopy_data();
    void CheckCatchesABadCopy();
    void KeepsFormatsFromTheCommandLine();

private:
    ToolSet m_tools;
    // Shared by all tests to hold the cover image.
    QTemporaryDir m_shared;
    QString m_cover;
};

void TestFfmpegKeep::initTestCase()
{
    m_tools = ToolSet::Resolve(QString());
    QVERIFY2(m_tools.MissingMessage().isEmpty(), qPrintable(m_tools.MissingMessage()));
    // Needed beyond the ToolSet: ffprobe for the checks, opusenc to make Opus files and opusdec to
    // decode them.
    for (const QString &tool : {QStringLiteral("ffprobe"), QStringLiteral("opusenc"), QStringLiteral("opusdec")})
        QVERIFY2(!TestMedia::ToolPath(tool).isEmpty(), qPrintable(tool + QStringLiteral(" is needed")));
    m_cover = m_shared.filePath(QStringLiteral("cover.png"));
    QVERIFY(MakeCover(m_cover));
}

void TestFfmpegKeep::FadeCurveIsSoxs_data()
{
    QTest::addColumn<FadeStyle>("style");
    for (const FadeStyleInfo &info : FadeStyles)
        QTest::newRow(info.name) << info.style;
}

// The same constant signal faded by SoX and by the engine's filter: every
// sample carries the same gain, from the first of the fade to the last.
void TestFfmpegKeep::FadeCurveIsSoxs()
{
    QFETCH(FadeStyle, style);
    QTemporaryDir dir;
    // 1000 samples at 1000 per second make one second, with a 600-sample fade.
    constexpr int samples = 1000;
    constexpr int fade = 600;
    QByteArray raw(samples * int(sizeof(float)), Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const float level = 0.5f;
        std::memcpy(raw.data() + i * sizeof(float), &level, sizeof(float));
    }
    const QString in = dir.filePath(QStringLiteral("in.f32"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size());
    file.close();
    const QString soxOut = dir.filePath(QStringLiteral("sox.f32"));
    // SoX fades over the last 0.6 s, fade divided by samples, from sample 400 to the end.
    QVERIFY(RunTool(QStringLiteral("sox"), {QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"),
                                            QString::number(samples), QStringLiteral("-c"), QStringLiteral("1"), in,
                                            QStringLiteral("-t"), QStringLiteral("f32"), soxOut,
                                            QStringLiteral("fade"), SoxFadeType(style), QStringLiteral("0"),
                                            QStringLiteral("0"), QString::number(double(fade) / samples)})
                .ok);
    const TestMedia::ToolResult ffmpeg = RunTool(
        QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                   QStringLiteral("f32le"), QStringLiteral("-ar"), QString::number(samples),
                                   QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-i"), in,
                                   QStringLiteral("-af"), FfmpegFadeFilter(style, 0, samples, fade),
                                   QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    QVERIFY(ffmpeg.ok);
    QFile soxFile(soxOut);
    QVERIFY(soxFile.open(QIODevice::ReadOnly));
    const QByteArray bySox = soxFile.readAll();
    // Both outputs must be exactly as long as the input.
    QCOMPARE(ffmpeg.out.size(), raw.size());
    QCOMPARE(bySox.size(), raw.size());
    double worst = 0;
    for (int i = 0; i < samples; ++i) {
        float a = 0;
        float b = 0;
        std::memcpy(&a, bySox.constData() + i * sizeof(float), sizeof(float));
        std::memcpy(&b, ffmpeg.out.constData() + i * sizeof(float), sizeof(float));
        // The largest absolute difference over all samples, before and during the fade.
        worst = std::max(worst, double(std::abs(a - b)));
    }
    // SoX computes in 32-bit integers: a float's last bits differ.
    QVERIFY2(worst < 1e-6, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
}

void TestFfmpegKeep::KeepsFormatTagsAndLength_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<FadeStyle>("style");
    QTest::newRow("opus 48 kHz mono") << Kind::Opus << 48000 << 1 << 16 << FadeStyle::QuarterSine;
    QTest::newRow("opus 48 kHz stereo") << Kind::Opus << 48000 << 2 << 16 << FadeStyle::Logarithmic;
    QTest::newRow("aac 44.1 kHz stereo") << Kind::Aac << 44100 << 2 << 16 << FadeStyle::Triangular;
    QTest::newRow("aac 48 kHz mono") << Kind::Aac << 48000 << 1 << 16 << FadeStyle::HalfSine;
    QTest::newRow("alac 16-bit 44.1 kHz") << Kind::Alac << 44100 << 2 << 16 << FadeStyle::InvertedParabola;
    // 24-bit ALAC depends on MakeSource choosing s32p.
    QTest::newRow("alac 24-bit 48 kHz") << Kind::Alac << 48000 << 2 << 24 << FadeStyle::QuarterSine;
    // Surround: Opus codes it as coupled streams, ALAC as channel elements.
    QTest::newRow("opus 48 kHz 5.1") << Kind::Opus << 48000 << 6 << 16 << FadeStyle::Triangular;
    QTest::newRow("alac 16-bit 48 kHz 5.1") << Kind::Alac << 48000 << 6 << 16 << FadeStyle::Logarithmic;
}

void TestFfmpegKeep::KeepsFormatTagsAndLength()
{
    QFETCH(Kind, kind);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(FadeStyle, style);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    const QString source = dir.filePath(QStringLiteral("song.") + ExtensionOf(kind));
    const QString copy = dir.filePath(QStringLiteral("copy.") + ExtensionOf(kind));
    QVERIFY(MakeWav(wav, rate, channels, bits));
    QVERIFY(MakeSource(source, kind, wav, m_cover, bits));

    // Faded with the default 1-second fade and no search for the music's end.
    const Written written = FadeWith(m_tools, source, copy, style);
    QVERIFY2(written.probe.failure.isEmpty(), qPrintable(written.probe.failure));
    QVERIFY2(written.prepared.refusal.isEmpty(), qPrintable(written.prepared.refusal));
    QVERIFY2(written.outcome.ok, qPrintable(written.outcome.reason));

    // The format: codec, rate, channels, and for ALAC the bit depth.
    const QMap<QString, QString> before = StreamFields(source);
    const QMap<QString, QString> after = StreamFields(copy);
    // The prepared format must name the codec as ffprobe does, such as "opus", "aac" or "alac".
    QCOMPARE(written.prepared.format, before.value(QStringLiteral("codec_name")));
    // bits_per_raw_sample is compared for every kind, the lossy ones included.
    for (const QString &field : {QStringLiteral("codec_name"), QStringLiteral("sample_rate"), QStringLiteral("channels"),
                                 QStringLiteral("bits_per_raw_sample")})
        QCOMPARE(after.value(field), before.value(field));
    // The length a player hears: the source's within one codec frame, as
    // ffmpeg decodes both and, for Opus, as opusdec does.
    const TestMedia::Pcm sourcePcm = TestMedia::DecodePcm(source);
    const TestMedia::Pcm copyPcm = TestMedia::DecodePcm(copy);
    // Samples per codec frame: 960 for Opus, 1024 for AAC, 4096 for ALAC; the copy's length may
    // differ from the source's by up to one frame.
    const qint64 frame = kind == Kind::Opus ? 960 : kind == Kind::Aac ? 1024 : 4096;
    const qint64 sourceSamples = DecodedSamples(sourcePcm);
    QVERIFY(sourceSamples > 0);
    QVERIFY2(std::abs(DecodedSamples(copyPcm) - sourceSamples) <= frame,
             qPrintable(QStringLiteral("%1 vs %2").arg(DecodedSamples(copyPcm)).arg(sourceSamples)));
    // The sample count the outcome reports must equal ffmpeg's decode of the copy exactly.
    QCOMPARE(written.outcome.samples, DecodedSamples(copyPcm));
    if (kind == Kind::Opus)
        QVERIFY(std::abs(OpusdecSamples(copy, dir.path()) - OpusdecSamples(source, dir.path())) <= frame);
    // ALAC is lossless, so its bitrate follows the audio and is not compared.
    if (kind != Kind::Alac) {
        // The source's average bitrate, within what the encoder's rate control allows.
        const double sourceKbps = AudioKbps(source, sourcePcm);
        const double copyKbps = AudioKbps(copy, copyPcm);
        // Within 15%: for a 64 kbit/s source, up to 9.6 kbit/s either way.
        QVERIFY2(std::abs(copyKbps - sourceKbps) < sourceKbps * 0.15,
                 qPrintable(QStringLiteral("%1 vs %2 kb/s").arg(copyKbps).arg(sourceKbps)));
    }

    // Untouched before the fade: bit for bit for ALAC, within 1 dB for the
    // lossy codecs; then the curve; then silence.
    const double seconds = double(sourceSamples) / sourcePcm.rate;
    const double fadeStart = seconds - FadeSeconds;
    if (kind == Kind::Alac) {
        // Interleaved samples before the fade: at 48 kHz stereo, 1.5 s gives 72000 frames and
        // 144000 samples.
        const qint64 kept = qint64(std::llround(fadeStart * rate)) * channels;
        QVERIFY(copyPcm.samples.size() >= kept);
        // The ALAC copy must equal the source sample for sample up to the fade.
        QVERIFY(std::equal(sourcePcm.samples.cbegin(), sourcePcm.samples.cbegin() + kept, copyPcm.samples.cbegin()));
        // The first 200 frames after that point must differ, showing the fade starts there and not
        // later.
        QVERIFY(copyPcm.samples.mid(kept, 200 * channels) != sourcePcm.samples.mid(kept, 200 * channels));
    }
    // RMS in dB over the second before the fade, the reference for the checks that follow.
    const double level = RealMedia::RmsDb(sourcePcm, fadeStart - 1.0, fadeStart);
    QVERIFY2(std::abs(RealMedia::RmsDb(copyPcm, fadeStart - 1.0, fadeStart) - level) < 1.0,
             qPrintable(QStringLiteral("%1 vs %2 dB").arg(RealMedia::RmsDb(copyPcm, fadeStart - 1.0, fadeStart)).arg(level)));
    const double middle = fadeStart + FadeSeconds / 2;
    // The expected level at the fade's middle: the reference plus the curve's gain half way in, in
    // dB; triangular's 0.5 gives -6.02 dB.
    const double expected = level + 20 * std::log10(FadeOutGain(style, 0.5));
    // A 40 ms window around the middle.
    const double heard = RealMedia::RmsDb(copyPcm, middle - 0.02, middle + 0.02);
    QVERIFY2(std::abs(heard - expected) < 1.0, qPrintable(QStringLiteral("%1 vs %2 dB").arg(heard).arg(expected)));
    // The last 5 ms must be below -50 dB, so the fade reaches silence.
    QVERIFY2(RealMedia::RmsDb(copyPcm, seconds - 0.005, seconds) < -50,
             qPrintable(QString::number(RealMedia::RmsDb(copyPcm, seconds - 0.005, seconds))));

    // Tags and cover, through ffprobe and TagLib.
    QVERIFY2(written.outcome.warning.isEmpty(), qPrintable(written.outcome.warning));
    const QMap<QString, QString> sourceTags = FfprobeTags(source);
    const QMap<QString, QString> copyTags = FfprobeTags(copy);
    for (int i = 0; i < TagNames.size(); ++i) {
        // The source is checked too, so a tag missing from the input file is told apart from one
        // lost in the copy.
        QCOMPARE(sourceTags.value(TagNames[i]), TagValues[i]);
        QCOMPARE(copyTags.value(TagNames[i]), TagValues[i]);
    }
    const TagLibView sourceView = ReadWithTagLib(source, kind);
    const TagLibView copyView = ReadWithTagLib(copy, kind);
    QCOMPARE(sourceView.fields.value(0), TagValues[0]);
    QCOMPARE(copyView.fields, sourceView.fields);
    // Exactly one cover in the source, and the same bytes in the copy.
    QCOMPARE(sourceView.covers.size(), 1);
    QCOMPARE(copyView.covers, sourceView.covers);
}

// An MP4 file without an edit list whose iTunSMPB field names the encoder's
// delay and padding, as iTunes writes them: ffmpeg decodes both, a player
// that reads the field does not, and the copy is as long as the song.
void TestFfmpegKeep::LeavesOutADelayOnlyTheGaplessFieldNames()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    const QString plain = dir.filePath(QStringLiteral("plain.m4a"));
    const QString source = dir.filePath(QStringLiteral("song.m4a"));
    const QString copy = dir.filePath(QStringLiteral("copy.m4a"));
    QVERIFY(MakeWav(wav, 48000, 2, 16));
    // 120000 samples per channel: the song without delay or padding.
    const qint64 song = qint64(SongSeconds * 48000);
    // Options shared by both encodes: no edit list, metadata tags written as such so that a custom
    // field like iTunSMPB is kept, the ipod MP4 variant, and overwrite.
    const QStringList noEditList = {QStringLiteral("-use_editlist"), QStringLiteral("0"), QStringLiteral("-movflags"),
                                    QStringLiteral("use_metadata_tags"), QStringLiteral("-f"), QStringLiteral("ipod"),
                                    QStringLiteral("-y")};
    QVERIFY(RunTool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                          wav, QStringLiteral("-c:a"), QStringLiteral("aac")}
                                                  + noEditList + QStringList{plain})
                .ok);
    // Without an edit list the decode also counts the encoder's delay and padding.
    const qint64 decoded = DecodedSamples(TestMedia::DecodePcm(plain));
    constexpr qint64 delay = 1024; // ffmpeg's AAC encoder
    QVERIFY2(decoded > song + delay, "without an edit list ffmpeg decodes the delay");
    // Hex numbers after a leading blank: the delay in 8 digits, the padding (decoded minus delay
    // minus song) in 8, the song's length in 16, then words of zeros; delay 1024 becomes
    // "00000400" and 120000 becomes "000000000001D4C0", in capitals after toUpper.
    const QString smpb = QStringLiteral(" 00000000 %1 %2 %3 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000")
                             .arg(delay, 8, 16, QLatin1Char('0'))
                             .arg(decoded - delay - song, 8, 16, QLatin1Char('0'))
                             .arg(song, 16, 16, QLatin1Char('0'))
                             .toUpper();
    // A stream copy of the plain file that only adds the field, so the audio and its delay stay as
    // they were.
    QVERIFY(RunTool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                          plain, QStringLiteral("-c"), QStringLiteral("copy"),
                                                          QStringLiteral("-metadata"), QStringLiteral("iTunSMPB=") + smpb}
                                                  + noEditList + QStringList{source})
                .ok);

    const Written written = FadeWith(m_tools, source, copy, FadeStyle::Triangular);
    QVERIFY2(written.prepared.refusal.isEmpty(), qPrintable(written.prepared.refusal));
    QVERIFY2(written.outcome.ok, qPrintable(written.outcome.reason));
    const TestMedia::Pcm pcm = TestMedia::DecodePcm(copy);
    // The copy decodes to the song's length within one AAC frame, so neither the delay nor the
    // padding was kept.
    QVERIFY2(std::abs(DecodedSamples(pcm) - song) <= 1024, qPrintable(QString::number(DecodedSamples(pcm))));
    // The tone starts at once: no delay of silence went into the copy.
    QVERIFY2(RealMedia::RmsDb(pcm, 0.005, 0.02) > -20, qPrintable(QString::number(RealMedia::RmsDb(pcm, 0.005, 0.02))));
    // The song's end in seconds, 2.5.
    const double end = double(song) / 48000;
    const double half = RealMedia::RmsDb(pcm, end - FadeSeconds / 2 - 0.02, end - FadeSeconds / 2 + 0.02);
    // The reference level runs from 0.5 s to the fade's start.
    const double level = RealMedia::RmsDb(pcm, 0.5, end - FadeSeconds);
    // Triangular is at gain 0.5 half way through, 6.02 dB down.
    QVERIFY2(std::abs(half - (level - 6.02)) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(half).arg(level)));
}

void TestFfmpegKeep::FadesWhereTheMusicEnds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("opus") << Kind::Opus;
    QTest::newRow("aac") << Kind::Aac;
    QTest::newRow("alac") << Kind::Alac;
}

// 2.5 s of tone and 1.5 s of silence: the copy ends with the tone, faded.
void TestFfmpegKeep::FadesWhereTheMusicEnds()
{
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    const QString source = dir.filePath(QStringLiteral("song.") + ExtensionOf(kind));
    const QString copy = dir.filePath(QStringLiteral("copy.") + ExtensionOf(kind));
    // 1.5 s of silence after the tone, 4 s in all.
    QVERIFY(MakeWav(wav, 48000, 2, 16, 1.5));
    QVERIFY(MakeSource(source, kind, wav, m_cover, 16));

    // With musicEnd set, the fade must end where the tone stops, not at the file's end.
    const Written written = FadeWith(m_tools, source, copy, FadeStyle::Triangular, FadeSeconds, true);
    QVERIFY2(written.prepared.refusal.isEmpty(), qPrintable(written.prepared.refusal));
    QVERIFY2(written.outcome.ok, qPrintable(written.outcome.reason));
    // tailLeftOut reports that the silent tail was not copied.
    QVERIFY(written.prepared.tailLeftOut);
    // The tone ends at 2.5 s (Opus's and AAC's decoders ring on a little).
    QVERIFY2(written.prepared.musicEnd >= 2.5 && written.prepared.musicEnd < 2.6,
             qPrintable(QString::number(written.prepared.musicEnd)));
    const TestMedia::Pcm pcm = TestMedia::DecodePcm(copy);
    const double seconds = RealMedia::Seconds(pcm);
    // The copy's length matches the end found within one 1024-sample frame at 48 kHz, about 21 ms.
    QVERIFY2(std::abs(seconds - written.prepared.musicEnd) < 1024.0 / 48000 + 1e-6, qPrintable(QString::number(seconds)));
    // The reference is measured on the copy, from 1 s to the fade's start.
    const double level = RealMedia::RmsDb(pcm, 1.0, written.prepared.musicEnd - FadeSeconds);
    const double half = RealMedia::RmsDb(pcm, written.prepared.musicEnd - FadeSeconds / 2 - 0.02,
                                         written.prepared.musicEnd - FadeSeconds / 2 + 0.02);
    QVERIFY2(std::abs(half - (level - 6.02)) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(half).arg(level)));
}

// The search on samples from any decoder: a click after the music is no
// music, a gap in it is no end, and a song quiet throughout has no end.
void TestFfmpegKeep::MusicEndSearchOnSamples()
{
    constexpr int rate = 8000;
    // Builds mono samples at 8000 Hz; each part's sine restarts at phase 0, and amplitude 0 gives
    // digital silence.
    const auto song = [](const QVector<QPair<double, double>> &parts) {
        // (seconds, amplitude) one after the other, mono.
        PcmTail pcm;
        pcm.rate = rate;
        pcm.channels = 1;
        for (const auto &part : parts) {
            // A part of {0.1, 0.5} adds 800 samples.
            for (int i = 0; i < int(part.first * rate); ++i)
                pcm.samples << float(part.second * std::sin(i * 0.3));
        }
        return pcm;
    };
    // Runs FindMusicEndInPcm over the whole length with a reader that returns the samples from a
    // given time on; reads, when given, counts the reader's calls.
    const auto search = [](const PcmTail &pcm, int *reads = nullptr) {
        const double end = double(pcm.samples.size()) / rate;
        return FindMusicEndInPcm(end, [&](double from) {
            if (reads)
                ++*reads;
            PcmTail tail = pcm;
            // The tail starts 37 samples before the time asked for, so the search must cope with a
            // read that begins early.
            const qsizetype first = std::max<qsizetype>(0, qsizetype(from * rate) - 37); // a seek lands early
            tail.samples = pcm.samples.mid(first);
            // wholeSong tells the search that the tail starts at the song's beginning, so nothing
            // earlier can be read.
            tail.wholeSong = first == 0;
            return tail;
        }, DefaultSilenceFloorDb);
    };
    // Music to 20 s, a gap, a sound to 30 s, then a click and silence.
    int reads = 0;
    // Tone to 20 s, 1 s of silence, tone to 30 s, 3 s of silence, a 0.1 s click at 33 s, then 6 s
    // of silence: 39.1 s in all.
    const MusicEnd found = search(song({{20, 0.5}, {1, 0}, {9, 0.5}, {3, 0}, {0.1, 0.5}, {6, 0}}), &reads);
    QVERIFY(found.error.isEmpty());
    QVERIFY(found.found);
    // The click after 3 s of silence is not counted, and the end is exactly 30 s, where the last
    // tone part stops.
    QCOMPARE(found.seconds, 30.0);
    QVERIFY2(reads == 2, "the tail is read further back only while it stays quiet");
    // Amplitude 0.001, about -60 dB at its peak, for all five seconds: no end is found and no
    // error is given.
    const MusicEnd quiet = search(song({{5, 0.001}}));
    QVERIFY(quiet.error.isEmpty());
    QVERIFY(!quiet.found);
    PcmTail broken;
    broken.error = QStringLiteral("bad data");
    // A reader that reports an error ends the search with an error that contains the reader's
    // text.
    const MusicEnd failed = FindMusicEndInPcm(10, [&](double) { return broken; }, DefaultSilenceFloorDb);
    QVERIFY(failed.error.contains(QLatin1String("bad data")));
}

void TestFfmpegKeep::RefusesWhatItCannotWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode"); // ffmpeg's output options; empty: text, no audio
    QTest::addColumn<QString>("reason");
    QTest::newRow("vorbis") << QStringLiteral("song.ogg")
                            << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-f"), QStringLiteral("ogg")}
                            << QStringLiteral("ffmpeg cannot write vorbis audio in the ogg format; fade it without keeping its format");
    QTest::newRow("not audio") << QStringLiteral("song.m4a") << QStringList()
                               << QStringLiteral("ffmpeg cannot read the file");
}

void TestFfmpegKeep::RefusesWhatItCannotWrite()
{
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    // An empty option list stands for a file that holds no audio.
    if (encode.isEmpty())
        QVERIFY(TestMedia::MakeNonAudioFile(source));
    else
        QVERIFY(TestMedia::MakeWithFfmpeg(source, 1.0, encode));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    const Written written = FadeWith(m_tools, source, copy, FadeStyle::Logarithmic);
    // The probe must fail with the expected reason, so nothing is written.
    QVERIFY2(written.probe.failure.startsWith(reason), qPrintable(written.probe.failure));
    QVERIFY(!QFileInfo::exists(copy));
}

void TestFfmpegKeep::CheckCatchesABadCopy_data()
{
    // A stand-in ffmpeg changes the encode's arguments as a faulty tool
    // would act; every other run is the real ffmpeg's.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("change"); // shell lines on "$@", as an array named a
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("bits");
    // The filter argument is replaced by a bare timestamp reset, so nothing is faded.
    QTest::newRow("end not faded") << Kind::Aac << QStringLiteral("a[$filter]=asetpts=N/SR/TB")
                                   << QStringLiteral("ffmpeg did not fade the end") << 16;
    // atrim appended ends the audio at sample 48000, one second into the 2.5-second song.
    QTest::newRow("cut short") << Kind::Opus << QStringLiteral("a[$filter]=\"${a[$filter]},atrim=end_sample=48000\"")
                               << QStringLiteral("ffmpeg stopped early") << 16;
    // apad appends a second of silence.
    QTest::newRow("longer") << Kind::Aac << QStringLiteral("a[$filter]=\"${a[$filter]},apad=pad_dur=1\"")
                            << QStringLiteral("the copy is longer than the song") << 16;
    // volume=0.99 ahead of the fade changes every sample, which the ALAC comparison must notice.
    QTest::newRow("lossless copy changed before the fade")
        << Kind::Alac << QStringLiteral("a[$filter]=\"volume=0.99,${a[$filter]}\"")
        << QStringLiteral("the copy's samples before the fade differ from the source's") << 16;
    // Resampling to 32000 Hz makes the copy's format differ from the source's.
    QTest::newRow("other rate") << Kind::Alac << QStringLiteral("a[$filter]=\"${a[$filter]},aresample=32000\"")
                                << QStringLiteral("ffmpeg wrote alac, 32000 Hz") << 16;
    // Every s32p argument becomes s16p, so a 24-bit source's copy is written at 16 bits.
    QTest::newRow("other bit depth")
        << Kind::Alac << QStringLiteral("for i in \"${!a[@]}\"; do [ \"${a[$i]}\" = s32p ] && a[$i]=s16p; done")
        << QStringLiteral("ffmpeg wrote alac, 48000 Hz, stereo, 16-bit instead of alac, 48000 Hz, stereo, 24-bit") << 24;
}

void TestFfmpegKeep::CheckCatchesABadCopy()
{
    QFETCH(Kind, kind);
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QFETCH(int, bits);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    const QString source = dir.filePath(QStringLiteral("song.") + ExtensionOf(kind));
    QVERIFY(MakeWav(wav, 48000, 2, bits));
    QVERIFY(MakeSource(source, kind, wav, m_cover, bits));

    const QString fake = dir.filePath(QStringLiteral("ffmpeg"));
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script copies its arguments into the array a; when -map_metadata is among them, filter
    // is the index three places after it and the row's change runs on that element; then the real
    // ffmpeg is exec'd with the array. Runs whose arguments lack -map_metadata pass through
    // unchanged.
    script.write(QStringLiteral("#!/bin/bash\n"
                                "a=(\"$@\")\n"
                                "filter=-1\n"
                                "for i in \"${!a[@]}\"; do [ \"${a[$i]}\" = -map_metadata ] && filter=$((i + 3)); done\n"
                                "if [ $filter -ge 0 ]; then %1; fi\n"
                                "exec '%2' \"${a[@]}\"\n")
                     .arg(change, m_tools.ffmpeg)
                     .toUtf8());
    script.close();
    // Execute permission is added to the permissions the file already has.
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    ToolSet tools = m_tools;
    // Only ffmpeg is swapped; every other tool stays the real one.
    tools.ffmpeg = fake;

    const QString copy = dir.filePath(QStringLiteral("copy"));
    // Prepare must still accept the job; it is the check after writing that must catch the change.
    const Written written = FadeWith(tools, source, copy, FadeStyle::QuarterSine);
    QVERIFY2(written.prepared.refusal.isEmpty(), qPrintable(written.prepared.refusal));
    QVERIFY(!written.outcome.ok);
    QVERIFY2(written.outcome.reason.startsWith(reason), qPrintable(written.outcome.reason));
    // A copy that fails the check must not remain.
    QVERIFY(!QFileInfo::exists(copy));
}

// The command line chooses this engine by what each file holds, names each
// copy after its source, records it, and leaves it alone on a second run.
void TestFfmpegKeep::KeepsFormatsFromTheCommandLine()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src) && QDir().mkpath(out));
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    QVERIFY(MakeWav(wav, 44100, 2, 16));
    // An ALAC file whose name says AAC: the probe goes by the audio.
    const QMap<QString, Kind> sources = {{QStringLiteral("a.opus"), Kind::Opus},
                                         {QStringLiteral("b.m4a"), Kind::Aac},
                                         {QStringLiteral("c.aac.m4a"), Kind::Alac}};
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        QVERIFY(MakeSource(src + QLatin1Char('/') + it.key(), it.value(), wav, m_cover, 16));

    // Keep the format, write into out, fade for 1 second, take every extension, skip copies that
    // already exist, report in JSON, and read the src folder.
    const QStringList arguments = {QStringLiteral("--keep-format"), QStringLiteral("--out"), out,
                                   QStringLiteral("--length"), QStringLiteral("1"), QStringLiteral("--ext"),
                                   QStringLiteral("*"), QStringLiteral("--skip-existing"), QStringLiteral("--json"), src};
    const TestFiles::CliResult first = TestFiles::RunCli(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // One JSON record per line, one line per source file.
    const QStringList lines = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), sources.size());
    for (const QString &line : lines) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString name = QFileInfo(record.value(QStringLiteral("source")).toString()).fileName();
        QVERIFY2(sources.contains(name), qPrintable(line));
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        // Each copy keeps its source's file name, in the output folder.
        QCOMPARE(record.value(QStringLiteral("output")).toString(), out + QLatin1Char('/') + name);
        const QString codec = StreamFields(src + QLatin1Char('/') + name).value(QStringLiteral("codec_name"));
        // The record's format is the source's codec as ffprobe names it, and the copy must have
        // that codec too.
        QCOMPARE(record.value(QStringLiteral("format")).toString(), codec);
        QCOMPARE(StreamFields(out + QLatin1Char('/') + name).value(QStringLiteral("codec_name")), codec);
        // The non-ASCII title must survive in every copy.
        QCOMPARE(FfprobeTags(out + QLatin1Char('/') + name).value(QStringLiteral("title")), TagValues[0]);
    }

    // A second run with the same arguments: with --skip-existing every record must say "skipped".
    const TestFiles::CliResult second = TestFiles::RunCli(arguments);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    for (const QString &line : second.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QCOMPARE(QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("status")).toString(),
                 QStringLiteral("skipped"));
}

QTEST_GUILESS_MAIN(TestFfmpegKeep)
#include "tst_ffmpegkeep.moc"
