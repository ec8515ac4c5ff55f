#include "form1.h"

#include "captionprogressbar.h"
#include "contrast.h"
#include "desktopnotifier.h"
#include "entrystatedelegate.h"
#include "fadecurveicons.h"
#include "pointerfiles.h"
#include "previewwindow.h"
#include "tooltip.h"

#include "core/appinfo.h"
#include "core/convert.h"
#include "core/fadestyles.h"
#include "core/errorreport.h"
#include "app/idialogs.h"
#include "core/settingsstore.h"
#include "core/pathhelpers.h"
#include "mp3/musicend.h"
#include "tools/toolset.h"
#include "filelist/addfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QShortcut>
#include <QTreeView>
#include <QUrl>

namespace {

// Height of a check box, in twips.
constexpr int CheckRow = 285;

const QString LoadLocation = QStringLiteral("in Tolvane2021/08/31.Form1.Form_Load ");

QFont WindowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont ButtonFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}

// The design's white is a light theme's background: under a dark palette the
// palette's own colours stay, or its light text would sit on white.
void SetWhiteBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Window).lightness() < 128)
        return;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A theme's greyed text is often barely there (qt6ct's darker: #808080 on
// #424245); a disabled control's text stays readable, at 4.5:1 against the
// faces it can sit on, and only as much darker or lighter as that takes.
void KeepDisabledTextReadable(QWidget *widget)
{
    QPalette palette = widget->palette();
    // Styles shade a button's face a little either way of its colour.
    const QColor button = palette.color(QPalette::Disabled, QPalette::Button);
    const QList<QColor> faces{palette.color(QPalette::Disabled, QPalette::Base), button,
                              button.lighter(130), button.darker(115),
                              palette.color(QPalette::Disabled, QPalette::Window)};
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role,
                         ReadableAgainst(palette.color(QPalette::Disabled, role), faces, 4.5,
                                         palette.color(QPalette::Active, role)));
    widget->setPalette(palette);
}

// Qt reports a style sheet it can't parse only as a warning; the skin loader
// listens for it so that a damaged skin is reported like any other failure.
bool g_styleSheetRejected = false;
QtMessageHandler g_previousHandler = nullptr;

void StyleSheetWatcher(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Could not parse")))
        g_styleSheetRejected = true;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int Form1::Twips(int twips)
{
    qreal dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInch();
    return qRound(twips * dpi / 1440.0);
}

Form1::Form1(IDialogs &dialogs, SettingsStore &settings, QString programFolder, QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_settings(settings),
      m_programFolder(std::move(programFolder))
{
    homePageDraw = [] {
        QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay()));
        return static_cast<int>(generator.bounded(1, 101));
    };
    openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    screenCursorY = [] { return QCursor::pos().y(); };
    notify = [](const QString &summary, const QString &body) {
        ShowDesktopNotification(summary, body, AppId);
    };

    Q_INIT_RESOURCE(resources);
    BuildLayout();
    m_batch = std::make_unique<BatchRun>(m_files, *ProgressBar1, m_dialogs, m_programFolder,
                                         [this] { return ReadBatchOptions(); }, this);
    ConnectHandlers();
}

Form1::~Form1() = default;

