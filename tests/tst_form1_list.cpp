/*
 * Qt Test cases that drive the main window Form1 through a WindowFixture, which supplies scripted
 * dialogs, a settings store and a scratch folder. They check how the file list is filled (a folder
 * walk after an extension prompt, drops and start arguments), emptied, reordered by dragging with
 * the mouse and scrolled. They also check the pointer feedback, skin loading and the bundled
 * samples. Every test builds its own fixture and queues the dialog answers before the click that
 * needs them. `shown` then records each dialog in the order it appeared. The two helpers deliver
 * synthetic events straight to a widget with QApplication::sendEvent, so no real input device or
 * event queue is involved.
 */
#include "support/testmedia.h"
#include "support/windowfixture.h"

#include "core/settingsstore.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Local fixture that takes the program folder first and the seeded settings second, in the reverse
// order of WindowFixture, and turns a failed file creation into a recorded test failure.
struct Fixture : WindowFixture
{
    // An empty programFolder and an empty map start the window with no skin folder and with no
    // stored settings.
    explicit Fixture(const QString &programFolder = QString(), const QMap<QString, QString> &stored = {})
        : WindowFixture(stored, programFolder)
    {
    }
    void Touch(const QString &relative) const { QVERIFY(WindowFixture::Touch(relative)); }
};

