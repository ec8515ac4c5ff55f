/*
 * Keeps a scrambled record of the example files beside the program and loads them into the file
 * list. Scramble and Unscramble share Shift, a keyed byte-wise shift. RecordSamples stores the
 * scrambled SampleRecord under SnapshotKey. LoadSamples reads that record back, rebuilds it when
 * it names files missing from another folder, adds the files that exist, and then asks about
 * opening the samples folder.
 */
#include "samplefiles.h"

#include "core/errorreport.h"
#include "core/failure.h"
#include "core/reporter.h"
#include "core/settingsstore.h"
#include "core/pathhelpers.h"
#include "filelist/addfolder.h"
#include "filelist/filelist.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace SampleFiles {

namespace {

// The record is a few hundred bytes at most, so the shift runs without letting
// window events in between: that would only open the door to a second click
// arriving while the first one is half done.
QString Shift(const QByteArray &bytes, const QString &key, int direction)
{
    const QByteArray keyBytes = key.toUtf8();
    QString result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int a = static_cast<unsigned char>(bytes.at(i));
        // The key repeats: byte i uses key byte i modulo the key's length.
        const int k = keyBytes.isEmpty() ? 0 : static_cast<unsigned char>(keyBytes.at(i % keyBytes.size()));
        int s = a + direction * k;
        // The sum wraps into 1..255. For example, A=200 and K=100 give 300, less 255 is 45;
        // unscrambling gives 45-100=-55, plus 255 is 200 again.
        if (s >= 256)
            s -= 255;
        else if (s <= 0 && !keyBytes.isEmpty())
            s += 255;
        // Each result becomes one character with that code, so the scrambled text holds one
        // character per UTF-8 byte of the input.
        result.append(QChar(s));
    }
    return result;
}

} // namespace

QString Scramble(const QString &text, const QString &key)
{
    return Shift(text.toUtf8(), key, +1);
}

QString Unscramble(const QString &text, const QString &key)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 255)
            throw Failure(QCoreApplication::translate("SampleFiles", "The record of the sample files is damaged."));
        // Each character becomes the byte of its code, undoing the one-character-per-byte form
        // that Scramble produces.
        bytes.append(static_cast<char>(c.unicode()));
    }
    const QString shifted = Shift(bytes, key, -1);
    QByteArray utf8;
    utf8.reserve(shifted.size());
    // The shifted characters are taken back as raw bytes and decoded as UTF-8 together, which
    // restores characters that spanned several bytes.
    for (const QChar c : shifted)
        utf8.append(static_cast<char>(c.unicode()));
    return QString::fromUtf8(utf8);
}

QString SampleRecord(const QString &programFolder)
{
    QStringList paths;
    for (const QString &name : AddFolder::ListFilesInFolder(programFolder + QStringLiteral("/Samples"),
                                                            QStringLiteral("*.*")))
        paths << programFolder + QStringLiteral("/Samples/") + name;
    return paths.join(QLatin1Char('|'));
}

void RecordSamples(SettingsStore &settings, const QString &programFolder)
{
    settings.Write(QLatin1String(SnapshotKey), Scramble(SampleRecord(programFolder)));
}

void LoadSamples(FileList &list, SettingsStore &settings, const QString &programFolder,
                 IReporter &dialogs, const std::function<void(const QString &)> &openFolder)
{
    ErrorTrap trap(dialogs, QLatin1String(LoadLocation));
    trap.Step(100, [&] {
        // An absent record reads as "False", which unscrambles to no existing path.
        const QString stored = settings.Read(QLatin1String(SnapshotKey), QString());
        const QString record = Unscramble(stored.isEmpty() ? QStringLiteral("False") : stored);
        // SkipEmptyParts turns an empty record into no paths rather than one empty path.
        QStringList paths = record.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        // A record made before the program moved names the old place: its
        // missing files are replaced by the examples beside the program now.
        const QString samplesFolder = programFolder + QStringLiteral("/Samples/");
        // Only a stored record is checked. A missing file counts only when it lies outside this
        // program's current samples folder.
        const bool stale = !stored.isEmpty() && std::any_of(paths.cbegin(), paths.cend(), [&](const QString &path) {
            return !PathExists(path) && FolderOf(path) != samplesFolder;
        });
        if (stale) {
            QStringList renewed;
            // Existing files keep their order. The current examples follow, skipping any already
            // kept, so the renewed record holds no duplicates.
            for (const QString &path : paths)
                if (PathExists(path))
                    renewed << path;
            for (const QString &path : SampleRecord(programFolder).split(QLatin1Char('|'), Qt::SkipEmptyParts))
                if (!renewed.contains(path))
                    renewed << path;
            paths = renewed;
            // The renewed record is written back at once, so the next load needs no repair.
            settings.Write(QLatin1String(SnapshotKey), Scramble(paths.join(QLatin1Char('|'))));
        }
        for (const QString &path : paths) {
            // Files already listed are skipped, so a second press adds nothing new.
            if (PathExists(path) && !list.Contains(path))
                list.Add(path);
        }
        // The question is asked even when no file was added.
        const IReporter::Answer answer = dialogs.Message(QCoreApplication::translate("SampleFiles", OpenFolderQuestion), QString(),
                                                        IReporter::Buttons::YesNo, IReporter::Icon::None);
        if (answer == IReporter::Answer::Yes)
            openFolder(programFolder + QStringLiteral("/Samples/"));
    });
}

} // namespace SampleFiles
