/* The settings form's widget-free rules: decimals of a float row, the text under which a
 * list value is searched, the packing of colours into a settings integer and of a font's
 * attributes into its flags.  Any thread. */
#pragma once

#include <zub-properties.h>

#include <QColor>
#include <QString>

class QFont;

/* The decimals a float row wants for its step: for a step below 1,
 * int(log10(1 / step) + 0.99) capped at 8; 0 for a step of 1 or more (the spin box
 * keeps its own then). */
int FloatStepDecimals(double step);

/* The text of a list value of format: integers in decimal, doubles as printf "%f" writes
 * them, strings as they are; empty for any other format.  autoselect reads the setting's
 * autoselect value instead of its value. */
QString ListValueText(zub_data_t *settings, const char *name, enum zub_combo_format format,
		      bool autoselect);

/* A colour from a settings integer: red bits 0-7, green 8-15, blue 16-23, alpha 24-31. */
QColor ColorFromSetting(long long value);
/* The settings integer of color (the inverse of ColorFromSetting). */
long long ColorToSetting(const QColor &color);

/* The font flags of font: 1 when its weight is above 57, 2 italic, 4 underline,
 * 8 strike-out. */
int FontSettingFlags(const QFont &font);
