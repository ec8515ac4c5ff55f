#pragma once

#include <QString>

// The title of untitled message boxes, made from the product name: the last
// blank and all after it are dropped, at least once and then until at most 40
// characters remain, so a name of several words always loses its last word.
// Once no blank is left there is nothing to cut at and that text is kept,
// however long (a one-word name stays whole).
QString ApplicationTitleFrom(const QString &productName);

// The user's desktop folder ending with the native separator. Throws Failure
// when the platform names no desktop folder.
QString DesktopFolderSlash();