void Form1::BuildLayout()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Two rows of check boxes below the style list make the window that much taller.
    setFixedSize(Twips(8040), Twips(8460 + 2 * CheckRow));
    setFont(WindowFont());
    SetWhiteBackground(this);
    setMouseTracking(true);

    auto place = [](QWidget *widget, const char *name, int left, int top, int width, int height) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    };
    auto button = [&](QWidget *parent, const char *name, const QString &caption, int left, int top,
                      int width, int height) {
        auto *b = new QPushButton(caption, parent);
        place(b, name, left, top, width, height);
        b->setFont(ButtonFont());
        b->setAutoDefault(false);
        SetWhiteBackground(b);
        // A move over a button must not reach the window, which would take the hand away.
        b->setAttribute(Qt::WA_NoMousePropagation);
        return b;
    };
    auto frame = [&](QWidget *parent, const char *name, const QString &caption, int left, int top,
                     int width, int height) {
        auto *f = new QGroupBox(caption, parent);
        place(f, name, left, top, width, height);
        SetWhiteBackground(f);
        f->setMouseTracking(true);
        return f;
    };

    ListView1 = new QTreeView(this);
    place(ListView1, "ListView1", 120, 120, 7800, 2535);
    ListView1->setModel(&m_files);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setItemsExpandable(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListView1->setDragDropMode(QAbstractItemView::NoDragDrop);
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->setMouseTracking(true);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(QHeaderView::Interactive);
    ListView1->header()->setVisible(false); // the column is added at start-up
    ListView1->setToolTip(WrappedToolTip(tr(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.")));
    ListView1->setItemDelegate(new EntryStateDelegate(ListView1));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    EntryMenu = new QMenu(this);
    EntryMenu->setObjectName(QStringLiteral("EntryMenu"));
    PreviewAction = EntryMenu->addAction(tr("Preview Fade\u2026"));
    PreviewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    PreviewAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ListView1->addAction(PreviewAction);
    OpenFolderAction = EntryMenu->addAction(tr("Open Containing Folder"));
    RemoveAction = EntryMenu->addAction(tr("Remove From List"));

    PushButton1 = button(this, "PushButton1", tr("Add MP3 File(s)"), 120, 2750, 3840, 405);
    PushButton4 = button(this, "PushButton4", tr("Add All MP3 File(s) In Folder"), 4080, 2750, 3840, 405);
    PushButton10 = button(this, "PushButton10", tr("Clear List"), 120, 3260, 3840, 405);
    PushButton11 = button(this, "PushButton11", tr("Load Sample/Example Files"), 4080, 3260, 3840, 405);

    Frame4 = frame(this, "Frame4", tr("Start Fade Out This Number Of Seconds From End Of Song"), 120, 3720, 7800, 810);
    Text2 = new QLineEdit(Frame4);
    place(Text2, "Text2", 240, 300, 6600, 345);
    PushButton3 = button(Frame4, "PushButton3", QStringLiteral("?"), 6960, 300, 600, 345);

    // The check boxes take two rows below the style list, each wide enough
    // for its German caption; everything below moves down by the rows.
    Frame2 = frame(this, "Frame2", tr("Fade Style"), 120, 4575, 7800, 800 + 2 * CheckRow);
    Combo1 = new QComboBox(Frame2);
    place(Combo1, "Combo1", 240, 300, 7320, 345);
    Combo1->setEditable(false);
    Check2 = new QCheckBox(tr("Fade where the music ends"), Frame2);
    place(Check2, "Check2", 240, 720, 4080, CheckRow);
    Check2->setToolTip(WrappedToolTip(tr(
        "Ends the fade where the music ends, not where the file does, and leaves the "
        "near-silence after it (under -50 dBFS) out of the copy.")));
    Check1 = new QCheckBox(tr("Fade without re-encoding"), Frame2);
    place(Check1, "Check1", 4440, 720, 3120, CheckRow);
    Check3 = new QCheckBox(tr("Keep each file's format"), Frame2);
    place(Check3, "Check3", 240, 720 + CheckRow, 4080, CheckRow);
    Check3->setToolTip(WrappedToolTip(tr(
        "Each copy keeps its source's format, sample rate and channels (FLAC stays FLAC, "
        "an Opus file stays Opus) and its name and extension; beside the source it is "
        "NAME_Faded.EXT. Off, every copy is a stereo 48 kHz MP3.")));
    // Bold captions stand a little taller than the design's row; the frame has room below.
    for (QCheckBox *check : {Check1, Check2, Check3})
        check->resize(check->width(), qMax(check->height(), check->sizeHint().height()));
    // The second row starts where the first one really ends.
    Check3->move(Check3->x(), qMax(Check3->y(), qMax(Check1->geometry().bottom(), Check2->geometry().bottom()) + 1));
    Check1->setToolTip(WrappedToolTip(tr(
        "Lowers the gain of the last MP3 frames in 1.5 dB steps instead of encoding the song "
        "again: instant, and the copy keeps the source's format, quality and tags. "
        "Works on MPEG Layer III files only.")));

    Frame3 = frame(this, "Frame3", tr("Save Option"), 120, 5430 + 2 * CheckRow, 7800, 1815);
    Option1 = new QRadioButton(tr("Save results to this folder:"), Frame3);
    place(Option1, "Option1", 240, 300, 3615, 255);
    Option1->setChecked(true);
    Frame1 = frame(Frame3, "Frame1", QString(), 480, 510, 6840, 810);
    Text1 = new QLineEdit(Frame1);
    place(Text1, "Text1", 240, 300, 5670, 345);
    PushButton12 = button(Frame1, "PushButton12", QStringLiteral("..."), 6000, 300, 600, 345);
    Option2 = new QRadioButton(tr("Save results in folder of original file"), Frame3);
    place(Option2, "Option2", 240, 1410, 3615, 255);
    // A caption taller than the design (descenders in bold, a longer language)
    // reaches into the inner frame below; it is drawn over the frame's empty top.
    Option1->raise();
    for (QRadioButton *option : {Option1, Option2}) {
        SetWhiteBackground(option);
        // Long captions in bold stay readable rather than clipped at the design width.
        const QSize fits = option->sizeHint();
        option->resize(qMax(fits.width(), Twips(3615)), qMax(fits.height(), Twips(255)));
    }

    PushButton2 = button(this, "PushButton2", tr("Start Fading"), 120, 7410 + 2 * CheckRow, 7800, 405);
    ProgressBar1 = new CaptionProgressBar(this);
    place(ProgressBar1, "ProgressBar1", 120, 7930 + 2 * CheckRow, 7800, 405);
    ProgressBar1->SetCaption(tr("Progress Bar"));

    // Tab order as a reader meets the controls: top to bottom, left to right.
    QWidget *order[] = {ListView1, PushButton1, PushButton4, PushButton10, PushButton11,
                        Text2, PushButton3, Combo1, Check2, Check1, Check3, Option1, Text1,
                        PushButton12, Option2, PushButton2};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    FollowCheckedOption();
    KeepTextsReadable();

    // Screen readers name each control by its caption; the list and the text
    // boxes by the caption of what frames them.
    for (QPushButton *b : {PushButton1, PushButton4, PushButton10, PushButton11, PushButton2})
        b->setAccessibleName(b->text());
    PushButton3->setAccessibleName(tr("Help: %1").arg(Frame4->title()));
    PushButton12->setAccessibleName(tr("Choose the folder to save results to"));
    for (QRadioButton *option : {Option1, Option2})
        option->setAccessibleName(option->text());
    ListView1->setAccessibleName(m_files.headerData(0, Qt::Horizontal).toString());
    Text2->setAccessibleName(Frame4->title());
    Combo1->setAccessibleName(Frame2->title());
    Check1->setAccessibleName(Check1->text());
    Check2->setAccessibleName(Check2->text());
    Check3->setAccessibleName(Check3->text());
    Text1->setAccessibleName(Option1->text());
    ProgressBar1->setAccessibleName(tr("Progress Bar"));
}

void Form1::KeepTextsReadable()
{
    // Widgets with a palette of their own (the white or skinned faces) have
    // their own faces to be read on; the rest take the window's.
    KeepDisabledTextReadable(this);
    for (QWidget *child : findChildren<QWidget *>())
        if (child->testAttribute(Qt::WA_SetPalette))
            KeepDisabledTextReadable(child);
}

void Form1::FollowCheckedOption()
{
    // The two options are one tab stop that lands on the selected one; arrow
    // keys move between them.
    for (QRadioButton *option : {Option1, Option2})
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void Form1::ConnectHandlers()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton10, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(PushButton11, &QPushButton::clicked, this, &Form1::PushButton11_Click);
    connect(PushButton12, &QPushButton::clicked, this, &Form1::PushButton12_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(Combo1, qOverload<int>(&QComboBox::currentIndexChanged), this, &Form1::Combo1_Click);
    connect(Check1, &QCheckBox::toggled, this, &Form1::Check1_Click);
    connect(Check2, &QCheckBox::toggled, this, &Form1::Check2_Click);
    connect(Check3, &QCheckBox::toggled, this, &Form1::Check3_Click);
    for (QRadioButton *option : {Option1, Option2}) {
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Option_Click();
        });
        connect(option, &QRadioButton::clicked, this, &Form1::Option_Click);
    }
    connect(ListView1, &QTreeView::pressed, this, &Form1::ListView1_ItemClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &Form1::ListView1_ContextMenu);
    connect(PreviewAction, &QAction::triggered, this, &Form1::PreviewFade);
    connect(OpenFolderAction, &QAction::triggered, this, &Form1::OpenContainingFolder);
    connect(RemoveAction, &QAction::triggered, this, &Form1::RemoveCurrentEntry);
    for (QRadioButton *option : {Option1, Option2})
        connect(option, &QRadioButton::toggled, this, &Form1::FollowCheckedOption);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &Form1::StopKey);
    auto *open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    open->setContext(Qt::WindowShortcut);
    connect(open, &QShortcut::activated, this, &Form1::PushButton1_Click);
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    connect(m_batch.get(), &BatchRun::BusyChanged, this, &Form1::ShowRunBusy);
    connect(m_batch.get(), &BatchRun::FadeLengthRefused, this,
            [this] { Text2->setFocus(Qt::OtherFocusReason); });
    connect(m_batch.get(), &BatchRun::RunEnded, this, &Form1::ShowRunEnded);
    // A run that ends while "Stop fading?" waits has nothing left to stop.
    connect(m_batch.get(), &BatchRun::FilesOver, this, [this] {
        if (m_askingStop)
            m_dialogs.CloseQuestion();
    });

    Text2->installEventFilter(this);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    // Pointer feedback: the hand over the command buttons, the arrow elsewhere.
    for (QWidget *w : std::initializer_list<QWidget *>{
             this, PushButton1, PushButton4, PushButton10, PushButton11, PushButton2,
             PushButton12, Frame1, Frame2, Frame3, Frame4, Text1}) {
        w->setMouseTracking(true);
        if (w != this)
            w->installEventFilter(this);
    }
}

// -- start-up -----------------------------------------------------------------

void Form1::Form_Load()
{
    ErrorTrap trap(m_dialogs, LoadLocation);
    trap.Step(100, [&] { ApplySkin(); });

    const QString handFile = m_programFolder + QStringLiteral("/HAND-M.CUR");
    bool handExists = false;
    trap.Step(102, [&] { handExists = PathExists(handFile); });
    if (handExists) {
        trap.Step(104, [&] {
            bool ok = false;
            const QCursor cursor = LoadCursorFile(handFile, &ok);
            if (!ok)
                throw Failure(tr("Invalid picture: %1").arg(handFile));
            m_handCursor = cursor;
            m_hasHandImage = true;
        });
    }

    trap.Step(106, [&] {
        if (homePageDraw && homePageDraw() == 7 && openUrl)
            openUrl(QUrl(HomePage));
    });
    trap.Step(108, [&] {
        if (m_settings.Read(QStringLiteral("Snapshot"), QString()).isEmpty())
            RecordSampleFiles();
    });
    trap.Step(130, [&] {
        setWindowTitle(ProductName);
        setWindowIcon(QIcon(QStringLiteral(":/brindlemark.png")));
        m_dialogs.SetApplicationTitle(ApplicationTitleFrom(ProductName));
    });
    trap.Step(132, [&] { ListView1->header()->setVisible(true); });
    trap.Step(134, [&] { ListView1->setColumnWidth(0, Twips(6500)); });
    trap.Step(136, [&] {
        Text1->setText(m_settings.Read(QStringLiteral("Text1"), DefaultOutputFolderSlash()));
    });
    trap.Step(138, [&] {
        Text2->setText(m_settings.Read(QStringLiteral("Text2"), QStringLiteral("10")));
    });
    {
        // Filling the list must not select anything yet: that would write "Combo1"
        // before the stored value is read.
        const QSignalBlocker blocker(Combo1);
        // The step numbers of the error report, in list order.
        const int steps[FadeStyleCount] = {144, 142, 146, 148, 140};
        for (int i = 0; i < FadeStyleCount; ++i)
            trap.Step(steps[i], [&] { Combo1->addItem(QCoreApplication::translate("FadeStyles", FadeStyles[i].caption)); });
        SetFadeCurveIcons(*Combo1);
        Combo1->setCurrentIndex(-1);
    }
    trap.Step(150, [&] {
        const int position = Convert::ToInteger16(m_settings.Read(QStringLiteral("Combo1"), QStringLiteral("0")));
        if (position < -1 || position >= Combo1->count())
            throw Failure(tr("Invalid property value"));
        Combo1->setCurrentIndex(position);
    });
    // Both are read before either is set: selecting the first writes the pair,
    // which must not hide a stored second choice that is set after it.
    QString stored1 = QStringLiteral("1");
    QString stored2 = QStringLiteral("0");
    trap.Step(152, [&] {
        stored1 = m_settings.Read(QStringLiteral("Option1"), stored1);
        stored2 = m_settings.Read(QStringLiteral("Option2"), stored2);
    });
    auto restoreOption = [&](QRadioButton *option, const QString &storedText) {
        const bool on = Convert::ToBoolean(storedText);
        if (on) {
            // Selecting counts as a click even when the design state already had it.
            const bool already = option->isChecked();
            option->setChecked(true);
            if (already)
                Option_Click();
        } else {
            // Clearing a selected option is no click, so nothing is written.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
    };
    trap.Step(152, [&] { restoreOption(Option1, stored1); });
    trap.Step(154, [&] { restoreOption(Option2, stored2); });
    trap.Step(156, [&] { Frame1->setEnabled(Option1->isChecked()); });
    trap.Step(158, [&] {
        const bool lossless = Convert::ToBoolean(m_settings.Read(QStringLiteral("Lossless"), QStringLiteral("False")));
        const QSignalBlocker blocker(Check1);
        Check1->setChecked(lossless);
        const QSignalBlocker musicEndBlocker(Check2);
        Check2->setChecked(Convert::ToBoolean(m_settings.Read(QStringLiteral("MusicEnd"), QStringLiteral("False"))));
        const QSignalBlocker keepFormatBlocker(Check3);
        Check3->setChecked(Convert::ToBoolean(m_settings.Read(QStringLiteral("KeepFormat"), QStringLiteral("False"))));
    });
}

void Form1::ApplySkin()
{
    const QString skin = m_programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skin).isFile())
        return;
    const QColor face = QApplication::palette().color(QPalette::Button);
    SetSkinnedBackground(this, face);
    for (QWidget *w : std::initializer_list<QWidget *>{Option1, Option2, Frame1, Frame2, Frame3, Frame4})
        SetSkinnedBackground(w, face);
    KeepTextsReadable();

    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        throw Failure(tr("The skin file is damaged: %1").arg(skin));

    g_styleSheetRejected = false;
    g_previousHandler = qInstallMessageHandler(StyleSheetWatcher);
    setStyleSheet(QString::fromUtf8(bytes));
    ensurePolished();
    for (QWidget *child : findChildren<QWidget *>())
        child->ensurePolished();
    qInstallMessageHandler(g_previousHandler);
    if (g_styleSheetRejected) {
        setStyleSheet(QString());
        throw Failure(tr("The skin file is damaged: %1").arg(skin));
    }
}

