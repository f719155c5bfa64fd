/* The shared content label and line breaker. */
#include "message-box-module.h"

#include <QFontMetrics>

namespace MessageBoxModule
{

// Breaks text between characters, not words, to fit the label's current width and font, then sets
// the height to match; set both beforehand. At 12 px per character, a 100 px label holds 8 (96 px)
// and the ninth starts a new line.
void WrapLabelText(QLabel *label, const QString &text)
{
	int width = label->width();
	QFontMetrics metrics(label->font());
	QString output, line;
	int lines = 0;
	for (const QChar c : text) {
		if (metrics.horizontalAdvance(line + c) > width) {
			output += line + "\n";
			line = c;
			lines++;
		} else {
			line += c;
		}
	}
	if (!line.isEmpty()) {
		output += line;
		lines++;
	}
	label->resize(width, lines * (metrics.height() + 2 * label->margin()));
	label->setAlignment(lines == 1 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
	label->setText(output);
}

} // namespace MessageBoxModule
