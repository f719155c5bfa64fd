/* The settings form's widget-free rules. */
#include "properties-rules.h"

#include <QFont>

#include <algorithm>
#include <cmath>

int FloatStepDecimals(double step)
{
	// Written as a negation so that a NaN step also yields 0.
	if (!(step < 1.0))
		return 0;
	const int maxDecimals = 8;
	// Adding 0.99 rounds up most fractions but leaves exact powers of ten alone: 0.01 gives 2.99
	// and so 2, and 0.05 gives about 2.29 and also 2.
	return std::min(static_cast<int>(std::log10(1.0 / step) + 0.99), maxDecimals);
}

QString ListValueText(zub_data_t *settings, const char *name, enum zub_combo_format format,
		      bool autoselect)
{
	switch (format) {
	case ZUB_COMBO_FORMAT_INT:
		return QString::number(autoselect ? zub_data_get_autoselect_int(settings, name)
						  : zub_data_get_int(settings, name));
	case ZUB_COMBO_FORMAT_FLOAT:
		// "%f" writes six decimals, so 0.5 becomes "0.500000".
		return QString::asprintf("%f", autoselect
						       ? zub_data_get_autoselect_double(settings, name)
						       : zub_data_get_double(settings, name));
	case ZUB_COMBO_FORMAT_STRING:
		return QString::fromUtf8(autoselect ? zub_data_get_autoselect_string(settings, name)
						    : zub_data_get_string(settings, name));
	default:
		return QString();
	}
}

QColor ColorFromSetting(long long value)
{
	// Red sits in the lowest byte and alpha in the highest: 0xFF0000FF is opaque red.
	const auto bits = static_cast<uint32_t>(value);
	return QColor(bits & 0xff, (bits >> 8) & 0xff, (bits >> 16) & 0xff, (bits >> 24) & 0xff);
}

long long ColorToSetting(const QColor &color)
{
	// Shifting unsigned values keeps a high alpha from turning the result negative; opaque red
	// gives 4278190335.
	return static_cast<long long>(static_cast<uint32_t>(color.red()) |
				      static_cast<uint32_t>(color.green()) << 8 |
				      static_cast<uint32_t>(color.blue()) << 16 |
				      static_cast<uint32_t>(color.alpha()) << 24);
}

int FontSettingFlags(const QFont &font)
{
	// One bit per style, so they combine: a weight above 57 with underline gives 1 | 4 = 5.
	int flags = font.weight() > 57 ? 1 : 0;
	flags |= font.italic() ? 2 : 0;
	flags |= font.underline() ? 4 : 0;
	flags |= font.strikeOut() ? 8 : 0;
	return flags;
}