// Sends one mouse event at a widget-local point, with the global position mapped from the target.
// Moves carry NoButton as the acting button; presses and releases carry LeftButton. `buttons`
// gives the buttons still held, so a release passes NoButton.
void SendMouse(QWidget *target, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Delivers a drag-enter or a drop at a fixed point (10,10) with a copy action. It returns whether
// the target accepted the event, which tells a refused drag from an accepted one.
bool SendDrag(QWidget *target, QMimeData *data, QEvent::Type type)
{
    const QPoint at(10, 10);
    if (type == QEvent::Drop) {
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    QDragEnterEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name runs once each.
class TestForm1List : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void AddAllWalksTheTreeAndRemembers();
    void AddAllCancelPaths_data();
    void AddAllCancelPaths();
    void ClosingEndsAWalkAtOnce();
    void DropMixesFilesAndFolders();
    void FolderAddTakesEveryLinuxName_data();
    void FolderAddTakesEveryLinuxName();
    void DragWithoutFilesIsRefused();
    void StartArgumentsAreAddedAsADrop();
    void RemovingEntries();
    void RemovalIsRefusedWhileBusy();
    void ReorderByDragging();
    void ReorderAfterARunCarriesStates();
    void MoveAfterAMenuTookTheRelease_data();
    void MoveAfterAMenuTookTheRelease();
    void ScrollsAfterAnExchange_data();
    void ScrollsAfterAnExchange();
    void PointerFeedback();
    void SkinPresentAbsentDamaged_data();
    void SkinPresentAbsentDamaged();
    void SamplesLoadOnceAndScreenshot();
};

void TestForm1List::initTestCase()
{
    // Test mode moves the standard locations to test-only folders, so settings written by the
    // window never reach the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TestForm1List::AddAllWalksTheTreeAndRemembers()
{
    Fixture f;
    f.Touch(QStringLiteral("music/b.MP3"));
    f.Touch(QStringLiteral("music/a.txt"));
    f.Touch(QStringLiteral("music/Sub/c.mp3"));
    // The first run has no stored extension, yet the prompt below still offers "mp3" as its
    // default.
    f.dialogs.inputs.enqueue(QStringLiteral("mp3"));
    f.dialogs.folderResults.enqueue(f.Path(QStringLiteral("music")));
    // Records the window pointer at every insertion, to prove the hourglass is up while entries
    // are being added.
    QList<Form1::Pointer> during;
    connect(&f.window->Files(), &QAbstractItemModel::rowsInserted,
            [&] { during << f.window->WindowPointer(); });
    f.window->PushButton4->click();

    const ScriptedDialogs::Shown &input = f.dialogs.shown[0];
    QCOMPARE(input.kind, QStringLiteral("input"));
    QCOMPARE(input.text, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"));
    QCOMPARE(input.title, QStringLiteral("Brindlemark"));
    QCOMPARE(input.extra, QStringLiteral("mp3"));
    QCOMPARE(f.dialogs.shown[1].text, QStringLiteral("Please select folder:"));
    // Matching ignores case (b.MP3 is taken), the walk descends into Sub, and a.txt is skipped
    // because of its extension.
    QCOMPARE(f.Listed(), QStringList({f.Path("music/b.MP3"), f.Path("music/Sub/c.mp3")}));
    QVERIFY(!during.isEmpty() && during.first() == Form1::Pointer::Hourglass);
    QCOMPARE(f.window->WindowPointer(), Form1::Pointer::Default);
    // A completed walk stores its folder so that the next folder prompt can offer it.
    QCOMPARE(f.settings->Read("LastFolder", ""), f.Path(QStringLiteral("music")));

    // The same folder again lists everything twice; "*" takes every file.
    f.dialogs.inputs.enqueue(QStringLiteral("*"));
    f.dialogs.folderResults.enqueue(f.Path(QStringLiteral("music")));
    f.window->PushButton4->click();
    // The second prompt offers the last extension and the last folder as its defaults.
    QCOMPARE(f.dialogs.shown[2].extra, QStringLiteral("mp3"));
    QCOMPARE(f.dialogs.shown[3].extra, f.Path(QStringLiteral("music")));
    // The first walk left 2 entries; "*" adds all 3 files in the tree (b.MP3, a.txt, Sub/c.mp3),
    // giving 5.
    QCOMPARE(f.Listed().size(), 2 + 3);
    QCOMPARE(f.settings->Read("Extension", ""), QStringLiteral("*"));
}

void TestForm1List::AddAllCancelPaths_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("folderAsked");
    // An empty answer queues nothing, which the scripted input dialog treats as a cancel; no
    // extension is stored and the folder prompt never appears.
    QTest::newRow("cancel the extension") << "" << "<absent>" << false;
    // The extension is kept even though the folder is then cancelled.
    QTest::newRow("cancel the folder") << "txt" << "txt" << true;
}

void TestForm1List::AddAllCancelPaths()
{
    QFETCH(QString, answer);
    QFETCH(QString, extension);
    QFETCH(bool, folderAsked);
    // LastFolder is seeded so the test can see it offered as the default and left unchanged by the
    // cancel.
    Fixture f({}, {{"LastFolder", "/last"}});
    if (!answer.isEmpty())
        f.dialogs.inputs.enqueue(answer);
    f.window->PushButton4->click();
    QCOMPARE(f.dialogs.shown.size(), folderAsked ? 2 : 1);
    if (folderAsked)
        QCOMPARE(f.dialogs.shown[1].extra, QStringLiteral("/last"));
    QCOMPARE(f.settings->Read("Extension", "<absent>"), extension);
    QCOMPARE(f.settings->Read("LastFolder", ""), QStringLiteral("/last"));
    QVERIFY(f.Listed().isEmpty());
    QCOMPARE(f.window->WindowPointer(), Form1::Pointer::Default);
}

void TestForm1List::ClosingEndsAWalkAtOnce()
{
    Fixture f;
    // 6000 empty folders under 50 parents (i % 50) make the walk long enough to still be running
    // when the close request arrives.
    for (int i = 0; i < 6000; ++i)
        QVERIFY(QDir().mkpath(f.Path(QStringLiteral("tree/%1/%2").arg(i % 50).arg(i))));
    f.Touch(QStringLiteral("tree/a.mp3"));
    f.dialogs.inputs.enqueue(QStringLiteral("mp3"));
    f.dialogs.folderResults.enqueue(f.Path(QStringLiteral("tree")));
    // A zero-delay timer fires only once the event loop runs, which here happens during the walk,
    // so the close lands in the middle of it.
    QTimer::singleShot(0, f.window.get(), &QWidget::close);
    f.window->PushButton4->click();
    // The walk ended before it reached the files; nothing was added after the close.
    QVERIFY(f.Listed().isEmpty());
    // A walk stopped by closing the window reports nothing to the user.
    QVERIFY(f.dialogs.Messages().isEmpty());
    QCOMPARE(f.window->WindowPointer(), Form1::Pointer::Default);
    // A later walk is not stopped by the old request.
    f.dialogs.inputs.enqueue(QStringLiteral("mp3"));
    f.dialogs.folderResults.enqueue(f.Path(QStringLiteral("tree")));
    f.window->PushButton4->click();
    QCOMPARE(f.Listed(), QStringList{f.Path(QStringLiteral("tree/a.mp3"))});
}

void TestForm1List::DropMixesFilesAndFolders()
{
    Fixture f;
    // Folder drops take every file whatever its extension (notes.txt is listed), but names
    // beginning with ~ are left out.
    f.Touch(QStringLiteral("A/a.mp3"));
    f.Touch(QStringLiteral("A/notes.txt"));
    f.Touch(QStringLiteral("A/~x.mp3"));
    f.Touch(QStringLiteral("B/b.mp3"));
    f.Touch(QStringLiteral("loose.wav"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.Path("A")), QUrl::fromLocalFile(f.Path("loose.wav")),
                  QUrl::fromLocalFile(f.Path("B"))});
    QWidget *viewport = f.window->ListView1->viewport();
    // The drop is only handled after an accepted drag-enter, so acceptance is checked first.
    QVERIFY(SendDrag(viewport, &data, QEvent::DragEnter));
    SendDrag(viewport, &data, QEvent::Drop);
    // Entries follow the order of the dropped URLs: all of A, then the loose file, then all of B.
    QCOMPARE(f.Listed(), QStringList({f.Path("A/a.mp3"), f.Path("A/notes.txt"), f.Path("loose.wav"),
                                      f.Path("B/b.mp3")}));
    // Dropping the same file again lists it twice; no setting is touched.
    QVERIFY(SendDrag(viewport, &data, QEvent::DragEnter));
    SendDrag(viewport, &data, QEvent::Drop);
    QCOMPARE(f.Listed().count(f.Path("loose.wav")), 2);
    // Unlike a folder walk, a drop stores no LastFolder.
    QCOMPARE(f.settings->Read("LastFolder", "<absent>"), QStringLiteral("<absent>"));
}

void TestForm1List::FolderAddTakesEveryLinuxName_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("added");
    // Folder names with punctuation, whitespace or control characters are all legal on Linux and
    // must still be walked; the last two rows check the name rules for the files themselves.
    QTest::newRow("question mark in a folder") << "(What's the Story) Morning Glory?/Wonderwall.mp3" << true;
    QTest::newRow("tab in a folder") << "Live\t2024/a.mp3" << true;
    QTest::newRow("line break in a folder") << "Side A\nSide B/a.mp3" << true;
    QTest::newRow("control 1 in a folder") << "ctl\x01x/a.mp3" << true;
    // A leading dot marks a hidden file, which the walk skips even though it matches the
    // extension.
    QTest::newRow("hidden writable file") << ".x.mp3" << false;
    QTest::newRow("name beginning with ~") << "~x.mp3" << false;
}

void TestForm1List::FolderAddTakesEveryLinuxName()
{
    QFETCH(QString, relative);
    QFETCH(bool, added);
    Fixture f;
    f.Touch(QStringLiteral("tree/top.mp3"));
    // top.mp3 is always present, so an empty result can be told apart from a walk that found
    // nothing at all.
    f.Touch(QStringLiteral("tree/") + relative);
    f.dialogs.inputs.enqueue(QStringLiteral("mp3"));
    f.dialogs.folderResults.enqueue(f.Path(QStringLiteral("tree")));
    f.window->PushButton4->click();
    QStringList expected{f.Path(QStringLiteral("tree/top.mp3"))};
    if (added)
        expected << f.Path(QStringLiteral("tree/") + relative);
    QCOMPARE(f.Listed(), expected);
    // No error message appears for any of these names.
    QVERIFY(f.dialogs.Messages().isEmpty());
}

void TestForm1List::DragWithoutFilesIsRefused()
{
    Fixture f;
    QMimeData data;
    // Plain text that looks like a path carries no file URLs, so the drag must be refused.
    data.setText(QStringLiteral("/some/where.mp3"));
    QWidget *viewport = f.window->ListView1->viewport();
    QVERIFY(!SendDrag(viewport, &data, QEvent::DragEnter));
    // The drop is sent even after the refusal, to show that it adds nothing.
    SendDrag(viewport, &data, QEvent::Drop);
    QVERIFY(f.Listed().isEmpty());
}

void TestForm1List::StartArgumentsAreAddedAsADrop()
{
    Fixture f;
    f.Touch(QStringLiteral("one.mp3"));
    f.Touch(QStringLiteral("sub/two.mp3"));
    f.Touch(QStringLiteral("Live/x.mp3"));
    f.Touch(QStringLiteral("Live/deep/y.txt"));
    // A file manager passes absolute paths; a terminal may pass relative ones.
    const QString previous = QDir::currentPath();
    // Relative arguments resolve against the current folder, here sub, so "two.mp3" means
    // sub/two.mp3 and "../Live" means the Live folder.
    QVERIFY(QDir::setCurrent(f.Path(QStringLiteral("sub"))));
    // An empty argument must not become the current folder, walked whole.
    f.window->AddPaths({f.Path(QStringLiteral("one.mp3")), QStringLiteral("two.mp3"), QString(),
                        QStringLiteral("../Live")});
    // The previous folder is restored straight away so later tests do not run inside the temporary
    // tree.
    QDir::setCurrent(previous);
    // A folder argument is walked like a dropped folder: every file at any depth is taken whatever
    // its extension (deep/y.txt), and the empty argument adds nothing.
    QCOMPARE(f.Listed(), QStringList({f.Path("one.mp3"), f.Path("sub/two.mp3"), f.Path("Live/x.mp3"),
                                      f.Path("Live/deep/y.txt")}));
    QVERIFY(f.dialogs.Messages().isEmpty());
}

void TestForm1List::RemovingEntries()
{
    Fixture f;
    f.window->Files().AddMany({"A", "B", "C"});
    f.window->ListView1->setCurrentIndex(f.window->Files().index(1));
    // A double-click removes the entry under the pointer, here B.
    QTest::mouseDClick(f.window->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier,
                       f.window->ListView1->visualRect(f.window->Files().index(1)).center());
    QCOMPARE(f.Listed(), QStringList({"A", "C"}));
    f.window->ListView1->setCurrentIndex(f.window->Files().index(0));
    // Shift+Delete removes the current entry, here A.
    QTest::keyClick(f.window->ListView1, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(f.Listed(), QStringList({"C"}));
    // Backspace is not a removal key, so C stays.
    QTest::keyClick(f.window->ListView1, Qt::Key_Backspace);
    QCOMPARE(f.Listed(), QStringList({"C"}));
    // This button empties the whole list and asks for no confirmation.
    f.window->PushButton10->click();
    QVERIFY(f.Listed().isEmpty());
    // Nothing to remove: nothing happens, nothing is shown.
    f.window->ListView1_KeyDown(46);
    f.window->PushButton10->click();
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TestForm1List::RemovalIsRefusedWhileBusy()
{
    Fixture f;
    f.window->Files().AddMany({"A", "B"});
    f.window->ListView1->setCurrentIndex(f.window->Files().index(0));
    // With the hourglass up, the double-click, key and clear handlers all leave the list alone.
    f.window->SetWindowPointer(Form1::Pointer::Hourglass);
    f.window->ListView1_DblClick();
    f.window->ListView1_KeyDown(46);
    f.window->PushButton10->click();
    QCOMPARE(f.Listed(), QStringList({"A", "B"}));
    f.window->SetWindowPointer(Form1::Pointer::Default);
    f.window->PushButton10->click();
    QVERIFY(f.Listed().isEmpty());
}

void TestForm1List::ReorderByDragging()
{
    Fixture f;
    f.window->Files().AddMany({"A", "B", "C"});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QWidget *viewport = f.window->ListView1->viewport();
    auto rowCentre = [&](int row) { return f.window->ListView1->visualRect(f.window->Files().index(row)).center(); };
    // The pointer's screen y is pinned to 330, the band that never scrolls (see
    // ScrollsAfterAnExchange_data), so only the exchange logic is exercised.
    f.window->screenCursorY = [] { return 330; };

    SendMouse(viewport, QEvent::MouseButtonPress, rowCentre(0), Qt::LeftButton);
    // The pointer changes shape as soon as a drag starts.
    QVERIFY(viewport->cursor().shape() != Qt::ArrowCursor);
    // Each move onto a neighbouring row exchanges the dragged entry with it at once, and the
    // current index follows the dragged entry.
    SendMouse(viewport, QEvent::MouseMove, rowCentre(1), Qt::LeftButton);
    QCOMPARE(f.Listed(), QStringList({"B", "A", "C"}));
    QCOMPARE(f.window->ListView1->currentIndex().row(), 1);
    SendMouse(viewport, QEvent::MouseMove, rowCentre(2), Qt::LeftButton);
    QCOMPARE(f.Listed(), QStringList({"B", "C", "A"}));
    // Over the entry that carries the text: nothing changes.
    SendMouse(viewport, QEvent::MouseMove, rowCentre(2), Qt::LeftButton);
    QCOMPARE(f.Listed(), QStringList({"B", "C", "A"}));
    // Releasing the button ends the drag and restores the arrow.
    SendMouse(viewport, QEvent::MouseButtonRelease, rowCentre(2), Qt::NoButton);
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    // Moves without a pressed button never change the list.
    SendMouse(viewport, QEvent::MouseMove, rowCentre(0), Qt::NoButton);
    QCOMPARE(f.Listed(), QStringList({"B", "C", "A"}));
}

void TestForm1List::ReorderAfterARunCarriesStates()
{
    // Two files fade and two fail for different reasons; then the first entry
    // is carried down two rows by the mouse.
    BatchFixture f;
    // One job at a time keeps the run order fixed, so each row's final state is predictable.
    f.window->Batch().SetJobs(1);
    const QString a = f.Path(QStringLiteral("src/A.mp3"));
    const QString b = f.Path(QStringLiteral("src/B.mp3"));
    const QString c = f.Path(QStringLiteral("src/C.mp3"));
    const QString d = f.Path(QStringLiteral("src/D.mp3"));
    QVERIFY(TestMedia::MakeCbrMp3(a, 1.0));
    // B is not audio and D is empty, so the two failures have different reasons, visible as
    // different tooltips.
    QVERIFY(TestMedia::MakeNonAudioFile(b));
    QVERIFY(TestMedia::MakeCbrMp3(c, 1.0));
    QFile empty(d);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    FileList &files = f.window->Files();
    files.AddMany({a, b, c, d});
    f.Run();
    // Only B and D fail; A and C fade.
    QCOMPARE(f.window->Batch().LastFailures().size(), 2);
    const QString reasonB = files.index(1).data(Qt::ToolTipRole).toString();
    const QString reasonD = files.index(3).data(Qt::ToolTipRole).toString();
    QVERIFY(!reasonB.isEmpty() && !reasonD.isEmpty() && reasonB != reasonD);

    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTreeView *list = f.window->ListView1;
    QWidget *viewport = list->viewport();
    auto rowRect = [&](int row) { return list->visualRect(files.index(row)); };
    // The row height is taken while the rows still carry their state icons, for the comparison at
    // the end.
    const int height = rowRect(0).height();
    f.window->screenCursorY = [] { return 330; };
    SendMouse(viewport, QEvent::MouseButtonPress, rowRect(0).center(), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, rowRect(1).center(), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, rowRect(2).center(), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, rowRect(2).center(), Qt::NoButton);

    // A moved two rows down, from row 0 to row 2; B and C each moved up one.
    QCOMPARE(f.Listed(), QStringList({b, c, a, d}));
    // State() and SetState() count entries from 1, so State(1) is row 0. Each state travels with
    // its entry: B Failed, C Faded, A Faded, D Failed.
    QCOMPARE(files.State(1), EntryState::Failed);
    QCOMPARE(files.State(2), EntryState::Faded);
    QCOMPARE(files.State(3), EntryState::Faded);
    QCOMPARE(files.State(4), EntryState::Failed);
    QCOMPARE(files.index(0).data(Qt::ToolTipRole).toString(), reasonB);
    // Only failed entries carry a tooltip, and each keeps its own reason after the move.
    QVERIFY(!files.index(1).data(Qt::ToolTipRole).isValid());
    QVERIFY(!files.index(2).data(Qt::ToolTipRole).isValid());
    QCOMPARE(files.index(3).data(Qt::ToolTipRole).toString(), reasonD);

    // Each row shows its own entry's icon: red for a failure, green for a fade
    // (a selected row tints its icon, so nothing is selected for the look).
    list->clearSelection();
    const QImage image = viewport->grab().toImage();
    // Scans the first 24 pixels of every line of a row, where the icon is drawn, for a pixel the
    // predicate accepts.
    auto hasColour = [&](int row, const std::function<bool(const QColor &)> &is) {
        const QRect rect = rowRect(row);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.left() + 24; ++x)
                if (is(image.pixelColor(x, y)))
                    return true;
        return false;
    };
    // The colour thresholds are loose bounds, so antialiased icon edges still count.
    const auto red = [](const QColor &x) { return x.red() > 150 && x.green() < 80 && x.blue() < 80; };
    const auto green = [](const QColor &x) { return x.green() > 120 && x.red() < 80 && x.blue() < 100; };
    for (int row = 0; row < 4; ++row) {
        // After the move, rows 0 (B) and 3 (D) hold the failures.
        const bool failed = row == 0 || row == 3;
        QVERIFY2(hasColour(row, red) == failed, qPrintable(QString::number(row)));
        QVERIFY2(hasColour(row, green) == !failed, qPrintable(QString::number(row)));
    }
    // Rows keep one height, with an icon or without.
    for (int row = 0; row < 4; ++row)
        files.SetState(row + 1, EntryState::None);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(rowRect(row).height(), height);
}

void TestForm1List::MoveAfterAMenuTookTheRelease_data()
{
    QTest::addColumn<bool>("choose"); // pick "Open Containing Folder" rather than dismiss
    QTest::newRow("menu dismissed") << false;
    QTest::newRow("menu item chosen") << true;
}

void TestForm1List::MoveAfterAMenuTookTheRelease()
{
    // The right button's press reaches the list, but the entry menu that it
    // opens takes the release: a later move with no button down is no drag.
    QFETCH(bool, choose);
    Fixture f;
    f.window->Files().AddMany({"/music/A.mp3", "/music/B.mp3", "/music/C.mp3"});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->screenCursorY = [] { return 330; };
    QTreeView *list = f.window->ListView1;
    QWidget *viewport = list->viewport();
    auto rowCentre = [&](int row) { return list->visualRect(f.window->Files().index(row)).center(); };

    // Only the press reaches the list; the context menu request follows it, as on X11.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, rowCentre(0));
    // As X11 does, the menu is asked for on the press.
    QContextMenuEvent request(QContextMenuEvent::Mouse, rowCentre(0), viewport->mapToGlobal(rowCentre(0)));
    QApplication::sendEvent(viewport, &request);
    QMenu *menu = f.window->EntryMenu;
    QTRY_VERIFY(menu->isVisible());
    // Releasing at (-5,-5) falls outside the menu, so the menu stays open for the choice below.
    QTest::mouseRelease(menu, Qt::RightButton, Qt::NoModifier, QPoint(-5, -5));
    if (choose) {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(f.window->OpenFolderAction).center());
        // The folder opened is the one containing the first entry, /music.
        QCOMPARE(f.dialogs.openedFolders, QStringList{"/music"});
    } else {
        QTest::keyClick(menu, Qt::Key_Escape);
    }
    QTRY_VERIFY(!menu->isVisible());
    // Moves with no button held must not count as a drag, whichever way the menu was closed.
    for (int row : {1, 2, 1, 0})
        SendMouse(viewport, QEvent::MouseMove, rowCentre(row), Qt::NoButton);
    QCOMPARE(f.Listed(), QStringList({"/music/A.mp3", "/music/B.mp3", "/music/C.mp3"}));
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);

    // A real drag still works afterwards.
    SendMouse(viewport, QEvent::MouseButtonPress, rowCentre(0), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, rowCentre(1), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, rowCentre(1), Qt::NoButton);
    QCOMPARE(f.Listed(), QStringList({"/music/B.mp3", "/music/A.mp3", "/music/C.mp3"}));
}

