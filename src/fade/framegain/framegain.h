#pragma once

#include "core/canceller.h"
#include "fade/fadeengine.h"
#include "mp3/mp3stream.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <memory>

// Fading an MP3 without re-encoding: every Layer III granule in the fade gets
// its global_gain lowered in whole steps of 2^(-1/4) (1.5 dB); nothing else in
// the file changes but the CRCs that cover those fields.

// One audio frame in the fade and how far each of its granules comes down.
struct FrameGainPatch
{
    qint64 offset = 0;          // of the frame header in the file
    quint32 header = 0;         // the four header bytes, checked again before writing
    quint8 steps[2] = {0, 0};   // per granule; SideInfo::ZeroGain: global_gain becomes 0
};

struct FrameGainPlan : FadePlan
{
    QString refusal;            // non-empty: this file cannot be faded this way, and why
    double fadeStart = 0;       // seconds on the decoded timeline
    double fadeEnd = 0;         // seconds: the end of the decodable audio
    qint64 granules = 0;        // granules whose gain changes
    FadeStyle style = FadeStyle::Logarithmic;

    // What the writer needs; the source must still be the file that was scanned.
    qint64 sourceSize = 0;
    QDateTime sourceModified;
    QVector<FrameGainPatch> patches;    // in file order
    qint64 lameTagOffset = -1;  // of the Xing/Info frame holding a LAME tag; -1: none
    int lameTagLength = 0;      // bytes of that frame the tag CRC covers, up to the CRC itself
    Mp3VbrHeader vbr;           // where that frame's fields lie
    qint64 musicEnd = 0;        // end of the last audio frame: where the music CRC stops
    // A last frame cut short before its gain fields: left out of the copy,
    // since it cannot be faded and a decoder plays what is left of it.
    // With the music end, every frame after it is dropped the same way: this
    // range then runs from the end of the last kept frame to the closing tags.
    qint64 dropOffset = -1;
    qint64 dropBytes = 0;
    // The copy as planned: its size, and the samples per channel its frames
    // hold as a walk of it counts them (SoX's decoder).
    qint64 copyBytes = 0;
    qint64 copySamples = 0;
    // Samples per channel of the frames left out after the music, which a
    // copy without a LAME tag to trim them plays short of the source.
    qint64 samplesLeftOut = 0;
    // A copy whose LAME tag was rewritten: its length as a player that
    // honours the tag plays it (kept frames less delay and padding); else -1.
    qint64 playedSamples = -1;
    // The first audio frame (counted from the first) that a patch changes; -1: none.
    qint64 firstChangedFrame = -1;
    // The source, still open from the walk: it is read once more, for the copy.
    std::shared_ptr<Mp3Source> reader;

    // Fading to the music end (musicEndSeconds >= 0 when it was found).
    double musicEndSeconds = -1;
    bool tailLeftOut = false;
    QString warning;            // faded, but the user should know (no music end found)
    // The VBR header frame as the shortened copy carries it (frame count,
    // byte count, TOC, LAME padding and music length), its two LAME CRCs
    // still to be worked out over the copy; empty when it stays as it is.
    QByteArray header;
    qint64 headerOffset = -1;
    int headerCrcAt = -1;       // of the music CRC in the frame; -1: no LAME tag
    qint64 musicFrom = 0;       // first audio frame: where the music CRC starts
    quint16 sourceMusicCrc = 0; // over the source's bytes of the kept frames
};

// Scans source for a fade of fadeSeconds (> 0) before the end of its audio,
// shaped by style. Never throws; a file that cannot be read or
// cannot be faded this way gives a plan with a refusal.
// musicEnd: the fade ends where the music ends (FindMusicEnd under floorDb)
// and the frames after it are left out. Once stop (may be null) is
// cancelled, the plan soon ends refused with "stopped".
FrameGainPlan PlanFrameGainFade(const QString &source, FadeStyle style, double fadeSeconds,
                                bool musicEnd = false, double floorDb = DefaultSilenceFloorDb,
                                const Canceller *stop = nullptr);

// "lossless fade 170.20 s → 180.04 s, quarter-sine, 431 granules"; a refused plan
// gives its refusal.
QString DescribeFrameGainPlan(const FrameGainPlan &plan);

// Writes the faded copy of source into working (created or truncated; source is
// only read) and checks it. Returns an empty string on success, else a short
// reason; a working file left half-written or failing its check is removed. stop may be null; once it is true
// the write ends with "stopped". Safe to run for several files at once on
// different threads.
QString WriteFrameGainFade(const QString &source, const QString &working,
                           const FrameGainPlan &plan, const Canceller *stop);

// Decodes what it takes to tell that copy is the faded source: its length
// as libmpg123 plays it against the source's, the level just before the
// fade against the source's, and its last moments against the source's by
// the curve's amount. Empty when it is, else why not; the copy is left as
// it is. WriteFrameGainFade runs it on every copy it writes.
QString CheckFrameGainCopy(const QString &source, const QString &copy, const FrameGainPlan &plan);

// The fade without re-encoding as the per-file operation runs it: the copy
// keeps the source's format, tags and every frame before the fade.
class FrameGainEngine : public IFadeEngine
{
public:
    SourceProbe Probe(const QString &source, const ProbeContext &context) override;
    PreparedFade Prepare(const FadeJob &job) override;
    FadeOutcome Write(const PreparedFade &prepared, const FadeJob &job,
                      const RunRequest &request) override;
};
