/*
 * Tests the routines that read a bitrate out of ffmpeg's text report and that choose a stated rate
 * for sources of other codecs. ParseBitrate and ParseAudioStream get canned report text built on
 * the shared Banner. RealFiles and the cases after it generate real media into one temporary
 * directory and call GetBitrateOfMP3 with the tool set resolved once in initTestCase. Besides the
 * returned rate, these cases check that no dialog was shown and that a progress bar handed in is
 * left as it was.
 */
#include "tools/getbitrate.h"
#include "fakes/scriptedreporter.h"
#include "support/recordingprogressbar.h"
#include "support/testmedia.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// These are lines ffmpeg prints ahead of its input summary, including a bracketed per-demuxer
// notice that mentions a bitrate. Prefixing them to a report makes the parser skip text that is
// not a stream line.
const QByteArray Banner =
    "ffmpeg version 5.1.9 Copyright (c) 2000-2024 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14)\n"
    "[mp3 @ 0x55b52cd4d840] Estimating duration from bitrate, this may be inaccurate\n";

} // namespace

class TestGetBitrate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ParseBitrate_data();
    void ParseBitrate();
    void OtherCodecsGetAStatedRate_data();
    void OtherCodecsGetAStatedRate();
    void RealFiles_data();
    void RealFiles();
    void VariableBitrateGivesItsAverage();
    void NotAudioGivesEmptyAndNoMessage();
    void MissingProbeToolGivesEmpty();

private:
    // Holds every generated file of the run; it is removed with the test object.
    QTemporaryDir m_dir;
    // Resolved once and copied by value into each call; MissingProbeToolGivesEmpty changes only
    // its own copy.
    ToolSet m_tools;
};

void TestGetBitrate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every case that runs a tool uses this set. If ffmpeg is missing, the failure happens here
    // once, and QtTest then runs none of the cases.
    m_tools = ToolSet::Resolve(QString());
    QVERIFY2(!m_tools.ffmpeg.isEmpty(), "ffmpeg must be installed for these tests");
}

// Each row pairs a report as ffmpeg writes it to standard error with the kbit/s text the parser
// must return. The result is empty when no audio stream line of the input section states a rate.
void TestGetBitrate::ParseBitrate_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mp3 stream")
        << Banner + "Input #0, mp3, from 'a.mp3':\n"
                    "  Duration: 00:00:02.04, start: 0.000000, bitrate: 128 kb/s\n"
                    "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                    "At least one output file must be specified\n"
        << "128";
    // With two stated rates, 128 and then 192, the parser keeps overwriting, so 192 is returned.
    QTest::newRow("two audio streams: the last wins")
        << Banner + "Input #0, mp3, from 'a.mp3':\n"
                    "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                    "  Stream #0:1: Audio: mp3, 48000 Hz, stereo, fltp, 192 kb/s\n"
        << "192";
    // Tabs, blanks and a CRLF ending around the number must not stop the match.
    QTest::newRow("blanks and tabs around the number")
        << QByteArray("  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, \t160\t kb/s\r\n") << "160";
    // A bracketed stream id and a language tag sit between "Stream #0:0" and "Audio:", so the
    // parser cannot rely on a fixed prefix.
    QTest::newRow("stream id and language")
        << QByteArray("    Stream #0:0[0x1](eng): Audio: mp3 (mp3float), 22050 Hz, mono, fltp, 64 kb/s\n")
        << "64";
    // A cover picture whose title reads like an audio line must not win.
    QTest::newRow("cover title trap")
        << Banner + "Input #0, mp3, from 'a.mp3':\n"
                    "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                    "  Stream #0:1: Video: png, rgb24(pc), 16x16, 90k tbr, 90k tbn (attached pic)\n"
                    "    Metadata:\n"
                    "      title           : Audio: 1 of 2, 64 kb/s\n"
                    "      comment         : Cover (front)\n"
        << "128";
    // The "bitrate:" on the Duration line is a total for the whole file, not an audio stream line,
    // so nothing is returned.
    QTest::newRow("summary line alone is no stream")
        << QByteArray("  Duration: 00:00:02.04, start: 0.000000, bitrate: 128 kb/s\n") << "";
    QTest::newRow("stream without a bitrate")
        << QByteArray("  Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\n") << "";
    // The lines after "Output #0" describe what ffmpeg would write. Their 320 must not replace the
    // input's 128.
    QTest::newRow("output streams are not the source")
        << QByteArray("Input #0, mp3, from 'a.mp3':\n"
                      "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                      "Output #0, mp3, to 'b.mp3':\n"
                      "  Stream #0:0: Audio: mp3, 48000 Hz, stereo, fltp, 320 kb/s\n")
        << "128";
    // Both of these rows hold no stream line at all, and each must give an empty string rather
    // than fail.
    QTest::newRow("not audio")
        << Banner + "a.txt: Invalid data found when processing input\n" << "";
    QTest::newRow("empty report") << QByteArray() << "";
}

void TestGetBitrate::ParseBitrate()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, expected);
    QCOMPARE(GetBitrate::ParseBitrate(report), expected);
}

