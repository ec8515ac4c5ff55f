/*
 * Exercises QtDialogs on real QMessageBox instances. One test checks that a done-report box stays
 * within the screen's available height and moves long failure lists into the detailed text.
 * Another checks that a question closed with CloseQuestion answers No. Message blocks in the box's
 * modal loop, so each check runs from a timer that fires inside that loop. WhenBoxIsUp inspects
 * the box there and then clicks OK so that Message can return to the asserts.
 */
#include "app/batchrun.h"
#include "app/qtdialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

// The dialog seam on Qt's own boxes, shown under the offscreen platform.
class TestQtDialogs : public QObject
{
    Q_OBJECT
private slots:
    void DoneBoxKeepsAScreensHeight_data();
    void DoneBoxKeepsAScreensHeight();
    void QuestionClosedFromOutsideAnswersNo();
};

namespace {

// Runs check on the box once it is up, then presses OK.
void WhenBoxIsUp(const std::function<void(QMessageBox *)> &check)
{
    // The timer has no parent because it must outlive this function, and it frees itself with
    // deleteLater once it has found the box. It polls every 10 ms because the box appears only
    // after Message has entered its modal loop.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Ticks before the box is visible return early, and the timer keeps firing.
        if (!box || !box->isVisible())
            return;
        // Stopping before the check runs means the check and the click happen only once.
        timer->stop();
        timer->deleteLater();
        check(box);
        // Clicking OK ends the modal loop, so Message returns Ok.
        box->button(QMessageBox::Ok)->click();
    });
    timer->start(10);
}

} // namespace

void TestQtDialogs::DoneBoxKeepsAScreensHeight_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("details");
    // Two failures fit in the main text, while sixty long paths must move to the detailed text to
    // keep the box on screen.
    QTest::newRow("two failures, all in the box") << 2 << false;
    QTest::newRow("sixty failures, listed in the details") << 60 << true;
}

void TestQtDialogs::DoneBoxKeepsAScreensHeight()
{
    QFETCH(int, failed);
    QFETCH(bool, details);
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QtDialogs dialogs(&owner);
    QList<BatchRun::Failed> failures;
    for (int i = 1; i <= failed; ++i)
        failures << BatchRun::Failed{
            QStringLiteral("/home/user/Music/Some Artist/Album %1/%1 - A Song With A Long Title.mp3").arg(i),
            QStringLiteral("no audio found (not an MP3 file?)")};
    // The single warning entry makes the message contain "Warnings:", which the assert at 85
    // requires.
    const QString message = BatchRun::DoneMessage(failures, {{QStringLiteral("/x/w.mp3"), QStringLiteral("tags not copied")}});

    QString text;
    QString detailed;
    QRect frame;
    QRect okButton;
    // Captures are by reference, and they are filled while Message blocks at 78, before the
    // asserts read them.
    WhenBoxIsUp([&](QMessageBox *box) {
        text = box->text();
        detailed = box->detailedText();
        frame = box->frameGeometry();
        const QAbstractButton *ok = box->button(QMessageBox::Ok);
        // The button's rect is taken in global coordinates so that 82 can compare it with the
        // screen's available geometry.
        okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    });
    QCOMPARE(dialogs.Message(message), IReporter::Answer::Ok);

    const QRect screen = owner.screen()->availableGeometry();
    QVERIFY2(frame.height() <= screen.height(), qPrintable(QString::number(frame.height())));
    QVERIFY(screen.contains(okButton));
    QVERIFY(text.startsWith(QLatin1String("Done.")));
    QVERIFY(text.contains(QStringLiteral("%1 files failed:").arg(failed)));
    QVERIFY(text.contains(QLatin1String("Warnings:")));
    if (details) {
        QVERIFY(!text.contains(QLatin1String("A Song With A Long Title")));
        QCOMPARE(detailed, TextForDisplay(message));
    } else {
        QCOMPARE(text, TextForDisplay(message));
        QVERIFY(detailed.isEmpty());
    }
}

void TestQtDialogs::QuestionClosedFromOutsideAnswersNo()
{
    QtDialogs dialogs;
    // With no question open, CloseQuestion must do nothing.
    dialogs.CloseQuestion(); // none open: nothing happens
    bool wasOpen = false;
    // This fires inside Message's modal loop, records that a box is up, then closes it from
    // outside.
    QTimer::singleShot(50, [&] {
        wasOpen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        dialogs.CloseQuestion();
    });
    // Yes is passed as the last argument, yet closing from outside must still yield No at 108.
    const IReporter::Answer answer = dialogs.Message(QStringLiteral("Stop fading?"), QString(),
                                                     IReporter::Buttons::YesNo,
                                                     IReporter::Icon::Question, IReporter::Answer::Yes);
    QVERIFY(wasOpen);
    QCOMPARE(answer, IReporter::Answer::No);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
