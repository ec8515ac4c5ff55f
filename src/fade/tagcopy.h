#pragma once

#include <QString>

class QFileDevice;

// Gives output, a fresh encode of source, the source's tags in place of what
// the encoder wrote, so that readers (ffmpeg, TagLib) find in it every field
// they find in the source: the ID3v2 frames of all the source's stacked ID3v2
// tags merged into one (the first tag wins where two hold a field), except
// those that describe the old encoding, frame bytes kept wherever the version
// allows; the ID3v1 tag byte for byte (one that lost its last bytes made
// whole); the APE tag, and byte for byte with any Lyrics3 tag beside it. The encoder's length
// and encoder frames stay only where the copy gets an ID3v2 tag, which it does
// only where the source has ID3v2 fields. The new file is put together beside
// output and replaces it only when complete, so a failure leaves output as it
// was. Returns an empty string when every field was copied; "tags not copied
// in full: ..." naming each field that could not be, when the rest was; or
// otherwise a short reason beginning "tags not copied:".
QString CopyTags(const QString &source, const QString &output);

// Copies what is left of from onto to; false with error set when a read or a
// write fails, a full disk included.
bool CopyFileContents(QFileDevice &from, QFileDevice &to, QString &error);
