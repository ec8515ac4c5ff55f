// The file list: adding, dropping, removing and reordering entries.
#include "form1.h"

#include "core/errorreport.h"
#include "app/idialogs.h"
#include "core/settingsstore.h"
#include "core/pathhelpers.h"
#include "filelist/addfolder.h"
#include "pointerfiles.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

namespace {

constexpr int DeleteKeyCode = 46;

// Local files of a drag, in the order the file manager gives them.
QStringList DroppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    return paths;
}

} // namespace

void Form1::PushButton1_Click()
{
    ErrorTrap trap(m_dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton1_Click "));
    QStringList chosen;
    trap.Step(100, [&] {
        chosen = m_dialogs.OpenFiles(tr("Add File(s) - Hold Ctrl to select multiple files"),
                                     tr("MP3 Files (*.mp3)|*.mp3|"));
    });
    if (chosen.size() == 1) {
        trap.Step(102, [&] { m_files.Add(chosen.first()); });
        return;
    }
    for (const QString &path : chosen)
        trap.Step(104, [&] { m_files.Add(CollapseBackslashes(path)); });
}

void Form1::PushButton4_Click()
{
    ErrorTrap trap(m_dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton4_Click "));
    QString extension;
    trap.Step(100, [&] {
        extension = m_dialogs.InputBox(
            tr("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"),
            m_settings.Read(QStringLiteral("Extension"), QStringLiteral("mp3")));
    });
    // Stored before the folder is asked, so it stays even if that is cancelled.
    if (!extension.isEmpty())
        trap.Step(102, [&] { m_settings.Write(QStringLiteral("Extension"), extension); });
    if (extension.isEmpty())
        return;
    QString folder;
    trap.Step(104, [&] {
        folder = m_dialogs.BrowseForFolder(tr("Please select folder:"),
                                           m_settings.Read(QStringLiteral("LastFolder"), QString()));
    });
    if (folder.isEmpty())
        return;
    trap.Step(106, [&] { m_settings.Write(QStringLiteral("LastFolder"), folder); });
    trap.Step(108, [&] { SetWindowPointer(Pointer::Hourglass); });
    trap.Step(110, [&] {
        AddFolder::AddFilesOfFolderTree(folder, QStringLiteral("*.") + extension, m_files, m_dialogs);
    });
    trap.Step(112, [&] { SetWindowPointer(Pointer::Default); });
}

void Form1::PushButton10_Click()
{
    ErrorTrap trap(m_dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton10_Click "));
    if (IsBusy())
        return;
    trap.Step(100, [&] { m_files.Clear(); });
}

int Form1::SelectedPosition() const
{
    const QModelIndex current = ListView1->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void Form1::SelectPosition(int position)
{
    const QModelIndex index = m_files.index(position - 1);
    ListView1->setCurrentIndex(index);
}

void Form1::RemoveCurrentEntry()
{
    if (IsBusy() || m_files.Count() == 0)
        return;
    const int position = SelectedPosition();
    if (position > 0)
        m_files.Remove(position);
}

void Form1::ListView1_DblClick() { RemoveCurrentEntry(); }

void Form1::ListView1_ContextMenu(const QPoint &position)
{
    const QModelIndex entry = ListView1->indexAt(position);
    if (!entry.isValid())
        return;
    ListView1->setCurrentIndex(entry);
    EntryMenu->popup(ListView1->viewport()->mapToGlobal(position));
}

void Form1::OpenContainingFolder()
{
    const QString path = m_files.Item(SelectedPosition());
    if (!path.isEmpty())
        m_dialogs.OpenFolder(QFileInfo(path).absolutePath());
}

void Form1::ListView1_KeyDown(int keyCode)
{
    if (keyCode == DeleteKeyCode)
        RemoveCurrentEntry();
}

void Form1::ListView1_OLEDragDrop(const QStringList &paths)
{
    // The drop has no error report of its own: a folder that cannot be listed
    // keeps what it added so far, the next item goes on, and the user is told
    // which folders were not read rather than finding files silently missing.
    const QList<AddFolder::UnreadPath> unread =
        AddFolder::AddPaths(paths, QStringLiteral("*.*"), m_files, m_dialogs);
    if (unread.isEmpty())
        return;
    QString text = tr("Not read:");
    for (const AddFolder::UnreadPath &folder : unread)
        text += QStringLiteral("\r\n") + folder.path + QStringLiteral(": ") + folder.reason;
    m_dialogs.Message(text);
}

void Form1::AddPaths(const QStringList &paths)
{
    QStringList absolute;
    for (const QString &path : paths) {
        // An empty argument names no file; made absolute it would be the
        // current folder, walked whole.
        if (!path.isEmpty())
            absolute << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    }
    ListView1_OLEDragDrop(absolute);
}

// -- reordering by dragging ---------------------------------------------------

void Form1::ListView1_MouseDown() { m_dragFlag = true; }

void Form1::ListView1_ItemClick()
{
    const QString dragIcon = m_programFolder + QStringLiteral("/drag.ico");
    bool ok = false;
    const QCursor cursor = LoadCursorFile(dragIcon, &ok);
    ListView1->viewport()->setCursor(ok ? cursor : QCursor(Qt::ClosedHandCursor));
    m_draggedEntry = ListView1->currentIndex();
}

void Form1::ListView1_MouseMove(const QPoint &position)
{
    if (!IsBusy())
        SetWindowPointer(Pointer::Default);
    if (!m_dragFlag)
        return;
    const QModelIndex hover = ListView1->indexAt(position);
    if (!m_draggedEntry.isValid() || !hover.isValid())
        return;
    const int from = m_draggedEntry.row() + 1;
    const int to = hover.row() + 1;
    if (m_files.Item(from) == m_files.Item(to))
        return;
    // The entries' states and reasons go with them: they tell how that file fared.
    m_files.Exchange(from, to);
    SelectPosition(to);
    m_draggedEntry = m_files.index(to - 1);

    // Rows are screen rows, as the gesture has always scrolled.
    const int y = screenCursorY ? screenCursorY() : QCursor::pos().y();
    if (y < 305) {
        if (to >= 2)
            ListView1->scrollTo(m_files.index(to - 2));
    } else if (y > 364 && to + 1 <= m_files.Count()) {
        ListView1->scrollTo(m_files.index(to));
    }
}

void Form1::ListView1_MouseUp()
{
    m_dragFlag = false;
    ListView1->viewport()->setCursor(Qt::ArrowCursor);
}

// -- events -------------------------------------------------------------------

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();

    if (watched == ListView1->viewport()) {
        switch (type) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (DroppedPaths(drag->mimeData()).isEmpty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = DroppedPaths(drop->mimeData());
            if (paths.isEmpty())
                return true;
            drop->acceptProposedAction();
            ListView1_OLEDragDrop(paths);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            return true;
        case QEvent::MouseButtonPress:
            ListView1_MouseDown();
            return false; // the view selects the entry, then reports the click
        case QEvent::MouseMove: {
            auto *move = static_cast<QMouseEvent *>(event);
            // No button is down, so the press is over even if its release went
            // elsewhere (the entry menu, a dialog or window opened meanwhile).
            if (m_dragFlag && move->buttons() == Qt::NoButton)
                ListView1_MouseUp();
            ListView1_MouseMove(move->position().toPoint());
            // While carrying an entry the view must not drag a selection of its own.
            return m_dragFlag;
        }
        case QEvent::MouseButtonRelease:
            ListView1_MouseUp();
            return false;
        default:
            return false;
        }
    }

    if (watched == ListView1 && type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            ListView1_KeyDown(DeleteKeyCode);
            return true;
        }
        return false;
    }

    if (watched == Text2 && type == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only a move to another control asks for validation, not a box or menu opening.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
            Text2_Validate();
        return false;
    }

    if (type == QEvent::Enter || type == QEvent::MouseMove) {
        if (IsBusy())
            return false;
        if (qobject_cast<QPushButton *>(watched) && watched != PushButton3)
            SetWindowPointer(Pointer::Custom);
        else if (watched == Frame1 || watched == Frame2 || watched == Frame3 || watched == Frame4
                 || watched == Text1)
            SetWindowPointer(Pointer::Default);
    }
    return false;
}
