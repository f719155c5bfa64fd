/* CreateWrapLabel: the live dialogs' word-wrapping label factory.  Interface thread. */
#pragma once

#include <QString>

class QLabel;

/* A new parentless label of that fixed size with the text and the style, wrapping its
 * text at word boundaries. */
QLabel *CreateWrapLabel(int width, int height, const QString &text, const QString &style);
