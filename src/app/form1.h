#pragma once

#include "batchrun.h"
#include "filelist/filelist.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>
#include <memory>

class CaptionProgressBar;
class IDialogs;
class PreviewWindow;
class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class QUrl;
class SettingsStore;

// The main window. It reads its controls, calls one core operation per
// handler and shows the result; the work itself lives in the core library.
class Form1 : public QWidget
{
    Q_OBJECT
public:
    enum class Pointer { Default, Hourglass, Custom };

    inline static const QString ProductName = QStringLiteral("Brindlemark");
    inline static const QString HomePage = QStringLiteral("https://kestrelan.example/");
    inline static const QString AppId = QStringLiteral("example.kestrelan.brindlemark");

    Form1(IDialogs &dialogs, SettingsStore &settings, QString programFolder,
          QWidget *parent = nullptr);
    ~Form1() override;

    // Seams that tests set before Load().
    std::function<int()> homePageDraw;             // 1..100; 7 opens the home page
    std::function<void(const QUrl &)> openUrl;     // how the home page is opened
    std::function<int()> screenCursorY;            // the pointer's row on the screen
    // How the end of a run is told to a user whose window is in the background.
    std::function<void(const QString &summary, const QString &body)> notify;

    // Start-up: skin, pointer, samples record, caption, list column, restored options.
    void Form_Load();

    // The controls, named as users and support know them.
    QTreeView *ListView1 = nullptr;
    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton10 = nullptr;
    QPushButton *PushButton11 = nullptr;
    QGroupBox *Frame4 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr; // fade where the music ends
    QCheckBox *Check3 = nullptr; // keep each file's format
    QGroupBox *Frame3 = nullptr;
    QRadioButton *Option1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *PushButton12 = nullptr;
    QRadioButton *Option2 = nullptr;
    QPushButton *PushButton2 = nullptr;
    CaptionProgressBar *ProgressBar1 = nullptr;

    // The list's right-click menu; each item acts on the current entry.
    QMenu *EntryMenu = nullptr;
    QAction *PreviewAction = nullptr;
    QAction *OpenFolderAction = nullptr;
    QAction *RemoveAction = nullptr;
    // The preview of the current entry's fade; null until first opened.
    PreviewWindow *Preview() const { return m_preview; }

    FileList &Files() { return m_files; }
    BatchRun &Batch() { return *m_batch; }
    Pointer WindowPointer() const { return m_pointer; }
    void SetWindowPointer(Pointer pointer);
    bool HasHandImage() const { return m_hasHandImage; }

    // Handlers, public so that tests drive them as the platform would.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton10_Click();
    void PushButton11_Click();
    void PushButton12_Click();
    void Text1_Change();
    void Text2_Change();
    void Text2_Validate();
    void Combo1_Click();
    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void Option_Click();
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode);
    void ListView1_OLEDragDrop(const QStringList &paths);
    // Files and folders named when the program starts, added as a drop adds
    // them; a relative path is taken from the current folder.
    void AddPaths(const QStringList &paths);
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    void ListView1_MouseMove(const QPoint &position);
    void ListView1_MouseUp();
    void ListView1_ContextMenu(const QPoint &position);
    void PreviewFade();
    void OpenContainingFolder();
    // Escape: during a run, asks whether to stop it.
    void StopKey();

    // Twips as pixels at the screen's logical resolution.
    static int Twips(int twips);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void BuildLayout();
    void ConnectHandlers();
    void ApplySkin();
    void SetSkinnedBackground(QWidget *widget, const QColor &colour);
    bool IsBusy() const { return m_pointer == Pointer::Hourglass; }
    void RemoveCurrentEntry();
    void RecordSampleFiles();
    void WriteSetting(const QString &key, const QString &value);
    int SelectedPosition() const;
    void SelectPosition(int position);
    void UpdatePreview();
    void FollowCheckedOption();
    void KeepTextsReadable();

    BatchOptions ReadBatchOptions() const;
    void ShowRunBusy(bool busy);
    void ShowRunEnded(int faded, int failed, bool stopped);

    IDialogs &m_dialogs;
    SettingsStore &m_settings;
    QString m_programFolder;
    FileList m_files;
    std::unique_ptr<BatchRun> m_batch; // made once the bar exists
    Pointer m_pointer = Pointer::Default;
    QCursor m_handCursor;
    bool m_hasHandImage = false;
    bool m_validating = false;
    bool m_settingsFailureShown = false;
    bool m_askingStop = false; // "Stop fading?" is open
    PreviewWindow *m_preview = nullptr;

    // Reordering by dragging.
    bool m_dragFlag = false;
    QPersistentModelIndex m_draggedEntry;
};
