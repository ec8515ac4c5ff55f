#pragma once

#include <QString>

// Gives output, a fresh encode of source, the source's tags in place of what
// the encoder wrote: every ID3v2 frame except those that describe the old
// encoding, the APE tag and the ID3v1 tag, each only where the source has one.
// The encoder's own length and encoder frames stay. The new file is put
// together beside output and replaces it only when complete, so a failure
// leaves output as it was. Returns an empty string on success, otherwise a
// short reason beginning "tags not copied".
QString CopyTags(const QString &source, const QString &output);
