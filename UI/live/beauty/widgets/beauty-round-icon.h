/* The round picture of a beauty choice: the picture centred on a square black disc as
 * large as its longer side, then scaled to 42 x 42.  Shared by the choice button and its
 * benchmark. */
#pragma once

#include <QImage>
#include <QString>

/* The square canvas (side = the longer side of picture): transparent outside the
 * inscribed circle, black inside it, the picture drawn centred and cut to the circle. */
QImage BeautyRoundCanvas(const QImage &picture);

/* The canvas of the picture at path scaled to 42 x 42 (fast, aspect ignored); a null
 * image when the file cannot be loaded. */
QImage BeautyRoundIcon(const QString &path);