void TestForm1List::ScrollsAfterAnExchange_data()
{
    // screenY is the pinned screen y of the pointer: 300 counts as high, 400 as low, 330 as the
    // middle band.
    QTest::addColumn<int>("screenY");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("visible"); // row that must now be visible; -1: no scrolling
    QTest::newRow("high, lands on the first") << 300 << 1 << 0 << -1;
    // Moving up from 5 to 4 with the pointer high scrolls so that row 3, the row above the target,
    // is visible.
    QTest::newRow("high, lands on the fifth") << 300 << 5 << 4 << 3;
    // At the end of the list there is no row beyond the target, so nothing scrolls.
    QTest::newRow("low, lands on the last") << 400 << 38 << 39 << -1;
    // Moving down from 20 to 21 with the pointer low scrolls so that row 22, the row below the
    // target, is visible.
    QTest::newRow("low, lands inside") << 400 << 20 << 21 << 22;
    QTest::newRow("middle band never scrolls") << 330 << 20 << 21 << -1;
}

void TestForm1List::ScrollsAfterAnExchange()
{
    QFETCH(int, screenY);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, visible);
    Fixture f;
    for (int i = 0; i < 40; ++i)
        f.window->Files().Add(QStringLiteral("entry %1").arg(i));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTreeView *view = f.window->ListView1;
    // Scrolling to the target and then to the source puts both on screen, so `before` only changes
    // if the exchange itself scrolls.
    view->scrollTo(f.window->Files().index(to), QAbstractItemView::PositionAtCenter);
    view->scrollTo(f.window->Files().index(from));
    const int before = view->verticalScrollBar()->value();
    f.window->screenCursorY = [screenY] { return screenY; };
    view->setCurrentIndex(f.window->Files().index(from));
    // The handlers are called in the order a real drag would produce them: press, item click,
    // move, release.
    f.window->ListView1_MouseDown();
    f.window->ListView1_ItemClick();
    // Scroll the target row into view first, as a real drag would see it.
    f.window->ListView1_MouseMove(view->visualRect(f.window->Files().index(to)).center());
    // Item() counts from 1, so Item(to + 1) is row `to`; it must now hold the dragged entry.
    QCOMPARE(f.window->Files().Item(to + 1), QStringLiteral("entry %1").arg(from));
    if (visible < 0) {
        QCOMPARE(view->verticalScrollBar()->value(), before);
    } else {
        const QRect rect = view->visualRect(f.window->Files().index(visible));
        QVERIFY(view->viewport()->rect().contains(rect));
    }
    // The release ends the drag before the fixture is destroyed.
    f.window->ListView1_MouseUp();
}

