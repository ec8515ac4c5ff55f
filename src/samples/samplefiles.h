#pragma once

#include <QString>

#include <functional>

class FileList;
class IReporter;
class SettingsStore;

// The example MP3s shipped in the "Samples" folder beside the program. Their
// paths are recorded once, scrambled, under the setting "Snapshot"; loading
// consults only that record, so files added to the folder later are not seen.
namespace SampleFiles {

inline constexpr char LoadLocation[] = "in Tolvane2021/08/31.Form1.PushButton11_Click ";
inline constexpr char SnapshotKey[] = "Snapshot";
inline constexpr char OpenFolderQuestion[] = QT_TRANSLATE_NOOP(
    "SampleFiles",
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?");

// The keyed shift over the UTF-8 bytes of the text: byte A and key byte K give
// A + K, less 255 when that reaches 256, stored as the character with that
// code (1..255). A plain ASCII text keeps its length; any text without NUL
// comes back unchanged from Unscramble with the same key. An empty key leaves
// the text as it is.
QString Scramble(const QString &text, const QString &key = QStringLiteral("marlquin"));
// Throws Failure when the text holds a character above 255, which no
// scrambled text does.
QString Unscramble(const QString &text, const QString &key = QStringLiteral("marlquin"));

// Program folder + "/Samples/" + name for every file in the samples folder,
// joined with "|"; empty when the folder is missing or holds no file.
QString SampleRecord(const QString &programFolder);

// Stores the scrambled record as "Snapshot". Throws Failure when it cannot be stored.
void RecordSamples(SettingsStore &settings, const QString &programFolder);

// The "Load Sample/Example Files" button: appends every recorded file that
// still exists and is not listed yet, then offers to open the samples folder.
// When recorded files are missing from a folder other than this program's
// samples folder (the program moved), the program's own examples take their
// place and the record is rewritten.
// A failure shows one error report and ends the operation.
// openFolder shows the samples folder in the desktop's file manager.
void LoadSamples(FileList &list, SettingsStore &settings, const QString &programFolder,
                 IReporter &dialogs, const std::function<void(const QString &)> &openFolder);

} // namespace SampleFiles
