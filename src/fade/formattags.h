#pragma once

#include <QString>

// True when path is of a format whose tags CopyFormatTags keeps: FLAC, Ogg
// Vorbis, Opus, MP4 (AAC, ALAC), WAV, AIFF, WavPack. Judged by the file's
// bytes, not its name.
bool FormatTagsCover(const QString &path);

// Gives copy, a faded encode of source in the same container and codec, the
// source's tags and pictures in place of whatever the encoder wrote, so that
// nothing is doubled: Vorbis comments and pictures (FLAC, Ogg Vorbis, Opus),
// MP4 items with their cover and freeform atoms, ID3v2 and RIFF INFO (WAV,
// AIFF), APEv2 and ID3v1 (WavPack, and ID3 on FLAC). Fields that describe an
// encoding (the encoder's name, iTunSMPB and the like) stay as the copy's own.
// The copy's audio is never changed: the tags go onto a working file beside
// copy, whose audio bytes are compared with the copy's before it replaces it.
// Returns an empty string when every field was kept; "tags not copied in
// full: ..." naming each field or picture that was not, when the rest was;
// otherwise a short reason beginning "tags not copied:", and copy is left as
// it was.
QString CopyFormatTags(const QString &source, const QString &copy);
