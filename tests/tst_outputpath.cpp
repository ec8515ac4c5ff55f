/*
 * Table-driven tests of OutputPathFor: each row builds a fresh temporary tree with Music, Out and
 * My.Music folders and a fixed set of source files, optionally adds the link or copy named by its
 * extra column, then compares the returned path with the expected one relative to the tree's root.
 * Naming covers the mode whose output always ends in .mp3, and KeepFormatNaming the mode that
 * keeps the source's extension. Both run CheckNaming and differ only in the flag it passes. Every
 * non-empty result is also checked with IsSameFile, so no row may name the source itself as its
 * output.
 */
#include "core/fileidentity.h"
#include "fade/outputpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Registers SaveOption with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(SaveOption)

class TestOutputPath : public QObject
{
    Q_OBJECT
private slots:
    void Naming_data();
    void Naming();
    void KeepFormatNaming_data();
    void KeepFormatNaming();

private:
    // Shared body of both data-driven tests; it fetches the five columns by name, so only test
    // functions whose _data function defines them may call it.
    void CheckNaming(bool keepFormat);
};

void TestOutputPath::Naming_data()
{
    QTest::addColumn<SaveOption>("option");
    QTest::addColumn<QString>("source");     // relative to a fresh temporary folder
    QTest::addColumn<QString>("folderText"); // likewise
    QTest::addColumn<QString>("extra");      // what the row sets up besides Music/ and Out/
    QTest::addColumn<QString>("expected");   // relative; "" for no output

    // Short aliases keep each row on one line; in the rows, _Faded appears when the plain name
    // would land on the source through the same folder, a dot segment, a folder link or a file
    // linked to the source, or beside an MP3 of the same name.
    const auto Beside = SaveOption::BesideSource;
    const auto Folder = SaveOption::ToFolder;
    QTest::newRow("beside source") << Beside << "Music/Song.mp3" << "Out" << "" << "Music/Song_Faded.mp3";
    QTest::newRow("into another folder") << Folder << "Music/Song.mp3" << "Out" << "" << "Out/Song.mp3";
    QTest::newRow("folder with trailing separator") << Folder << "Music/Song.mp3" << "Out/" << "" << "Out/Song.mp3";
    QTest::newRow("into the source's own folder") << Folder << "Music/Song.mp3" << "Music" << "" << "Music/Song_Faded.mp3";
    QTest::newRow("upper-case extension beside itself") << Beside << "Music/Song.Live.MP3" << "Out" << "" << "Music/Song.Live_Faded.mp3";
    // Dot segments stay in the returned path rather than being normalised, yet the folder is still
    // recognised as the source's own.
    QTest::newRow("same folder through ..") << Folder << "Music/Song.mp3" << "Out/../Music" << "" << "Out/../Music/Song_Faded.mp3";
    QTest::newRow("same folder through .") << Folder << "Music/Song.mp3" << "Music/." << "" << "Music/./Song_Faded.mp3";
    QTest::newRow("same folder through a link") << Folder << "Music/Song.mp3" << "Link" << "folder link" << "Link/Song_Faded.mp3";
    QTest::newRow("name is a hard link to the source") << Folder << "Music/Song.mp3" << "Out" << "hard link" << "Out/Song_Faded.mp3";
    QTest::newRow("name is a symbolic link to the source") << Folder << "Music/Song.mp3" << "Out" << "file link" << "Out/Song_Faded.mp3";
    // Here Music/Song_Faded.mp3 is a hard link to the source as well, so no usable name remains
    // and the empty expected value means no output.
    QTest::newRow("even the _Faded name is the source") << Beside << "Music/Song.mp3" << "Out" << "faded link" << "";
    QTest::newRow("no save option") << SaveOption::None << "Music/Song.mp3" << "Out" << "" << "";
    // A name without extension keeps its folder, dot in the folder's name or not.
    QTest::newRow("no extension, dotted folder") << Beside << "My.Music/Song" << "Out" << "" << "My.Music/Song.mp3";
    // The copy is an MP3 whatever the source.
    QTest::newRow("WAV into another folder") << Folder << "Music/Live.Take.WAV" << "Out" << "" << "Out/Live.Take.mp3";
    QTest::newRow("WAV beside itself") << Beside << "Music/Live.Take.WAV" << "Out" << "" << "Music/Live.Take.mp3";
    // Song.mp3 beside Song.wav is the user's; another folder's Song.mp3 is an output like any.
    QTest::newRow("WAV beside an MP3 of its name") << Beside << "Music/Song.wav" << "Out" << "" << "Music/Song_Faded.mp3";
    QTest::newRow("WAV into its own folder, MP3 of its name there") << Folder << "Music/Song.wav" << "Music" << "" << "Music/Song_Faded.mp3";
    // The copy in Out is a separate file, so unlike the source's own folder above, the plain
    // Song.mp3 is still the output name there.
    QTest::newRow("WAV into a folder holding an MP3 of its name") << Folder << "Music/Song.wav" << "Out" << "out song" << "Out/Song.mp3";
}

void TestOutputPath::Naming()
{
    // false selects the naming where every output ends in .mp3.
    CheckNaming(false);
}

