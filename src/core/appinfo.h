#pragma once

#include <QString>

// The title of untitled message boxes, made from the product name: the last
// blank and all after it are dropped, at least once and then until at most 40
// characters remain, so a name of several words always loses its last word.
// Once no blank is left there is nothing to cut at and that text is kept,
// however long (a one-word name stays whole).
QString ApplicationTitleFrom(const QString &productName);


// Where results go before the user picks a folder: the desktop folder when it
// exists, else the music folder when it exists, else the home folder; always
// ending with the native separator.
QString DefaultOutputFolderSlash();

// Where the program's data (skin, pointers, example MP3s, catalogues) lives
// for a program in programFolder: PREFIX/share/brindlemark when the program is
// installed as PREFIX/lib/brindlemark/brindlemark and that folder exists,
// otherwise programFolder itself (the build tree keeps them beside it).
QString DataFolderFor(const QString &programFolder);