void Form1::SetSkinnedBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
}

// -- options panel ------------------------------------------------------------

void Form1::WriteSetting(const QString &key, const QString &value)
{
    try {
        m_settings.Write(key, value);
    } catch (const Failure &failure) {
        // These handlers run per keystroke; one box per session is enough.
        if (!m_settingsFailureShown) {
            m_settingsFailureShown = true;
            m_dialogs.Message(tr("Your settings could not be saved: %1").arg(failure.Description()),
                              QString(), IDialogs::Buttons::Ok, IDialogs::Icon::Warning);
        }
    }
}

void Form1::Text1_Change() { WriteSetting(QStringLiteral("Text1"), Text1->text()); }

void Form1::Text2_Change()
{
    WriteSetting(QStringLiteral("Text2"), Text2->text());
    UpdatePreview();
}

void Form1::Combo1_Click()
{
    WriteSetting(QStringLiteral("Combo1"), Convert::FromInteger(Combo1->currentIndex()));
    UpdatePreview();
}

void Form1::Check1_Click()
{
    WriteSetting(QStringLiteral("Lossless"), Convert::FromBoolean(Check1->isChecked()));
    // The frame-gain engine's 1.5 dB steps show in the preview as they will sound.
    if (m_preview)
        m_preview->SetSteppedGain(Check1->isChecked());
}