// The rate column is what BitrateForOtherCodec returns when the ceiling is 320. A stated rate
// within the ceiling is kept (112, 127). A rate above it (1411, 384), no stated rate, or no audio
// stream all give 192.
void TestGetBitrate::OtherCodecsGetAStatedRate_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("rate"); // what SoX encodes a source of another codec at
    QTest::newRow("WAV: 1411 is no MP3 rate")
        << QByteArray("  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, stereo, s16, 1411 kb/s\n")
        << "pcm_s16le" << "192";
    QTest::newRow("FLAC states no rate") << QByteArray("  Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\n") << "flac" << "192";
    QTest::newRow("Vorbis keeps its own") << QByteArray("  Stream #0:0: Audio: vorbis, 44100 Hz, stereo, fltp, 112 kb/s\n") << "vorbis" << "112";
    QTest::newRow("AAC with a trailing disposition")
        << QByteArray("  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 127 kb/s (default)\n")
        << "aac" << "127";
    QTest::newRow("lossy above 320") << QByteArray("  Stream #0:0: Audio: mp2, 48000 Hz, stereo, s16p, 384 kb/s\n") << "mp2" << "192";
    QTest::newRow("not audio") << QByteArray("[txt @ 0x1] Format detected only with low score\n") << "" << "192";
}

void TestGetBitrate::OtherCodecsGetAStatedRate()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, codec);
    QFETCH(QString, rate);
    // A Banner and an "Input #0" header are put in front, so the single stream line is parsed
    // inside an input section, as in a real report.
    const GetBitrate::AudioStream stream = GetBitrate::ParseAudioStream(Banner + "Input #0, x, from 'a':\n" + line);
    QCOMPARE(stream.codec, codec);
    // MPEG-1 Layer III goes up to 320 kbit/s.
    QCOMPARE(GetBitrate::BitrateForOtherCodec(stream, 320), rate);
}

void TestGetBitrate::RealFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("CBR 128 stereo") << "plain" << 128 << 44100 << 2;
    QTest::newRow("CBR 64 mono 22.05 kHz") << "plain" << 64 << 22050 << 1;
    QTest::newRow("with cover picture") << "cover" << 192 << 44100 << 2;
}

// Each row makes a one-second MP3 and expects its encoded kbit/s back as text, e.g. "64" for the
// mono row.
void TestGetBitrate::RealFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, kbps);
    QFETCH(int, rate);
    QFETCH(int, channels);
    // Blanks and quotes: the path reaches ffmpeg as one argument.
    const QString source = m_dir.filePath(QStringLiteral("My \"%1\" %2.mp3").arg(kind).arg(kbps));
    // The cover row embeds a picture whose title copies an audio stream line. The real ffmpeg
    // output then holds the same trap as the parser row, and 192, not 64, must come back.
    if (kind == QLatin1String("cover"))
        QVERIFY(TestMedia::MakeMp3WithCover(source, 1.0, kbps, QStringLiteral("Audio: 1 of 2, 64 kb/s")));
    else
        QVERIFY(TestMedia::MakeCbrMp3(source, 1.0, kbps, rate, channels));

    // The reporter records any dialog it is asked to show. An empty list afterwards means the
    // bitrate was found without asking the user anything.
    ScriptedReporter dialogs;
    RecordingProgressBar bar;
    // The caption and value are set before the call and checked after it. GetBitrateOfMP3 must
    // leave a caller's progress display showing what it showed before.
    bar.SetCaption(QStringLiteral("Processing: a.mp3"));
    bar.SetValue(25);
    QCOMPARE(GetBitrate::GetBitrateOfMP3(source, m_tools, dialogs, &bar, 4), QString::number(kbps));
    QVERIFY(dialogs.shown.isEmpty());
    QCOMPARE(bar.Caption(), QStringLiteral("Processing: a.mp3"));
    QCOMPARE(bar.Value(), 25);
}

void TestGetBitrate::VariableBitrateGivesItsAverage()
{
    const QString source = m_dir.filePath(QStringLiteral("vbr.mp3"));
    QVERIFY(TestMedia::MakeVbrMp3(source, 2.0));
    ScriptedReporter dialogs;
    // Passing a null progress bar is accepted here.
    const QString bitrate = GetBitrate::GetBitrateOfMP3(source, m_tools, dialogs, nullptr, 1);
    bool ok = false;
    const int kbps = bitrate.toInt(&ok);
    // A result that is not a plain integer fails here, before the range check, with the text it
    // returned.
    QVERIFY2(ok, qPrintable(bitrate));
    // SoX accepts any whole kbit/s value as -C for MP3; it only has to be plausible.
    QVERIFY2(kbps >= 32 && kbps <= 320, qPrintable(bitrate));
}

// An unreadable file and a path that does not exist must both give an empty string, and neither
// may show a dialog.
void TestGetBitrate::NotAudioGivesEmptyAndNoMessage()
{
    const QString source = m_dir.filePath(QStringLiteral("list.mp3"));
    QVERIFY(TestMedia::MakeNonAudioFile(source));
    ScriptedReporter dialogs;
    QCOMPARE(GetBitrate::GetBitrateOfMP3(source, m_tools, dialogs, nullptr, 1), QString());
    QCOMPARE(GetBitrate::GetBitrateOfMP3(m_dir.filePath(QStringLiteral("gone.mp3")), m_tools,
                                         dialogs, nullptr, 1),
             QString());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestGetBitrate::MissingProbeToolGivesEmpty()
{
    const QString source = m_dir.filePath(QStringLiteral("ok.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(source, 0.5));
    ToolSet tools = m_tools;
    // The ffmpeg path points at a file that does not exist inside the temporary directory, so the
    // probe cannot start. The result must then be empty rather than a guess.
    tools.ffmpeg = m_dir.filePath(QStringLiteral("no-ffmpeg-here"));
    ScriptedReporter dialogs;
    // This case only checks the returned string, not the reporter's contents.
    QCOMPARE(GetBitrate::GetBitrateOfMP3(source, tools, dialogs, nullptr, 1), QString());
}

QTEST_GUILESS_MAIN(TestGetBitrate)
#include "tst_getbitrate.moc"
