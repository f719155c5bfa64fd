/* The random-match dialog's flipping pictures without widgets: which file of the picture
 * folder shows next.  Any thread (the caller owns the list). */
#pragma once

#include <QString>
#include <QStringList>

/* True when name holds a dot and the part before its first dot is empty or made of the
 * digits 0 to 9 only. */
bool IsRandomImageName(const QString &name);

/* The next picture name, taken from the end of files: an empty list is filled first with
 * the readable "*.jpg" and "*.png" files of dir sorted by name; entries from the end that
 * are no picture names are dropped, and ownId + ".jpg" is dropped when it is last.  The
 * returned name is removed from files; empty when nothing is left to show. */
QString TakeNextRandomPicture(QStringList &files, const QString &dir, const QString &ownId);