void Form1::Option_Click()
{
    WriteSetting(QStringLiteral("Option1"), Convert::FromBoolean(Option1->isChecked()));
    WriteSetting(QStringLiteral("Option2"), Convert::FromBoolean(Option2->isChecked()));
    Frame1->setEnabled(Option1->isChecked());
}

void Form1::Text2_Validate()
{
    if (m_validating)
        return;
    m_validating = true;
    const QString message = Convert::FadeLengthMessage(Text2->text());
    if (!message.isEmpty()) {
        m_dialogs.Message(message);
        Text2->setFocus(Qt::OtherFocusReason);
    }
    m_validating = false;
}

void Form1::PushButton3_Click()
{
    ErrorTrap trap(m_dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton3_Click "));
    trap.Step(100, [&] {
        m_dialogs.Message(tr(
            "If you have an MP3 file that is 3:43 minutes long and you enter '5' here then the fade out process will start at 3:38 and end at 3:43."));
    });
}

void Form1::PushButton12_Click()
{
    ErrorTrap trap(m_dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton12_Click "));
    QString chosen;
    trap.Step(100, [&] {
        chosen = m_dialogs.BrowseForFolder(tr("Please select folder:"),
                                           m_settings.Read(QStringLiteral("LastFolder"), QString()));
    });
    if (chosen.isEmpty())
        return;
    trap.Step(104, [&] { m_settings.Write(QStringLiteral("LastFolderDot"), chosen); });
    const QString separator = QDir::separator();
    trap.Step(106, [&] {
        Text1->setText(chosen.endsWith(separator) ? chosen : chosen + separator);
    });
}

// -- batch run ----------------------------------------------------------------

void Form1::Check2_Click()
{
    WriteSetting(QStringLiteral("MusicEnd"), Convert::FromBoolean(Check2->isChecked()));
    // The preview shows where the music ends and the tail the copy leaves out.
    if (m_preview)
        m_preview->SetMusicEnd(Check2->isChecked());
}

void Form1::Check3_Click()
{
    WriteSetting(QStringLiteral("KeepFormat"), Convert::FromBoolean(Check3->isChecked()));
}

void Form1::PushButton2_Click()
{
    // While a run goes the button is "Stop Fading" and asks as Escape does.
    if (m_batch->IsBusy()) {
        StopKey();
        return;
    }
    m_batch->Run();
}

BatchOptions Form1::ReadBatchOptions() const
{
    BatchOptions options;
    options.outputFolder = Text1->text();
    options.fadeLength = Text2->text();
    options.fadeStyle = Combo1->currentIndex();
    options.lossless = Check1->isChecked();
    options.musicEnd = Check2->isChecked();
    options.keepFormat = Check3->isChecked();
    if (Option1->isChecked())
        options.save = SaveOption::ToFolder;
    else if (Option2->isChecked())
        options.save = SaveOption::BesideSource;
    return options;
}

void Form1::ShowRunBusy(bool busy)
{
    SetWindowPointer(busy ? Pointer::Hourglass : Pointer::Default);
    PushButton2->setText(busy ? tr("Stop Fading") : tr("Start Fading"));
    PushButton2->setAccessibleName(PushButton2->text());
}

void Form1::ShowRunEnded(int faded, int failed, bool stopped)
{
    // Only a user who is elsewhere needs telling; the closing message follows anyway.
    if (isActiveWindow() || !notify)
        return;
    QString body = faded == 1 ? tr("1 file faded") : tr("%n files faded", nullptr, faded);
    if (failed > 0)
        body += tr(", %1 failed").arg(failed);
    notify(stopped ? tr("Fading stopped") : tr("Fading finished"), body);
}

void Form1::SetWindowPointer(Pointer pointer)
{
    if (pointer == m_pointer)
        return;
    // The hourglass covers every control, whatever pointer each would show.
    if (m_pointer == Pointer::Hourglass)
        QApplication::restoreOverrideCursor();
    m_pointer = pointer;
    switch (pointer) {
    case Pointer::Hourglass: QApplication::setOverrideCursor(Qt::WaitCursor); break;
    case Pointer::Custom: setCursor(m_hasHandImage ? m_handCursor : QCursor(Qt::PointingHandCursor)); break;
    case Pointer::Default: setCursor(Qt::ArrowCursor); break;
    }
}

void Form1::StopKey()
{
    if (!m_batch->IsBusy() || m_batch->IsStopping())
        return;
    m_askingStop = true;
    const IDialogs::Answer answer = m_dialogs.Message(tr("Stop fading?"), QString(),
                                                      IDialogs::Buttons::YesNo, IDialogs::Icon::Question,
                                                      IDialogs::Answer::Yes);
    m_askingStop = false;
    // A Yes given after the last file ended is refused by the run, which then
    // closes with its own result.
    if (answer == IDialogs::Answer::Yes)
        m_batch->Stop();
}

// -- preview ------------------------------------------------------------------

void Form1::PreviewFade()
{
    const QString source = m_files.Item(SelectedPosition());
    if (source.isEmpty())
        return;
    if (!m_preview) {
        m_preview = new PreviewWindow(this);
        m_preview->SetSteppedGain(Check1->isChecked());
    }
    const ToolSet tools = ToolSet::Resolve(m_programFolder);
    m_preview->show();
    // Asked for again while it stood behind the window, it comes forward with
    // the keyboard, so that Escape closes it.
    m_preview->raise();
    m_preview->activateWindow();
    UpdatePreview();
    m_preview->SetMusicEnd(Check2->isChecked());
    m_preview->Open(tools.ffmpeg, source,
                    tools.ffmpeg.isEmpty() ? tools.MissingMessage() : QString());
}

void Form1::UpdatePreview()
{
    if (!m_preview)
        return;
    // A length that the run would refuse leaves the preview's length as it was.
    double seconds = m_preview->FadeSeconds();
    if (Convert::FadeLengthMessage(Text2->text()).isEmpty()) {
        try {
            seconds = Convert::RunFadeLength(Text2->text()).seconds;
        } catch (const Failure &) {
        }
    }
    m_preview->SetFade(FadeStyleAt(Combo1->currentIndex()), seconds);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing ends the program at once; a running tool is stopped and its
    // partial output removed rather than left behind as if it were a result.
    m_batch->Abort();
    AddFolder::StopWalks();
    if (m_preview)
        m_preview->close();
    event->accept();
    QCoreApplication::quit();
}

void Form1::mouseMoveEvent(QMouseEvent *event)
{
    if (!IsBusy())
        SetWindowPointer(Pointer::Default);
    QWidget::mouseMoveEvent(event);
}