// The copy keeps its source's name and extension; only the name that would be
// the source itself gains "_Faded", before the extension it keeps.
void TestOutputPath::KeepFormatNaming_data()
{
    // Same five columns as Naming_data, since CheckNaming fetches them by name.
    QTest::addColumn<SaveOption>("option");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("expected");

    const auto Beside = SaveOption::BesideSource;
    const auto Folder = SaveOption::ToFolder;
    QTest::newRow("FLAC into another folder") << Folder << "Music/Song.flac" << "Out" << "" << "Out/Song.flac";
    QTest::newRow("FLAC beside itself") << Beside << "Music/Song.flac" << "Out" << "" << "Music/Song_Faded.flac";
    QTest::newRow("FLAC into its own folder") << Folder << "Music/Song.flac" << "Music" << "" << "Music/Song_Faded.flac";
    QTest::newRow("MP3 beside itself") << Beside << "Music/Song.mp3" << "Out" << "" << "Music/Song_Faded.mp3";
    QTest::newRow("MP3 into another folder") << Folder << "Music/Song.mp3" << "Out" << "" << "Out/Song.mp3";
    QTest::newRow("extension's spelling kept") << Beside << "Music/Live.Take.WAV" << "Out" << "" << "Music/Live.Take_Faded.WAV";
    QTest::newRow("upper-case MP3 keeps its spelling") << Folder << "Music/Song.Live.MP3" << "Out" << "" << "Out/Song.Live.MP3";
    // Without an extension _Faded goes at the end of the name, and the dot in My.Music is not
    // taken for one.
    QTest::newRow("no extension stays without one") << Beside << "My.Music/Song" << "Out" << "" << "My.Music/Song_Faded";
    QTest::newRow("no extension into another folder") << Folder << "My.Music/Song" << "Out" << "" << "Out/Song";
    QTest::newRow("same folder through a link") << Folder << "Music/Song.flac" << "Link" << "folder link" << "Link/Song_Faded.flac";
    QTest::newRow("name is a hard link to the source") << Folder << "Music/Song.mp3" << "Out" << "hard link" << "Out/Song_Faded.mp3";
    QTest::newRow("even the _Faded name is the source") << Beside << "Music/Song.mp3" << "Out" << "faded link" << "";
    QTest::newRow("no save option") << SaveOption::None << "Music/Song.flac" << "Out" << "" << "";
}

void TestOutputPath::KeepFormatNaming()
{
    // true keeps the source's extension with its spelling.
    CheckNaming(true);
}

void TestOutputPath::CheckNaming(bool keepFormat)
{
    QFETCH(SaveOption, option);
    QFETCH(QString, source);
    QFETCH(QString, folderText);
    QFETCH(QString, extra);
    QFETCH(QString, expected);

    // Each row gets its own temporary directory, removed when dir goes out of scope, so links and
    // copies made for one row never reach another.
    QTemporaryDir dir;
    // root ends in a separator so the relative column values append directly, and expected paths
    // are built the same way for the string comparison.
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(root + "Music"));
    QVERIFY(QDir().mkpath(root + "Out"));
    QVERIFY(QDir().mkpath(root + "My.Music"));
    // Every source file of both tables exists in every row; the same-folder and same-name cases
    // depend on these files being present.
    for (const char *name : {"Music/Song.mp3", "Music/Song.Live.MP3", "My.Music/Song", "Music/Song.wav",
                             "Music/Live.Take.WAV", "Music/Song.flac"}) {
        QFile file(root + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    // Local 8-bit form of the path for the POSIX link call, which takes C strings rather than
    // QString.
    const QByteArray song = QFile::encodeName(root + "Music/Song.mp3");
    // folder link makes Link a symbolic link to Music; file link and hard link make Out/Song.mp3
    // refer to the source; out song puts an independent copy there; faded link makes
    // Music/Song_Faded.mp3 a hard link to the source.
    if (extra == QLatin1String("folder link"))
        QVERIFY(QFile::link(root + "Music", root + "Link"));
    else if (extra == QLatin1String("file link"))
        QVERIFY(QFile::link(root + "Music/Song.mp3", root + "Out/Song.mp3"));
    else if (extra == QLatin1String("hard link"))
        QCOMPARE(::link(song.constData(), QFile::encodeName(root + "Out/Song.mp3").constData()), 0);
    else if (extra == QLatin1String("out song"))
        QVERIFY(QFile::copy(root + "Music/Song.mp3", root + "Out/Song.mp3"));
    else if (extra == QLatin1String("faded link"))
        QCOMPARE(::link(song.constData(), QFile::encodeName(root + "Music/Song_Faded.mp3").constData()), 0);

    // The folder text goes in as written, trailing separator or dot segments included, with the
    // source as a path under root.
    const QString output = OutputPathFor(root + source, option, root + folderText, keepFormat);
    QCOMPARE(output, expected.isEmpty() ? QString() : root + expected);
    // Apart from the expected name, a returned output must be a different file from the source,
    // which catches any hard or symbolic link onto it.
    if (!output.isEmpty())
        QVERIFY(!IsSameFile(output, root + source));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, and the moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestOutputPath)
#include "tst_outputpath.moc"
