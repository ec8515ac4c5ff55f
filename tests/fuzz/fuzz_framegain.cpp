// The frame-gain engine over arbitrary files. The first input byte picks the
// fade's shape and length; the rest is the source file. What must hold for
// any source: the plan's copy is written without a hitch or refused, and the
// copy changes nothing before the fade but the LAME tag's two CRCs. The
// decoding check on a copy of junk may fail it; then no copy stays.
#include "fade/framegain/framegain.h"
#include "mp3/mpegheader.h"
#include "mp3/sideinfo.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// How the decoding check of a copy words its failures.
const char *const CheckReasons[] = {"the faded copy ", "the source cannot be decoded ",
                                    "before the fade, the faded copy ", "the end of the faded copy "};

void Check(bool condition)
{
    if (!condition)
        abort();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1)
        return 0;
    const FadeStyle style = FadeStyleAt(input[0] % FadeStyleCount);
    const double seconds = 0.05 * (input[0] / 5 + 1);
    const QByteArray source(reinterpret_cast<const char *>(input + 1), qsizetype(size - 1));

    static QTemporaryDir dir;
    Check(dir.isValid());
    const QString sourcePath = dir.filePath(QStringLiteral("source.mp3"));
    const QString copyPath = dir.filePath(QStringLiteral("copy.mp3"));
    QFile::remove(copyPath);
    {
        QFile file(sourcePath);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(source) == source.size());
    }

    const FrameGainPlan plan = PlanFrameGainFade(sourcePath, style, seconds);
    DescribeFrameGainPlan(plan);
    const QString failure = WriteFrameGainFade(sourcePath, copyPath, plan, nullptr);
    if (!plan.refusal.isEmpty()) {
        Check(failure == plan.refusal);
        Check(!QFile::exists(copyPath));
        return 0;
    }
    // The source did not change after the scan, so nothing but the check of
    // the written copy may stop the write.
    if (!failure.isEmpty()) {
        Check(!QFile::exists(copyPath));
        Check(std::any_of(std::begin(CheckReasons), std::end(CheckReasons),
                          [&](const char *start) { return failure.startsWith(QLatin1String(start)); }));
        return 0;
    }

    const QByteArray copy = ReadAll(copyPath);
    Check(copy.size() <= source.size());
    Check(copy.size() == source.size() - (plan.dropOffset >= 0 ? plan.dropBytes : 0));
    qint64 head = plan.patches.isEmpty() ? source.size() : plan.patches.front().offset;
    if (plan.dropOffset >= 0)
        head = std::min(head, plan.dropOffset);
    QByteArray expected = source.left(head);
    if (plan.lameTagOffset >= 0 && plan.lameTagOffset + plan.lameTagLength + 2 <= head) {
        // The music CRC and the tag CRC after it follow the faded frames.
        const qint64 crcs = plan.lameTagOffset + plan.lameTagLength - 2;
        std::memcpy(expected.data() + crcs, copy.constData() + crcs, 4);
    }
    Check(copy.left(head) == expected);

    // Past the head, only the side information (and CRC) of the patched
    // frames may differ, and no granule gets louder. A re-walk of the copy is
    // no test: a gain of 0 can write a sync word that a walk through junk
    // then takes for a header.
    QByteArray rest = source;
    if (plan.dropOffset >= 0)
        rest.remove(plan.dropOffset, plan.dropBytes);
    Check(rest.size() == copy.size());
    std::memcpy(rest.data(), copy.constData(), size_t(head));
    const auto *sourceData = reinterpret_cast<const uchar *>(source.constData());
    const auto *copyData = reinterpret_cast<const uchar *>(copy.constData());
    for (const FrameGainPatch &patch : plan.patches) {
        Mp3Header header;
        Check(ParseMp3Header(patch.header, header));
        const qint64 at = patch.offset - (plan.dropOffset >= 0 && patch.offset > plan.dropOffset ? plan.dropBytes : 0);
        Check(at + header.FixedBytes() <= copy.size());
        std::memcpy(rest.data() + at + 4, copy.constData() + at + 4, size_t(header.FixedBytes() - 4));
        for (int g = 0; g < header.Granules(); ++g) {
            for (int ch = 0; ch < header.Channels(); ++ch)
                Check(SideInfo::GlobalGain(copyData + at, header, g, ch)
                      <= SideInfo::GlobalGain(sourceData + patch.offset, header, g, ch));
        }
    }
    Check(rest == copy);
    return 0;
}
