/* CreateComboBox: the live dialogs' drop-down list factory.  Interface thread. */
#pragma once

#include <QString>

class QComboBox;

/* A new parentless, non-editable combo box of that fixed size with the style and the
 * pointing-hand cursor. */
QComboBox *CreateComboBox(int width, int height, const QString &style);