void TestForm1List::PointerFeedback()
{
    Fixture f;
    Form1 &w = *f.window;
    auto enter = [](QWidget *widget) {
        QEvent event(QEvent::Enter);
        QApplication::sendEvent(widget, &event);
    };
    // Entering these two buttons shows the custom pointer; entering Frame2 or Text1 restores the
    // default.
    enter(w.PushButton2);
    QCOMPARE(w.WindowPointer(), Form1::Pointer::Custom);
    enter(w.Frame2);
    QCOMPARE(w.WindowPointer(), Form1::Pointer::Default);
    enter(w.PushButton12);
    QCOMPARE(w.WindowPointer(), Form1::Pointer::Custom);
    // "?" and the fade-length box leave the pointer as it was.
    enter(w.PushButton3);
    enter(w.Text2);
    QCOMPARE(w.WindowPointer(), Form1::Pointer::Custom);
    enter(w.Text1);
    QCOMPARE(w.WindowPointer(), Form1::Pointer::Default);
    // Moving about over a button keeps the hand: the move must not reach the window.
    for (QPushButton *button : {w.PushButton2, w.PushButton12}) {
        enter(button);
        SendMouse(button, QEvent::MouseMove, QPoint(3, 3), Qt::NoButton);
        QCOMPARE(w.WindowPointer(), Form1::Pointer::Custom);
        // A move over the window itself resets the pointer to the default, which is why the move
        // over the button must stay with the button.
        SendMouse(&w, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
        QCOMPARE(w.WindowPointer(), Form1::Pointer::Default);
    }
    // The hourglass stays whatever the pointer crosses.
    w.SetWindowPointer(Form1::Pointer::Hourglass);
    for (QWidget *widget : std::initializer_list<QWidget *>{w.PushButton1, w.Frame3, w.Text1})
        enter(widget);
    SendMouse(w.ListView1->viewport(), QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    QCOMPARE(w.WindowPointer(), Form1::Pointer::Hourglass);
    // The hourglass is shown through an application override cursor, which setting the default
    // pointer removes again.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    w.SetWindowPointer(Form1::Pointer::Default);
    QVERIFY(!QApplication::overrideCursor());
}

void TestForm1List::SkinPresentAbsentDamaged_data()
{
    QTest::addColumn<QByteArray>("skin"); // empty: no skin file
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("skinned");
    QTest::newRow("absent") << QByteArray() << false << false;
    // The stylesheet targets one button by its object name.
    QTest::newRow("present") << QByteArray("QPushButton#PushButton2 { color: #123456; }") << false << true;
    // A stylesheet cut off mid-rule is reported as an error and is not applied.
    QTest::newRow("damaged") << QByteArray("QPushButton { color: ") << true << false;
}

void TestForm1List::SkinPresentAbsentDamaged()
{
    QFETCH(QByteArray, skin);
    QFETCH(bool, reported);
    QFETCH(bool, skinned);
    QTemporaryDir program;
    if (!skin.isEmpty()) {
        QDir(program.path()).mkpath(QStringLiteral("x"));
        // The skin is read from x/o.cjs under the program folder.
        QFile file(program.filePath(QStringLiteral("x/o.cjs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(skin);
    }
    Fixture f(program.path());
    Form1 &w = *f.window;
    const QColor white(Qt::white);
    const QColor window = w.palette().color(QPalette::Window);
    // Without a skin the window and Frame2 paint white; a skin file, even a damaged one, changes
    // that.
    QCOMPARE(window == white, skin.isEmpty());
    QCOMPARE(w.Frame2->palette().color(QPalette::Window) == white, skin.isEmpty());
    QCOMPARE(!w.styleSheet().isEmpty(), skinned);
    const QStringList messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), reported ? 1 : 0);
    if (reported)
        QVERIFY(messages[0].contains(QStringLiteral("Form_Load at line 100\r\r")));
    // Start-up went on either way.
    QCOMPARE(w.windowTitle(), QStringLiteral("Brindlemark"));
    QCOMPARE(w.Text2->text(), QStringLiteral("10"));
}

void TestForm1List::SamplesLoadOnceAndScreenshot()
{
    // The build puts the shipped skin, pointers and samples beside the program.
    Fixture f(QStringLiteral(BRINDLEMARK_RUNTIME_DIR));
    Form1 &w = *f.window;
    QVERIFY(f.dialogs.Messages().isEmpty());
    QVERIFY(w.HasHandImage());
    // A snapshot setting is written during start-up.
    QVERIFY(!f.settings->Read("Snapshot", "").isEmpty());
    // With the answer No, the first click fills the list with every file in Samples.
    f.dialogs.answers.enqueue(IDialogs::Answer::No);
    w.PushButton11->click();
    const QStringList first = f.Listed();
    QCOMPARE(first.size(), QDir(QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/Samples")).entryList(QDir::Files).size());
    QVERIFY(first.size() >= 3);
    // A second click answered Yes adds nothing more and opens the Samples folder instead; the two
    // clicks together leave two messages.
    f.dialogs.answers.enqueue(IDialogs::Answer::Yes);
    w.PushButton11->click();
    QCOMPARE(f.Listed(), first);
    QCOMPARE(f.dialogs.Messages().size(), 2);
    QCOMPARE(f.dialogs.openedFolders, QStringList{QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/Samples/")});

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The grab of the skinned window is saved to the build folder as a reference image.
    QVERIFY(w.grab().save(QStringLiteral(TEST_BUILD_DIR "/window-skinned.png")));
}

QTEST_MAIN(TestForm1List)
#include "tst_form1_list.moc"
