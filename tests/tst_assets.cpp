#include "support/testmedia.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

// The files the build puts beside the program, checked where the program finds them.
class TestAssets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void SkinParses();
    void PointerImagesLoad_data();
    void PointerImagesLoad();
    void HandHotspotIsFingertip();
    void IconIsBuiltIn();
    void SamplesAreRealMp3s_data();
    void SamplesAreRealMp3s();
    void SamplesDifferInFormat();

private:
    QString Beside(const QString &name) const { return QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/") + name; }
    QStringList SampleFiles() const
    {
        return QDir(Beside(QStringLiteral("Samples"))).entryList({QStringLiteral("*.mp3")}, QDir::Files);
    }
};

void TestAssets::initTestCase()
{
    // The window library's resources only reach a program that asks for them.
    Q_INIT_RESOURCE(resources);
}

void TestAssets::SkinParses()
{
    QFile file(Beside(QStringLiteral("x/o.cjs")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString sheet = QString::fromUtf8(file.readAll());
    QVERIFY(!sheet.trimmed().isEmpty());

    // Qt only warns about a style sheet it cannot parse.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Could not parse")));
    QWidget window;
    window.setObjectName(QStringLiteral("Form1"));
    auto *frame = new QGroupBox(QStringLiteral("Save Option"), &window);
    frame->setObjectName(QStringLiteral("Frame3"));
    new QRadioButton(QStringLiteral("Save results to this folder:"), frame);
    new QLineEdit(frame);
    new QPushButton(QStringLiteral("..."), frame);
    new QComboBox(&window);
    new QTreeView(&window);
    auto *bar = new QProgressBar(&window);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    window.setStyleSheet(sheet);
    window.ensurePolished();
    for (QWidget *child : window.findChildren<QWidget *>())
        child->ensurePolished();
    QVERIFY(!window.grab().isNull());
}

void TestAssets::PointerImagesLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fileType"); // 1 icon, 2 cursor
    QTest::newRow("hand") << "HAND-M.CUR" << 2;
    QTest::newRow("drag") << "drag.ico" << 1;
}

void TestAssets::PointerImagesLoad()
{
    QFETCH(QString, name);
    QFETCH(int, fileType);
    QFile file(Beside(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 22);
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 2), quint16(fileType));

    const QImage image(file.fileName());
    QVERIFY2(!image.isNull(), "Qt cannot read the pointer file");
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(image.hasAlphaChannel());
    // Transparent around the shape, and a shape there at all.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(31, 31).alpha(), 0);
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            opaque += image.pixelColor(x, y).alpha() == 255;
    QVERIFY2(opaque > 150, qPrintable(QString::number(opaque)));
}

void TestAssets::HandHotspotIsFingertip()
{
    QFile file(Beside(QStringLiteral("HAND-M.CUR")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A cursor's directory entry keeps the hotspot where an icon keeps planes and bit depth.
    const QPoint hotspot(qFromLittleEndian<quint16>(bytes.constData() + 10),
                         qFromLittleEndian<quint16>(bytes.constData() + 12));
    const QImage image(file.fileName());
    QVERIFY(!image.isNull());
    QVERIFY2(image.pixelColor(hotspot).alpha() == 255, "the hotspot is off the drawing");
    // The fingertip is the topmost drawn point: nothing is drawn above it.
    for (int y = 0; y < hotspot.y(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
}

void TestAssets::IconIsBuiltIn()
{
    const QImage icon(QStringLiteral(":/brindlemark.png"));
    QCOMPARE(icon.size(), QSize(256, 256));
    QVERIFY(icon.hasAlphaChannel());
}

void TestAssets::SamplesAreRealMp3s_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names = SampleFiles();
    QVERIFY2(names.size() >= 3, "the example files were not copied beside the program");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << Beside(QStringLiteral("Samples/") + name);
}

void TestAssets::SamplesAreRealMp3s()
{
    QFETCH(QString, path);
    const TestMedia::AudioInfo info = TestMedia::Probe(path);
    QVERIFY2(info.IsValid(), "ffprobe finds no audio stream");
    QVERIFY2(info.seconds >= 10 && info.seconds <= 30, qPrintable(QString::number(info.seconds)));
    QVERIFY(info.kbps > 0);
    // The last second still plays loudly, so a fade at the end is heard (sox decodes it).
    const double endLevel = TestMedia::RmsLevel(path, info.seconds - 1.0, 1.0);
    QVERIFY2(endLevel > 0.05, qPrintable(QString::number(endLevel)));
}

void TestAssets::SamplesDifferInFormat()
{
    bool mono = false, stereo = false, lowRate = false;
    for (const QString &name : SampleFiles()) {
        const TestMedia::AudioInfo info = TestMedia::Probe(Beside(QStringLiteral("Samples/") + name));
        mono |= info.channels == 1;
        stereo |= info.channels == 2;
        lowRate |= info.rate == 22050;
    }
    // Each differs from the stereo 48 kHz output, so a run shows the conversion.
    QVERIFY(mono);
    QVERIFY(stereo);
    QVERIFY(lowRate);
}

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
