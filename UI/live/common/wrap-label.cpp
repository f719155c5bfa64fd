/* The live dialogs' word-wrapping label factory. */
#include "wrap-label.h"

#include <QLabel>

QLabel *CreateWrapLabel(int width, int height, const QString &text, const QString &style)
{
	auto *label = new QLabel(text);
	label->setFixedSize(width, height);
	label->setStyleSheet(style);
	label->setWordWrap(true);
	return label;
}
